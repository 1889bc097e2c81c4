#pragma once
// Small helpers the PC message rows and their handlers share: the tag check
// that answers status 1, the idle check, scalar variants and posting a new
// command to another task.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"
#include "pclink/CommsMgr.h"
#include "runtime/rootwork/TaskList.h"

namespace lmsx {

// True when the request carries `tag`; otherwise answers status 1 (nothing
// changed) and returns false.
bool acceptTag(CommsMgr& comms, uint16_t tag);

// True when the inspection manager reports idle (mode 3); rows that work only
// in idle refuse otherwise.
bool inspectionIsIdle();

// Posts a new command of `id` with `value` (whose data the receiver then
// owns); freed here when the receiver does not take it. True when queued.
bool postNew(CommsMgr& comms, TASK_ID receiver, uint32_t id, const CMF_Variant& value = CMF_Variant{});

// Answers the status word and an array of `tag` over the caller's values.
void replyArray(CommsMgr& comms, uint16_t tag, void* values, int32_t count);

// A variant of one scalar of the given tag (8, 16 or 32 bits wide).
CMF_Variant scalarVariant(uint16_t tag, uint32_t value);

}  // namespace lmsx
