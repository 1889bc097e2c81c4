/*
 * Answers a lookup by id with a labelled value taken from the colour match tool. Nothing is
 * cached: each lookup reads the tool's current results, times and threshold, so the tool pointer
 * must stay valid.
 */
#include "tools/output/CommToolDataColorMatch.h"

#include "tools/inspection/ColorMatchTool.h"

namespace lmsx {

CommToolDataColorMatch::CommToolDataColorMatch(ColorMatchTool* tool)
    : CommToolDataPlain("CommToolDataColorMatch"), m_tool(tool)
{
    m_toolType = TT_COLORMATCH;
}

bool CommToolDataColorMatch::valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const
{
    using V = CommToolItemValue;
    const ColorMatchToolResults& r = *m_tool->GetResultsPtr();
    // The shared ids are tried first; either helper fills value itself when it knows the id, and
    // the switch below is then skipped.
    if (V::ofCommonResult(id, r.success, m_tool->GetExecTime(), V::FLOAT_1D, value) ||
        V::ofCommonStat(id, m_tool->GetExecTimeMin(), m_tool->GetExecTimeMax(), V::FLOAT_1D, value)) {
        return true;
    }
    switch (id) {
    case TR_RESULT_COLOR_MATCH_TEST_RESULT:
        value = V::ofInt("Color Match Result", r.testResult);
        return true;
    case TR_RESULT_MATCH_PERCENT:
        value = V::ofInt("Match Percent", r.matchPercent);
        return true;
    case TR_PARAM_MATCH_PERCENT_THRESHOLD:
        value = V::ofInt("Match Percent Threshold", m_tool->GetMatchPercentThreshold());
        return true;
    case TR_RESULT_BRIGHTNESS:
        value = V::ofInt("Brightness", r.brightness);
        return true;
    case TR_RESULT_BRIGHTNESS_LOWER_LIMIT:
        value = V::ofInt("Brightness Lower Limit", r.brightnessLowerLimit);
        return true;
    default:
        // The id does not belong to this item, and the switch has left value untouched.
        return false;
    }
}

}  // namespace lmsx
