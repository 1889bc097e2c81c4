// The R7 release: building a binding makes the tool task's singleton.
#include "bindings/ReleaseTasks.h"

#include "inspection/ToolTask.h"

namespace lmsx {

void makeReleaseTasks() { ToolTask::Instance(); }

}  // namespace lmsx
