#include "bindings/ShimCommands.h"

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

}  // namespace lmsx
