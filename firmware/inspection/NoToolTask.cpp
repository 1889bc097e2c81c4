// The current release has no tool task: its slot 10 is the remote-command
// task's. The R7 build takes ToolTask.cpp in place of this file.
#include "inspection/ToolTask.h"

namespace lmsx {

BaseTask* releaseToolTask() { return nullptr; }

}  // namespace lmsx
