#pragma once
// Posting new commands to another task's queue, as the service commands and
// the serial console do.
#include <cstdint>

#include "messaging/CMF_Variant.h"

namespace lmsx {

class BaseTask;

// Posts a new command with no value, or with one value (an array's data pass
// with it), to the receiver's queue, waiting for room. The receiver owns the
// command once it is queued; one that was not queued is freed here, with its
// array. The queue call's result: 0 when queued.
int postCommand(BaseTask* receiver, uint32_t message);
int postCommand(BaseTask* receiver, uint32_t message, const CMF_Variant& value);

}  // namespace lmsx
