#pragma once
// The geometric find tool: teaches a pattern by its edges from the
// reference image and finds its best occurrence, or counts all of them, in
// the current image, over a range of rotation and optionally of scale. It
// runs in its caller's task. Results are read through GetResult; the edge
// annotation travels as the encoded edge list.
#include <cstdint>
#include <vector>

#include "script/ScriptRecords.h"
#include "tools/inspection/BaseTool.h"
#include "tools/pattern/GeoSearchRecords.h"

namespace lmsx {

class CamHal;
class GeoSearchBasicTools;
class ReferencePatternPyramid;
class AcquiredImagePyramid;
struct FinalMatchPoint;

struct TY_GEO_TOOL_PARAMS {
    ROIData* mask_only_segments_ptr = nullptr;
    ROIData* roi_mask_segments_ptr = nullptr;
    int32_t search_roi_left = 0;
    int32_t search_roi_top = 0;
    int32_t search_roi_right = 0;
    int32_t search_roi_bottom = 0;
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
    int32_t fixed_threshold = 6;
    int32_t rotation_degree_ccw = -45;
    int32_t rotation_degree_cw = 45;
    int32_t min_extra_edge_length = 5;
    int32_t allow_extra_edge = 1;
    int32_t min_missing_edge_length = 5;
    int32_t allow_missing_edges = 1;
    int32_t min_reference_edge_length = 5;
    int32_t generate_status_and_search_level = 1;
    int32_t top_search_level = 0;
    int32_t remote_teachable = 0;
    int32_t protocol_version = 0;
    int32_t max_time_ms = 30000;
    int32_t local_minima_mode = 2;
    int32_t inspection_number = -1;
    char ref_image_name[80] = "RefImage1.bmp";
    int32_t generate_edge_list = 0;
    int32_t rotation_type = 0;
    int32_t rotation_tool = 0;
    int32_t reserved = 0;
};

struct TY_GEO_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;
    int32_t match_count = 0;
    int32_t min_match_percent = 0;
    int32_t max_match_percent = 0;
    int32_t status_mask = 0;
    int32_t search_level = 0;
    TY_TRANS_ROT_DATA relative_trans_rot;
    int32_t threshold_level = 0;
    int32_t longest_segment_a = 0;
    int32_t longest_segment_b = 0;
    int32_t best_match_index = -1;
    float match_angle_min = 0.0f;
    float match_angle_max = 0.0f;
    int32_t extra_edges_total = 0;
    int32_t min_extra_edges = 0;
    int32_t max_extra_edges = 0;
    int32_t missing_edges_total = 0;
    int32_t min_missing_edges = 0;
    int32_t max_missing_edges = 0;
    std::vector<GEO_MATCH_POINT> matches;
    int32_t search_width = 0;
    int32_t search_height = 0;
    float angular_resolution = 0.0f;
    float min_scale_used = 0.0f;
    float max_scale_used = 0.0f;
    int32_t max_time_exceeded = 0;
    int32_t local_minima_used = 2;
    TY_TRANS_ROT_DATA* applied_trans_rot_ptr = nullptr;
    double best_match_offset_x = 0.0;
    double best_match_offset_y = 0.0;
};

// Minimum and maximum, since the statistics were reset, of the execution
// time (100 us units) and of eight match results.
struct TY_GEO_TOOL_STATS {
    double exec_time_min = 0.0;
    double exec_time_max = 0.0;
    double match_count_min = 0.0;
    double match_count_max = 0.0;
    double match_angle_min = 0.0;
    double match_angle_max = 0.0;
    double extra_edges_total_min = 0.0;
    double extra_edges_total_max = 0.0;
    double min_extra_edges_min = 0.0;
    double min_extra_edges_max = 0.0;
    double max_extra_edges_min = 0.0;
    double max_extra_edges_max = 0.0;
    double missing_edges_total_min = 0.0;
    double missing_edges_total_max = 0.0;
    double min_missing_edges_min = 0.0;
    double min_missing_edges_max = 0.0;
    double max_missing_edges_min = 0.0;
    double max_missing_edges_max = 0.0;
};

// One point of the edge annotation.
struct EDGE_LOCATION {
    int16_t row;
    int16_t column;
    int16_t strength;
};

class GeoTool : public BaseTool {
public:
    // Status bits of status_mask.
    enum Status : int32_t {
        NO_PATTERN_REGION = 1,
        EMPTY_PATTERN_REGION = 4,
        SEARCH_RECT_OUTSIDE = 128,
        FPGA_NOT_READY = 256,
        NOT_INITIALIZED = 512,
        PATTERN_OUTSIDE_SEARCH = 4096,
        TOO_MANY_START_POINTS = 8192,
        INVALID_SEARCH_RECT = 16384,
    };
    static constexpr uint32_t MAX_TOP_LEVEL_STARTS = 75000;

    explicit GeoTool(const char* name);
    ~GeoTool() override;

    // Teaches from the reference image; the tool takes over both regions.
    int32_t initialize(TY_GEO_TOOL_PARAMS& params);
    int32_t execute(const TY_TRANS_ROT_DATA* transform);
    void reset_results();
    void reload_FPGA() override;
    bool geo_tool_set(TY_GEO_TOOL_PARAMS& params)
    {
        initialize(params);
        return true;
    }

    // Remote teach and result access (GeoToolResults.cpp).
    int32_t remote_teach(TY_GEO_TOOL_PARAMS& params, const TY_TRANS_ROT_DATA* transform);
    int32_t geo_tool_update(const TY_TRANS_ROT_DATA* transform, TY_GEO_TOOL_PARAMS& params)
    {
        return remote_teach(params, transform);
    }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                           bool flag) override;
    int GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot) override;
    // The encoded edge list: words needed (2 + 2 x rows + entries).
    static int32_t ComputeTotalEncodingBlocks(const std::vector<EDGE_LOCATION>& list, int& rows);
    static void AppendEncodedList(int32_t code, const std::vector<EDGE_LOCATION>& list, uint32_t* buffer,
                                  int32_t index, int rows);
    static int32_t CountEdgesInRow(const EDGE_LOCATION* first, const EDGE_LOCATION* end);
    static void printInputParameters(const TY_GEO_TOOL_PARAMS& params);

    TY_GEO_SEARCH_PARAMETERS* get_params_ptr() { return m_geo_tool_params_ptr; }
    TY_GEO_TOOL_RESULTS* get_results_ptr() { return m_geo_tool_results_ptr; }
    bool is_initialized() const { return m_initialized != 0; }
    const std::vector<EDGE_LOCATION>& GetAnnotations() const { return m_annotations; }
    bool edgeListValid() const { return m_edge_list_valid != 0; }
    void set_success_flag(bool on) { m_geo_tool_results_ptr->success = on ? 1 : 0; }
    void set_execution_time(int32_t time) { m_geo_tool_results_ptr->execution_time = time; }
    ReferencePatternPyramid* referencePyramid() const { return m_reference_pyramid; }

private:
    // False when a stored reference image could not be loaded into the
    // engine; a missing or unreadable one leaves the current image and is no failure.
    bool loadReferenceImage(const TY_GEO_TOOL_PARAMS& params);
    bool acquiredImageSetup(int32_t mode);
    void createDistanceMaps();
    void computeDistanceMaps();
    void loadTemplates();
    void takePatternBounds(ROIData* region);
    void assembleResults(const std::vector<FinalMatchPoint>& finals);
    void buildAnnotations();
    void deleteWorkObjects();

    CamHal* m_camhal;
    GeoSearchBasicTools* m_basic_tools = nullptr;
    ReferencePatternPyramid* m_reference_pyramid = nullptr;
    AcquiredImagePyramid* m_acquired_pyramid = nullptr;
    TY_GEO_SEARCH_PARAMETERS* m_geo_tool_params_ptr;
    TY_GEO_TOOL_RESULTS* m_geo_tool_results_ptr;
    int32_t m_initialized = 0;
    int32_t m_ever_initialized = 0;
    int32_t m_status = 0;
    GeoRectangularROI m_search_roi;
    GeoRectangularROI m_fov_roi;
    GeoRectangularROI m_pattern_roi;
    int32_t m_match_spacing = 0;
    float m_taught_rotation = 0.0f;
    int32_t m_rotation_ccw_tenths = 0;
    int32_t m_rotation_cw_tenths = 0;
    std::vector<EDGE_LOCATION> m_annotations;
    int32_t m_generate_edge_list = 0;
    int32_t m_edge_list_valid = 0;
    int32_t m_acquired_setup_done = 1;
};

}  // namespace lmsx
