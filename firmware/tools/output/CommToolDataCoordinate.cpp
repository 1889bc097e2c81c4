// The coordinate result item.
#include "tools/output/CommToolDataCoordinate.h"

namespace lmsx {

CommToolDataCoordinate::CommToolDataCoordinate(const CoordinateTool* tool)
    : CommToolDataPlain("CommToolDataCoordinate"), m_tool(tool)
{
    m_toolType = TT_COORDINATE;
}

bool CommToolDataCoordinate::valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const
{
    using V = CommToolItemValue;
    // Both records are dereferenced before the id is looked at, so the tool must have results and
    // statistics for any id, even one this item does not know.
    const CoordinateToolResults& results = *m_tool->GetResultsPtr();
    const TY_TOOL_STATS& stats = *m_tool->GetStatsPtr();
    // The common ids are tried first; the switch sees only what both helpers declined. Success
    // goes in as 1 or 0.
    if (V::ofCommonResult(id, m_tool->GetSuccessFlag() ? 1 : 0, results.executionTime,
                          V::FLOAT_3D, value) ||
        V::ofCommonStat(id, static_cast<float>(stats.exec_time_min),
                        static_cast<float>(stats.exec_time_max), V::FLOAT_3D, value)) {
        return true;
    }
    switch (id) {
        case TR_RESULT_COORDINATE_X:
            // x and y are both written to m_text, so converting one overwrites the text of the
            // other.
            value = V::ofText("Coordinate X", rwc.xToRwc(results.x, results.y, true, m_text),
                              m_tool->GetCoordinateX(true));
            return true;
        case TR_RESULT_COORDINATE_Y:
            value = V::ofText("Coordinate Y", rwc.yToRwc(results.x, results.y, true, m_text),
                              m_tool->GetCoordinateY(true));
            return true;
        case TR_RESULT_COORDINATE_ANGLE:
            // The angle needs no converter text: it is a plain float with three decimals.
            value = V::ofFloat("Coordinate Angle", m_tool->GetCoordinateAngle(true), V::FLOAT_3D);
            return true;
        default:
            return false;
    }
}

}  // namespace lmsx
