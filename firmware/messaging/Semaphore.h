#pragma once
// Semaphore: owns one binary semaphore that starts available and serves as a
// lock or a signal. Waiting tasks are served by priority.
#include <cstdint>

#include "vxworks/semLib.h"

namespace lmsx {

class Semaphore {
public:
    Semaphore();
    // Releases every waiting task, then deletes the kernel semaphore.
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits until taken. 0 taken, -1 failure.
    int Take();
    // Takes only when free. 0 taken, -1 otherwise.
    int TakeAvailable();
    // Waits at most ms milliseconds, counted as whole clock ticks
    // (rate x ms / 1000, truncated): a time under one tick does not wait.
    // Negative times do not wait; very long ones are capped at the longest
    // finite wait. 0 taken, -1 when the time ran out or on failure.
    int TakeTimed(int32_t ms);
    // 0 given, -1 failure. Giving an available semaphore changes nothing.
    int Give();
    // The kernel semaphore, for tests that wait until a task waits on it.
    SEM_ID id() const { return m_sem; }

private:
    SEM_ID m_sem;
};

}  // namespace lmsx
