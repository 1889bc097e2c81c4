// The kernel clock: a 60 Hz thread announces ticks until sysClkConnect()
// hands the clock to the firmware, which then announces them itself.
#include "vxworks/tickLib.h"

#include <time.h>

#include "vxworks/kernelCore.h"

using vxk::KernelLock;

namespace {

constexpr int kClockRate = 60;
constexpr int64_t kTickNs = 1000000000 / kClockRate;
constexpr int64_t kMaxLateTicks = 3;  // a late thread resumes the beat instead of catching up

CLK_ROUTINE gRoutine = nullptr;  // under the kernel mutex
intptr_t gArg = 0;
// Where the 60 Hz thread waits while the firmware owns the clock: signalled
// only when the clock is handed back.
pthread_cond_t gHandedBack = PTHREAD_COND_INITIALIZER;

void sleepUntil(int64_t ns)
{
    timespec until{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

void* clockMain(void*)
{
    int64_t next = vxk::monotonicNs();
    for (;;) {
        next += kTickNs;
        sleepUntil(next);
        KernelLock lock;
        if (gRoutine) {
            while (gRoutine) {
                vxk::waitLocked(gHandedBack);
            }
            next = vxk::monotonicNs();
            continue;
        }
        vxk::tickAdvanceLocked();
        int64_t now = vxk::monotonicNs();
        if (now - next > kMaxLateTicks * kTickNs) {
            next = now;
        }
    }
    return nullptr;
}

}  // namespace

namespace vxk {

void startClockThread() { startKernelThread(clockMain); }

bool clockRoutineLocked(void (**routine)(intptr_t), intptr_t* arg)
{
    *routine = gRoutine;
    *arg = gArg;
    return gRoutine != nullptr;
}

void clockResetForTest()
{
    KernelLock lock;
    gRoutine = nullptr;
    gArg = 0;
    pitResetLocked();
    pthread_cond_signal(&gHandedBack);
}

}  // namespace vxk

int sysClkRateGet() { return kClockRate; }

STATUS sysClkConnect(CLK_ROUTINE routine, intptr_t arg)
{
    if (!routine) {
        return ERROR;
    }
    KernelLock lock;
    gRoutine = routine;
    gArg = arg;
    vxk::dispatcherWakeLocked();  // an expiry may be pending
    return OK;
}

void tickAnnounce()
{
    KernelLock lock;
    vxk::tickAdvanceLocked();
}

uint32_t tickGet()
{
    KernelLock lock;
    return vxk::ticksLocked();
}

int msToTicks(int32_t ms)
{
    // Truncates as the firmware's own conversions do; a negative time would
    // otherwise come out as WAIT_FOREVER.
    if (ms <= 0) {
        return 0;
    }
    return static_cast<int>(static_cast<int64_t>(ms) * kClockRate / 1000);
}
