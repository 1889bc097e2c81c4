// Remote commands that reach the running script's tools: the stored output
// of communication tools (GET COMMTOOL) and the values of coordinate, math,
// string and OCV tools, found through the tool package's table.
#include <cstring>
#include <memory>

#include "fieldbus/rcmd/RcmdToolAccess.h"
#include "fieldbus/rcmd/RemoteCmdTask.h"
#include "runtime/portstead/RCCEscape.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/ocr/OcrTool.h"
#include "tools/output/CommToolBuffer.h"

namespace lmsx {

namespace {

// Capacity of the buffer in which doToolValue builds one answer; it is allocated for the command
// and freed on return.
constexpr int kResponseCapacity = 16384;

// The tool table held for as long as this lives (no table: nothing held).
class TableHold {
public:
    explicit TableHold(RcmdToolAccess* access) : m_access(access)
    {
        if (m_access != nullptr) {
            m_access->holdTable();
        }
    }
    ~TableHold()
    {
        if (m_access != nullptr) {
            m_access->releaseTable();
        }
    }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

private:
    RcmdToolAccess* m_access;
};

// The binding's run mutex for as long as this lives, or until released.
class RunHold {
public:
    // Uses access without a null check, so a table must exist. doToolValue gets here only with a
    // tool that getToolShim found in one.
    RunHold(RcmdToolAccess* access, const RcmdToolAccess::Found& found) : m_access(access), m_found(found)
    {
        m_access->takeRun(m_found);
    }
    ~RunHold() { release(); }
    void release()
    {
        if (m_access != nullptr) {
            m_access->giveRun(m_found);
            // Marks the mutex as given back, so that the destructor does not give it a second time
            // after an early release().
            m_access = nullptr;
        }
    }
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;

private:
    RcmdToolAccess* m_access;
    RcmdToolAccess::Found m_found;
};

TOOLTYPE toolKindOf(RcmdCommands_t command)
{
    switch (command) {
    case RCMD_GET_COORDTOOL:
    case RCMD_SET_COORDTOOL:
        return TT_COORDINATE;
    case RCMD_GET_MATHTOOL:
    case RCMD_SET_MATHTOOL:
        return TT_MATH;
    case RCMD_GET_STRINGTOOL:
    case RCMD_SET_STRINGTOOL:
        return TT_STR;
    // RCMD_GET_OCVTOOL takes this branch, and doToolValue relies on that when it casts the found
    // tool to OcrTool.
    default:
        return TT_OCR;
    }
}

}  // namespace

RcmdToolAccess::Found RemoteCmdTask::getToolShim(int32_t kind, RcmdCommand& command)
{
    RcmdToolAccess* access = m_toolAccess.load();
    if (access == nullptr) {
        return {};
    }
    // A positive operand selects the tool by number and overrides the name in the command. The
    // name is cleared first, so a number without a tool cannot fall back on a name left there.
    if (command.operand > 0) {
        char name[RcmdToolAccess::kNameSize] = {};
        command.toolName[0] = '\0';
        if (access->toolNameByNumber(static_cast<TOOLTYPE>(kind), command.operand, name)) {
            std::strncpy(command.toolName, name, sizeof command.toolName - 1);
        }
    }
    return access->findTool(static_cast<TOOLTYPE>(kind), command.toolName);
}

void RemoteCmdTask::doQuoteStringOperand(const char* text, CommToolBuffer& buffer)
{
    buffer.add_string("\"");
    // A null text is quoted like an empty one, as two quotation marks with nothing between them.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Escaping goes one character at a time, so five bytes leave room for four characters of
    // escape text and the terminating zero.
    char escaped[5];
    for (size_t i = 0; i < length; ++i) {
        rccOutAddEscChar(text + i, 1, escaped, sizeof escaped);
        buffer.add_string(escaped);
    }
    buffer.add_string("\"");
}

void RemoteCmdTask::respondFromBuffer(const CommToolBuffer& buffer)
{
    // Without the last field separator.
    const int length = buffer.GetNumBytesInBuffer();
    // The field loops put a separator after every value, the last one included: two characters and
    // a separator count 3 and send 2. An empty buffer sends length 0 instead of -1.
    answerDone(buffer.get_buffer_head_ptr(), length > 0 ? length - 1 : 0);
}

void RemoteCmdTask::doGetCommTool(const RcmdCommand& command)
{
    std::string wanted;
    bool noTools = false;
    {
        // The lock ends with this block, so the script's task is not kept waiting while an answer
        // is written.
        std::lock_guard<RecordedMutex> lock(m_commToolNamesMutex);
        noTools = m_commToolNames.empty();
        if (command.operand > 0) {
            // Numbers count from 1 in order of creation, so operand 2 takes index 1. A number past
            // the end leaves wanted empty.
            if (static_cast<size_t>(command.operand) <= m_commToolNames.size()) {
                wanted = m_commToolNames[static_cast<size_t>(command.operand) - 1];
            }
        } else {
            wanted = command.toolName;
        }
    }
    // Comes before the comparison of names, so an unknown tool also gets this code while nothing
    // is stored.
    if (m_commToolBuffers.empty()) {
        answer(RCMD_ACK_NO_OUTPUT_STORED);
        return;
    }
    std::string body;
    for (size_t i = 0; i < m_commToolBuffers.size(); ++i) {
        // Entry i of the names belongs to entry i of the buffers. Several buffers under one name
        // are joined in the order they were stored.
        if (m_commToolBufferNames[i] == wanted) {
            body.append(m_commToolBuffers[i]->get_buffer_head_ptr(),
                        static_cast<size_t>(m_commToolBuffers[i]->GetNumBytesInBuffer()));
        }
    }
    // One answer only: the output when any matched, else why there is none.
    if (!body.empty()) {
        // Drops only the final byte of the joined text: buffers of 4 and 6 bytes give an answer of
        // 9.
        answerDone(body.data(), static_cast<int>(body.size()) - 1);
    } else {
        answer(noTools ? RCMD_ACK_TOOL_NOT_FOUND : RCMD_ACK_NO_TOOL_OUTPUT);
    }
}

void RemoteCmdTask::doToolValue(RcmdCommand& command)
{
    // The package hands its table over once, at its start; read it once here.
    RcmdToolAccess* access = m_toolAccess.load();
    // Declared before the RunHold, so it is destroyed after it: on every return the run mutex goes
    // back while the table is still held.
    TableHold table(access);
    const RcmdToolAccess::Found found = getToolShim(toolKindOf(command.command), command);
    BaseTool* tool = found.tool;
    if (tool == nullptr ||
        (command.command == RCMD_GET_OCVTOOL && static_cast<OcrTool*>(tool)->GetParamsPtr()->ocvEnabled == 0)) {
        answer(RCMD_ACK_TOOL_NOT_FOUND);
        return;
    }
    if (command.command == RCMD_SET_COORDTOOL) {
        auto* coordinate = static_cast<CoordinateTool*>(tool);
        // Only names the tool reports as constants can be written; an empty name is refused
        // without asking the tool.
        if (command.stringOperand[0] == '\0' || !coordinate->IsConstant(command.stringOperand)) {
            answer(RCMD_ACK_VALUE_NOT_ACCESSIBLE);
            return;
        }
        // The tool may still refuse the value: say so rather than report success.
        answer(coordinate->SetParam(command.stringOperand, command.value, 0) ? RCMD_ACK_DONE
                                                                               : RCMD_ACK_VALUE_NOT_ACCESSIBLE);
        return;
    }
    // Everything below reads or writes the tool under its run mutex, which is held until return
    // unless released earlier.
    RunHold run(access, found);
    auto buffer = std::make_unique<CommToolBuffer>(kResponseCapacity);
    float number = 0.0f;
    char* text = nullptr;
    switch (command.command) {
    case RCMD_GET_COORDTOOL: {
        auto* coordinate = static_cast<CoordinateTool*>(tool);
        if (!coordinate->GetSuccessFlag()) {
            // The run mutex is given back before the answer, so sending does not hold up the tool.
            run.release();
            answer(RCMD_ACK_TOOL_RESULT_INVALID);
            return;
        }
        // Item 0 returns all three values in this order, otherwise just the one asked for. An item
        // that is none of them leaves the buffer empty and is answered as done with an empty body.
        for (int32_t item : {RCMD_ITEM_X, RCMD_ITEM_Y, RCMD_ITEM_ANGLE}) {
            if (command.item == 0 || command.item == item) {
                coordinate->GetResult(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(item), number, 0, false);
                buffer->add_ascii_float_3d(number);
                buffer->add_binary(&RCMD_FIELD_SEPARATOR, 1);
            }
        }
        run.release();
        respondFromBuffer(*buffer);
        return;
    }
    case RCMD_GET_MATHTOOL:
        if (!tool->GetParam("", command.item, number)) {
            answer(RCMD_ACK_VALUE_NOT_ACCESSIBLE);
            return;
        }
        buffer->add_ascii_float_3d(number);
        buffer->add_binary(&RCMD_FIELD_SEPARATOR, 1);
        respondFromBuffer(*buffer);
        return;
    case RCMD_SET_MATHTOOL:
        answer(tool->SetParam("", command.value, command.item) ? RCMD_ACK_DONE : RCMD_ACK_VALUE_NOT_ACCESSIBLE);
        return;
    case RCMD_GET_STRINGTOOL:
    case RCMD_GET_OCVTOOL:
        if (!tool->GetParam("", command.item, text)) {
            answer(RCMD_ACK_VALUE_NOT_ACCESSIBLE);
            return;
        }
        // The text is copied into the buffer while the run mutex is still held.
        doQuoteStringOperand(text, *buffer);
        buffer->add_binary(&RCMD_FIELD_SEPARATOR, 1);
        respondFromBuffer(*buffer);
        return;
    // RCMD_SET_STRINGTOOL lands here, as would any command not named above.
    default:
        answer(tool->SetParam("", command.stringOperand, command.item) ? RCMD_ACK_DONE
                                                                       : RCMD_ACK_VALUE_NOT_ACCESSIBLE);
        return;
    }
}

}  // namespace lmsx
