#include "bindings/ShimCommands.h"

#include <algorithm>

#include "messaging/CMF_Command_VAR.h"

namespace lmsx {

bool postNewCommand(TASK_ID receiver, uint32_t id) { return postNewCommand(receiver, id, CMF_Variant{}); }

bool postNewCommand(TASK_ID receiver, uint32_t id, const CMF_Variant& value)
{
    auto* command = new CMF_Command_VAR(id, value);
    if (TaskList::Instance()->PostCommand(receiver, command) == 0) {
        return true;
    }
    command->getParam1().deleteArray();
    delete command;
    return false;
}

bool postFixedCommand(TASK_ID receiver, CMF_Command_VAR* command)
{
    return TaskList::Instance()->PostCommand(receiver, command) == 0;
}

CMF_Variant u16Variant(uint16_t value)
{
    CMF_Variant variant;
    variant.tag = VT_UI2;
    variant.value.u16 = value;
    return variant;
}

CMF_Variant u32Variant(uint32_t value)
{
    CMF_Variant variant;
    variant.tag = VT_UI4;
    variant.value.u32 = value;
    return variant;
}

CMF_Variant i32Variant(int32_t value)
{
    CMF_Variant variant;
    variant.tag = VT_I4;
    variant.value.i32 = value;
    return variant;
}

CMF_Variant u32ArrayVariant(const uint32_t* values, int32_t count)
{
    CMF_Variant variant;
    variant.tag = VT_ARRAY_UI4;
    variant.count = count;
    variant.value.u32s = new uint32_t[static_cast<size_t>(count)];
    std::copy(values, values + count, variant.value.u32s);
    return variant;
}

}  // namespace lmsx
