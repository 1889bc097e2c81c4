/*
 * Writes the operands, output, operation and run figures of a string tool, as labelled text or as
 * PLC values. The text path runs from writeValue through writeResult, which picks the field by id,
 * and texts go on through writeText. The PLC path is storeValue, which offers the run figures to
 * storeRunValue before its own switch. Both paths read the tool's results anew at each call and
 * keep no copy. An id that a path does not know yields false, which the text path turns into a
 * console line.
 */
#include "tools/output/CommToolDataStringTool.h"

#include <cstdint>
#include <cstring>

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/RccQuotedText.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

unsigned long stringPlcWord(int value) { return static_cast<uint32_t>(value); }

// A text of the tool's results up to its terminator.
int textLength(const char* text)
{
    // The bound lets a text that fills its buffer without a terminator count as BUFFER_SIZE
    // characters instead of running on.
    return static_cast<int>(strnlen(text, StringToolResults::BUFFER_SIZE));
}

}  // namespace

CommToolDataStringTool::CommToolDataStringTool(StringTool* tool)
    : CommToolDataPlainItem("CommToolDataStringTool"), m_tool(tool)
{
    m_toolType = TT_STR;
}

void CommToolDataStringTool::writeValue(CommToolBuffer* buffer, CommToolDataFormat* format,
                                        TY_COMM_TOOL_TOOL_DATA_ID id)
{
    if (!writeResult(buffer, format, id)) {
        conPrintf("CommToolDataStringTool::add2buffer() ERROR - Invalid TOOLID \n");
    }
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
    // Text cases return directly because writeText has already added the delimiter; the numeric
    // and operation cases break to the shared one below, and an unknown id leaves before either,
    // with nothing written.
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

bool CommToolDataStringTool::storeValue(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const StringToolResults& results = *m_tool->GetResultsPtr();
    const int location = directive.location;
    // Integer division, so length 10 gives 2 + 2 = 4 words and length 12 gives 5. Only the text
    // ids, stored at the end, use it.
    const int words = directive.length / 4 + 2;
    const char* text = nullptr;
    // The success flag and the times are offered first; true means the directive is done, and
    // false passes the id on to the switch.
    if (storeRunValue(directive, {results.success, m_tool->GetExecTime(), m_tool->GetExecTimeMin(),
                                  m_tool->GetExecTimeMax()})) {
        return true;
    }
    switch (directive.id) {
    case TR_OPERATION_RESULT:
    case TR_OPERATION_RESULT_BOOLEAN:
        PutPlcData(location, stringPlcWord(results.operationResult), true);
        return true;
    case TR_RESULT_OUTPUT_STRING_LENGTH:
        // The length is counted from the text up to its terminator here, while the text output
        // prints the outputStringLength field.
        PutPlcData(location, stringPlcWord(textLength(results.outputString)), true);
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
    // Reached only by the cases that set text, since the others return, so the initial null is
    // never passed on.
    PutPlcData(location, text, textLength(text), words, true);
    return true;
}

}  // namespace lmsx
