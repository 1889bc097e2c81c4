#pragma once
// InspectionTask: what the inspection tasks share on top of BaseTask: the
// step of their loops that takes the next command and reports a message
// that is not one command pointer.
#include <cstdint>

#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

class SystemError;

class InspectionTask : public BaseTask {
protected:
    // Waits for the next command. A message that is not one command
    // pointer, or a null pointer, raises the system error `incomplete`.
    // Null when no command arrived.
    CMF_Command_VAR* nextCommand(SystemError* errors, int32_t incomplete);
};

}  // namespace lmsx
