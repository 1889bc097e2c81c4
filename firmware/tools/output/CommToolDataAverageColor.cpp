/*
 * Maps the ids of an average colour result to labelled values that can be written as text or
 * stored. The lookup first offers an id to the shared success and timing helpers and then to the
 * colour channels, reading the tool's current results on each call. Averages become integers and
 * standard deviations floats; the hue average alone passes through the angle converter. An id that
 * neither step knows answers false.
 */
#include "tools/output/CommToolDataAverageColor.h"

#include <cmath>

#include "script/TestConditionRange.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"

namespace lmsx {

void writeAverageColorInt(CommToolBuffer* buffer, CommToolDataFormat* format, const char* label,
                          int value)
{
    // Label, value and delimiter are left to the item value, so these fields come out formatted
    // like the value objects valueOf builds.
    CommToolItemValue::ofInt(label, value).writeField(buffer, format);
}

void writeAverageColorFloat(CommToolBuffer* buffer, CommToolDataFormat* format, const char* label,
                            float value)
{
    CommToolItemValue::ofFloat(label, value).writeField(buffer, format);
}

CommToolDataAverageColor::CommToolDataAverageColor(AverageColorTool* tool)
    : CommToolDataPlain("CommToolDataAverageColor", Wording::TOOL_NAMING_ID), m_tool(tool)
{
    // Assigned in the body because the member belongs to a base class, which this initialiser list
    // cannot set.
    m_toolType = TT_AVERAGECOLOR;
}

int CommToolDataAverageColor::hueAverage() const
{
    const float hue = angularResultToRWC(rwc, static_cast<float>(m_tool->GetResultsPtr()->hue.average),
                                         TT_AVERAGECOLOR, TR_RESULT_HUE_AVERAGE, false);
    // Rounds to the nearest whole number, halves away from zero: 12.6 gives 13, where a plain cast
    // would give 12.
    return static_cast<int>(std::lround(hue));
}

bool CommToolDataAverageColor::valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const
{
    using V = CommToolItemValue;
    const AverageColorToolResults& r = *m_tool->GetResultsPtr();
    // The test stops at the first helper that knows the id; the channel ids are tried only when
    // both decline.
    if (V::ofCommonResult(id, r.success, m_tool->GetExecTime(), V::FLOAT_1D, value) ||
        V::ofCommonStat(id, m_tool->GetExecTimeMin(), m_tool->GetExecTimeMax(), V::FLOAT_1D, value)) {
        return true;
    }
    switch (id) {
    case TR_RESULT_RED_AVERAGE:
        value = V::ofInt("Red (Average)", r.red.average);
        return true;
    case TR_RESULT_RED_STD_DEV:
        value = V::ofFloat("Red (Std. Dev.)", r.red.stdDev);
        return true;
    case TR_RESULT_GREEN_AVERAGE:
        value = V::ofInt("Green (Average)", r.green.average);
        return true;
    case TR_RESULT_GREEN_STD_DEV:
        value = V::ofFloat("Green (Std. Dev.)", r.green.stdDev);
        return true;
    case TR_RESULT_BLUE_AVERAGE:
        value = V::ofInt("Blue (Average)", r.blue.average);
        return true;
    case TR_RESULT_BLUE_STD_DEV:
        value = V::ofFloat("Blue (Std. Dev.)", r.blue.stdDev);
        return true;
    case TR_RESULT_HUE_AVERAGE:
        // The average is an angle and depends on the orientation, so it goes through hueAverage;
        // the deviation below is a spread and is taken as it stands.
        value = V::ofInt("Hue (Average)", hueAverage());
        return true;
    case TR_RESULT_HUE_STD_DEV:
        value = V::ofFloat("Hue (Std. Dev.)", r.hue.stdDev);
        return true;
    case TR_RESULT_SATURATION_AVERAGE:
        value = V::ofInt("Saturation (Average)", r.saturation.average);
        return true;
    case TR_RESULT_SATURATION_STD_DEV:
        value = V::ofFloat("Saturation (Std. Dev.)", r.saturation.stdDev);
        return true;
    case TR_RESULT_INTENSITY_AVERAGE:
        value = V::ofInt("Intensity (Average)", r.intensity.average);
        return true;
    case TR_RESULT_INTENSITY_STD_DEV:
        value = V::ofFloat("Intensity (Std. Dev.)", r.intensity.stdDev);
        return true;
    default:
        return false;
    }
}

// Asked of the tool at each call, so the answer follows its latest run.
bool CommToolDataAverageColor::plcValid() const { return m_tool->GetSuccessFlag(); }

}  // namespace lmsx
