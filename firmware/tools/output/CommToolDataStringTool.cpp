#include "tools/output/CommToolDataStringTool.h"

#include <cstdint>
#include <cstring>

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/RccQuotedText.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

unsigned long plcWord(int value) { return static_cast<uint32_t>(value); }

// A text of the tool's results up to its terminator.
int textLength(const char* text)
{
    return static_cast<int>(strnlen(text, StringToolResults::BUFFER_SIZE));
}

}  // namespace

CommToolDataStringTool::CommToolDataStringTool(StringTool* tool) : m_tool(tool)
{
    m_toolType = TT_STR;
}

bool CommToolDataStringTool::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            addTextDirective(buffer, format, directive);
            break;
        case COMM_TOOL_EOL:
            addEol(buffer, format);
            break;
        case COMM_TOOL_PARAM:
        case COMM_TOOL_RESULT:
        case COMM_TOOL_STAT:
            if (!writeResult(buffer, format, directive.id)) {
                conPrintf("CommToolDataStringTool::add2buffer() ERROR - Invalid TOOLID \n");
            }
            break;
        default:
            conPrintf("ERROR:  CommToolDataStringTool::add2buffer() - Invalid data type (%d) \n",
                      static_cast<int>(directive.type));
            break;
        }
    }
    return true;
}

void CommToolDataStringTool::writeText(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                       const char* label, const char* text) const
{
    addLabel(buffer, format, label);
    if (format->get_rcc_enabled_flag()) {
        addRccQuotedText(buffer, text, textLength(text));
    } else {
        buffer->add_string(text);
    }
    addDelimiter(buffer, format);
}

bool CommToolDataStringTool::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                         TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    const StringToolResults& results = *m_tool->GetResultsPtr();
    switch (id) {
    case TR_RESULT_STRING_1:
        writeText(buffer, format, "Operand 1", results.string1);
        return true;
    case TR_RESULT_STRING_2:
        writeText(buffer, format, "Operand 2", results.string2);
        return true;
    case TR_RESULT_OUTPUT_STRING:
        writeText(buffer, format, "Output String", results.outputString);
        return true;
    case TR_RESULT_SUCCESS:
        addLabel(buffer, format, "Success");
        buffer->add_ascii_int(results.success);
        break;
    case TR_RESULT_EXECUTION_TIME:
        addLabel(buffer, format, "Execution Time");
        buffer->add_ascii_float_1d(m_tool->GetExecTime());
        break;
    case TR_RESULT_EXECUTION_TIME_MIN:
        addLabel(buffer, format, "Execution Time Min");
        buffer->add_ascii_float_1d(m_tool->GetExecTimeMin());
        break;
    case TR_RESULT_EXECUTION_TIME_MAX:
        addLabel(buffer, format, "Execution Time Max");
        buffer->add_ascii_float_1d(m_tool->GetExecTimeMax());
        break;
    case TR_OPERATION_RESULT:
    case TR_OPERATION_RESULT_BOOLEAN:
        addLabel(buffer, format, "Operation Result");
        buffer->add_ascii_int(results.operationResult);
        break;
    case TR_PARAM_OPERATION:
        addLabel(buffer, format, "Operation");
        buffer->add_string(StringTool::StringOperationToString(m_tool->GetOperation()));
        break;
    case TR_RESULT_OUTPUT_STRING_LENGTH:
        addLabel(buffer, format, "Output String Length");
        buffer->add_ascii_int(results.outputStringLength);
        break;
    default:
        return false;
    }
    addDelimiter(buffer, format);
    return true;
}

void CommToolDataStringTool::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            if (directive.count != 0) {
                storeTextDirective(directive);
            }
            break;
        case COMM_TOOL_EOL:
            break;
        case COMM_TOOL_PARAM:
        case COMM_TOOL_RESULT:
        case COMM_TOOL_STAT:
            if (!storeResult(directive)) {
                conPrintf("CommToolDataStringTool::StorePlcData() ERROR - Invalid TOOLID (%d) \n",
                          static_cast<int>(directive.id));
            }
            break;
        default:
            conPrintf("CommToolDataStringTool::StorePlcData() ERROR - Invalid data type (%d) \n",
                      static_cast<int>(directive.type));
            break;
        }
    }
}

bool CommToolDataStringTool::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive) const
{
    const StringToolResults& results = *m_tool->GetResultsPtr();
    const int location = directive.location;
    const int words = directive.length / 4 + 2;
    const char* text = nullptr;
    switch (directive.id) {
    case TR_RESULT_SUCCESS:
        PutPlcData(location, plcWord(results.success), true);
        return true;
    case TR_RESULT_EXECUTION_TIME:
        PutPlcData(location, m_tool->GetExecTime(), true);
        return true;
    case TR_RESULT_EXECUTION_TIME_MIN:
        PutPlcData(location, m_tool->GetExecTimeMin(), true);
        return true;
    case TR_RESULT_EXECUTION_TIME_MAX:
        PutPlcData(location, m_tool->GetExecTimeMax(), true);
        return true;
    case TR_OPERATION_RESULT:
    case TR_OPERATION_RESULT_BOOLEAN:
        PutPlcData(location, plcWord(results.operationResult), true);
        return true;
    case TR_RESULT_OUTPUT_STRING_LENGTH:
        PutPlcData(location, plcWord(textLength(results.outputString)), true);
        return true;
    case TR_PARAM_OPERATION:
        text = StringTool::StringOperationToString(m_tool->GetOperation());
        break;
    case TR_RESULT_STRING_1:
        text = results.string1;
        break;
    case TR_RESULT_STRING_2:
        text = results.string2;
        break;
    case TR_RESULT_OUTPUT_STRING:
        text = results.outputString;
        break;
    default:
        return false;
    }
    PutPlcData(location, text, textLength(text), words, true);
    return true;
}

}  // namespace lmsx
