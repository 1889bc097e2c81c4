// The shared receive step of the inspection tasks.
#include "inspection/InspectionTask.h"

#include "runtime/portstead/SystemError.h"

namespace lmsx {

// Turns a receive into either a usable command or null: a failed receive returns silently, while
// an incomplete message or null pointer also raises the caller's error number.
CMF_Command_VAR* InspectionTask::nextCommand(SystemError* errors, int32_t incomplete)
{
    CMF_Command_VAR* command = nullptr;
    const Received received = receiveCommand(command);
    if (received == Received::Failed) {
        return nullptr;
    }
    if (received == Received::Incomplete || command == nullptr) {
        errors->set_system_error(incomplete);
        return nullptr;
    }
    return command;
}

}  // namespace lmsx
