#pragma once
// The locate tool: the first edge of a chosen polarity along a taught line
// and, optionally, the edge's angle fitted over the strip rows. It exports
// the move from the taught reference point to the edge found as a
// TY_TRANS_ROT_DATA, by which the tools that follow it relocate.
#include <cstdint>
#include <vector>

#include "tools/inspection/BaseTool.h"
#include "tools/inspection/LineTool.h"

namespace lmsx {

enum LocateDetectionType : int32_t {
    LOCATE_DETECT_ABSOLUTE = 0,
    LOCATE_DETECT_RELATIVE = 1,
    LOCATE_DETECT_EDGE_STRENGTH = 2,
};
enum LocateEdgeType : int32_t {
    LOCATE_EDGE_DARK_TO_BRIGHT = 0,
    LOCATE_EDGE_BRIGHT_TO_DARK = 1,
    LOCATE_EDGE_ANY = 2,
};

struct TY_LOCATE_TOOL_PARAMS {
    Point start_point;
    Point end_point;
    int16_t roi_width = 0;  // 4k+1; 13 or more with rotation
    TY_TRANS_ROT_DATA identity_trans_rot;
    uint8_t sample_rate = 1;
    int32_t detection_type = LOCATE_DETECT_ABSOLUTE;
    uint8_t detection_value = 0;
    int32_t filter_type = 0;
    int32_t edge_type = LOCATE_EDGE_DARK_TO_BRIGHT;
    Point reference_point;
    float reference_angle = 0.0f;  // degrees; 0: no angle limit
    int32_t min_edge_width = 1;
    int32_t enable_rotation = 0;
};

struct TY_LOCATE_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;
    Point edge_location_point;
    TY_TRANS_ROT_DATA trans_rot;
    float delta_x = 0.0f;
    float delta_y = 0.0f;
    std::vector<uint8_t> line_profile;
    std::vector<int16_t> edge_strength_profile;
    std::vector<uint8_t> edge_locations_profile;
    TY_TRANS_ROT_DATA* trans_rot_in_use = nullptr;  // set by the caller
    Point edge_offset_point;
};

// Minimum and maximum execution time, 100 us units.
using TY_LOCATE_TOOL_STATS = TY_TOOL_STATS;

class LocateTool : public LineTool, public BaseTool {
public:
    explicit LocateTool(const char* name);
    ~LocateTool() override;

    // Copies the parameters (the caller's sample rate is clamped to 1..4 in
    // place) and creates the per-sample arrays; 1 when ready, 0 otherwise.
    int initialize(TY_LOCATE_TOOL_PARAMS& params);
    int locate_tool_set(TY_LOCATE_TOOL_PARAMS& params);
    // One run with the relocation of the tool followed; returns success.
    int execute(TY_TRANS_ROT_DATA* transRot);
    void reset_results();
    void cleanup() { clean_line_tool(); }
    // Fits the angle of the rows' edges (all but the last element); 0 with
    // the angle in [0, 180), 1 no centre edge, 2 a row of the other
    // polarity, 5 a row without an edge.
    int calculate_angle(std::vector<TY_EDGE_ELEMENT>* edges, float* angle);

    TY_LOCATE_TOOL_RESULTS* get_results_ptr() { return m_results; }
    void set_success_flag(bool value) { m_results->success = value ? 1 : 0; }
    void set_execution_time(int32_t value) { m_results->execution_time = value; }
    bool is_initialized() const { return m_initialized != 0; }
    const std::vector<TY_EDGE_ELEMENT>& edges() const { return *m_edges; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot, bool reference) override;
    int GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot) override;

private:
    TY_LOCATE_TOOL_PARAMS* m_params;
    TY_LOCATE_TOOL_RESULTS* m_results;
    int32_t m_initialized = 0;
    LineWorkArrays m_work;
    std::vector<TY_EDGE_ELEMENT>* m_edges;
    double m_lineGeometry[LG_COUNT] = {};
    double scan_line_angle = 0.0;
    int32_t m_lineSettings[LS_COUNT] = {};
};

}  // namespace lmsx
