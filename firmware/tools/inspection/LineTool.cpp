// The line tools' scan: the checks of the settings, the strip's geometry,
// the engine's strip and the order of one scan's steps.
#include "tools/inspection/LineTool.h"

#include <cmath>
#include <cstring>
#include <new>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

// Moving-average lengths of the six smoothing settings.
constexpr int32_t kFilterLengths[6] = {0, 3, 7, 11, 15, 19};

// Both borders count as inside, because right and bottom are the last valid coordinates once the
// constructor has moved the field of view to 0,0. With the initial right and bottom of -1 no point
// passes, so such a scan ends with a refusal.
bool insideFov(const tagRECT& fov, double x, double y)
{
    return x >= 0.0 && y >= 0.0 && x <= fov.right && y <= fov.bottom;
}

}  // namespace

bool LineWorkArrays::allocate(int32_t samples)
{
    // A negative count must become 0 before the cast, which would otherwise turn it into a huge
    // size.
    const size_t n = static_cast<size_t>(samples > 0 ? samples : 0);
    try {
        profile.assign(n, 0);
        strength.assign(n, 0);
        marks.assign(n, 0);
        stats.assign(LINE_STATS_COUNT, 0.0f);
    } catch (const std::bad_alloc&) {
        *this = LineWorkArrays{};
        return false;
    }
    return n > 0;
}

LineTool::LineTool() : m_hal(CamHal::Instance())
{
    if (m_hal != nullptr && m_hal->getImager() != nullptr) {
        m_hal->getImager()->getCurrentFov(fov);
        // Right and bottom are shifted while left and top still hold the old origin; zeroing those
        // first would lose the offset. A field from 100 to 739 becomes 0 to 639.
        fov.right -= fov.left;
        fov.bottom -= fov.top;
        fov.left = 0;
        fov.top = 0;
    }
    const float w = static_cast<float>(fov.right + 1);
    const float h = static_cast<float>(fov.bottom + 1);
    // Upper bound for the samples of an accepted line: the diagonal, rounded up, at the highest
    // sample rate of 4. For 640 x 480 pixels the diagonal is 800, giving 4 * 801 = 3204. Callers
    // size their arrays by it, so it must grow with the highest rate check_input_params accepts.
    max_samples = 4 * (static_cast<int32_t>(std::sqrt(w * w + h * h)) + 1);
}

LineTool::~LineTool()
{
    clean_line_tool();
}

// Each end is translated first and then turned about the rotation origin. With origin (100,100),
// translation (10,0), cosine 0 and sine 1, the end (120,100) gives u = 30 and v = 0 and lands on
// (100,130). The loop relies on the X and Y slots of both ends alternating in the two enums.
void LineTool::convert_coordinate(const int32_t* settings, const TY_TRANS_ROT_DATA* transRot, double* geometry)
{
    const TY_TRANS_ROT_DATA& tr = transRot != nullptr ? *transRot : IDENTITY_TRANS_ROT;
    const double c = tr.cos_of_rotation;
    const double s = tr.sin_of_rotation;
    for (int end = 0; end < 2; ++end) {
        const double u = settings[LS_X0 + 2 * end] + tr.translation_x - tr.rotation_origin_x;
        const double v = settings[LS_Y0 + 2 * end] + tr.translation_y - tr.rotation_origin_y;
        geometry[LG_X0 + 2 * end] = tr.rotation_origin_x + u * c - v * s;
        geometry[LG_Y0 + 2 * end] = tr.rotation_origin_y + v * c + u * s;
    }
}

uint8_t LineTool::clamp_sample_rate(uint8_t rate)
{
    if (rate > 4) {
        return 4;
    }
    return rate == 0 ? 1 : rate;
}

void LineTool::set_common_settings(int32_t* settings, LineScanKind kind, const Point& start, const Point& end,
                                   int32_t sampleRate, int32_t roiWidth, int32_t detectionType,
                                   int32_t detectionValue, int32_t filter)
{
    int32_t* s = settings;
    s[LS_KIND] = kind;
    s[LS_X0] = static_cast<int32_t>(start.x);
    s[LS_Y0] = static_cast<int32_t>(start.y);
    s[LS_X1] = static_cast<int32_t>(end.x);
    s[LS_Y1] = static_cast<int32_t>(end.y);
    s[LS_SAMPLE_RATE] = sampleRate;
    s[LS_ROI_WIDTH] = roiWidth;
    // At most one of the three detection slots is non-zero, and mark_line picks its method from
    // that. An unknown type or a value of 0 leaves all three at 0, which check_input_params
    // refuses with code 5.
    s[LS_STRENGTH] = detectionType == 2 ? detectionValue : 0;
    s[LS_LEVEL] = detectionType == 0 ? detectionValue : 0;
    s[LS_PERCENT] = detectionType == 1 ? detectionValue : 0;
    s[LS_FILTER] = filter;
}

bool LineTool::lookup_int_result(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int32_t success,
                                 std::initializer_list<LineIntResult> answers,
                                 void (*unknown)(TY_COMM_TOOL_TOOL_DATA_ID))
{
    if (id == TR_RESULT_SUCCESS) {
        value = success;
        return true;
    }
    // After a failed run the lookup ends here, before the id is compared, so even an unknown id is
    // refused without a call to `unknown`, and `value` stays untouched.
    if (success == 0) {
        return false;
    }
    for (const LineIntResult& answer : answers) {
        if (answer.id == id) {
            value = answer.value;
            return true;
        }
    }
    unknown(id);
    return false;
}

// Returns the code of the first rule broken, so the order decides which code a tool reports when
// several settings are bad. It needs the relocated ends in the geometry and also stores the scaled
// length and sample count that prepare_params uses.
int LineTool::check_input_params()
{
    int32_t* s = m_settings;
    const double* g = m_geometry;
    const double dx = g[LG_X0] - g[LG_X1];
    const double dy = g[LG_Y0] - g[LG_Y1];
    // Samples are counted in steps of 1 / sample rate pixel. A line from (10,10) to (40,50) is 50
    // pixels long and gives 100 samples at rate 2.
    scaled_length = std::sqrt(dx * dx + dy * dy) * s[LS_SAMPLE_RATE];
    s[LS_SAMPLES] = static_cast<int32_t>(scaled_length);
    // The unsigned cast makes a negative value very large, so one comparison refuses both ends of
    // the range.
    auto over = [](int32_t value, uint32_t limit) {
        return static_cast<uint32_t>(value) > limit;
    };
    if (s[LS_SAMPLES] <= 7) {
        return LINE_TOO_SHORT;
    }
    if (over(s[LS_LEVEL], 255)) {
        return 2;
    }
    if (over(s[LS_PERCENT], 100)) {
        return 3;
    }
    if (over(s[LS_STRENGTH], 255)) {
        return 4;
    }
    if (s[LS_LEVEL] + s[LS_PERCENT] + s[LS_STRENGTH] == 0) {
        return 5;
    }
    if (s[LS_SAMPLE_RATE] < 1 || s[LS_SAMPLE_RATE] > 4) {
        return 6;
    }
    if (s[LS_ROI_WIDTH] <= 0) {
        return 7;
    }
    // Widths 1, 5, 9, 13 and so on give an odd number of rows 2 pixels apart: a centre row with
    // equally many on each side. Width 9 gives 5 rows.
    if (s[LS_ROI_WIDTH] % 4 != 1) {
        return 8;
    }
    // The setting indexes the six filter lengths in prepare_params, so a larger value must not get
    // past this check.
    if (over(s[LS_FILTER], 5)) {
        return 9;
    }
    if (s[LS_KIND] == LINE_KIND_OBJECT) {
        if (over(s[LS_OBJECT_TYPE], 3)) {
            return 11;
        }
        if (s[LS_MIN_OBJECT_WIDTH] <= 0) {
            return 12;
        }
        if (s[LS_MAX_OBJECT_WIDTH] <= 0) {
            return 13;
        }
        if (s[LS_MIN_OBJECT_WIDTH] > s[LS_MAX_OBJECT_WIDTH]) {
            return 14;
        }
        if (over(s[LS_END_OBJECTS], 1)) {
            return 15;
        }
    } else {
        if (over(s[LS_EDGE_TYPE], 3)) {
            return 10;
        }
        if (s[LS_MIN_EDGE_WIDTH] <= 0) {
            return 20;
        }
    }
    // Together with max_samples this bounds the sample count: a line with both ends inside cannot
    // be longer than the diagonal. It runs before anything is written to the caller's sample
    // arrays.
    if (!insideFov(fov, g[LG_X0], g[LG_Y0]) || !insideFov(fov, g[LG_X1], g[LG_Y1])) {
        return LINE_OUTSIDE_FOV;
    }
    if (over(s[LS_KIND], 2)) {
        return 17;
    }
    if (s[LS_KIND] == LINE_KIND_LOCATE && over(s[LS_PER_ROW], 1)) {
        return 18;
    }
    // Given the rule on widths above, row-by-row scanning needs at least width 13, which is 7
    // rows.
    if (s[LS_KIND] == LINE_KIND_LOCATE && s[LS_PER_ROW] == 1 && s[LS_ROI_WIDTH] <= 12) {
        return 19;
    }
    return LINE_OK;
}

int LineTool::prepare_params()
{
    int32_t* s = m_settings;
    double* g = m_geometry;
    const int32_t n = s[LS_SAMPLES];
    // The strip is cut with x never decreasing. A line running to the left therefore starts at its
    // last sample, and LS_REVERSED has the assembly turn the values round so that the profile
    // still begins at the first end. From x 50 to 10 at rate 1 there are 40 samples, and the strip
    // starts at 50 - 39 = 11.
    if (g[LG_X0] > g[LG_X1]) {
        g[LG_STEP_X] = (g[LG_X0] - g[LG_X1]) / scaled_length;
        g[LG_STEP_Y] = (g[LG_Y0] - g[LG_Y1]) / scaled_length;
        g[LG_STRIP_X] = g[LG_X0] - (n - 1) * g[LG_STEP_X];
        g[LG_STRIP_Y] = g[LG_Y0] - (n - 1) * g[LG_STEP_Y];
        s[LS_REVERSED] = 1;
    } else {
        g[LG_STEP_X] = (g[LG_X1] - g[LG_X0]) / scaled_length;
        g[LG_STEP_Y] = (g[LG_Y1] - g[LG_Y0]) / scaled_length;
        g[LG_STRIP_X] = g[LG_X0];
        g[LG_STRIP_Y] = g[LG_Y0];
        s[LS_REVERSED] = 0;
    }
    // One sample step is 1 / rate pixel long, so multiplying by 2 * rate gives 2 pixels. Swapping
    // x and y, with the opposite signs applied in generate_span_list, turns it perpendicular to
    // the line.
    g[LG_SPAN_STEP_X] = g[LG_STEP_Y] * 2 * s[LS_SAMPLE_RATE];
    g[LG_SPAN_STEP_Y] = g[LG_STEP_X] * 2 * s[LS_SAMPLE_RATE];
    s[LS_GAP] = s[LS_SAMPLE_RATE] == 1 ? 1 : 2;
    s[LS_ROWS] = (s[LS_ROI_WIDTH] + 1) / 2;
    s[LS_ROW_PAIRS] = (s[LS_ROI_WIDTH] + 3) / 4;
    // Fills the strip up to whole 32-bit words: 50 samples by 5 rows are 250 bytes, so 2 are added
    // and the strip takes 63 words.
    s[LS_PAD] = (4 - (n * s[LS_ROWS]) % 4) % 4;
    s[LS_STRIP_WORDS] = (n * s[LS_ROWS] + s[LS_PAD]) / 4;
    s[LS_ROW_MODE] = 0;
    s[LS_FILTER_LENGTH] = kFilterLengths[s[LS_FILTER]];

    const int32_t rows = s[LS_ROWS];
    span_x = new double[rows];
    span_y = new double[rows];
    span_len = new unsigned int[rows];
    // The engine writes only memory it can reach, 32-byte aligned.
    strip = static_cast<unsigned char*>(cacheDmaMalloc(((s[LS_STRIP_WORDS] + 3) * 4) / 16 * 16 + 16));
    // Used twice per pass: assemble puts the unsmoothed profile here when a filter is set, and
    // line_edges later overwrites it with its window sums. Smoothing must be finished before the
    // marking starts.
    window_sums = new int32_t[n];
    // The five extra entries belong to the range line_edges clears, so both sizes must change
    // together.
    edge_flags = new int32_t[n + 5];
    return strip != nullptr ? LINE_OK : LINE_ENGINE_NOT_READY;
}

int LineTool::generate_span_list()
{
    const int32_t* s = m_settings;
    const double* g = m_geometry;
    const int32_t n = s[LS_SAMPLES];
    const double along = n - 1;
    // Checking a row's first and last sample is enough, since a straight row between two points of
    // a rectangle stays within it.
    auto fits = [&](int row) {
        return insideFov(fov, span_x[row], span_y[row]) &&
               insideFov(fov, span_x[row] + along * g[LG_STEP_X], span_y[row] + along * g[LG_STEP_Y]);
    };
    span_x[0] = g[LG_STRIP_X];
    span_y[0] = g[LG_STRIP_Y];
    span_len[0] = static_cast<unsigned int>(n);
    if (!fits(0)) {
        return LINE_OUTSIDE_FOV;
    }
    // Row 0 is the line itself; odd rows move away on one side and even rows on the other, each
    // from the previous row of its side. For a horizontal line at y 100 running right, the rows
    // lie at 100, 98, 102, 96 and 104.
    for (int k = 1; k < s[LS_ROW_PAIRS]; ++k) {
        const int odd = 2 * k - 1;
        const int even = 2 * k;
        const int odd_from = k == 1 ? 0 : 2 * k - 3;
        const int even_from = k == 1 ? 0 : 2 * k - 2;
        span_x[odd] = span_x[odd_from] + g[LG_SPAN_STEP_X];
        span_y[odd] = span_y[odd_from] - g[LG_SPAN_STEP_Y];
        span_x[even] = span_x[even_from] - g[LG_SPAN_STEP_X];
        span_y[even] = span_y[even_from] + g[LG_SPAN_STEP_Y];
        span_len[odd] = span_len[even] = static_cast<unsigned int>(n);
        if (!fits(odd) || !fits(even)) {
            return LINE_OUTSIDE_FOV;
        }
    }
    return LINE_OK;
}

int LineTool::get_line()
{
    const int32_t* s = m_settings;
    const double* g = m_geometry;
    // Starting at 0 makes the length check below fail if the call reports success without setting
    // a count.
    uint32_t words = 0;
    const int result = m_hal->getRotatedImage(span_x, span_y, span_len, g[LG_STEP_X], g[LG_STEP_Y], s[LS_ROWS],
                                              reinterpret_cast<uint32_t*>(strip),
                                              static_cast<uint32_t>(s[LS_STRIP_WORDS]), words, 0, false);
    // A time-out or a refused line leaves whatever the buffer held before:
    // never read it as a strip.
    const uint64_t needed = static_cast<uint64_t>(s[LS_SAMPLES]) * static_cast<uint64_t>(s[LS_ROWS]);
    if (result != 0 || static_cast<uint64_t>(words) * 4 + 3 < needed) {
        return LINE_ENGINE_NOT_READY;
    }
    return LINE_OK;
}

int LineTool::run_line_tool(double* geometry, int32_t* settings, int32_t* profile, int32_t* strength, int32_t* marks,
                            float* stats, std::vector<TY_EDGE_ELEMENT>* edges)
{
    m_geometry = geometry;
    m_settings = settings;
    m_profile = profile;
    m_strength = strength;
    m_marks = marks;
    // Cleared before the checks, so that a refused scan does not show statistics or steps of the
    // previous one. The profile, strength and marks arrays are not cleared here.
    for (int i = 0; i < LINE_STATS_COUNT; ++i) {
        stats[i] = 0.0f;
    }
    geometry[LG_STEP_X] = 0.0;
    geometry[LG_STEP_Y] = 0.0;
    settings[LS_SAMPLES] = 0;

    const int check = check_input_params();
    if (check != LINE_OK) {
        return check;
    }
    // The engine is prepared only after the settings have passed, and before any work buffer is
    // allocated, so both returns up to here have nothing to release.
    if (m_hal == nullptr || !m_hal->getCpApex()->prepareForToolExecution("LineTool")) {
        return LINE_ENGINE_NOT_READY;
    }
    int result = prepare_params();
    if (result == LINE_OK) {
        result = generate_span_list();
    }
    if (result == LINE_OK) {
        result = get_line();
    }
    // Any of the three steps can fail with buffers already allocated, so they all leave through
    // this one release.
    if (result != LINE_OK) {
        clean_line_tool();
        return result;
    }

    const int32_t kind = settings[LS_KIND];
    if (kind == LINE_KIND_EDGE || kind == LINE_KIND_OBJECT) {
        assemble(-1);
        mark_line();
    } else if (kind == LINE_KIND_LOCATE) {
        if (settings[LS_PER_ROW] == 1) {
            // Row mode makes the marking scale its thresholds for one row instead of the sum of
            // all rows. It must be back at 0 before the summed pass below.
            settings[LS_ROW_MODE] = 1;
            for (int r = settings[LS_ROWS] - 1; r >= 0; --r) {
                assemble(r);
                mark_line();
                line_stats_locate(r, stats, edges);
            }
            settings[LS_ROW_MODE] = 0;
        }
        // The summed pass comes last because each pass overwrites the same arrays; on return they
        // hold the summed profile and its marks, not those of a single row.
        assemble(-1);
        mark_line();
        line_stats_locate(0, stats, edges);
    }
    clean_line_tool();
    return LINE_OK;
}

// The sizes in `work` are not compared with the sample count here, so it must have been allocated
// for at least maxSamples() beforehand.
int LineTool::scan_line(const TY_TRANS_ROT_DATA* transRot, double* geometry, int32_t* settings,
                        LineWorkArrays& work, std::vector<TY_EDGE_ELEMENT>* edges)
{
    convert_coordinate(settings, transRot, geometry);
    return run_line_tool(geometry, settings, work.profile.data(), work.strength.data(), work.marks.data(),
                         work.stats.data(), edges);
}

// Every pointer is cleared after its release, so a repeated call, such as the destructor's after a
// finished scan, frees nothing twice. The strip came from cacheDmaMalloc and must go back through
// cacheDmaFree, not delete[]. The task lock keeps other tasks from being scheduled in between.
void LineTool::clean_line_tool()
{
    taskLock();
    delete[] span_x;
    span_x = nullptr;
    delete[] span_y;
    span_y = nullptr;
    delete[] span_len;
    span_len = nullptr;
    if (strip != nullptr) {
        cacheDmaFree(strip);
        strip = nullptr;
    }
    delete[] window_sums;
    window_sums = nullptr;
    delete[] edge_flags;
    edge_flags = nullptr;
    taskUnlock();
}

}  // namespace lmsx
