/*
 * Looks the receiver up in the task table on every call.
 */
#include "runtime/rootwork/RemoteCommandReceiver.h"

#include "runtime/rootwork/TaskList.h"

namespace lmsx {

BaseTask* remoteCommandTask() { return TaskList::Instance()->GetTask(TASK_RCMDTASK); }

}  // namespace lmsx
