#pragma once
// The out-of-memory handler: when an allocation of any task fails, every
// registered task is frozen and the failure is recorded as a catastrophic
// system error. Internal to the start-up module.

namespace lmsx::startline {

// Obtains the system-error and task-table singletons and installs
// mem_exception_handler as the process's new-handler. Start-up, once.
void register_mem_exception_handler();

// Called by the allocation operator in the task whose allocation failed.
// Suspends every other registered task (with interrupts and task switching
// locked), then records "Out of Memory... TaskID (<slot or -1>): <task id>,
// Memory: <free bytes>:<free blocks>:<largest free>:<allocated bytes>:
// <allocated blocks>." and suspends the caller. Returns only when the caller
// is resumed from outside; the allocation is then retried. A task that runs
// into it while another handles a failure only suspends itself.
void mem_exception_handler();

}  // namespace lmsx::startline
