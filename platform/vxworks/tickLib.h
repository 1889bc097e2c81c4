#pragma once
// The kernel clock. Until sysClkConnect() is called a 60 Hz thread announces
// ticks; afterwards ticks come only from tickAnnounce(), as on the sensor,
// where the timer queue produces them. Every tick-based wait counts announced ticks.
#include <cstdint>

#include "vxworks/vxTypes.h"

using CLK_ROUTINE = void (*)(intptr_t);

// Always 60.
int sysClkRateGet();
// Makes routine the interval-timer interrupt handler (see timeBase.h) and
// stops the built-in 60 Hz tick. ERROR without a routine.
STATUS sysClkConnect(CLK_ROUTINE routine, intptr_t arg);
// Counts one tick: times out the tick-based waits and watchdogs that are due.
void tickAnnounce();
// Ticks announced since start; wraps at 2^32.
uint32_t tickGet();

// Milliseconds to ticks, the one conversion of the kernel layer: (rate × ms)
// / 1000, truncated, without overflow; 0 for 0 or fewer milliseconds, so that
// a negative time never turns into WAIT_FOREVER.
int msToTicks(int32_t ms);
