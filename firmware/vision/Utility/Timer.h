#pragma once
// The processor's time base as one 64-bit count, for step timings
// (sysTimerClkFreq counts per second).
#include <cstdint>

namespace lmsx {

class Timer {
public:
    // Upper and lower word of vxTimeBaseGet as one value.
    static uint64_t getCurrentTick();
};

}  // namespace lmsx
