#pragma once
// The processor's 64-bit time base and programmable interval timer (PIT).
#include <cstdint>

// Time-base counts per second: 33,333,333.
extern const int32_t sysTimerClkFreq;

// The time base follows the monotonic clock from the value last set.
void vxTimeBaseGet(uint32_t* upper, uint32_t* lower);
void vxTimeBaseSet(uint32_t upper, uint32_t lower);
// For tests: while held, the time base stands still at its value when held
// (or the value set since), so that "now" can be compared exactly; released,
// it goes on from there. The interval timer keeps running on the clock.
void vxTimeBaseHold(bool hold);

// Timer control register: bit 0x400 enables the PIT interrupt, 0x040 auto-reload.
constexpr uint32_t TCR_PIE = 0x400;
constexpr uint32_t TCR_ARE = 0x040;
// Timer status register: bit 0x800 is the PIT status; writing 1 clears it.
constexpr uint32_t TSR_PIS = 0x800;

// Loads the PIT with a count of time-base counts; 0 stops it. Each time it
// reaches zero it sets TSR_PIS and, with TCR_ARE, starts again from the same
// count. While TSR_PIS and TCR_PIE are both set and a routine is connected with
// sysClkConnect(), the dispatcher clears TSR_PIS and runs the routine, as the
// board's clock interrupt wrapper does. Before sysClkConnect() nothing runs.
void vxPitSet(uint32_t counts);
uint32_t vxTcrGet();
void vxTcrSet(uint32_t value);
uint32_t vxTsrGet();
// Bits written as 1 are cleared.
void vxTsrSet(uint32_t value);
