/*
 * Builds commands on the heap and hands them to a task's queue, with one helper deciding who frees
 * them.
 */
#include "service/CommandPost.h"

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

namespace {

int post(BaseTask* receiver, CMF_Command_VAR* command)
{
    int result = receiver->putQueue(command);
    // The array must go first, since it is reached through the command.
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

}  // namespace lmsx
