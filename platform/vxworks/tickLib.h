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
// stops the built-in 60 Hz tick.
STATUS sysClkConnect(CLK_ROUTINE routine, intptr_t arg);
void tickAnnounce();
// Ticks announced since start; wraps at 2^32.
uint32_t tickGet();

// Milliseconds to ticks and back, in one place.
int msToTicks(int32_t ms);
