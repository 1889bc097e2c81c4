// The current release has no task of its own for the bindings.
#include "bindings/ReleaseTasks.h"

namespace lmsx {

void makeReleaseTasks() {}

}  // namespace lmsx
