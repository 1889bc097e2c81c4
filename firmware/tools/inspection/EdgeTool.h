#pragma once
// Finds grey-level edges along a path of the acquired image and reports
// their counts by polarity, their locations and, on request, the line
// profile, the edge-strength profile and the edge marks. A straight line is
// measured by the line-scan engine (LineTool) and its marks filtered here;
// an elliptical arc is a path region whose sample points are loaded once
// into the engine's line-tool memory, sampled on every run, and turned into
// edges by the vision core's profile functions. Runs in its caller's task.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/ScriptRecords.h"
#include "tools/inspection/BaseTool.h"
#include "tools/inspection/LineTool.h"
#include "vision/ImageProcessing/PathProfile.h"
#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"

namespace lmsx {

enum TY_FILTER_TYPE : int32_t {
    FILTER_NONE = 0,
    FILTER_SMOOTHING_1 = 1,
    FILTER_SMOOTHING_2 = 2,
    FILTER_SMOOTHING_3 = 3,
    FILTER_SMOOTHING_4 = 4,
    FILTER_SMOOTHING_5 = 5,
};
enum EdgeRegionType : int32_t { EDGE_REGION_LINE = 0, EDGE_REGION_ARC = 1 };
enum EdgeDetectionType : int32_t { EDGE_DETECT_ABSOLUTE = 0, EDGE_DETECT_RELATIVE = 1, EDGE_DETECT_STRENGTH = 2 };
enum EdgeType : int32_t { EDGE_DARK_TO_BRIGHT = 0, EDGE_BRIGHT_TO_DARK = 1, EDGE_ANY = 2 };

struct TY_EDGE_TOOL_PARAMS {
    int32_t region_type = EDGE_REGION_LINE;
    float center_x = 0.0f;
    float center_y = 0.0f;
    float x_axle = 0.0f;  // full axis lengths
    float y_axle = 0.0f;
    float theta = 0.0f;  // degrees
    float start_angle = 0.0f;
    float stop_angle = 0.0f;
    int32_t direction_cw = 1;
    Point start_point;
    Point end_point;
    int16_t roi_width = 1;
    TY_TRANS_ROT_DATA trans_rot;
    uint8_t sample_rate = 1;
    int32_t detection_type = EDGE_DETECT_ABSOLUTE;
    uint8_t detection_value = 128;
    int32_t filter_type = FILTER_NONE;
    int32_t edge_type = EDGE_ANY;
    int32_t min_edge_width = 1;
};

struct TY_EDGE_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;  // 100 us units
    int32_t bright_to_dark_edge_count = 0;
    int32_t dark_to_bright_edge_count = 0;
    int32_t total_edge_count = 0;
    float delta_x = 0.0f;
    float delta_y = 0.0f;
    int32_t max_edge_strength = 0;
    std::vector<TY_EDGE_ELEMENT> edge_locations;
    std::vector<uint8_t> line_profile;
    std::vector<int16_t> edge_strength_profile;
    std::vector<uint8_t> edge_profile;
    TY_TRANS_ROT_DATA* trans_rot = nullptr;  // set by the binding
};

using TY_EDGE_TOOL_STATS = TY_TOOL_STATS;

// The marks of a straight-line scan, filtered and turned into edges: marks
// closer than W = min_edge_width x sample_rate positions to the line's
// start, to each other or to its end are dropped, of consecutive marks of
// one polarity the first stays; the rest of the given edge type are located
// along the line and counted. Writes the marks back and the counts into
// statistics 0-2 (bright-to-dark, dark-to-bright, total) and 12 (threshold).
struct LineEdgeScan {
    int32_t* marks;
    int32_t positions;
    int32_t minEdgeWidth;
    int32_t sampleRate;
    int32_t edgeType;
    int32_t thresholdSum;  // 0: marks of +-2 lie half a position further
    int32_t reversed;
    float startX, startY, stepX, stepY;
};
void lineStatsEdge(const LineEdgeScan& scan, float* statistics, std::vector<TY_EDGE_ELEMENT>& edges);

class EdgeTool : public LineTool, public BaseTool {
public:
    explicit EdgeTool(const char* name);
    ~EdgeTool() override;

    // 1 ready, 0 failed (working arrays, arc region or engine table).
    int initialize();
    // 1 success, 0 failure; trans is the followed transform, or the tool's own.
    int execute(TY_TRANS_ROT_DATA* trans);
    void cleanup() { clean_line_tool(); }
    void reset_results();
    void reload_FPGA() override;

    TY_EDGE_TOOL_PARAMS* GetParamsPtr() { return &m_params; }
    TY_EDGE_TOOL_RESULTS* GetResultsPtr() { return &m_results; }
    TY_EDGE_TOOL_STATS* GetStatsPtr() { return &m_stats; }
    void set_success_flag(bool success) { m_results.success = success ? 1 : 0; }
    void set_execution_time(long time) { m_results.execution_time = static_cast<int32_t>(time); }
    bool is_initialized() const { return m_initialized; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& trans, bool flag) override;

    // Window of the profile smoothing for a filter type (0 for none or unknown).
    static int32_t FilterLength(int32_t filterType);

private:
    int ExecuteEdgeTool(TY_TRANS_ROT_DATA* trans);
    int ExecuteEdgeToolVC(TY_TRANS_ROT_DATA* trans);
    bool RunTool(TY_TRANS_ROT_DATA* trans);
    bool RunToolFPGA(TY_TRANS_ROT_DATA* trans);
    // The arc's sample points into the engine's memory; false when refused.
    bool loadArcTable();
    // Moves the arc's points to the run's transform (an identity one puts them
    // back) and keeps the transform, which the field-of-view check applies
    // to the arc's corners.
    void placeArc(const PointTransform& transform);
    // Averages the sampled paths into the line profile and finds its edges;
    // false for an empty profile.
    bool findEdgesInSamples(const Image<unsigned char>& sampled);
    void FindEdges(PathProfile& profile);
    void PopulateResultStructs(const PathProfile& line, const PathProfile& strength, const PathProfile& edges,
                               const std::vector<TY_EDGE_ELEMENT>& found, int32_t counts[3]);
    void fillLineSettings();
    // Empties the edge list and the three profiles.
    void clearProfiles();
    int32_t maxStrength(const std::vector<int32_t>& strengths) const;

    TY_EDGE_TOOL_PARAMS m_params;
    TY_EDGE_TOOL_RESULTS m_results;
    TY_EDGE_TOOL_STATS m_stats;
    bool m_initialized = false;
    int32_t m_useHwAssist = 1;
    std::unique_ptr<EllipticalArcROI> m_pathRoi;
    std::vector<uint16_t> m_hwPoints;
    uint32_t m_hwPointCount = 0;
    uint32_t m_hwHandle = 0;
    LineWorkArrays m_work;
    double m_lineGeometry[LG_COUNT] = {};
    int32_t m_lineSettings[LS_COUNT] = {};
};

}  // namespace lmsx
