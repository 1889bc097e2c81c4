/*
 * Answers one value at a time for a math tool's result ids, reading the tool afresh on each
 * request. The shared success and time ids are tried first, then the computed output.
 */
#include "tools/output/CommToolDataMath.h"

#include "tools/inspection/MathTool.h"

namespace lmsx {

CommToolDataMath::CommToolDataMath(MathTool* tool) : CommToolDataPlain("CommToolDataMath"), m_tool(tool)
{
    m_toolType = TT_MATH;
}

bool CommToolDataMath::valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const
{
    using V = CommToolItemValue;
    if (V::ofCommonResult(id, m_tool->GetResultsPtr()->valid, m_tool->GetExecTime(), V::FLOAT_3D, value) ||
        V::ofCommonStat(id, m_tool->GetExecTimeMin(), m_tool->GetExecTimeMax(), V::FLOAT_3D, value)) {
        return true;
    }
    // False tells the caller that the id is unknown, and value is not assigned here.
    if (id != TR_RESULT_OUTPUT) {
        return false;
    }
    value = V::ofFloat("Output", m_tool->GetOutput(), V::FLOAT_G);
    return true;
}

}  // namespace lmsx
