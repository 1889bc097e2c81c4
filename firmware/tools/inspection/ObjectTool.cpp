/*
 * Finds bright and dark objects along a scan line and reports their counts, widths and positions.
 * initialize has to succeed before execute: it copies the parameters into m_lineSettings for a
 * straight line or builds the arc region. For a straight line, scan_line leaves brightness samples
 * and signed transition marks in m_work, line_stats_object weeds out marks and turns the rest into
 * objects through appendObject, and ExecuteObjectTool sums these up in m_results. The result
 * getters read from there until the next run or reset.
 */
#include "tools/inspection/ObjectTool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "script/ToolResultIds.h"
#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"
#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

// Zero has no sign here, so a cleared mark never matches another one.
bool objectSameSign(int32_t a, int32_t b)
{
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

// Samples between an earlier mark a and a later mark b: one less when the
// earlier lies half a sample late and the later does not.
int32_t markDistance(int32_t a, int32_t magA, int32_t b, int32_t magB)
{
    // Marks at 10 and 20 are 10 apart, but 9 if the first has magnitude 2 and the second 1, as
    // 10.5 to 20 holds only nine whole samples.
    return b - a - (magA == 2 && magB == 1 ? 1 : 0);
}

float objectRoundTo100th(float v)
{
    return static_cast<float>(lmsx::round(v * 100.0) / 100.0);
}

}  // namespace

ObjectTool::ObjectTool(const char* name)
    : LineTool(), BaseTool(name), m_results(new TY_OBJECT_TOOL_RESULTS()), m_params(new TY_OBJECT_TOOL_PARAMS()),
      m_statsRecord(new TY_OBJECT_TOOL_STATS())
{
}

ObjectTool::~ObjectTool()
{
    delete m_results;
    delete m_params;
    delete m_statsRecord;
    delete arc_region;
    delete[] hw_points;
}

// Takes the largest magnitude of either sign. Values beyond 255 either way are reported and
// skipped, so -40, 25 and 300 give 40; an empty profile gives 0.
int32_t ObjectTool::EdgeStrengthPeak(const std::vector<int16_t>& strength)
{
    int32_t hi = 0;
    int32_t lo = 0;
    for (const int16_t value : strength) {
        const int32_t v = value;
        if (v < -255 || v > 255) {
            std::printf("ObjectTool::execute() - Error, invalid edge strength: %d \n", v);
            continue;
        }
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    return std::max(hi, -lo);
}

int ObjectTool::FilterLength(int filterType)
{
    static constexpr int kLengths[6] = {0, 3, 7, 11, 15, 19};
    return filterType >= 1 && filterType <= 5 ? kLengths[filterType] : 0;
}

int ObjectTool::initialize()
{
    reset_results();
    // Cleared before the steps that can fail, so that ExecuteObjectTool refuses to run after an
    // unsuccessful initialize.
    m_initialized = 0;
    TY_OBJECT_TOOL_PARAMS& p = *m_params;
    p.sample_rate = clamp_sample_rate(p.sample_rate);
    if (!m_work.allocate(max_samples)) {
        std::printf("ObjectTool::initialize() ERROR - profile memory not created \n");
        return 0;
    }

    if (p.roi_type != OBJECT_ROI_ARC) {
        int32_t* s = m_lineSettings;
        set_common_settings(s, LINE_KIND_OBJECT, p.start_point, p.end_point, p.sample_rate, p.roi_width,
                            p.detection_type, p.detection_value, p.filter_type);
        s[LS_MIN_OBJECT_WIDTH] = p.min_object_width;
        s[LS_MAX_OBJECT_WIDTH] = p.max_object_width;
        // Folded to 0 or 1 because line_stats_object tests this setting against 1.
        s[LS_END_OBJECTS] = p.end_objects != 0 ? 1 : 0;
        s[LS_OBJECT_TYPE] = p.object_type;
        m_initialized = 1;
        return 1;
    }
    if (!buildArc()) {
        return 0;
    }
    m_initialized = 1;
    return 1;
}

int ObjectTool::execute(TY_TRANS_ROT_DATA* transRot)
{
    return m_params->roi_type == OBJECT_ROI_ARC ? ExecuteObjectToolVC(transRot) : ExecuteObjectTool(transRot);
}

void ObjectTool::reset_results()
{
    TY_OBJECT_TOOL_RESULTS& r = *m_results;
    r.success = 0;
    r.execution_time = 0;
    r.bright_object_count = 0;
    r.dark_object_count = 0;
    r.total_object_count = 0;
    r.min_bright_object_width = 0.0f;
    r.max_bright_object_width = 0.0f;
    r.min_dark_object_width = 0.0f;
    r.max_dark_object_width = 0.0f;
    r.delta_x = 0.0f;
    r.delta_y = 0.0f;
    r.max_edge_strength = 0;
    r.objects.clear();
    r.edges.clear();
    r.line_profile.clear();
    r.edge_strength_profile.clear();
    r.edge_locations_profile.clear();
}

int ObjectTool::ExecuteObjectTool(TY_TRANS_ROT_DATA* transRot)
{
    TY_OBJECT_TOOL_RESULTS& r = *m_results;
    if (m_initialized == 0) {
        r.success = 0;
        return 0;
    }
    StartTiming();
    r.line_profile.clear();
    r.edge_strength_profile.clear();
    r.edge_locations_profile.clear();
    r.edges.clear();
    r.objects.clear();
    if (scan_line(transRot, m_lineGeometry, m_lineSettings, m_work, &r.edges) != LINE_OK) {
        reset_results();
        return 0;
    }
    // Needs the marks of the scan and has to run before the summary below, which reads its objects
    // and its counts in m_work.stats.
    line_stats_object();

    const int32_t n = m_lineSettings[LS_SAMPLES];
    const int32_t rows = m_lineSettings[LS_ROWS];
    append_row_means(m_work.profile.data(), n, rows, r.line_profile);
    r.max_edge_strength = 0;
    if (m_params->detection_type == 2) {
        for (int32_t i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            r.edge_strength_profile.push_back(static_cast<int16_t>(m_work.strength[k] / rows));
            // Negative marks wrap in the unsigned byte: -1 is stored as 255. These are the marks
            // that line_stats_object left, not those of the raw scan.
            r.edge_locations_profile.push_back(static_cast<uint8_t>(m_work.marks[k]));
        }
        r.max_edge_strength = EdgeStrengthPeak(r.edge_strength_profile);
    }
    // Index 1 is bright, 0 dark. A polarity without objects keeps its minimum above its maximum,
    // which the next loop recognises and turns into 0 for both.
    float minW[2] = {4001.0f, 4001.0f};
    float maxW[2] = {0.0f, 0.0f};
    for (const TY_OBJECT_ELEMENT& o : r.objects) {
        const int k = o.polarity == 1 ? 1 : 0;
        minW[k] = std::min(minW[k], o.width);
        maxW[k] = std::max(maxW[k], o.width);
    }
    for (int k = 0; k < 2; ++k) {
        if (minW[k] > maxW[k]) {
            minW[k] = 0.0f;
            maxW[k] = 0.0f;
        }
    }
    r.min_bright_object_width = minW[1];
    r.max_bright_object_width = maxW[1];
    r.min_dark_object_width = minW[0];
    r.max_dark_object_width = maxW[0];
    r.bright_object_count = static_cast<int32_t>(m_work.stats[3]);
    r.dark_object_count = static_cast<int32_t>(m_work.stats[4]);
    r.total_object_count = static_cast<int32_t>(m_work.stats[5]);
    r.delta_x = static_cast<float>(m_lineGeometry[LG_STEP_X]);
    r.delta_y = static_cast<float>(m_lineGeometry[LG_STEP_Y]);
    r.success = 1;
    for (TY_OBJECT_ELEMENT& o : r.objects) {
        o.x = objectRoundTo100th(o.x);
        o.y = objectRoundTo100th(o.y);
    }
    r.execution_time = ComputeExecutionTime();
    return 1;
}

// The centre counts samples from the line's start, and a reversed line steps backwards: from x 100
// with step 0.5, centre 20 lands at 110, or at 90 when reversed. line_stats_object must have reset
// the running totals beforehand.
void ObjectTool::appendObject(int32_t polarity, double centre, float width)
{
    const double* g = m_lineGeometry;
    const double sign = m_lineSettings[LS_REVERSED] == 1 ? -1.0 : 1.0;
    TY_OBJECT_ELEMENT o{polarity, static_cast<float>(g[LG_X0] + sign * centre * g[LG_STEP_X]),
                        static_cast<float>(g[LG_Y0] + sign * centre * g[LG_STEP_Y]), width};
    m_results->objects.push_back(o);
    const int k = polarity == 1 ? 1 : 0;
    ++m_count[k];
    m_widthSum[k] += width;
    m_widthMin[k] = std::min(m_widthMin[k], width);
    m_widthMax[k] = std::max(m_widthMax[k], width);
}

// Edits the marks in place: it trims those close to the ends, removes repeats and narrow pairs,
// then measures the spans between the survivors. A positive mark is a change from dark to bright,
// so it closes a dark object, and a negative one closes a bright object.
void ObjectTool::line_stats_object()
{
    const int32_t* s = m_lineSettings;
    const int32_t n = s[LS_SAMPLES];
    const int32_t f = s[LS_SAMPLE_RATE];
    const int32_t t = s[LS_THRESHOLD];
    const int32_t minWidth = s[LS_MIN_OBJECT_WIDTH];
    // Both limits are in samples. With a minimum width of 6 and a rate of 2, d is 8, since the
    // width is capped at 4 here, and e is 12.
    const int32_t d = std::min(minWidth, 4) * f;
    const int32_t e = minWidth * f;
    const int32_t type = s[LS_OBJECT_TYPE];
    int32_t* m = m_work.marks.data();
    const int32_t* p = m_work.profile.data();
    // Magnitudes as the scan marked them, before any is cleared here.
    std::vector<int32_t> mag(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        mag[static_cast<size_t>(i)] = std::abs(m[i]);
    }
    auto magAt = [&mag](int32_t i) {
        return mag[static_cast<size_t>(i)];
    };

    // Transitions too near the line's ends are trimmed.
    int32_t first = 0;
    int32_t firstValue = 0;
    int32_t prev = 0;
    int32_t prevMag = 1;
    // Each gap is measured from the mark cleared just before. With d at 8, marks at 3, 9 and 20
    // lose the first two, whose gaps are 3 and 6, and 20 becomes the first.
    for (int32_t i = next_mark(m, 0, n); i < n; i = next_mark(m, i + 1, n)) {
        if (markDistance(prev, prevMag, i, magAt(i)) >= d) {
            first = i;
            firstValue = m[i];
            break;
        }
        m[i] = 0;
        prev = i;
        prevMag = magAt(i);
    }
    int32_t lastKept = 0;
    int32_t lastValue = 0;
    // The same trimming from the last sample backwards, no further than first: with 100 samples
    // and d at 8, a mark at 95 is only 4 away and goes.
    prev = n - 1;
    prevMag = 1;
    for (int32_t i = n - 1; i >= first; --i) {
        if (m[i] == 0) {
            continue;
        }
        if (markDistance(i, magAt(i), prev, prevMag) >= d) {
            lastKept = i;
            lastValue = m[i];
            break;
        }
        m[i] = 0;
        prev = i;
        prevMag = magAt(i);
    }
    // Pairing: repeated polarities and objects narrower than the minimum go.
    int32_t pm = first;
    // pm moves on to each mark visited, even one just cleared, so gaps are measured between
    // neighbours. With e at 12, marks +10, -15 and +40 lose the first two, and 40 stays because it
    // lies 25 past 15.
    for (int32_t i = next_mark(m, first + 1, lastKept + 1); i <= lastKept; i = next_mark(m, i + 1, lastKept + 1)) {
        if (objectSameSign(m[pm], m[i])) {
            m[i] = 0;
        } else if (markDistance(pm, magAt(pm), i, magAt(i)) < e) {
            m[pm] = 0;
            m[i] = 0;
        }
        pm = i;
    }
    // The opening mark may have gone with a narrow pair. A next survivor of the same polarity
    // takes its place; before an opposite one the mark is put back, so that the object has a
    // start. With e at 12, +10, -15 and -40 end as +10 and -40.
    if (m[first] == 0) {
        for (int32_t j = first + 1; j <= lastKept; ++j) {
            if (m[j] != 0) {
                if (objectSameSign(m[j], firstValue)) {
                    first = j;
                } else {
                    m[first] = firstValue;
                }
                break;
            }
        }
    }
    // Mirrors this at the far end, but only restores the last mark, and only if an opening mark
    // exists.
    if (m[lastKept] == 0 && m[first] != 0) {
        for (int32_t j = lastKept - 1; j >= first; --j) {
            if (m[j] != 0) {
                if (!objectSameSign(m[j], lastValue)) {
                    m[lastKept] = lastValue;
                }
                break;
            }
        }
    }

    for (int k = 0; k < 2; ++k) {
        m_count[k] = 0;
        m_widthSum[k] = 0.0;
        m_widthMin[k] = 10000.0f;
        m_widthMax[k] = 0.0f;
    }
    const float rate = static_cast<float>(f);
    auto accept = [&](float w) {
        return static_cast<float>(minWidth) <= w && w <= static_cast<float>(s[LS_MAX_OBJECT_WIDTH]);
    };
    const int32_t startLevel = p[0] <= t ? -1 : 1;
    float q = 0.0f;
    // 100 means that no object is open yet, so the first transition only starts one. With end
    // objects on, an object is open from sample 0 and the first transition closes it.
    int32_t v = s[LS_END_OBJECTS] == 1 ? 0 : 100;
    for (int32_t i = next_mark(m, first, n); i < n; i = next_mark(m, i + 1, n)) {
        // Magnitude 2 puts the transition half a sample later, but only when the threshold is 0.
        // From 10.5 to 30 at rate 2 the width is 9.75 and the centre 20.25.
        const float x = static_cast<float>(i) + (t == 0 && magAt(i) == 2 ? 0.5f : 0.0f);
        if (m[i] == v) {
            continue;
        }
        const bool suits =
            type == OBJECT_ANY || (type == OBJECT_DARK && m[i] > 0) || (type == OBJECT_BRIGHT && m[i] < 0);
        if (v != 100 && suits) {
            const float w = (x - q) / rate;
            if (accept(w)) {
                appendObject(m[i] < 0 ? 1 : 0, (x + q) / 2.0, w);
            }
        }
        q = x;
        v = m[i];
    }
    // The stretch from the last transition to the line's end can be an object too. Without
    // transitions it is the whole line, bright or dark by its first sample against the threshold.
    if (s[LS_END_OBJECTS] == 1) {
        if (v == 0) {
            v = startLevel;
        }
        const bool suits = type == OBJECT_ANY || (type == OBJECT_DARK && v < 0) || (type == OBJECT_BRIGHT && v > 0);
        const float w = (static_cast<float>(n) - q) / rate;
        if (suits && accept(w)) {
            appendObject(v > 0 ? 1 : 0, (static_cast<float>(n) + q) / 2.0, w);
        }
    }

    float* stats = m_work.stats.data();
    stats[3] = static_cast<float>(m_count[1]);
    stats[4] = static_cast<float>(m_count[0]);
    stats[5] = static_cast<float>(m_count[0] + m_count[1]);
    // Mean, minimum and maximum go to slots 6 to 8 for bright and 9 to 11 for dark. Without the
    // test the minimum of an absent polarity would show its starting value of 10000.
    for (int k = 1; k >= 0; --k) {
        float* slot = stats + (k == 1 ? 6 : 9);
        const bool any = m_count[k] > 0;
        slot[0] = any ? static_cast<float>(m_widthSum[k] / m_count[k]) : 0.0f;
        slot[1] = any ? m_widthMin[k] : 0.0f;
        slot[2] = m_widthMax[k];
    }
    stats[12] = static_cast<float>(t);
}

// A negative index is reported as an error, while one past the end quietly gives false, so a
// caller can count upwards until that happens.
bool ObjectTool::indexValid(int index) const
{
    if (index < 0) {
        std::printf("ERROR ObjectTool::GetResult() - Invalid array index: %d \n", index);
        return false;
    }
    return static_cast<size_t>(index) < m_results->objects.size();
}

bool ObjectTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    return lookup_int_result(id, value, r.success,
                             {{TR_RESULT_MAX_EDGE_STRENGTH, r.max_edge_strength},
                              {TR_RESULT_BRIGHT_OBJECT_COUNT, r.bright_object_count},
                              {TR_RESULT_DARK_OBJECT_COUNT, r.dark_object_count},
                              {TR_RESULT_TOTAL_OBJECT_COUNT, r.total_object_count}},
                             [](TY_COMM_TOOL_TOOL_DATA_ID unknown) {
                                 printInvalidResult("ERROR ObjectTool::GetResult() - Invalid int result id: %d (%s) \n",
                                                    TT_OBJECT, unknown);
                             });
}

bool ObjectTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc)
{
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    if (r.success == 0) {
        return false;
    }
    float width = 0.0f;
    switch (id) {
    // Returned directly, as a time must not go through the length conversion that the widths share
    // below.
    case TR_RESULT_EXECUTION_TIME: value = static_cast<float>(r.execution_time) / 10.0f; return true;
    case TR_RESULT_MIN_BRIGHT_OBJECT_WIDTH: width = r.min_bright_object_width; break;
    case TR_RESULT_MAX_BRIGHT_OBJECT_WIDTH: width = r.max_bright_object_width; break;
    case TR_RESULT_MIN_DARK_OBJECT_WIDTH: width = r.min_dark_object_width; break;
    case TR_RESULT_MAX_DARK_OBJECT_WIDTH: width = r.max_dark_object_width; break;
    case TR_RESULT_OBJECT_WIDTHS:
        if (!indexValid(index)) {
            return false;
        }
        width = r.objects[static_cast<size_t>(index)].width;
        break;
    default:
        printInvalidResult("ERROR ObjectTool::GetResult() - Invalid float result id: %d (%s)\n", TT_OBJECT, id);
        return false;
    }
    value = rwc ? converter().distanceToRwc(width) : width;
    return true;
}

bool ObjectTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc)
{
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    if (r.success == 0) {
        return false;
    }
    if (id != TR_RESULT_OBJECT_LOCATIONS) {
        printInvalidResult("ERROR ObjectTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_OBJECT, id);
        return false;
    }
    if (!indexValid(index)) {
        return false;
    }
    const TY_OBJECT_ELEMENT& o = r.objects[static_cast<size_t>(index)];
    value = tagFPOINT{o.x, o.y};
    if (rwc) {
        converter().locationToRwc(value.x, value.y);
    }
    return true;
}

bool ObjectTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    if (id == TR_RESULT_OBJECT_WIDTHS || id == TR_RESULT_OBJECT_LOCATIONS) {
        size = static_cast<int>(m_results->objects.size());
        return true;
    }
    size = 0;
    std::printf("ERROR ObjectTool::GetArraySize() - Result is not an array \n");
    return false;
}

// which counts from 1, so 3 reads the element at index 2 and 0 is refused. Location is zeroed and
// transRot set before the checks, so both are written even when the return is 1.
int ObjectTool::GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot, bool)
{
    location = Point{};
    transRot = m_results->trans_rot_in_use;
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    if (r.success == 0 || which == 0 || which > r.objects.size()) {
        return 1;
    }
    const TY_OBJECT_ELEMENT& o = r.objects[which - 1];
    location = Point{o.x, o.y};
    return 0;
}

}  // namespace lmsx
