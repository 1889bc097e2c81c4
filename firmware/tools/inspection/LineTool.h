#pragma once
// The line-scan engine of the tools that look along a straight line (edge,
// locate and object tools). One scan relocates a line, has the rotation
// engine cut a strip of rows 2 pixels apart along it, adds the rows into one
// grey profile (sums of `rows` pixels), optionally smooths it, and marks
// transitions where the profile crosses a threshold or where its gradient is
// strong. The derived tool owns every array and reads the results from them.
//
// Marks: +1/+2 dark-to-bright, -1/-2 bright-to-dark at that sample (2: half
// a sample later, gradient mode only), 0 none.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "messaging/TagRect.h"
#include "script/ScriptRecords.h"
#include "tools/inspection/BaseTool.h"

namespace lmsx {

class CamHal;

// Slots of the line geometry (10 doubles, written by the engine).
enum LineGeometrySlot : int {
    LG_X0 = 0,
    LG_Y0 = 1,
    LG_X1 = 2,
    LG_Y1 = 3,
    LG_STEP_X = 4,
    LG_STEP_Y = 5,
    LG_SPAN_STEP_X = 6,
    LG_SPAN_STEP_Y = 7,
    LG_STRIP_X = 8,
    LG_STRIP_Y = 9,
    LG_COUNT = 10
};

// Slots of the scan settings (28 ints): 0-17 set by the tool, 18-27 by the
// engine.
enum LineSettingSlot : int {
    LS_KIND = 0,
    LS_X0 = 1,
    LS_Y0 = 2,
    LS_X1 = 3,
    LS_Y1 = 4,
    LS_SAMPLE_RATE = 5,
    LS_ROI_WIDTH = 6,
    LS_STRENGTH = 7,
    LS_LEVEL = 8,
    LS_PERCENT = 9,
    LS_MIN_OBJECT_WIDTH = 10,
    LS_MAX_OBJECT_WIDTH = 11,
    LS_END_OBJECTS = 12,
    LS_FILTER = 13,
    LS_EDGE_TYPE = 14,
    LS_OBJECT_TYPE = 15,
    LS_MIN_EDGE_WIDTH = 16,
    LS_PER_ROW = 17,
    LS_SAMPLES = 18,
    LS_REVERSED = 19,
    LS_GAP = 20,
    LS_PAD = 21,
    LS_ROWS = 22,
    LS_ROW_PAIRS = 23,
    LS_STRIP_WORDS = 24,
    LS_THRESHOLD = 25,
    LS_FILTER_LENGTH = 26,
    LS_ROW_MODE = 27,
    LS_COUNT = 28
};

enum LineScanKind : int32_t { LINE_KIND_EDGE = 0, LINE_KIND_LOCATE = 1, LINE_KIND_OBJECT = 2 };

// Scan statistics: 13 floats, zeroed by every scan.
constexpr int LINE_STATS_COUNT = 13;

// Results of run_line_tool besides 0.
enum LineScanCode : int {
    LINE_OK = 0,
    LINE_TOO_SHORT = 1,
    LINE_OUTSIDE_FOV = 16,
    LINE_ENGINE_NOT_READY = 21,
};

// The per-sample work arrays a tool owns and hands to run_line_tool.
struct LineWorkArrays {
    // Zeroed profile, strength and marks of `samples` ints each (none for a
    // negative count) and LINE_STATS_COUNT zeroed statistics; false, with
    // all four empty, when there are no samples or memory ran out.
    bool allocate(int32_t samples);

    std::vector<int32_t> profile;
    std::vector<int32_t> strength;
    std::vector<int32_t> marks;
    std::vector<float> stats;
};

// An integer result a tool answers, with its value.
struct LineIntResult {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    int32_t value;
};

class LineTool {
public:
    // Reads the current field of view once, through the camera facade; without
    // a facade the field of view is empty and every scan fails.
    LineTool();
    virtual ~LineTool();
    LineTool(const LineTool&) = delete;
    LineTool& operator=(const LineTool&) = delete;

    // Geometry slots 0-3 = settings slots 1-4 moved by the relocation.
    void convert_coordinate(const int32_t* settings, const TY_TRANS_ROT_DATA* transRot, double* geometry);
    // One scan with the caller's arrays (profile, strength and marks of at
    // least max_samples ints, 13 statistics). 0, or a code 1-21: 16 when the
    // line or a strip row leaves the field of view, 21 when the engine is not
    // ready or did not deliver the strip (the strip is then never read).
    int run_line_tool(double* geometry, int32_t* settings, int32_t* profile, int32_t* strength, int32_t* marks,
                      float* stats, std::vector<TY_EDGE_ELEMENT>* edges);
    // Releases the work buffers (they exist only during a scan).
    void clean_line_tool();

    int32_t maxSamples() const { return max_samples; }
    int32_t appliedLevel() const { return applied_level; }

protected:
    // Relocates the line of `settings` by transRot (null: none) into
    // `geometry` and scans it into `work`; the result of run_line_tool.
    int scan_line(const TY_TRANS_ROT_DATA* transRot, double* geometry, int32_t* settings, LineWorkArrays& work,
                  std::vector<TY_EDGE_ELEMENT>* edges);
    // The sample rate the scan accepts: 0 becomes 1, above 4 becomes 4.
    static uint8_t clamp_sample_rate(uint8_t rate);
    // The settings every kind shares: the kind, the line's ends, sample rate,
    // ROI width, filter and the detection (type 0 absolute level, 1 relative
    // percent, 2 edge strength, each taking `detectionValue`).
    static void set_common_settings(int32_t* settings, LineScanKind kind, const Point& start, const Point& end,
                                    int32_t sampleRate, int32_t roiWidth, int32_t detectionType,
                                    int32_t detectionValue, int32_t filter);
    // The integer lookup of the line tools: the success flag answers always,
    // the ids of `answers` only after a successful run. An id the tool does
    // not have goes to `unknown` (which prints it) and is refused.
    static bool lookup_int_result(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int32_t success,
                                  std::initializer_list<LineIntResult> answers,
                                  void (*unknown)(TY_COMM_TOOL_TOOL_DATA_ID));
    // The first of marks[from, end) that is set, else end.
    static int32_t next_mark(const int32_t* marks, int32_t from, int32_t end);
    // Appends to `out` the n sums over `rows` strip rows (1 to 2^20) as
    // per-row values: each sum / rows as integer division truncates it, then
    // its low byte.
    static void append_row_means(const int32_t* sums, int32_t n, int32_t rows, std::vector<uint8_t>& out);

    int check_input_params();
    int prepare_params();
    int generate_span_list();
    int get_line();
    void assign_line_all(int32_t* dest);
    void assign_line_one(int32_t* dest, int row);
    void filter_line(const int32_t* source);
    void mark_line();
    void line_threshold();
    void line_edges();
    void line_clean();
    // The locate kind's first-edge statistics for strip row n (0: the summed
    // profile).
    void line_stats_locate(int row, float* stats, std::vector<TY_EDGE_ELEMENT>* edges);
    // Assembles all rows or one row (row >= 0) into the profile, through the
    // smoothing when a filter is set.
    void assemble(int row);

    int32_t applied_level = 0;
    int32_t max_samples = 0;
    CamHal* m_hal = nullptr;
    double scaled_length = 0.0;
    double* m_geometry = nullptr;
    int32_t* m_settings = nullptr;
    int32_t* m_profile = nullptr;
    int32_t* m_strength = nullptr;
    int32_t* m_marks = nullptr;
    double* span_x = nullptr;
    double* span_y = nullptr;
    unsigned int* span_len = nullptr;
    unsigned char* strip = nullptr;
    int32_t* window_sums = nullptr;
    int32_t* edge_flags = nullptr;
    tagRECT fov{0, 0, -1, -1};
};

}  // namespace lmsx
