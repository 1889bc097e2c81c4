// Stopwatch arithmetic on time-base ticks.
#include "storage/TrackingTimer.h"

#include <algorithm>

#include "vxworks/timeBase.h"

namespace lmsx {

namespace {

// Time is kept as the ticks of finished runs plus, while the flag is set, the distance from the
// start tick to now. Start, stop, clear and restart only move these three fields, and the readings
// all go through GetAsRawTicks, which changes nothing. The readings in one unit divide by the
// exact constants, whereas GetValues peels off whole units with integer constants, passing each
// remainder on to the next smaller unit. A zero divisor gives 0 here instead of a division fault.
uint64_t divide(uint64_t a, uint64_t b)
{
    return b != 0 ? a / b : 0;
}

// With a zero divisor the whole amount is kept for the next unit. A 500,000 Hz clock, for example,
// has 0.5 ticks per microsecond, which truncates to 0.
uint64_t remainder(uint64_t a, uint64_t b)
{
    return b != 0 ? a % b : a;
}

// The tick constants as the splits use them: truncated to integers.
uint64_t ticksPerSecond() { return static_cast<uint64_t>(TrackingTimer::TICKS_PER_SECOND); }
uint64_t ticksPerMilliSecond() { return static_cast<uint64_t>(TrackingTimer::TICKS_PER_MILLISECOND); }
uint64_t ticksPerMicroSecond() { return static_cast<uint64_t>(TrackingTimer::TICKS_PER_MICROSECOND); }

}  // namespace

// These keep their fractions: at 33,333,333 Hz a millisecond is 33,333.333 ticks here but 33,333
// in GetValues, so the two kinds of reading can differ slightly.
const double TrackingTimer::TICKS_PER_SECOND = static_cast<double>(sysTimerClkFreq);
const double TrackingTimer::TICKS_PER_MILLISECOND = static_cast<double>(sysTimerClkFreq) / 1000.0;
const double TrackingTimer::TICKS_PER_MICROSECOND = static_cast<double>(sysTimerClkFreq) / 1000000.0;

uint64_t QueryTimerTicks()
{
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Upper 1 and
    // lower 5 give 4,294,967,301.
    return (static_cast<uint64_t>(upper) << 32) | lower;
}

// Atomics cannot be copied, so each is loaded by itself. A copy of a running timer goes on running
// from the same start tick.
TrackingTimer::TrackingTimer(const TrackingTimer& other)
    : m_Recording(other.m_Recording.load()),
      m_Accumulated(other.m_Accumulated.load()),
      m_Start(other.m_Start.load())
{
}

TrackingTimer& TrackingTimer::operator=(const TrackingTimer& other)
{
    m_Start = other.m_Start.load();
    m_Accumulated = other.m_Accumulated.load();
    m_Recording = other.m_Recording.load();
    return *this;
}

void TrackingTimer::RestartTimer()
{
    // The flag comes last: set first on a stopped timer, it would let a reader count from the old
    // start of 0.
    m_Start = QueryTimerTicks();
    m_Accumulated = 0;
    m_Recording = 1;
}

void TrackingTimer::StartTimer()
{
    if (m_Recording == 0) {
        m_Start = QueryTimerTicks();
        m_Recording = 1;
    }
}

void TrackingTimer::StopTimer()
{
    if (m_Recording == 0) {
        return;
    }
    const uint64_t now = QueryTimerTicks();
    const uint64_t start = m_Start;
    // The ticks are unsigned, so a start of 100 and a now of 90 would otherwise add nearly 2^64.
    if (start <= now) {
        m_Accumulated += now - start;
    }
    m_Start = 0;
    m_Recording = 0;
}

void TrackingTimer::ClearTimer()
{
    m_Accumulated = 0;
    if (m_Recording != 0) {
        m_Start = QueryTimerTicks();
    }
}

void TrackingTimer::ResetTimer()
{
    // The flag is cleared first, so that no reader takes the zeroed start for a run since tick 0.
    m_Recording = 0;
    m_Accumulated = 0;
    m_Start = 0;
}

uint64_t TrackingTimer::GetAsRawTicks() const
{
    const bool running = m_Recording != 0;
    uint64_t ticks = m_Accumulated;
    if (running) {
        // Start is read before the clock; the other way round, a restart between the two could put
        // start after now and drop the run. With 50 accumulated, start 100 and now 130 the result
        // is 80.
        const uint64_t start = m_Start;
        const uint64_t now = QueryTimerTicks();
        if (start <= now) {
            ticks += now - start;
        }
    }
    return ticks;
}

double TrackingTimer::GetAsSeconds() const
{
    return static_cast<double>(GetAsRawTicks()) / TICKS_PER_SECOND;
}

double TrackingTimer::GetAsMilliSeconds() const
{
    return static_cast<double>(GetAsRawTicks()) / TICKS_PER_MILLISECOND;
}

double TrackingTimer::GetAsMicroSeconds() const
{
    return static_cast<double>(GetAsRawTicks()) / TICKS_PER_MICROSECOND;
}

// The truncated constants make the last ticks of a second or millisecond
// divide to 1000 milliseconds or over 999 microseconds; those are held to the
// top of their range so that a printed stamp never overflows its field.
void TrackingTimer::GetValues(uint32_t& seconds, uint32_t& milliSeconds, uint32_t& microSeconds) const
{
    const uint64_t s = ticksPerSecond();
    const uint64_t ms = ticksPerMilliSecond();
    const uint64_t us = ticksPerMicroSecond();
    uint64_t raw = GetAsRawTicks();
    seconds = static_cast<uint32_t>(divide(raw, s));
    uint64_t r = remainder(raw, s);
    uint64_t wholeMs = divide(r, ms);
    // At 33,333,333 Hz, 33,333,332 ticks hold 1000 truncated milliseconds, so this gives 0 s, 999
    // ms, 999 us. An ordinary 50,000,000 ticks gives 1 s, 500 ms, 5 us.
    if (wholeMs > 999) {
        milliSeconds = 999;
        microSeconds = 999;
        return;
    }
    milliSeconds = static_cast<uint32_t>(wholeMs);
    r = remainder(r, ms);
    microSeconds = static_cast<uint32_t>(std::min<uint64_t>(divide(r, us), 999));
}

void TrackingTimer::GetValues(uint32_t& days, uint32_t& hours, uint32_t& minutes, uint32_t& seconds,
                              uint32_t& microSeconds) const
{
    const uint64_t s = ticksPerSecond();
    const uint64_t us = ticksPerMicroSecond();
    uint64_t raw = GetAsRawTicks();
    // The products need 64 bits: a day at 33,333,333 Hz is about 2.88 million million ticks. A
    // time of 90,061 seconds splits into 1 day, 1 hour, 1 minute and 1 second.
    days = static_cast<uint32_t>(divide(raw, s * 86400));
    uint64_t r = remainder(raw, s * 86400);
    hours = static_cast<uint32_t>(divide(r, s * 3600));
    r = remainder(r, s * 3600);
    minutes = static_cast<uint32_t>(divide(r, s * 60));
    r = remainder(r, s * 60);
    seconds = static_cast<uint32_t>(divide(r, s));
    r = remainder(r, s);
    // The last ticks of a second can divide to 1,010,100 at 33,333,333 Hz, hence the limit.
    microSeconds = static_cast<uint32_t>(std::min<uint64_t>(divide(r, us), 999999));
}

}  // namespace lmsx
