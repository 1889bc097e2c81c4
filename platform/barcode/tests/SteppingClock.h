#pragma once
// A clock for the decoders' time limits that moves a millisecond at each
// reading: a limit then counts the decoders' checks of the clock, the steps
// of their work, whatever the machine's speed or load. For one test at a time.
#include <chrono>

#include "barcode/KitSupport.h"

namespace lmsx::barcode_test {

class SteppingClock {
public:
    SteppingClock()
    {
        s_readings = 0;
        barcode::setDeadlineClock(&now);
    }
    ~SteppingClock() { barcode::setDeadlineClock(nullptr); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

    // Readings since construction; the n-th reads n ms.
    static int readings() { return s_readings; }

private:
    static std::chrono::steady_clock::time_point now()
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(++s_readings));
    }
    static inline int s_readings = 0;
};

}  // namespace lmsx::barcode_test
