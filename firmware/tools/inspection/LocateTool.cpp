/*
 * Turns edge marks along a taught scan line into a located point, a translation and, if asked for,
 * a rotation. initialize comes first: it copies the parameters, fills the line settings and stores
 * the scan line's angle, and execute refuses to run without it. On each run execute has scan_line
 * fill the work arrays and the edge list, to which line_stats_locate appends one element per call.
 * The point comes from the front of that list, or, with rotation, from its last element once
 * calculate_angle has fitted the others. Failures go through reset_results, and the getters read
 * m_results, which holds until the next run.
 */
#include "tools/inspection/LocateTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "script/TestConditionRange.h"
#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

constexpr double kPi = 3.14159265359;

// A mark of 2 or -2 puts the transition half a sample after its index, so a mark of 2 at index 10
// stands for 10.5, while a mark of 1 stands for 10.0.
float halfSample(int32_t mark)
{
    return mark == 2 || mark == -2 ? 0.5f : 0.0f;
}

// Zero has no sign here: it matches nothing, not even another zero, so an erased reference mark
// never absorbs the next transition.
bool sameSign(int32_t a, int32_t b)
{
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

float roundTo100th(float v)
{
    return static_cast<float>(lmsx::round(v * 100.0) / 100.0);
}

}  // namespace

// Filters the marks in place, then turns the first one of the wanted polarity into image
// coordinates. Marks erased here stay erased for whoever reads m_marks afterwards.
void LineTool::line_stats_locate(int row, float* stats, std::vector<TY_EDGE_ELEMENT>* edges)
{
    const int32_t* s = m_settings;
    const double* g = m_geometry;
    const int32_t n = s[LS_SAMPLES];
    const int32_t need = s[LS_MIN_EDGE_WIDTH] * s[LS_SAMPLE_RATE];
    const int32_t t = s[LS_THRESHOLD];
    int32_t* m = m_marks;
    const int32_t* p = m_profile;

    // Separation filter: transitions closer than `need` samples to the
    // previous kept one (or the line start) are dropped in pairs.
    int32_t c = 0;
    // Zero doubles as "no clear stretch found yet". Until `need` samples in a row are free of
    // marks, nothing is accepted; with need 3 and no marks, start becomes 2.
    int32_t start = 0;
    int32_t ref = 0;
    int32_t refCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        ++c;
        if (start == 0) {
            if (m[i] != 0) {
                c = 1;
            }
            if (c >= need) {
                start = i;
            }
            continue;
        }
        // Jumps straight to the next mark but keeps the count as if each sample had been visited.
        // From i = 10 to a mark at 15, c gains 4 here and 1 at the loop head. The last sample is
        // excluded so that the distance to the line end is tested below.
        if (m[i] == 0 && i != n - 1) {
            // Unmarked samples only count.
            const int32_t next = next_mark(m, i + 1, n - 1);
            c += next - i - 1;
            i = next - 1;
            continue;
        }
        // Of several transitions of one polarity in a row the first is kept. c is not restarted,
        // so the width is still measured from that first one.
        if (sameSign(m[i], m[ref])) {
            m[i] = 0;
            continue;
        }
        // c was set to 1 at ref, so c - 1 is the distance between two marks; at an unmarked line
        // end the full count is used. A mark of 2 at 10 and one of -1 at 14 give 4 + 0 - 0.5 =
        // 3.5, too narrow for a need of 4.
        const float d = static_cast<float>(m[i] != 0 ? c - 1 : c) + halfSample(m[i]) - halfSample(m[ref]);
        if (d < static_cast<float>(need)) {
            m[ref] = 0;
            m[i] = 0;
            // The pair is gone, so the stretch before it is added back to the count. ref now
            // points at a zero mark, which has neither a sign nor a half-sample share.
            c += refCount;
        } else {
            refCount = c;
            ref = i;
            c = 1;
        }
    }
    // Covers a last sample that was itself kept, leaving c at 1, or merged into ref as the same
    // polarity. In both cases ref may lie too close to the line end.
    if (c < need) {
        m[ref] = 0;
    }

    // Polarity 0 means no edge. The element is pushed even then, because calculate_angle and
    // execute pick elements by their position in the list.
    TY_EDGE_ELEMENT element{0, 0.0f, 0.0f};
    if (start != 0) {
        const int32_t type = s[LS_EDGE_TYPE];
        for (int32_t i = next_mark(m, start, n); i < n; i = next_mark(m, i + 1, n)) {
            const bool suits = (type == LOCATE_EDGE_DARK_TO_BRIGHT && m[i] > 0) ||
                               (type == LOCATE_EDGE_BRIGHT_TO_DARK && m[i] < 0) ||
                               (type == LOCATE_EDGE_ANY && m[i] != 0);
            if (!suits) {
                continue;
            }
            float pos = static_cast<float>(i);
            // With a zero threshold the mark itself carries the half-sample position. Otherwise,
            // in row mode 1, the threshold crossing is interpolated: p[i-1] = 100, p[i] = 140, t =
            // 110 at i = 20 gives 20 - 30/40 = 19.25. i - 1 is in range because start is at least
            // 1 here.
            if (t == 0) {
                pos += halfSample(m[i]);
            } else if (s[LS_ROW_MODE] == 1 && p[i] != p[i - 1]) {
                pos = static_cast<float>(i) - static_cast<float>(p[i] - t) / static_cast<float>(p[i] - p[i - 1]);
            }
            double baseX = g[LG_X0];
            double baseY = g[LG_Y0];
            // Rows alternate around row 0: row 1 is shifted by +1 span step, row 2 by -1, row 3 by
            // +2, row 4 by -2. y moves with the opposite sign to x.
            if (row % 2 == 1) {
                baseX += g[LG_SPAN_STEP_X] * ((row + 1) / 2);
                baseY -= g[LG_SPAN_STEP_Y] * ((row + 1) / 2);
            } else {
                baseX -= g[LG_SPAN_STEP_X] * (row / 2);
                baseY += g[LG_SPAN_STEP_Y] * (row / 2);
            }
            const float sign = s[LS_REVERSED] == 1 ? -1.0f : 1.0f;
            element.polarity = m[i] > 0 ? 1 : -1;
            element.x = static_cast<float>(baseX) + sign * pos * static_cast<float>(g[LG_STEP_X]);
            element.y = static_cast<float>(baseY) + sign * pos * static_cast<float>(g[LG_STEP_Y]);
            break;
        }
    }
    edges->push_back(element);
    stats[12] = static_cast<float>(t);
}

// The parameter, result and edge objects are allocated once and reused by every initialize, so a
// pointer from get_results_ptr holds until the tool is destroyed.
LocateTool::LocateTool(const char* name)
    : LineTool(), BaseTool(name), m_params(new TY_LOCATE_TOOL_PARAMS()), m_results(new TY_LOCATE_TOOL_RESULTS()),
      m_edges(new std::vector<TY_EDGE_ELEMENT>())
{
}

LocateTool::~LocateTool()
{
    delete m_params;
    delete m_results;
    delete m_edges;
}

int LocateTool::initialize(TY_LOCATE_TOOL_PARAMS& params)
{
    reset_results();
    m_results->execution_time = 0;
    // reset_results leaves the three profiles alone, so they are emptied separately.
    m_results->line_profile.clear();
    m_results->edge_strength_profile.clear();
    m_results->edge_locations_profile.clear();
    m_edges->clear();
    // Cleared before the setup and set again at its end, so that execute can tell a finished
    // setup.
    m_initialized = 0;

    params.sample_rate = clamp_sample_rate(params.sample_rate);
    *m_params = params;
    m_work.allocate(max_samples);

    int32_t* s = m_lineSettings;
    const TY_LOCATE_TOOL_PARAMS& p = *m_params;
    set_common_settings(s, LINE_KIND_LOCATE, p.start_point, p.end_point, p.sample_rate, p.roi_width, p.detection_type,
                        p.detection_value, p.filter_type);
    s[LS_EDGE_TYPE] = p.edge_type;
    s[LS_MIN_EDGE_WIDTH] = p.min_edge_width;
    s[LS_PER_ROW] = p.enable_rotation;

    // The direction runs from point 1 back to point 0: points (0,0) and (100,0) give 180 degrees.
    // atan2 yields -180 to 180, and negative angles are lifted into 0 to 360, which the folding in
    // execute relies on.
    double angle =
        std::atan2(static_cast<float>(s[LS_Y0] - s[LS_Y1]), static_cast<float>(s[LS_X0] - s[LS_X1])) * 180.0 / kPi;
    if (angle < 0.0) {
        angle += 360.0;
    }
    scan_line_angle = angle;

    if (m_edges != nullptr && m_params != nullptr && m_results != nullptr) {
        m_initialized = 1;
        return 1;
    }
    std::printf("LocateTool, memory NOT created!!!");
    return 0;
}

int LocateTool::locate_tool_set(TY_LOCATE_TOOL_PARAMS& params)
{
    initialize(params);
    return 1;
}

// Puts back a neutral outcome, with cosine 1 and sine 0 matching a rotation of zero. The profiles
// and trans_rot_in_use keep their contents.
void LocateTool::reset_results()
{
    TY_LOCATE_TOOL_RESULTS& r = *m_results;
    r.success = 0;
    r.execution_time = 0;
    r.edge_location_point = Point{};
    r.trans_rot.translation_x = 0.0;
    r.trans_rot.translation_y = 0.0;
    r.trans_rot.rotation_origin_x = 0.0;
    r.trans_rot.rotation_origin_y = 0.0;
    r.trans_rot.rotation_in_degrees = 0.0f;
    r.trans_rot.cos_of_rotation = 1.0f;
    r.trans_rot.sin_of_rotation = 0.0f;
    r.edge_offset_point = Point{};
    r.delta_x = 0.0f;
    r.delta_y = 0.0f;
    m_edges->clear();
}

// Least-squares line through all elements but the last. *angle is written only when 0 is returned.
int LocateTool::calculate_angle(std::vector<TY_EDGE_ELEMENT>* edges, float* angle)
{
    const size_t n = edges->size();
    // The size test must come first, since n - 2 would wrap around for a shorter list.
    if (n < 2 || (*edges)[n - 2].polarity == 0) {
        return 1;
    }
    const int32_t centre = (*edges)[n - 2].polarity;
    float sx = 0.0f;
    float sy = 0.0f;
    float sxx = 0.0f;
    float syy = 0.0f;
    float sxy = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) {
        const TY_EDGE_ELEMENT& e = (*edges)[i];
        if (e.polarity == 0) {
            return 5;
        }
        if (e.polarity != centre) {
            return 2;
        }
        sx += e.x;
        sy += e.y;
        sxx += e.x * e.x;
        syy += e.y * e.y;
        sxy += e.x * e.y;
    }
    const float m = static_cast<float>(n - 1);
    float d = m * sxx - sx * sx;
    bool againstY = false;
    // A small spread in x means a nearly vertical edge, whose slope against x is unstable, so x is
    // fitted against y instead. Points (10,0), (10,5), (10,10) give a spread of 0, then an angle
    // of 0 against y, which becomes 90.
    if (d <= 200.0f) {
        d = m * syy - sy * sy;
        againstY = true;
    }
    float a = static_cast<float>(std::atan2(m * sxy - sx * sy, d) * 180.0 / kPi);
    if (againstY) {
        a = a >= 0.0f ? 90.0f - a : -90.0f - a;
    }
    // A line has no direction, so -80 and 100 are the same edge, and the result stays within 0 to
    // 180.
    if (a < 0.0f) {
        a += 180.0f;
    }
    *angle = a;
    return 0;
}

int LocateTool::execute(TY_TRANS_ROT_DATA* transRot)
{
    TY_LOCATE_TOOL_RESULTS& r = *m_results;
    if (m_initialized == 0) {
        r.success = 0;
        return 0;
    }
    StartTiming();
    r.line_profile.clear();
    r.edge_strength_profile.clear();
    r.edge_locations_profile.clear();
    m_edges->clear();
    if (scan_line(transRot, m_lineGeometry, m_lineSettings, m_work, m_edges) != LINE_OK) {
        reset_results();
        return 0;
    }

    const int32_t n = m_lineSettings[LS_SAMPLES];
    const int32_t rows = m_lineSettings[LS_ROWS];
    const bool strengthMode = m_params->detection_type == LOCATE_DETECT_EDGE_STRENGTH;
    append_row_means(m_work.profile.data(), n, rows, r.line_profile);
    // Strengths are divided by the row count. Marks are stored as bytes, so -1 appears as 255 and
    // -2 as 254.
    for (int32_t i = 0; strengthMode && i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        r.edge_strength_profile.push_back(static_cast<int16_t>(m_work.strength[k] / rows));
        r.edge_locations_profile.push_back(static_cast<uint8_t>(m_work.marks[k]));
    }

    const TY_TRANS_ROT_DATA& in = transRot != nullptr ? *transRot : IDENTITY_TRANS_ROT;
    float fitted = 0.0f;
    const bool rotation = m_lineSettings[LS_PER_ROW] == 1;
    // calculate_angle rejects lists shorter than two, so back() is reached only when there is an
    // element; the other branch tests for empty itself.
    const bool found = rotation ? calculate_angle(m_edges, &fitted) == 0 && m_edges->back().polarity != 0
                                : !m_edges->empty() && m_edges->front().polarity != 0;
    if (!found) {
        reset_results();
    } else {
        const TY_EDGE_ELEMENT& edge = rotation ? m_edges->back() : m_edges->front();
        r.success = 1;
        r.edge_location_point = Point{edge.x, edge.y};
        r.delta_x = static_cast<float>(m_lineGeometry[LG_STEP_X]);
        r.delta_y = static_cast<float>(m_lineGeometry[LG_STEP_Y]);
        r.trans_rot.translation_x = r.edge_location_point.x - m_params->reference_point.x;
        r.trans_rot.translation_y = r.edge_location_point.y - m_params->reference_point.y;
        r.trans_rot.rotation_origin_x = r.edge_location_point.x;
        r.trans_rot.rotation_origin_y = r.edge_location_point.y;
        if (!rotation) {
            // With no angle measured, the rotation handed in is passed on, so tools that follow
            // this one still turn with the part.
            r.trans_rot.rotation_in_degrees = in.rotation_in_degrees;
            r.trans_rot.cos_of_rotation = in.cos_of_rotation;
            r.trans_rot.sin_of_rotation = in.sin_of_rotation;
        } else {
            // The fitted angle is ambiguous by 180 degrees, so both candidates are folded into 0
            // to 360 and the smaller one taken. Fitted 90 with a scan line at 180 gives 270 and
            // 90, hence 90; a reference angle of 88 leaves a rotation of 2.
            float a1 = static_cast<float>(fitted - scan_line_angle);
            float a2 = a1 + 180.0f;
            if (a1 < 0.0f) {
                a1 += 360.0f;
            }
            if (a2 < 0.0f) {
                a2 += 360.0f;
            }
            const float rot = std::min(a1, a2) - m_params->reference_angle;
            r.trans_rot.rotation_in_degrees = rot;
            r.trans_rot.cos_of_rotation = std::cos(static_cast<float>(rot * kPi / 180.0));
            r.trans_rot.sin_of_rotation = std::sin(static_cast<float>(rot * kPi / 180.0));
            if (m_params->reference_angle != 0.0f && (rot >= 90.0f || rot <= -90.0f)) {
                reset_results();
            }
        }
    }
    // Also reached after a failure, when the edge location is a default Point, so the offset has
    // meaning only while success is 1.
    const float refX = static_cast<float>(m_params->reference_point.x);
    const float refY = static_cast<float>(m_params->reference_point.y);
    const float edgeX = static_cast<float>(r.edge_location_point.x);
    const float edgeY = static_cast<float>(r.edge_location_point.y);
    r.edge_offset_point.x = converter().calcOffsetX(refX, refY, edgeX, edgeY);
    r.edge_offset_point.y = converter().calcOffsetY(refX, refY, edgeX, edgeY);
    r.execution_time = ComputeExecutionTime();
    // Rounded last, so the sine and cosine above come from the unrounded angle; 12.346 is reported
    // as 12.35.
    r.trans_rot.rotation_in_degrees = roundTo100th(r.trans_rot.rotation_in_degrees);
    return r.success;
}

// Unlike the float and point versions, this one does not stop at a failed run but hands the
// success flag to the lookup.
bool LocateTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    return lookup_int_result(id, value, m_results->success, {}, [](TY_COMM_TOOL_TOOL_DATA_ID unknown) {
        printInvalidResult("ERROR LocateTool::GetResult() - Invalid int result id: %d (%s) \n", TT_LOCATE, unknown);
    });
}

bool LocateTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool rwc)
{
    if (m_results->success == 0) {
        return false;
    }
    switch (id) {
    // Stored in units of 100 us, so 25 is returned as 2.5 ms.
    case TR_RESULT_EXECUTION_TIME: value = static_cast<float>(m_results->execution_time) / 10.0f; return true;
    case TR_RESULT_ROTATION:
        value = m_results->trans_rot.rotation_in_degrees;
        if (rwc) {
            value = angularResultToRWC(converter(), value, TT_LOCATE, TR_RESULT_ROTATION, false);
        }
        return true;
    default:
        printInvalidResult("ERROR LocateTool::GetResult() - Invalid float result id: %d (%s)\n", TT_LOCATE, id);
        return false;
    }
}

bool LocateTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int, bool rwc)
{
    if (m_results->success == 0) {
        return false;
    }
    const TY_LOCATE_TOOL_RESULTS& r = *m_results;
    switch (id) {
    case TR_RESULT_EDGE_OFFSET_POINT:
        value = tagFPOINT{static_cast<float>(r.edge_offset_point.x), static_cast<float>(r.edge_offset_point.y)};
        if (rwc) {
            // An offset is a length and is scaled per coordinate, whereas a location below is
            // converted as an x, y pair.
            value.x = converter().offsetToRwc(value.x);
            value.y = converter().offsetToRwc(value.y);
        }
        return true;
    case TR_RESULT_EDGE_LOCATION_POINT:
    case TR_RESULT_ROTATION_ORIGIN: {
        const bool origin = id == TR_RESULT_ROTATION_ORIGIN;
        value = origin ? tagFPOINT{static_cast<float>(r.trans_rot.rotation_origin_x),
                                   static_cast<float>(r.trans_rot.rotation_origin_y)}
                       : tagFPOINT{static_cast<float>(r.edge_location_point.x),
                                   static_cast<float>(r.edge_location_point.y)};
        if (rwc) {
            converter().locationToRwc(value.x, value.y);
        }
        return true;
    }
    default:
        printInvalidResult("ERROR LocateTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_LOCATE, id);
        return false;
    }
}

int LocateTool::GetMeasureLocation(Point& location, unsigned long, TY_TRANS_ROT_DATA*& transRot, bool reference)
{
    location = Point{};
    // Handed out even when the run failed and 1 is returned.
    transRot = m_results->trans_rot_in_use;
    if (m_results->success == 0) {
        return 1;
    }
    location = reference ? m_params->reference_point : m_results->edge_location_point;
    return 0;
}

int LocateTool::GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot)
{
    if (m_results->success == 0) {
        return 1;
    }
    // Points into this tool's own results, so the next execute changes what the caller sees. On
    // failure the caller's pointer is left as it was.
    transRot = &m_results->trans_rot;
    return 0;
}

}  // namespace lmsx
