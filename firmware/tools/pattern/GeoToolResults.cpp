// The geometric find tool's remote teach, result access and edge list.
#include <cstdio>

#include "runtime/rootwork/ROIData.h"
#include "script/TestConditionRange.h"
#include "script/ToolResults.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "vxworks/console.h"

namespace lmsx {

// Teaches the pattern again at a moved position from the stored rectangles, ignoring the parameter
// block. It first checks that the moved pattern stays in view, then moves the mask region, shifts
// the rotation limits and builds a new reference pyramid. It returns 1 when the tool is ready to
// run and 0 otherwise. A call without a transform, or before the tool was ever initialized, leaves
// its state untouched.
int32_t GeoTool::remote_teach(TY_GEO_TOOL_PARAMS&, const TY_TRANS_ROT_DATA* t)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    if (m_ever_initialized == 0 || t == nullptr) {
        conPrintf("GEO ERROR: Called remote_teach when tool has not been ");
        conPrintf("properly initialized.\n");
        return 0;
    }
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    // The table is indexed in tenths of a degree, and the cast truncates towards zero: 12.34
    // degrees gives -123.
    const auto index = static_cast<int32_t>(-static_cast<double>(t->rotation_in_degrees) * 10.0);
    const int32_t s = table->sin(index);
    const int32_t c = table->cos(index);
    const uint32_t xs[2] = {m_pattern_roi.left, m_pattern_roi.right};
    const uint32_t ys[2] = {m_pattern_roi.top, m_pattern_roi.bottom};
    for (const uint32_t x : xs) {
        for (const uint32_t y : ys) {
            const auto dx = static_cast<int32_t>(static_cast<double>(x) - t->rotation_origin_x + t->translation_x);
            const auto dy = static_cast<int32_t>(static_cast<double>(y) - t->rotation_origin_y + t->translation_y);
            // The shift by 9 removes a factor of 512 from the table values. At 90 degrees the
            // index is -900, so s is -512 and c is 0; a corner at (10, 0) from the origin then
            // lands at (0, 10). The translation is already in dx and dy, so it is rotated along
            // with the corner.
            const int32_t mx = ((dx * c + dy * s) >> 9) + static_cast<int32_t>(t->rotation_origin_x);
            const int32_t my = ((-dx * s + dy * c) >> 9) + static_cast<int32_t>(t->rotation_origin_y);
            // The limits are inclusive, and one corner outside is enough to give up. Nothing has
            // been rebuilt by then, but the cleared flag makes execute() report NOT_INITIALIZED
            // until a later teach succeeds.
            if (mx < static_cast<int32_t>(m_fov_roi.left) || mx > static_cast<int32_t>(m_fov_roi.right) ||
                my < static_cast<int32_t>(m_fov_roi.top) || my > static_cast<int32_t>(m_fov_roi.bottom)) {
                m_initialized = 0;
                return 0;
            }
        }
    }
    delete m_basic_tools;
    m_basic_tools = new GeoSearchBasicTools();
    // Stays 0 while the region and the parameters are being changed, and becomes 1 only once the
    // new pyramid is in place.
    m_initialized = 0;
    if (m_acquired_pyramid == nullptr) {
        m_acquired_pyramid = new AcquiredImagePyramid(p);
        p.acquired_pyramid_ptr = m_acquired_pyramid;
    }
    p.is_ref_image = 1;
    // The mask region must have been set by an earlier teach, as it supplies the shape to be
    // moved.
    ROIData* region = p.roi_mask_segments_ptr;
    // The region re-rasterises its taught shape moved by the transform, in
    // image coordinates; its segments are then made relative to the moved
    // pattern rectangle once.
    region->ApplyTranslationRotation(static_cast<float>(t->translation_x), static_cast<float>(t->translation_y),
                                     static_cast<float>(t->rotation_origin_x),
                                     static_cast<float>(t->rotation_origin_y), t->rotation_in_degrees);
    // Has to come before the loop, which subtracts the corner of the moved pattern rectangle, not
    // that of the old one.
    takePatternBounds(region);
    // With the rectangle's left edge at 100, a segment from 120 to 140 becomes 20 to 40.
    // buildAnnotations() depends on this form when it tests points against the region.
    for (ROIData::segmentList* seg = region->m_segments; seg != nullptr; seg = seg->next) {
        seg->row -= static_cast<int32_t>(p.pattern_roi.top);
        seg->x_start -= static_cast<int32_t>(p.pattern_roi.left);
        seg->x_end -= static_cast<int32_t>(p.pattern_roi.left);
    }
    // assembleResults() adds this to each match angle, so results include the rotation of this
    // teach.
    m_taught_rotation = t->rotation_in_degrees;
    const auto tenths = static_cast<int32_t>(t->rotation_in_degrees * 10.0f);
    // Both limits move by the taught rotation so that the allowed range stays centred on the new
    // pose: 5 degrees is 50 tenths, and a stored 100 becomes 150. The stored values are not
    // modified, so repeated teaches do not add up.
    p.rotation_ccw_limit = tenths + m_rotation_ccw_tenths;
    p.rotation_cw_limit = tenths + m_rotation_cw_tenths;
    p.search_roi = m_search_roi;
    p.search_roi.applyRotationAndTranslation(t, GeoRectangularROI::CLAMP, m_fov_roi.width, m_fov_roi.height);
    // The new pyramid is built beside the old one, which is deleted only after setup() succeeds.
    // On failure the new one is deleted and the parameter block points to the old one again, yet
    // the tool stays uninitialized and will not search with it.
    auto* pyramid = new ReferencePatternPyramid(p, *m_basic_tools);
    if (m_basic_tools->buffersValid() && pyramid->setup()) {
        delete m_reference_pyramid;
        m_reference_pyramid = pyramid;
        p.reference_pyramid_ptr = pyramid;
        m_initialized = 1;
    } else {
        conPrintf("GEO ERROR: Reference Pattern setup failed during remote teach.\n");
        delete pyramid;
        p.reference_pyramid_ptr = m_reference_pyramid;
        m_initialized = 0;
    }
    deleteWorkObjects();
    m_acquired_setup_done = 0;
    return m_initialized;
}

namespace {

// Shared range check for the per-match results. Callers return false without touching the output
// when it fails.
bool indexedArrayOk(TY_COMM_TOOL_TOOL_DATA_ID id, int index, size_t count)
{
    return BaseTool::resultIndexOk(TT_GEO, id, index, count,
                                   "ERROR GeoTool::GetResult() - TCL syntax error, invalid array index (%d) \n");
}

}  // namespace

// Serves the integer results. The success flag can be read after a failed run too; the other
// values are refused then, and the output is left unchanged.
bool GeoTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index)
{
    const TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    if (id == TR_RESULT_SUCCESS) {
        value = r.success;
        return true;
    }
    if (r.success == 0) {
        return false;
    }
    switch (id) {
    case TR_RESULT_MATCH_COUNT:
        value = r.match_count;
        return true;
    case TR_RESULT_THRESHOLD_LEVEL:
        value = r.threshold_level;
        return true;
    case TR_RESULT_MATCH_EXTRA_EDGES:
    case TR_RESULT_MATCH_MISSING_EDGES:
        if (!indexedArrayOk(id, index, r.matches.size())) {
            return false;
        }
        value = id == TR_RESULT_MATCH_EXTRA_EDGES ? r.matches[static_cast<size_t>(index)].extra_edges
                                                  : r.matches[static_cast<size_t>(index)].missing_edges;
        return true;
    case TR_RESULT_MIN_MATCH_PERCENT:
        value = r.min_match_percent;
        return true;
    case TR_RESULT_MAX_MATCH_PERCENT:
        value = r.max_match_percent;
        return true;
    case TR_RESULT_BEST_MATCH_EXTRA_EDGES:
        // Success does not imply a match, since a count search may succeed with none, so the list
        // is tested before entry 0 is read. Entry 0 is the first match in reading order.
        value = r.matches.empty() ? 0 : r.matches[0].extra_edges;
        return true;
    case TR_RESULT_BEST_MATCH_MISSING_EDGES:
        value = r.matches.empty() ? 0 : r.matches[0].missing_edges;
        return true;
    case TR_RESULT_MAX_TIME_EXCEEDED:
        value = r.max_time_exceeded;
        return true;
    default:
        printInvalidResult("ERROR GeoTool::GetResult() - Invalid int result id: %d (%s) \n", TT_GEO, id);
        return false;
    }
}

// Serves the float results, none of which is available after a failed run. The rwc flag affects
// only the angles; percentages, scales, time and resolution are returned as stored.
bool GeoTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc)
{
    const TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    if (r.success == 0) {
        return false;
    }
    auto angle = [&](float a) { return rwc ? angularResultToRWC(converter(), a, TT_GEO, id, false) : a; };
    switch (id) {
    case TR_RESULT_EXECUTION_TIME:
        // The stored time is divided by ten, so 125 is returned as 12.5.
        value = static_cast<float>(r.execution_time) / 10.0f;
        return true;
    case TR_RESULT_MATCH_ANGLES:
    case TR_RESULT_MATCH_PERCENTS:
    case TR_RESULT_MATCH_SCALES: {
        if (!indexedArrayOk(id, index, r.matches.size())) {
            return false;
        }
        const GEO_MATCH_POINT& m = r.matches[static_cast<size_t>(index)];
        value = id == TR_RESULT_MATCH_ANGLES ? angle(m.angle) : (id == TR_RESULT_MATCH_PERCENTS ? m.percent : m.scale);
        return true;
    }
    case TR_RESULT_BEST_MATCH_PERCENT:
        value = r.matches.empty() ? 0.0f : r.matches[0].percent;
        return true;
    case TR_RESULT_BEST_MATCH_SCALE:
        value = r.matches.empty() ? 0.0f : r.matches[0].scale;
        return true;
    case TR_RESULT_BEST_MATCH_ROTATION:
        value = r.matches.empty() ? 0.0f : angle(r.matches[0].angle);
        return true;
    case TR_RESULT_ANGULAR_RESOLUTION:
        value = r.angular_resolution;
        return true;
    case TR_RESULT_MIN_SCALE_USED:
        value = r.min_scale_used;
        return true;
    case TR_RESULT_MAX_SCALE_USED:
        value = r.max_scale_used;
        return true;
    default:
        printInvalidResult("ERROR GeoTool::GetResult() - Invalid float result id: %d (%s)\n", TT_GEO, id);
        return false;
    }
}

// Serves the point results. Locations are gathered in pixels in x and y and converted once at the
// end if rwc is set, while the output is written only on success.
bool GeoTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc)
{
    const TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    if (r.success == 0) {
        return false;
    }
    float x = 0.0f;
    float y = 0.0f;
    switch (id) {
    case TR_RESULT_ROTATION_ORIGIN:
        x = static_cast<float>(r.relative_trans_rot.rotation_origin_x);
        y = static_cast<float>(r.relative_trans_rot.rotation_origin_y);
        break;
    case TR_RESULT_MATCH_LOCATIONS:
        if (!indexedArrayOk(id, index, r.matches.size())) {
            return false;
        }
        x = r.matches[static_cast<size_t>(index)].x;
        y = r.matches[static_cast<size_t>(index)].y;
        break;
    case TR_RESULT_BEST_MATCH_LOCATION_POINT:
        if (r.matches.empty()) {
            // Without a match, (0, 0) is treated as a real-world location and turned into pixels,
            // so that it reaches the shared conversion below in the same units as the other cases.
            converter().locationToPixels(x, y);
        } else {
            x = r.matches[0].x;
            y = r.matches[0].y;
        }
        break;
    case TR_RESULT_BEST_MATCH_OFFSET_POINT:
        // An offset is a distance and not a position, so it has its own conversion per axis and
        // returns before the location conversion below.
        value.x = static_cast<float>(r.best_match_offset_x);
        value.y = static_cast<float>(r.best_match_offset_y);
        if (rwc) {
            value.x = converter().offsetToRwc(value.x);
            value.y = converter().offsetToRwc(value.y);
        }
        return true;
    default:
        printInvalidResult("ERROR GeoTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_GEO, id);
        return false;
    }
    if (rwc) {
        converter().locationToRwc(x, y);
    }
    value.x = x;
    value.y = y;
    return true;
}

bool GeoTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    switch (id) {
    case TR_RESULT_MATCH_LOCATIONS:
    case TR_RESULT_MATCH_ANGLES:
    case TR_RESULT_MATCH_PERCENTS:
    case TR_RESULT_MATCH_SCALES:
        // Reports the stored match count without looking at the success flag. An id that is not a
        // per-match array sets the size to 0 and returns false.
        size = m_geo_tool_results_ptr->match_count;
        return true;
    default:
        std::printf("ERROR GeoTool::GetArraySize() - Result is not an array \n");
        size = 0;
        return false;
    }
}

// Returns 0 on success and 1 on failure. The match number is 1-based: 1 selects matches[0], and 0
// or a number above the match count is refused. With the flag set, the taught reference point is
// returned instead of the match position, but the number must still be valid. On failure the
// location is zeroed and transRot is set all the same.
int GeoTool::GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot, bool flag)
{
    const TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    location = Point{};
    transRot = r.applied_trans_rot_ptr;
    if (r.success == 0 || which == 0 || which > static_cast<unsigned long>(r.match_count)) {
        return 1;
    }
    if (flag) {
        location.x = m_geo_tool_params_ptr->reference_point_x;
        location.y = m_geo_tool_params_ptr->reference_point_y;
    } else {
        location.x = r.matches[which - 1].x;
        location.y = r.matches[which - 1].y;
    }
    return 0;
}

// The pointer is set even when the return value is 1 for failure, so callers must check that value
// first. It points into the tool's own results, so the tool keeps ownership and the next execution
// changes the content.
int GeoTool::GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot)
{
    transRot = &m_geo_tool_results_ptr->relative_trans_rot;
    return m_geo_tool_results_ptr->success == 0 ? 1 : 0;
}

// Counts the run of edges that share the first one's row. The end test comes first, so an empty
// range gives 0 without reading an edge.
int32_t GeoTool::CountEdgesInRow(const EDGE_LOCATION* first, const EDGE_LOCATION* end)
{
    int32_t n = 0;
    for (const EDGE_LOCATION* e = first; e != end && e->row == first->row; ++e) {
        ++n;
    }
    return n;
}

// Sizes the buffer in 32-bit words for AppendEncodedList(): two for the header, two per row and
// one per edge. Ten edges in three rows need 2 + 6 + 10 = 18 words, and an empty list needs 2. A
// row is counted at each change of row number, which matches the runs found by CountEdgesInRow().
int32_t GeoTool::ComputeTotalEncodingBlocks(const std::vector<EDGE_LOCATION>& list, int& rows)
{
    rows = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i == 0 || list[i].row != list[i - 1].row) {
            ++rows;
        }
    }
    return 2 + 2 * rows + static_cast<int32_t>(list.size());
}

// Writes the list from buffer[index] on. The buffer must have room for the words given by
// ComputeTotalEncodingBlocks(), and rows must come from the same call on the same list, as it is
// written to the header unchecked.
void GeoTool::AppendEncodedList(int32_t code, const std::vector<EDGE_LOCATION>& list, uint32_t* buffer,
                                int32_t index, int rows)
{
    uint32_t* out = buffer + index;
    // Any other code is sent as a bare two-word header with a row count of 0, and the list is
    // ignored.
    if (code != 2) {
        out[0] = static_cast<uint32_t>(code);
        out[1] = 0;
        return;
    }
    *out++ = 2;
    *out++ = static_cast<uint32_t>(rows);
    const EDGE_LOCATION* e = list.data();
    const EDGE_LOCATION* end = e + list.size();
    while (e != end) {
        const int32_t n = CountEdgesInRow(e, end);
        *out++ = static_cast<uint32_t>(static_cast<int32_t>(e->row));
        *out++ = static_cast<uint32_t>(n);
        // Each word holds the column in the upper half and the strength in the lower: column 5
        // with strength 12 gives 5 * 65536 + 12 = 327692. The strength must not be negative, as
        // its sign bits would overwrite the column; buildAnnotations() lists only positive
        // magnitudes. The inner loop also advances e to the start of the next row.
        for (int32_t k = 0; k < n; ++k, ++e) {
            *out++ = (static_cast<uint32_t>(static_cast<int32_t>(e->column)) << 16) |
                     static_cast<uint32_t>(static_cast<int32_t>(e->strength));
        }
    }
}

void GeoTool::printInputParameters(const TY_GEO_TOOL_PARAMS& P)
{
    auto flag = [](int32_t v) { return v != 0 ? "true" : "false"; };
    conPrintf("Summary of GeoTool Inputs\n");
    conPrintf("=========================\n");
    conPrintf("search_roi  = (%d, %d) to (%d, %d)\n", P.search_roi_left, P.search_roi_top, P.search_roi_right,
              P.search_roi_bottom);
    // Any type other than GEO_SEARCH_FIRST is printed as a count search.
    conPrintf("search_type = %s", P.search_type == GEO_SEARCH_FIRST ? "GEO_SEARCH_FIRST\n" : "GEO_SEARCH_COUNT\n");
    conPrintf("search_count = %d\n", P.search_count);
    conPrintf("acceptance_level = %d\n", P.acceptance_level);
    conPrintf("min_scaling_factor = %f\n", static_cast<double>(P.min_scaling_factor));
    conPrintf("max_scaling_factor = %f\n", static_cast<double>(P.max_scaling_factor));
    conPrintf("using_adaptive_threshold = %s\n", flag(P.using_adaptive_threshold));
    conPrintf("rotation_degree_ccw = %d\n", P.rotation_degree_ccw);
    conPrintf("rotation_degree_cw = %d\n", P.rotation_degree_cw);
    conPrintf("allow_extra_edge = %s\n", flag(P.allow_extra_edge));
    conPrintf("allow_missing_edges = %s\n", flag(P.allow_missing_edges));
    conPrintf("max_time_ms      = %d\n", P.max_time_ms);
    conPrintf("roi_mask_segments_ptr = ");
    if (P.roi_mask_segments_ptr == nullptr) {
        conPrintf("NULL\n");
    } else {
        P.roi_mask_segments_ptr->print_basic_segments();
    }
}

}  // namespace lmsx
