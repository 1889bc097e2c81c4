// Watchdog timers counted in announced ticks; the interrupt dispatcher runs the
// routines that fall due (see intLib.cpp).
#include "vxworks/wdLib.h"

#include <algorithm>
#include <vector>

#include "vxworks/kernelCore.h"

using vxk::KernelLock;

// Keeps the created timers in one list and finds those whose deadline tick has come. wdStart arms
// an entry; watchdogTakeDueLocked disarms one due entry per call and hands out its routine and
// parameter, so several due timers take several calls, until it returns false. Neither scan takes
// the kernel lock itself: the caller must hold it, as the wd functions do.
struct wdog {
    bool armed = false;
    uint32_t deadline = 0;  // tick
    WDOG_ROUTINE routine = nullptr;
    intptr_t parameter = 0;
};

namespace {

std::vector<wdog*>& watchdogs()
{
    static auto* all = new std::vector<wdog*>;
    return *all;
}

}  // namespace

namespace vxk {

bool watchdogTakeDueLocked(void (**routine)(intptr_t), intptr_t* param)
{
    uint32_t now = ticksLocked();
    for (wdog* wd : watchdogs()) {
        // The signed difference stays right when the tick counter wraps: armed at 0xFFFFFFFE for 4
        // ticks, the deadline is 2; at 0xFFFFFFFF the difference is -3, at 2 it is 0 and due.
        if (wd->armed && static_cast<int32_t>(now - wd->deadline) >= 0) {
            wd->armed = false;  // once per wdStart
            *routine = wd->routine;
            *param = wd->parameter;
            return true;
        }
    }
    return false;
}

bool watchdogDueLocked()
{
    uint32_t now = ticksLocked();
    for (const wdog* wd : watchdogs()) {
        if (wd->armed && static_cast<int32_t>(now - wd->deadline) >= 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vxk

WDOG_ID wdCreate()
{
    auto* wd = new wdog;
    KernelLock lock;
    watchdogs().push_back(wd);
    vxk::objectAddLocked(wd);
    return wd;
}

STATUS wdStart(WDOG_ID wd, int delayTicks, WDOG_ROUTINE routine, intptr_t parameter)
{
    if (delayTicks < 0 || !routine) {
        return ERROR;
    }
    KernelLock lock;
    if (!vxk::objectLiveLocked(wd)) {
        return ERROR;
    }
    // A delay of 0 fires at the next tick, like a delay of 1.
    wd->deadline = vxk::ticksLocked() + static_cast<uint32_t>(std::max(delayTicks, 1));
    wd->routine = routine;
    wd->parameter = parameter;
    wd->armed = true;
    return OK;
}

STATUS wdCancel(WDOG_ID wd)
{
    KernelLock lock;
    if (!vxk::objectLiveLocked(wd)) {
        return ERROR;
    }
    wd->armed = false;
    return OK;
}

STATUS wdDelete(WDOG_ID wd)
{
    KernelLock lock;
    if (!vxk::objectLiveLocked(wd)) {
        return ERROR;
    }
    auto& all = watchdogs();
    // Leaves the list under the same lock that frees it, so no scan meets a dangling pointer.
    all.erase(std::find(all.begin(), all.end(), wd));
    vxk::objectRemoveLocked(wd);
    delete wd;
    return OK;
}
