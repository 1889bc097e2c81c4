#include "tools/inspection/LineTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

// Moving-average lengths of the six smoothing settings.
constexpr int32_t kFilterLengths[6] = {0, 3, 7, 11, 15, 19};

bool insideFov(const tagRECT& fov, double x, double y)
{
    return x >= 0.0 && y >= 0.0 && x <= fov.right && y <= fov.bottom;
}

}  // namespace

void LineWorkArrays::allocate(int32_t samples)
{
    const size_t n = static_cast<size_t>(samples > 0 ? samples : 0);
    profile.assign(n, 0);
    strength.assign(n, 0);
    marks.assign(n, 0);
    stats.assign(LINE_STATS_COUNT, 0.0f);
}

LineTool::LineTool() : m_hal(CamHal::Instance())
{
    if (m_hal != nullptr && m_hal->getImager() != nullptr) {
        m_hal->getImager()->getCurrentFov(fov);
        fov.right -= fov.left;
        fov.bottom -= fov.top;
        fov.left = 0;
        fov.top = 0;
    }
    const float w = static_cast<float>(fov.right + 1);
    const float h = static_cast<float>(fov.bottom + 1);
    max_samples = 4 * (static_cast<int32_t>(std::sqrt(w * w + h * h)) + 1);
}

LineTool::~LineTool()
{
    clean_line_tool();
}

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

int LineTool::check_input_params()
{
    int32_t* s = m_settings;
    const double* g = m_geometry;
    const double dx = g[LG_X0] - g[LG_X1];
    const double dy = g[LG_Y0] - g[LG_Y1];
    scaled_length = std::sqrt(dx * dx + dy * dy) * s[LS_SAMPLE_RATE];
    s[LS_SAMPLES] = static_cast<int32_t>(scaled_length);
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
    if (s[LS_ROI_WIDTH] % 4 != 1) {
        return 8;
    }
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
    if (!insideFov(fov, g[LG_X0], g[LG_Y0]) || !insideFov(fov, g[LG_X1], g[LG_Y1])) {
        return LINE_OUTSIDE_FOV;
    }
    if (over(s[LS_KIND], 2)) {
        return 17;
    }
    if (s[LS_KIND] == LINE_KIND_LOCATE && over(s[LS_PER_ROW], 1)) {
        return 18;
    }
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
    g[LG_SPAN_STEP_X] = g[LG_STEP_Y] * 2 * s[LS_SAMPLE_RATE];
    g[LG_SPAN_STEP_Y] = g[LG_STEP_X] * 2 * s[LS_SAMPLE_RATE];
    s[LS_GAP] = s[LS_SAMPLE_RATE] == 1 ? 1 : 2;
    s[LS_ROWS] = (s[LS_ROI_WIDTH] + 1) / 2;
    s[LS_ROW_PAIRS] = (s[LS_ROI_WIDTH] + 3) / 4;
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
    window_sums = new int32_t[n];
    edge_flags = new int32_t[n + 5];
    return strip != nullptr ? LINE_OK : LINE_ENGINE_NOT_READY;
}

int LineTool::generate_span_list()
{
    const int32_t* s = m_settings;
    const double* g = m_geometry;
    const int32_t n = s[LS_SAMPLES];
    const double along = n - 1;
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

void LineTool::assign_line_all(int32_t* dest)
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t rows = m_settings[LS_ROWS];
    // Row by row, so that each pass reads contiguous bytes.
    std::fill(dest, dest + n, 0);
    for (int32_t r = 0; r < rows; ++r) {
        const unsigned char* from = strip + static_cast<size_t>(r) * n;
        for (int32_t i = 0; i < n; ++i) {
            dest[i] += from[i];
        }
    }
    if (m_settings[LS_REVERSED] == 1) {
        std::reverse(dest, dest + n);
    }
}

int32_t LineTool::next_mark(const int32_t* marks, int32_t from, int32_t end)
{
    // Eight at a time where none is set: most samples are unmarked.
    int32_t i = from;
    for (; i + 8 <= end; i += 8) {
        int32_t any = 0;
        for (int32_t k = 0; k < 8; ++k) {
            any |= marks[i + k];
        }
        if (any != 0) {
            break;
        }
    }
    while (i < end && marks[i] == 0) {
        ++i;
    }
    return i;
}

void LineTool::append_row_means(const int32_t* sums, int32_t n, int32_t rows, std::vector<uint8_t>& out)
{
    // In double the quotient of integers below 2^31 by at most 2^20 rounds to
    // no integer it does not reach, so truncating it is integer division;
    // unlike the integer form, the loop vectorises.
    const double divisor = rows;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int32_t>(sums[i] / divisor));
    }
}

void LineTool::assign_line_one(int32_t* dest, int row)
{
    const int32_t n = m_settings[LS_SAMPLES];
    const bool reversed = m_settings[LS_REVERSED] == 1;
    const unsigned char* from = strip + static_cast<size_t>(row) * n;
    for (int32_t i = 0; i < n; ++i) {
        dest[reversed ? n - 1 - i : i] = from[i];
    }
}

void LineTool::filter_line(const int32_t* source)
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t k = m_settings[LS_FILTER_LENGTH];
    int32_t* out = m_profile;
    if (n < k) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            sum += source[i];
        }
        const int32_t mean = static_cast<int32_t>((sum + n / 2) / n);
        for (int32_t i = 0; i < n; ++i) {
            out[i] = mean;
        }
        return;
    }
    const int32_t h = (k - 1) / 2;
    // Running sums: the window grows at the start, is k wide in the middle
    // and shrinks at the end.
    int32_t sum = 0;
    for (int32_t i = 0; i < h; ++i) {
        sum += source[i];
    }
    for (int32_t j = 0; j <= h; ++j) {
        sum += source[j + h];
        const int32_t c = j + h + 1;
        out[j] = (sum + c / 2) / c;
    }
    for (int32_t j = h + 1; j <= n - h - 1; ++j) {
        sum += source[j + h] - source[j - h - 1];
        out[j] = (sum + k / 2) / k;
    }
    for (int32_t j = n - h; j < n; ++j) {
        sum -= source[j - h - 1];
        const int32_t c = n - j + h;
        out[j] = (sum + c / 2) / c;
    }
}

void LineTool::assemble(int row)
{
    const bool smooth = m_settings[LS_FILTER_LENGTH] > 0;
    int32_t* dest = smooth ? window_sums : m_profile;
    if (row < 0) {
        assign_line_all(dest);
    } else {
        assign_line_one(dest, row);
    }
    if (smooth) {
        filter_line(window_sums);
    }
}

void LineTool::mark_line()
{
    int32_t* s = m_settings;
    const int32_t n = s[LS_SAMPLES];
    const int32_t m = s[LS_ROW_MODE] == 1 ? 1 : s[LS_ROWS];
    if (s[LS_LEVEL] > 0) {
        s[LS_THRESHOLD] = s[LS_LEVEL] * m;
        applied_level = s[LS_THRESHOLD] / s[LS_ROWS];
        line_threshold();
    } else if (s[LS_PERCENT] > 0) {
        int32_t lo = m_profile[0];
        int32_t hi = m_profile[0];
        for (int32_t i = 1; i < n; ++i) {
            if (m_profile[i] > hi) {
                hi = m_profile[i];
            } else if (m_profile[i] < lo) {
                lo = m_profile[i];
            }
        }
        s[LS_THRESHOLD] = hi - lo <= 10 * m ? -100 : lo + ((hi - lo) * s[LS_PERCENT] + 50) / 100;
        applied_level = s[LS_THRESHOLD] / s[LS_ROWS];
        line_threshold();
    } else if (s[LS_STRENGTH] > 0) {
        s[LS_THRESHOLD] = 0;
        applied_level = s[LS_STRENGTH];
        line_edges();
        line_clean();
    }
}

void LineTool::line_threshold()
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t t = m_settings[LS_THRESHOLD];
    const int32_t* profile = m_profile;
    int32_t* marks = m_marks;
    int32_t i = 0;
    while (i < n && profile[i] == t) {
        marks[i++] = 0;
    }
    if (i >= n) {
        return;
    }
    bool above = profile[i] > t;
    marks[i++] = 0;
    // Where no later sample equals the threshold, the side before a sample is
    // its predecessor's, and the marks are differences of sides: loops that
    // vectorise.
    int32_t level = 0;
    for (int32_t k = i; k < n; ++k) {
        level |= profile[k] == t ? 1 : 0;
    }
    if (level == 0) {
        for (; i < n; ++i) {
            marks[i] = (profile[i] > t ? 1 : 0) - (profile[i - 1] > t ? 1 : 0);
        }
        return;
    }
    for (; i < n; ++i) {
        marks[i] = 0;
        if (!above && profile[i] > t) {
            marks[i] = 1;
            above = true;
        } else if (above && profile[i] < t) {
            marks[i] = -1;
            above = false;
        }
    }
}

void LineTool::line_edges()
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t f = m_settings[LS_SAMPLE_RATE];
    const int32_t w = 3 * f;
    const int32_t m = m_settings[LS_ROW_MODE] == 1 ? 1 : m_settings[LS_ROWS];
    const int32_t threshold = m_settings[LS_STRENGTH] * m;
    int32_t sum = 0;
    for (int32_t k = 0; k < w && k < n; ++k) {
        sum += m_profile[k];
    }
    for (int32_t k = 0; k + w <= n; ++k) {
        window_sums[k] = sum;
        if (k + w < n) {
            sum += m_profile[k + w] - m_profile[k];
        }
    }
    for (int32_t i = 0; i < n + 5; ++i) {
        edge_flags[i] = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        m_strength[i] = 0;
    }
    for (int32_t i = w; i <= n - w - f; ++i) {
        const int32_t g = (window_sums[i + f] - window_sums[i - w]) / w;
        m_strength[i] = g;
        edge_flags[i] = g >= threshold ? 1 : (g <= -threshold ? -1 : 0);
    }
}

void LineTool::line_clean()
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t g = 2 * m_settings[LS_GAP];
    for (int32_t i = 0; i < n; ++i) {
        m_marks[i] = 0;
    }
    for (int sign = 1; sign >= -1; sign -= 2) {
        int32_t i = 0;
        while (i < n) {
            if (edge_flags[i] != sign) {
                ++i;
                continue;
            }
            const int32_t start = i;
            int32_t end = i;
            for (;;) {
                while (end + 1 < n && edge_flags[end + 1] == sign) {
                    ++end;
                }
                // A gap of at most g samples joins the next run of the same sign.
                const int32_t after = end + 1;
                int32_t next = -1;
                for (int32_t j = after + 1; j <= after + g && j < n; ++j) {
                    if (edge_flags[j] == sign) {
                        next = j;
                        break;
                    }
                }
                if (next < 0) {
                    break;
                }
                end = next;
            }
            const int32_t p = start + end + 1;
            const int32_t value = sign * (p % 2 + 1);
            int32_t& mark = m_marks[p / 2];
            mark = sign < 0 && mark > 0 ? 0 : value;
            i = end + 1;
        }
    }
}

int LineTool::run_line_tool(double* geometry, int32_t* settings, int32_t* profile, int32_t* strength, int32_t* marks,
                            float* stats, std::vector<TY_EDGE_ELEMENT>* edges)
{
    m_geometry = geometry;
    m_settings = settings;
    m_profile = profile;
    m_strength = strength;
    m_marks = marks;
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
            settings[LS_ROW_MODE] = 1;
            for (int r = settings[LS_ROWS] - 1; r >= 0; --r) {
                assemble(r);
                mark_line();
                line_stats_locate(r, stats, edges);
            }
            settings[LS_ROW_MODE] = 0;
        }
        assemble(-1);
        mark_line();
        line_stats_locate(0, stats, edges);
    }
    clean_line_tool();
    return LINE_OK;
}

int LineTool::scan_line(const TY_TRANS_ROT_DATA* transRot, double* geometry, int32_t* settings,
                        LineWorkArrays& work, std::vector<TY_EDGE_ELEMENT>* edges)
{
    convert_coordinate(settings, transRot, geometry);
    return run_line_tool(geometry, settings, work.profile.data(), work.strength.data(), work.marks.data(),
                         work.stats.data(), edges);
}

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
