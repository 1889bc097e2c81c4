#pragma once
// The heartbeat of the acquisition tasks: a new 1070 carrying the sender's
// task id (unsigned 16-bit) to the background monitor, at start and in
// answer to its polls. Never waits; a full queue loses it.
#include "runtime/rootwork/TaskList.h"

namespace lmsx {

void postHeartbeat(TASK_ID self);

}  // namespace lmsx
