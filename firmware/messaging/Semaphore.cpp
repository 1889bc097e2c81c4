// Binary semaphore used as a lock: starts available, waiters by priority.
#include "messaging/Semaphore.h"

#include <limits>

#include "vxworks/tickLib.h"

namespace lmsx {

Semaphore::Semaphore() : m_sem(semBCreate(SEM_Q_PRIORITY, SEM_FULL)) {}

Semaphore::~Semaphore()
{
    if (m_sem != nullptr) {
        semFlush(m_sem);
        semDelete(m_sem);
    }
}

int Semaphore::Take() { return semTake(m_sem, WAIT_FOREVER) == OK ? 0 : -1; }

int Semaphore::TakeAvailable() { return semTake(m_sem, NO_WAIT) == OK ? 0 : -1; }

int Semaphore::TakeTimed(int32_t ms)
{
    // Whole ticks, truncated; a negative time must not turn into WAIT_FOREVER.
    const int64_t ticks = ms <= 0 ? 0 : int64_t{sysClkRateGet()} * ms / 1000;
    const int64_t capped = ticks > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : ticks;
    return semTake(m_sem, static_cast<int>(capped)) == OK ? 0 : -1;
}

int Semaphore::Give() { return semGive(m_sem) == OK ? 0 : -1; }

}  // namespace lmsx
