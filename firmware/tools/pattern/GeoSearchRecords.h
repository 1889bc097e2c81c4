#pragma once
// What every piece of the geometric search shares: the search rectangle,
// one level's distance-map words, and the search record that the geometric
// find tool fills and the pyramids, the search and the minimizers read.
#include <cstdint>

#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"

namespace lmsx {

class ROIData;
class ReferencePatternPyramid;
class AcquiredImagePyramid;

// An axis-aligned rectangle with inclusive corners; every change of a
// corner recomputes width, height and pixels.
struct GeoRectangularROI {
    // How a moved rectangle that leaves the image is treated.
    enum TransformMode : int32_t { REJECT = 1, CLAMP = 2 };

    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixels = 0;

    GeoRectangularROI() = default;
    GeoRectangularROI(uint32_t l, uint32_t t, uint32_t r, uint32_t b) { initialize(l, t, r, b); }
    // The corners are taken as unsigned, as initialize takes them.
    explicit GeoRectangularROI(const RECT_ROI& rect)
    {
        initialize(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                   static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom));
    }

    void initialize(uint32_t l, uint32_t t, uint32_t r, uint32_t b);
    void recompute();
    // Moves the rectangle by the transform (the table's fixed-point rotation
    // about the transform's origin); false, unchanged, when it lies wholly
    // outside the image, or partly outside in reject mode. Clamp mode cuts
    // it to the image. The result has an even left and an odd right.
    bool applyRotationAndTranslation(const TY_TRANS_ROT_DATA* transform, TransformMode mode, uint32_t imageWidth,
                                     uint32_t imageHeight);
    // This level's rectangle from the level below's, inside a w x h image.
    void decimateFrom(const GeoRectangularROI& below, uint32_t imageWidth, uint32_t imageHeight);
    void forceInsideFOV(uint32_t imageWidth, uint32_t imageHeight);
    void printSummary() const;
};

// One level's distance map as the FPGA chamfer assist reads it.
struct HAL_Dist_Addr {
    uint32_t cpuAddress = 0;   // bus address of the map in FPGA memory
    uint32_t fpgaAddress = 0;  // the assist's address word
    uint32_t sizeWord = 0;     // width | height << 11
};

enum GeoSearchType : int32_t { GEO_SEARCH_FIRST = 0, GEO_SEARCH_COUNT = 1 };

constexpr int GEO_MAX_LEVELS = 7;

struct TY_GEO_SEARCH_PARAMETERS {
    ROIData* mask_only_segments_ptr = nullptr;
    ROIData* roi_mask_segments_ptr = nullptr;
    GeoRectangularROI search_roi;
    int32_t search_type = GEO_SEARCH_FIRST;
    int32_t search_count = 1;
    int32_t acceptance_level = 80;
    double reference_point_x = 0.0;
    double reference_point_y = 0.0;
    TY_TRANS_ROT_DATA abs_trans_rot_data;
    float min_scaling_factor = 1.0f;
    float max_scaling_factor = 1.0f;
    int32_t using_adaptive_threshold = 1;
    int32_t brightness_limit_upper = 255;
    int32_t brightness_limit_lower = 0;
    int32_t fixed_threshold = 24;
    int32_t rotation_ccw_limit = -450;
    int32_t rotation_cw_limit = 450;
    int32_t min_extra_edge_length = 5;
    int32_t allow_extra_edge = 1;
    int32_t min_missing_edge_length = 5;
    int32_t allow_missing_edges = 1;
    int32_t min_reference_edge_length = 5;
    int32_t generate_status_and_search_level = 1;
    int32_t top_search_level = 0;
    int32_t edge_image_only = 0;
    int32_t local_minima_avoidance = 0;
    int32_t time_estimate_factor = 20;
    GeoRectangularROI pattern_roi;
    int32_t pattern_width = 0;
    int32_t pattern_height = 0;
    int32_t image_dim_x = 0;
    int32_t image_dim_y = 0;
    int32_t is_ref_image = 0;
    int32_t edge_threshold = 0;
    int32_t edge_mean = 0;
    int32_t use_reference_edge_mean = 1;
    int32_t reference_edge_mean = 0;
    int32_t level0_edge_threshold = 0;
    int32_t search_start_level = 0;
    ReferencePatternPyramid* reference_pyramid_ptr = nullptr;
    AcquiredImagePyramid* acquired_pyramid_ptr = nullptr;
    HAL_Dist_Addr distance_maps[GEO_MAX_LEVELS];
    // Set when the level's distance map was computed into FPGA memory for
    // the current image (an address word of 0 is a valid SRAM offset).
    int32_t distance_map_loaded[GEO_MAX_LEVELS] = {};
    int32_t scaling_enabled = 0;
    int32_t hw_assist = 1;
    int32_t inspection_number = -1;
    char ref_image_name[80] = {};
    int32_t max_time_ms = 30000;
    int32_t search_roi_origin_x = 0;
    int32_t search_roi_origin_y = 0;
};

}  // namespace lmsx
