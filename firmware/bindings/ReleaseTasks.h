#pragma once
// Tasks of the release that the bindings make when they are built: none in
// the current release; the older R7 release's build of this module makes its
// tool task's singleton (ReleaseTasksOlder.cpp takes ReleaseTasks.cpp's
// place there).
namespace lmsx {

// Called by every binding as it is built, in the Tcl task; cheap after the
// first call.
void makeReleaseTasks();

}  // namespace lmsx
