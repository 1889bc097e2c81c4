/*
 * Wraps the status word, with or without a variant, in a reply on the stack that the sender gets
 * by reference, and gives handlers small helpers for checking, posting and packing values.
 */
#include "pclink/PcHandlerRequest.h"

#include "inspection/InspMgrTask.h"

namespace lmsx {

void PcHandlerRequest::replyAs(uint32_t replyId)
{
    CMF_Reply_VAR reply(replyId, status);
    m_send(reply);
}

void PcHandlerRequest::reply(const CMF_Variant& value)
{
    CMF_Reply_VAR reply(id(), status, value);
    m_send(reply);
}

bool inspectionIsIdle()
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    InspMgrTask::Instance()->get_inspection_mode(mode);
    return mode == INSPECT_MODE_IDLE;
}

bool postNew(TASK_ID receiver, uint32_t id, const CMF_Variant& value)
{
    auto* command = new CMF_Command_VAR(id, value);
    const bool queued = TaskList::Instance()->PostCommand(receiver, command) == 0;
    if (!queued) {
        // The command was not queued, so it is still owned here; its array is freed first, while
        // the command can still reach it.
        command->getParam1().deleteArray();
        delete command;
    }
    return queued;
}

CMF_Variant scalarVariant(uint16_t tag, uint32_t value)
{
    CMF_Variant variant;
    variant.tag = tag;
    switch (tag) {
    case VT_I1:
    case VT_UI1:
        // Narrow tags keep the low bits only: 0x1FF under VT_UI1 is stored as 0xFF.
        variant.value.u8 = static_cast<uint8_t>(value);
        break;
    case VT_I2:
    case VT_UI2:
        variant.value.u16 = static_cast<uint16_t>(value);
        break;
    default:
        variant.value.u32 = value;
        break;
    }
    return variant;
}

}  // namespace lmsx
