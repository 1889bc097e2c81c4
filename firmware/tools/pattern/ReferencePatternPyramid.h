#pragma once
// The taught model of the geometric search: per pyramid level the pattern's
// edge points relative to the pattern centre, and per scale the rotation
// sweep and the accepted angle range.
#include <cstdint>
#include <vector>

#include "tools/pattern/GeoSearchRecords.h"
#include "vision/ImageProcessing/EdgePoint.h"

namespace lmsx {

class GeoSearchBasicTools;

class ScaledReferencePattern {
public:
    bool setup(int32_t level, float scale, const std::vector<SimpleEdgePoint>& edges, const GeoRectangularROI& rect,
               const TY_GEO_SEARCH_PARAMETERS& params, int32_t stepLimit);
    void configureRotation(int32_t level, const std::vector<SimpleEdgePoint>& edges,
                           const TY_GEO_SEARCH_PARAMETERS& params, int32_t stepLimit);
    int32_t countRotationSteps() const
    {
        return static_cast<int32_t>(static_cast<float>(rotation_stop - rotation_start) /
                                    static_cast<float>(rotation_step)) +
               1;
    }

    float scale = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rotation_step = 10;
    int32_t rotation_start = 0;
    int32_t rotation_stop = 0;
    int32_t ccw_limit = 0;
    int32_t cw_limit = 0;
};

class ReferencePattern {
public:
    ReferencePattern() = default;
    ReferencePattern(const ReferencePattern&);
    ReferencePattern& operator=(const ReferencePattern&);

    bool setupScales(int32_t level, const std::vector<SimpleEdgePoint>& points, const GeoRectangularROI& rect,
                     const TY_GEO_SEARCH_PARAMETERS& params, int32_t stepLimit);
    const ScaledReferencePattern& getBasePattern() const { return scaled_patterns[static_cast<size_t>(base_scale_index)]; }
    const ScaledReferencePattern& getScaledPattern(int32_t index) const
    {
        return scaled_patterns[static_cast<size_t>(index)];
    }
    // Index of the nearest scale when nearer than 10.0, else 10000.
    int32_t getIndexOfNearestScale(float scale) const;
    int32_t calculateValidGradientPercent() const;
    // Diagnostic: the level's scale list, "BASE" at the base index.
    void printScales(int32_t level) const;
    void calculateEdgePointBoundingBox(int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY) const;
    void clear();

    std::vector<SimpleEdgePoint> edges;
    float density = 0.0f;
    int32_t centre_x = 0;
    int32_t centre_y = 0;
    int32_t time_estimate_ns = 0;
    float scale_step = 0.0f;
    int32_t scale_count = 0;
    int32_t base_scale_index = 0;
    std::vector<ScaledReferencePattern> scaled_patterns;
    int32_t single_address_mode = 0;
    uint32_t cpu_address = 0;
    uint32_t fpga_address = 0;
    // Set when the template of this level was loaded into the FPGA.
    bool template_loaded = false;
};

class ReferencePatternPyramid {
public:
    ReferencePatternPyramid(TY_GEO_SEARCH_PARAMETERS& params, GeoSearchBasicTools& tools);
    ~ReferencePatternPyramid() = default;
    ReferencePatternPyramid(const ReferencePatternPyramid&) = delete;
    ReferencePatternPyramid& operator=(const ReferencePatternPyramid&) = delete;

    // Builds and checks every level from the current image; false with a
    // failure code in m_status.
    bool setup();
    ReferencePattern& level(int32_t l) { return m_levels[static_cast<size_t>(l)]; }
    const ReferencePattern& level(int32_t l) const { return m_levels[static_cast<size_t>(l)]; }
    // Diagnostics (nothing in the normal flow calls them).
    void printInputSummary() const;
    void printPyramidSummary() const;
    void printLevelRectangles() const;
    static bool pointLesser(const SimpleEdgePoint& a, const SimpleEdgePoint& b)
    {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    }

    TY_GEO_SEARCH_PARAMETERS& m_params;
    GeoSearchBasicTools& m_basic_tools;
    std::vector<ReferencePattern> m_levels;
    int32_t m_top_level = 0;
    int32_t m_allocated_top_level = 0;
    bool m_valid = true;
    int32_t m_status = 0;
    int32_t m_segment_count = 0;
    int32_t m_longest_segment = 0;

private:
    bool setupPyramidLevels();
    void applyMasks(int32_t level, std::vector<SimpleEdgePoint>& points) const;
    bool cullShortEdges(std::vector<SimpleEdgePoint>& points, const GeoRectangularROI& rect);
    int32_t checkDensityReduction() const;
    void flushExtraLevels();

    std::vector<GeoRectangularROI> m_search_rois;
    std::vector<GeoRectangularROI> m_pattern_rois;
};

}  // namespace lmsx
