#pragma once
// A bound on a hardware wait, counted on the processor time base. The first
// time-base read is at construction; expired() reads it again each call and
// adds up the elapsed counts in 64 bits, so the low word's wrap and long
// bounds are both safe.
#include <cstdint>

#include "runtime/portstead/SystemTimer.h"
#include "vxworks/timeBase.h"

namespace lmsx {

class HardwareDeadline {
public:
    static HardwareDeadline microseconds(uint32_t us)
    {
        return HardwareDeadline(static_cast<uint64_t>(us) * SystemTimer::COUNTS_PER_MICROSECOND);
    }
    static HardwareDeadline milliseconds(uint32_t ms)
    {
        return HardwareDeadline(static_cast<uint64_t>(ms) * SystemTimer::COUNTS_PER_MILLISECOND);
    }

    explicit HardwareDeadline(uint64_t counts) : m_limit(counts), m_last(lowWord()) {}

    // True once the bound has passed (at the bound itself too).
    bool expired()
    {
        const uint32_t now = lowWord();
        m_elapsed += static_cast<uint32_t>(now - m_last);
        m_last = now;
        return m_elapsed >= m_limit;
    }

private:
    static uint32_t lowWord()
    {
        uint32_t upper = 0;
        uint32_t lower = 0;
        vxTimeBaseGet(&upper, &lower);
        return lower;
    }

    uint64_t m_limit;
    uint64_t m_elapsed = 0;
    uint32_t m_last;
};

}  // namespace lmsx
