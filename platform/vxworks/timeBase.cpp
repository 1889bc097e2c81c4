// The 64-bit time base, following the monotonic clock from the value last set,
// and the interval timer (PIT) with its control and status registers. The
// interrupt dispatcher expires the PIT (intLib.cpp).
#include "vxworks/timeBase.h"

#include <atomic>

#include "vxworks/kernelCore.h"

using vxk::KernelLock;

const int32_t sysTimerClkFreq = 33333333;

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

std::atomic<uint64_t> gOffset{0};  // time base minus the monotonic clock's count
std::atomic<bool> gHeld{false};
std::atomic<uint64_t> gHeldValue{0};

// Under the kernel mutex.
uint32_t gTcr = 0;
uint32_t gTsr = 0;
uint32_t gPitReload = 0;
int64_t gPitDueNs = -1;  // monotonic time of the next expiry, -1 when stopped

uint64_t monotonicCounts()
{
    return static_cast<uint64_t>(static_cast<unsigned __int128>(vxk::monotonicNs()) * sysTimerClkFreq / kNsPerSecond);
}

int64_t countsToNs(uint32_t counts) { return static_cast<int64_t>(counts) * kNsPerSecond / sysTimerClkFreq; }

}  // namespace

namespace vxk {

int64_t pitServiceLocked(int64_t nowNs)
{
    if (gPitDueNs < 0 || nowNs < gPitDueNs) {
        return gPitDueNs;
    }
    gTsr |= TSR_PIS;
    if (gTcr & TCR_ARE) {
        // Reload from the expiry, not from now, so the period holds; a late
        // dispatcher skips what it missed.
        gPitDueNs += countsToNs(gPitReload);
        if (gPitDueNs <= nowNs) {
            gPitDueNs = nowNs + countsToNs(gPitReload);
        }
    } else {
        gPitDueNs = -1;
    }
    return gPitDueNs;
}

bool pitTakeInterruptLocked()
{
    if ((gTsr & TSR_PIS) && (gTcr & TCR_PIE)) {
        gTsr &= ~TSR_PIS;
        return true;
    }
    return false;
}

void pitResetLocked()
{
    gTcr = 0;
    gTsr = 0;
    gPitReload = 0;
    gPitDueNs = -1;
}

}  // namespace vxk

void vxTimeBaseGet(uint32_t* upper, uint32_t* lower)
{
    uint64_t value = gHeld.load() ? gHeldValue.load() : monotonicCounts() + gOffset.load();
    if (upper) {
        *upper = static_cast<uint32_t>(value >> 32);
    }
    if (lower) {
        *lower = static_cast<uint32_t>(value);
    }
}

void vxTimeBaseSet(uint32_t upper, uint32_t lower)
{
    uint64_t value = (static_cast<uint64_t>(upper) << 32) | lower;
    gHeldValue.store(value);
    gOffset.store(value - monotonicCounts());
}

void vxTimeBaseHold(bool hold)
{
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    gHeldValue.store((static_cast<uint64_t>(upper) << 32) | lower);
    gHeld.store(hold);
    if (!hold) {
        vxTimeBaseSet(upper, lower);
    }
}

void vxPitSet(uint32_t counts)
{
    KernelLock lock;
    gPitReload = counts;
    gPitDueNs = counts == 0 ? -1 : vxk::monotonicNs() + countsToNs(counts);
    vxk::dispatcherWakeLocked();  // to wait for the new expiry
}

uint32_t vxTcrGet()
{
    KernelLock lock;
    return gTcr;
}

void vxTcrSet(uint32_t value)
{
    KernelLock lock;
    gTcr = value;
    if ((gTcr & TCR_PIE) && (gTsr & TSR_PIS)) {  // enabling the interrupt lets a pending one in
        vxk::dispatcherWakeLocked();
    }
}

uint32_t vxTsrGet()
{
    KernelLock lock;
    return gTsr;
}

void vxTsrSet(uint32_t value)
{
    KernelLock lock;
    gTsr &= ~value;
}
