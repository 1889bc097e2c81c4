// The coordinate result item.
#include "tools/output/CommToolDataCoordinate.h"

#include "tools/output/CommToolBuffer.h"
#include "vxworks/console.h"

namespace lmsx {

CommToolDataCoordinate::CommToolDataCoordinate(const CoordinateTool* tool) : m_tool(tool)
{
    m_toolType = TT_COORDINATE;
}

bool CommToolDataCoordinate::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
            case COMM_TOOL_RESULT:
            case COMM_TOOL_STAT:
                writeResult(buffer, format, directive.id);
                break;
            case COMM_TOOL_TEXT:
                addTextDirective(buffer, format, directive);
                break;
            case COMM_TOOL_EOL:
                addEol(buffer, format);
                break;
            default:
                conPrintf(
                    "ERROR:  CommToolDataCoordinate::add2buffer() - Invalid data type (%d) \n",
                    static_cast<int>(directive.type));
                break;
        }
    }
    return true;
}

void CommToolDataCoordinate::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                         TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    const CoordinateToolResults& results = *m_tool->GetResultsPtr();
    const TY_TOOL_STATS& stats = *m_tool->GetStatsPtr();
    char text[RwcConverter::BUFF_SIZE];
    auto row = [&](const char* label, auto value) {
        addLabel(buffer, format, label);
        value();
        addDelimiter(buffer, format);
    };
    switch (id) {
        case TR_RESULT_SUCCESS:
            row("Success", [&] { buffer->add_ascii_int(m_tool->GetSuccessFlag() ? 1 : 0); });
            break;
        case TR_RESULT_EXECUTION_TIME:
            row("Execution Time", [&] { buffer->add_ascii_float_3d(results.executionTime); });
            break;
        case TR_RESULT_EXECUTION_TIME_MIN:
            row("Execution Time Min",
                [&] { buffer->add_ascii_float_3d(static_cast<float>(stats.exec_time_min)); });
            break;
        case TR_RESULT_EXECUTION_TIME_MAX:
            row("Execution Time Max",
                [&] { buffer->add_ascii_float_3d(static_cast<float>(stats.exec_time_max)); });
            break;
        case TR_RESULT_COORDINATE_X:
            row("Coordinate X",
                [&] { buffer->add_string(rwc.xToRwc(results.x, results.y, true, text)); });
            break;
        case TR_RESULT_COORDINATE_Y:
            row("Coordinate Y",
                [&] { buffer->add_string(rwc.yToRwc(results.x, results.y, true, text)); });
            break;
        case TR_RESULT_COORDINATE_ANGLE:
            row("Coordinate Angle",
                [&] { buffer->add_ascii_float_3d(m_tool->GetCoordinateAngle(true)); });
            break;
        default:
            conPrintf("CommToolDataCoordinate::add2buffer() ERROR - Invalid TOOLID \n");
            break;
    }
}

void CommToolDataCoordinate::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
            case COMM_TOOL_PARAM:
            case COMM_TOOL_RESULT:
            case COMM_TOOL_STAT:
                storeResult(directive);
                break;
            case COMM_TOOL_TEXT:
                if (directive.count != 0) {
                    storeTextDirective(directive);
                }
                break;
            case COMM_TOOL_EOL:
                break;
            default:
                conPrintf(
                    "CommToolDataCoordinate::StorePlcData() ERROR - Invalid data type (%d) \n",
                    static_cast<int>(directive.type));
                break;
        }
    }
}

void CommToolDataCoordinate::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive) const
{
    const int location = directive.location;
    const TY_TOOL_STATS& stats = *m_tool->GetStatsPtr();
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, m_tool->GetSuccessFlag() ? 1ul : 0ul, true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, m_tool->GetResultsPtr()->executionTime, true);
            break;
        case TR_RESULT_EXECUTION_TIME_MIN:
            PutPlcData(location, static_cast<float>(stats.exec_time_min), true);
            break;
        case TR_RESULT_EXECUTION_TIME_MAX:
            PutPlcData(location, static_cast<float>(stats.exec_time_max), true);
            break;
        case TR_RESULT_COORDINATE_X:
            PutPlcData(location, m_tool->GetCoordinateX(true), true);
            break;
        case TR_RESULT_COORDINATE_Y:
            PutPlcData(location, m_tool->GetCoordinateY(true), true);
            break;
        case TR_RESULT_COORDINATE_ANGLE:
            PutPlcData(location, m_tool->GetCoordinateAngle(true), true);
            break;
        default:
            conPrintf("CommToolDataCoordinate::StorePlcData() ERROR - Invalid TOOLID (%d) \n",
                        static_cast<int>(directive.id));
            break;
    }
}

}  // namespace lmsx
