#pragma once
// Holds a kernel mutex for one scope (waiting forever to take it).
#include "vxworks/semLib.h"

namespace lmsx {

class MutexHold {
public:
    explicit MutexHold(SEM_ID sem) : sem_(sem) { semTake(sem_, WAIT_FOREVER); }
    ~MutexHold() { semGive(sem_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    SEM_ID sem_;
};

}  // namespace lmsx
