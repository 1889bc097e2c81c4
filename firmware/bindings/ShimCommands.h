#pragma once
// Posting from the bindings to the firmware's tasks through the task table.
// A command built for one request belongs to its receiver once queued; when
// no task is registered under the id or its queue refuses the command, it is
// deleted here with its payload, so a missing receiver (the remote-command
// task on a sensor without it) costs nothing but the message.
#include <cstdint>

#include "messaging/CMF_Variant.h"
#include "runtime/rootwork/TaskList.h"

namespace lmsx {

class CMF_Command_VAR;

// A new command with no payload. True when queued.
bool postNewCommand(TASK_ID receiver, uint32_t id);
// A new command carrying `value` (its array, if any, goes with it). True when queued.
bool postNewCommand(TASK_ID receiver, uint32_t id, const CMF_Variant& value);
// A new command without payload for the remote command channel's receiver,
// where the release has one. True when queued.
bool postToRemoteCommands(uint32_t id);
// A long-lived command that its sender keeps; nothing is deleted. True when queued.
bool postFixedCommand(TASK_ID receiver, CMF_Command_VAR* command);


}  // namespace lmsx
