#pragma once
// Calls made from the target shell and the serial console run guarded, as on
// the sensor: a call that faults (bad address, misaligned access, division by
// zero) or throws a C++ exception ends with an exception report that names it
// (and for an exception, what was thrown), gives back the kernel
// mutexes, interrupt-lock levels and platform-internal locks it took
// (vxk::heldReleaseSince), and the calling task and every
// other one go on. A fault outside a guarded call, or in another task, takes
// its usual course: the process ends, or the address sanitizer reports it.
#include <utility>

// Runs body(context) in the calling task; false when it ended by a fault or
// an exception, after the report on the task's console. Guards nest: the
// innermost one takes the fault. The unwinding of a task being deleted
// passes through.
bool shellCallGuarded(const char* name, void (*body)(void*), void* context);

template <typename Body>
bool shellCallGuarded(const char* name, Body&& body)
{
    return shellCallGuarded(
        name, [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); }, &body);
}
