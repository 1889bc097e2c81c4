/*
 * Builds a command and offers it to the receiver's queue, freeing the value's data and then the
 * command itself if it was not queued.
 */
#include "runtime/rootwork/CommandPost.h"

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

int postNewCommand(BaseTask* receiver, uint32_t message, const CMF_Variant& value)
{
    auto* command = new CMF_Command_VAR(message, value);
    const int result = receiver != nullptr ? receiver->putQueue(command) : 1;
    if (result != 0) {
        command->getParam1().deleteArray();
        delete command;
    }
    return result;
}

}  // namespace lmsx
