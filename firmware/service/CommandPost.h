#pragma once
// New commands for the tasks' queues, as the service commands send them.
#include <cstdint>

#include "messaging/CMF_Variant.h"

namespace lmsx {

class BaseTask;

// Hands a new command with the value to the receiver's putQueue. The
// receiver owns a queued command; one that was not queued is freed here,
// with the value's data. The queue's result: 0 when queued.
int postNewCommand(BaseTask* receiver, uint32_t message, const CMF_Variant& value = CMF_Variant());

}  // namespace lmsx
