#pragma once
// The object tool: counts and measures bright and dark objects (runs
// between two transitions) along a straight line, scanned by the line-scan
// engine, or along an elliptical arc band sampled by the line engine
// (ObjectToolVC.cpp), and reports their number, widths, centres and the
// edge strength.
#include <cstdint>
#include <vector>

#include "tools/inspection/BaseTool.h"
#include "tools/inspection/LineTool.h"

namespace lmsx {

class EllipticalArcROI;
class PathProfile;
struct VCObject;
struct VCObjectToolResults;

enum ObjectRoiType : int32_t { OBJECT_ROI_LINE = 0, OBJECT_ROI_ARC = 1 };
enum ObjectKind : int32_t { OBJECT_DARK = 0, OBJECT_BRIGHT = 1, OBJECT_ANY = 2 };

struct TY_OBJECT_TOOL_PARAMS {
    int32_t roi_type = OBJECT_ROI_LINE;
    float ellipse_center_x = 0.0f;
    float ellipse_center_y = 0.0f;
    float ellipse_width = 0.0f;
    float ellipse_height = 0.0f;
    float ellipse_rotation = 0.0f;  // degrees
    float start_angle = 0.0f;       // degrees
    float stop_angle = 0.0f;
    int32_t direction_cw = 0;
    Point start_point;
    Point end_point;
    int16_t roi_width = 0;
    TY_TRANS_ROT_DATA identity_trans_rot;
    uint8_t sample_rate = 1;
    int32_t detection_type = 0;  // 0 absolute, 1 relative, 2 edge strength
    uint8_t detection_value = 0;
    int32_t filter_type = 0;
    int32_t object_type = OBJECT_ANY;
    int16_t min_object_width = 1;
    int16_t max_object_width = 1;
    int32_t end_objects = 0;
};

struct TY_OBJECT_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;
    int32_t bright_object_count = 0;
    int32_t dark_object_count = 0;
    int32_t total_object_count = 0;
    float min_bright_object_width = 0.0f;
    float max_bright_object_width = 0.0f;
    float min_dark_object_width = 0.0f;
    float max_dark_object_width = 0.0f;
    float delta_x = 0.0f;
    float delta_y = 0.0f;
    int32_t max_edge_strength = 0;
    std::vector<TY_OBJECT_ELEMENT> objects;
    std::vector<TY_EDGE_ELEMENT> edges;
    std::vector<uint8_t> line_profile;
    std::vector<int16_t> edge_strength_profile;
    std::vector<uint8_t> edge_locations_profile;
    TY_TRANS_ROT_DATA* trans_rot_in_use = nullptr;  // set by the caller
};

// Minimum and maximum of the execution time and of the results, filled by the
// binding.
struct TY_OBJECT_TOOL_STATS {
    double values[16] = {};
};

class ObjectTool : public LineTool, public BaseTool {
public:
    explicit ObjectTool(const char* name);
    ~ObjectTool() override;

    // Prepares the line scan or builds the arc band (and loads its points
    // into the line engine); 1 when ready, 0 on failure.
    int initialize();
    // One run with the relocation of the tool followed; returns success.
    int execute(TY_TRANS_ROT_DATA* transRot);
    void reset_results();
    void cleanup() { clean_line_tool(); }
    void reload_FPGA() override;

    TY_OBJECT_TOOL_RESULTS* GetResultsPtr() { return m_results; }
    TY_OBJECT_TOOL_PARAMS* GetParamsPtr() { return m_params; }
    TY_OBJECT_TOOL_STATS* GetStatsPtr() { return m_statsRecord; }
    void set_success_flag(bool value) { m_results->success = value ? 1 : 0; }
    void set_execution_time(int32_t value) { m_results->execution_time = value; }
    bool is_initialized() const { return m_initialized != 0; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot, bool flag) override;

    // The largest gradient magnitude of a strength profile; values outside
    // -255 .. 255 are printed and left out.
    static int32_t EdgeStrengthPeak(const std::vector<int16_t>& strength);
    // Moving-average length of a smoothing setting (0 for none or unknown).
    static int FilterLength(int filterType);

private:
    int ExecuteObjectTool(TY_TRANS_ROT_DATA* transRot);
    void line_stats_object();
    // The arc path.
    int ExecuteObjectToolVC(TY_TRANS_ROT_DATA* transRot);
    int RunTool(TY_TRANS_ROT_DATA* transRot);
    int RunToolFPGA(TY_TRANS_ROT_DATA* transRot);
    void FindObjects(PathProfile& profile);
    void PopulateResultStructs(const PathProfile& profile, const PathProfile& locations, const PathProfile& strength,
                               const VCObjectToolResults& results, double dx, double dy,
                               const std::vector<VCObject>& objects);
    // Builds the band and loads its points; false on failure (printed).
    bool buildArc();
    bool loadArcPoints();
    void appendObject(int32_t polarity, double centre, float width);
    bool indexValid(int index) const;

    TY_OBJECT_TOOL_RESULTS* m_results;
    TY_OBJECT_TOOL_PARAMS* m_params;
    TY_OBJECT_TOOL_STATS* m_statsRecord;
    int32_t m_initialized = 0;
    LineWorkArrays m_work;
    double m_lineGeometry[LG_COUNT] = {};
    int32_t m_lineSettings[LS_COUNT] = {};
    EllipticalArcROI* arc_region = nullptr;
    int32_t hw_assist_enabled = 1;
    uint32_t hw_points_handle = 0;
    int32_t hw_point_count = 0;
    uint16_t* hw_points = nullptr;
    // Per-polarity width sums of one line scan (index 1 bright, 0 dark).
    double m_widthSum[2] = {};
    float m_widthMin[2] = {};
    float m_widthMax[2] = {};
    int32_t m_count[2] = {};
};

}  // namespace lmsx
