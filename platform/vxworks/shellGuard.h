#pragma once
// Calls made from the target shell and the serial console run guarded, as on
// the sensor: a call that faults (bad address, misaligned access, division by
// zero) or throws a C++ exception ends with an exception report that names it
// (and for an exception, what was thrown), gives back the kernel mutexes,
// interrupt-lock levels, platform-internal locks and recorded mutexes
// (recordedMutex.h) it took (vxk::heldReleaseSince), and the calling task and every
// other one go on. A fault outside a guarded call, or in another task, takes
// its usual course: the process ends, or the address sanitizer reports it.
// A fault signal that a process sends (kill) is no fault of a call: it ends
// the process by that signal at once, guarded call or not.
// A call that deletes its own task (taskDelete) ends the same way, with a
// report that says so; the task then only ends (shellTaskDeleted).
#include <utility>

// Runs body(context) in the calling task; false when it ended by a fault or
// by an exception or by the deletion of the calling task, after the report
// on the task's console. Guards nest: the innermost one takes the fault or
// deletion. The unwinding of a task being deleted by another passes through.
bool shellCallGuarded(const char* name, void (*body)(void*), void* context);

// Whether a guarded call deleted the calling task: whatever runs the calls
// (a shell session) is to clean up and end, and the task with it.
bool shellTaskDeleted();

template <typename Body>
bool shellCallGuarded(const char* name, Body&& body)
{
    return shellCallGuarded(
        name, [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); }, &body);
}
