#pragma once
// Tasks: threads with a name, a priority (0 highest .. 255) and a stack size,
// registered by a nonzero id. A task ends when its entry returns or it is deleted.
#include <cstdint>

#include "vxworks/vxTypes.h"

// Task entries take pointer-sized arguments (the sensor passed object pointers
// in `int` arguments). Entries of fewer arguments are accepted as written.
using FUNCPTR = int (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                        intptr_t, intptr_t);
using TaskEntry0 = int (*)();
using TaskEntry1 = int (*)(intptr_t);
using TaskEntry2 = int (*)(intptr_t, intptr_t);

// Returns the new task's id, or ERROR (-1) when it cannot be created (bad
// priority, no entry). The task inherits its spawner's console. Priorities are
// applied as real-time priorities where the process may, otherwise kept as
// hints; the stack size only ever enlarges the system's default stack.
int taskSpawn(const char* name, int priority, int options, int stackSize, FUNCPTR entry, intptr_t a1 = 0,
              intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0, intptr_t a5 = 0, intptr_t a6 = 0,
              intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0, intptr_t a10 = 0);
int taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry0 entry);
int taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry1 entry, intptr_t a1);
int taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry2 entry, intptr_t a1,
              intptr_t a2);

// Deletes a task, also one blocked in a socket call or a kernel wait, and
// returns once it is gone. A task goes where it blocks: in a take, send or
// receive that waits, a delay, suspending itself, or a system call that is a
// cancellation point (accept, recv, read, poll, ...). One that is running goes
// at its next such call; one that returns from its entry first ends as usual.
// A task inside taskSafe() or holding a SEM_DELETE_SAFE mutex is deleted at its
// next blocking call after it leaves the last of them (leaving, taskUnsafe() or
// the give, never deletes by itself: it may run in a destructor), and none is
// deleted while it holds intLock(). Gives and takes that do not wait never
// delete. Its destructors run as its stack unwinds; mutexes it owns stay taken
// unless those destructors give them. A suspended task is released to go.
// Deleting oneself (tid 0 or taskIdSelf()) does not return: the task stops
// where it is, as on the target, with none of its destructors run. Inside a
// guarded shell call, that call ends: it gives back the kernel mutexes,
// interrupt-lock levels and platform locks taken in it and reports, and the
// task's session then ends (shellGuard.h). Otherwise a spawned task gives
// back all of them and ends as if its entry had returned; a thread not
// spawned here exits. ERROR in an interrupt handler.
STATUS taskDelete(int tid);
// Id of the calling task; threads not spawned here get an id on first call.
int taskIdSelf();
// OK when tid names a live task; id 0 is never live.
STATUS taskIdVerify(int tid);
// Id of the task with this name, or ERROR.
int taskNameToId(const char* name);
// Name of a task, or nullptr.
const char* taskName(int tid);
// Suspends a task (0 = the caller) at its next take, give, send, receive or
// delay; a task suspending itself waits here until it is resumed or deleted.
STATUS taskSuspend(int tid);
STATUS taskResume(int tid);
// Priority 0..255; the value read includes one inherited through a mutex.
STATUS taskPrioritySet(int tid, int newPriority);
STATUS taskPriorityGet(int tid, int* priority);
// Protects the caller from deletion until the matching taskUnsafe(); a
// deletion requested meanwhile acts at the caller's next blocking call after
// that (see taskDelete).
STATUS taskSafe();
STATUS taskUnsafe();
// Waits this many announced clock ticks; 0 yields.
STATUS taskDelay(int ticks);

// One global recursive lock shared with intLock() and the interrupt dispatcher.
STATUS taskLock();
STATUS taskUnlock();
