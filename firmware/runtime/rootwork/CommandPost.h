#pragma once
// New commands for the tasks' queues, built for one request.
#include <cstdint>

#include "messaging/CMF_Variant.h"

namespace lmsx {

class BaseTask;

// Hands a new command with the value to the receiver's putQueue. The
// receiver owns a queued command; one that was not queued (no receiver, or
// its queue refused it) is freed here, with the value's data. The queue's
// result: 0 when queued.
int postNewCommand(BaseTask* receiver, uint32_t message, const CMF_Variant& value = CMF_Variant());

}  // namespace lmsx
