#include "service/CommandPost.h"

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

namespace {

int post(BaseTask* receiver, CMF_Command_VAR* command)
{
    int result = receiver->putQueue(command);
    if (result != 0) {
        command->getParam1().deleteArray();
        delete command;
    }
    return result;
}

}  // namespace

int postCommand(BaseTask* receiver, uint32_t message)
{
    return post(receiver, new CMF_Command_VAR(message));
}

int postCommand(BaseTask* receiver, uint32_t message, const CMF_Variant& value)
{
    return post(receiver, new CMF_Command_VAR(message, value));
}

CMF_Variant scalarVariant(uint16_t tag, uint32_t value)
{
    CMF_Variant variant;
    variant.tag = tag;
    switch (tag) {
    case VT_I1:
        variant.value.i8 = static_cast<int8_t>(value);
        break;
    case VT_UI1:
        variant.value.u8 = static_cast<uint8_t>(value);
        break;
    case VT_UI2:
        variant.value.u16 = static_cast<uint16_t>(value);
        break;
    case VT_I4:
        variant.value.i32 = static_cast<int32_t>(value);
        break;
    default:
        variant.value.u32 = value;
        break;
    }
    return variant;
}

}  // namespace lmsx
