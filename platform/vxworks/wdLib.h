#pragma once
// Watchdog timers: one-shot routines run after a number of announced clock
// ticks, on the interrupt dispatcher's thread, as at interrupt level (they must
// not block).
#include <cstdint>

#include "vxworks/vxTypes.h"

struct wdog;
using WDOG_ID = wdog*;
using WDOG_ROUTINE = void (*)(intptr_t);

WDOG_ID wdCreate();
// Runs routine once, delayTicks ticks from now (0 acts as 1). Restarting a
// running watchdog replaces its delay and routine.
STATUS wdStart(WDOG_ID wd, int delayTicks, WDOG_ROUTINE routine, intptr_t parameter);
STATUS wdCancel(WDOG_ID wd);
STATUS wdDelete(WDOG_ID wd);
