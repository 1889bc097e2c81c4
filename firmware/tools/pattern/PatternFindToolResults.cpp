// The pattern find tool's result queries, its measure location and its
// relocation record.
#include "tools/pattern/PatternFindTool.h"

#include "script/TestConditionRange.h"
#include "script/ToolResults.h"
#include "vxworks/console.h"

namespace lmsx {

// Only the success flag can be read after a failed run. The other integer ids return false and
// leave value untouched while success is zero. The unnamed last parameter, an index, is ignored.
bool PatternFindTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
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
    case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MIN:
        value = r.match_acceptance_level_range_min;
        return true;
    case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MAX:
        value = r.match_acceptance_level_range_max;
        return true;
    case TR_RESULT_TOLERANCED_ACCEPTANCE_LEVEL:
        value = r.toleranced_acceptance_level;
        return true;
    default:
        printInvalidResult("ERROR PatternFindTool::GetResult() - Invalid int result id: %d (%s) \n", TT_PATTERN, id);
        return false;
    }
}

// Ids that are not arrays pass whatever the index. For arrays a negative index is reported on the
// console, while one past the end fails quietly: with 3 matches, 0 to 2 pass and 3 returns false
// without a message.
bool PatternFindTool::arrayIndexValid(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const
{
    if (!ToolResults::IsAnArray(TT_PATTERN, id)) {
        return true;
    }
    if (index < 0) {
        conPrintf("ERROR PatternFindTool::GetResult() - TCL syntax error, invalid array index (%d) \n", index);
        return false;
    }
    return static_cast<size_t>(index) < m_results->matches.size();
}

bool PatternFindTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc)
{
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    if (r.success == 0) {
        return false;
    }
    if (!arrayIndexValid(id, index)) {
        return false;
    }
    switch (id) {
    case TR_RESULT_EXECUTION_TIME:
        // The stored count is in tenths of the returned unit, so 125 comes back as 12.5.
        value = static_cast<float>(r.execution_time) / 10.0f;
        return true;
    case TR_RESULT_FIRST_MATCH_ROTATION:
    case TR_RESULT_PATTERN_ROTATIONS: {
        // The first-match id shares this branch with the array id but is pinned to entry 0, so its
        // index argument has no effect. With no matches the result is 0.0 and the call still
        // returns true.
        const size_t at = id == TR_RESULT_PATTERN_ROTATIONS ? static_cast<size_t>(index) : 0;
        value = at < r.matches.size() ? r.matches[at].angle : 0.0f;
        if (rwc) {
            value = angularResultToRWC(converter(), value, TT_PATTERN, id, false);
        }
        return true;
    }
    case TR_RESULT_FIRST_MATCH_NGC_VALUE:
    case TR_RESULT_PATTERN_NGC_VALUES: {
        const size_t at = id == TR_RESULT_PATTERN_NGC_VALUES ? static_cast<size_t>(index) : 0;
        value = at < r.matches.size() ? r.matches[at].ngc_percent : 0.0f;
        return true;
    }
    default:
        printInvalidResult("ERROR PatternFindTool::GetResult() - Invalid float result id: %d (%s)\n", TT_PATTERN, id);
        return false;
    }
}

// Cases that break go on to the shared location conversion at the end. Cases that return have
// finished their own conversion.
bool PatternFindTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc)
{
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    if (r.success == 0) {
        return false;
    }
    if (!arrayIndexValid(id, index)) {
        return false;
    }
    switch (id) {
    case TR_RESULT_ROTATION_ORIGIN:
        value = tagFPOINT{static_cast<float>(r.trans_rot.rotation_origin_x),
                          static_cast<float>(r.trans_rot.rotation_origin_y)};
        break;
    case TR_RESULT_FIRST_MATCH_LOCATION_POINT:
        if (r.matches.empty()) {
            value = tagFPOINT{};
            // The zero point goes through locationToPixels so that the shared locationToRwc step
            // receives a pixel location, as it does in the other cases.
            converter().locationToPixels(value.x, value.y);
        } else {
            value = tagFPOINT{r.matches[0].x, r.matches[0].y};
        }
        break;
    case TR_RESULT_FIRST_MATCH_OFFSET_POINT:
        value = tagFPOINT{static_cast<float>(r.first_match_offset_x), static_cast<float>(r.first_match_offset_y)};
        if (rwc) {
            // An offset is a difference between positions, so it uses offsetToRwc and returns
            // before the location conversion could be applied on top.
            value.x = converter().offsetToRwc(value.x);
            value.y = converter().offsetToRwc(value.y);
        }
        return true;
    case TR_RESULT_PATTERN_LOCATIONS:
        // Indexing without a check here relies on arrayIndexValid having bounded the index, which
        // it does only while ToolResults::IsAnArray reports this id as an array.
        value = tagFPOINT{r.matches[static_cast<size_t>(index)].x, r.matches[static_cast<size_t>(index)].y};
        break;
    default:
        printInvalidResult("ERROR PatternFindTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_PATTERN, id);
        return false;
    }
    if (rwc) {
        converter().locationToRwc(value.x, value.y);
    }
    return true;
}

// The size is zeroed first, so an id that is not an array leaves 0 behind as well as returning
// false. The success flag is not consulted.
bool PatternFindTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    size = 0;
    if (id == TR_RESULT_PATTERN_LOCATIONS || id == TR_RESULT_PATTERN_NGC_VALUES || id == TR_RESULT_PATTERN_ROTATIONS) {
        size = static_cast<int>(m_results->matches.size());
        return true;
    }
    conPrintf("ERROR PatternFindTool::GetArraySize() - Result is not an array \n");
    return false;
}

// Returns 0 on success and 1 on failure, the reverse of the bool queries. The match number counts
// from one, so 1 reads matches[0] and 0 is refused. Both outputs are written before the checks, so
// they change even on failure.
int PatternFindTool::GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                                        bool useReference)
{
    location = Point{};
    transRot = m_results->relative_trans_rot;
    if (m_results->success == 0 || which == 0 || which > m_results->matches.size()) {
        return 1;
    }
    // A valid match number is required even when the reference point is wanted and the match
    // itself is not read.
    if (useReference) {
        location = m_params->reference_point;
    } else {
        location.x = m_results->matches[which - 1].x;
        location.y = m_results->matches[which - 1].y;
    }
    return 0;
}

// Returns 0 on success and 1 on failure, when transRot keeps its old value. The pointer refers
// into m_results, so it must not be used after that object is gone.
int PatternFindTool::GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot)
{
    if (m_results->success == 0) {
        return 1;
    }
    transRot = &m_results->trans_rot;
    return 0;
}

}  // namespace lmsx
