/*
 * Queues commands on firmware tasks through the shared task table, reporting a zero status as
 * true. The new-command overloads lead to one that looks up the receiver's task; a long-lived
 * command goes to the table by id.
 */
#include "bindings/ShimCommands.h"

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/CommandPost.h"
#include "runtime/rootwork/RemoteCommandReceiver.h"

namespace lmsx {

bool postNewCommand(TASK_ID receiver, uint32_t id) { return postNewCommand(receiver, id, CMF_Variant{}); }

bool postNewCommand(TASK_ID receiver, uint32_t id, const CMF_Variant& value)
{
    return postNewCommand(TaskList::Instance()->GetTask(receiver), id, value) == 0;
}

bool postToRemoteCommands(uint32_t id) { return postNewCommand(remoteCommandTask(), id) == 0; }

bool postFixedCommand(TASK_ID receiver, CMF_Command_VAR* command)
{
    return TaskList::Instance()->PostCommand(receiver, command) == 0;
}

}  // namespace lmsx
