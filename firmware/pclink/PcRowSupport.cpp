/*
 * Shared steps for the message rows: checking the request's tag, asking for idle, posting a
 * command and building reply variants. acceptTag has already replied when it returns false, so its
 * caller must return without a second reply.
 */
#include "pclink/PcRowSupport.h"

#include "inspection/InspMgrTask.h"

namespace lmsx {

bool acceptTag(CommsMgr& comms, uint16_t tag)
{
    if (comms.param().tag == tag) {
        return true;
    }
    comms.setStatus(CommsMgr::kWrongType);
    comms.reply();
    return false;
}

bool inspectionIsIdle()
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    InspMgrTask::Instance()->get_inspection_mode(mode);
    return mode == INSPECT_MODE_IDLE;
}

bool postNew(CommsMgr& comms, TASK_ID receiver, uint32_t id, const CMF_Variant& value)
{
    return comms.post(receiver, new CMF_Command_VAR(id, value)) == 0;
}

void replyArray(CommsMgr& comms, uint16_t tag, void* values, int32_t count)
{
    CMF_Variant variant;
    variant.tag = tag;
    variant.count = count;
    // The variant points at the caller's array, which must last until the reply returns.
    variant.value.data = values;
    comms.reply(variant);
}

CMF_Variant scalarVariant(uint16_t tag, uint32_t value)
{
    return CMF_Variant::ofScalar(tag, value);
}

}  // namespace lmsx
