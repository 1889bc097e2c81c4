#pragma once
// SystemTimer: the processor's 64-bit time base and its interval timer (PIT).
// Converts time-base counts to time units and arms one pending event, which
// the timer queue uses to fire outputs and time-outs at exact times.
#include <atomic>
#include <cstdint>

namespace lmsx {

// The 64-bit time base as two words, upper first.
struct TY_TIMESTAMP {
    uint32_t upper;
    uint32_t lower;
};

class SystemTimer {
public:
    // The span of the lower time-base word counts as 4294967295, not 2^32.
    static constexpr double MAX_TIMER_VALUE = 4294967295.0;

    // From the board's time-base frequency, at module load.
    static const uint32_t COUNTS_PER_SECOND;
    static const uint32_t COUNTS_PER_MILLISECOND;
    static const uint32_t COUNTS_PER_100_MICROSECONDS;
    static const uint32_t COUNTS_PER_MICROSECOND;
    // Span of the lower word in each unit. A stamp in seconds is
    // upper * MAXIMUM_TIMER_SECONDS + lower / COUNTS_PER_SECOND.
    static const double MAXIMUM_TIMER_SECONDS;
    static const double MAXIMUM_TIMER_100_MICROSECONDS;
    static const double MAXIMUM_TIMER_MILLISECONDS;

    // The instance; its first user creates it (no lock).
    static SystemTimer* mInstance_;

    SystemTimer();
    virtual ~SystemTimer();
    SystemTimer(const SystemTimer&) = delete;
    SystemTimer& operator=(const SystemTimer&) = delete;

    // Stops the interval timer and sets the time base to 0. Called once by the
    // interrupt layer when it connects the interrupts.
    void Initialize();
    // The lower time-base word (no lock).
    uint32_t getTimeStamp();
    // Arms the interval timer to fire when the lower word reaches T (at once
    // when T has passed, by the signed 32-bit difference).
    void setEventTime(uint32_t T);
    // Arms T when nothing is pending or T is earlier than the pending time
    // (signed 32-bit difference, right across the lower word's wrap).
    void checkEventTime(uint32_t T);
    // Stops the interval timer and forgets the pending event.
    void cancelTimer();
    // Acknowledges the interval-timer interrupt; called by its handler.
    void acknowledgeIRQ();

    bool eventPending() const { return m_eventPending != 0; }
    uint32_t eventTime() const { return m_eventTime; }

private:
    void stopTimer();

    // Atomic: a reboot cancels the event from its own task while the timer
    // queue's task, suspended only at its next kernel call, may be arming it.
    std::atomic<int32_t> m_eventPending;
    std::atomic<uint32_t> m_eventTime;
};

}  // namespace lmsx
