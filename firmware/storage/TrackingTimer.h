#pragma once
// A stopwatch on the processor's 64-bit time base: started, stopped, resumed,
// cleared and read at any time without changing it. A timer belongs to the
// task that uses it (no locking); the tracking log's two timers are read and
// restarted by any task, so each field is one atomic word: a reading taken
// while another task restarts the timer gives the old run or the new one.
#include <atomic>
#include <cstdint>

namespace lmsx {

// The time base now, upper and lower words joined.
uint64_t QueryTimerTicks();

class TrackingTimer {
public:
    // Time-base counts per second, millisecond and microsecond (sysTimerClkFreq).
    static const double TICKS_PER_SECOND;
    static const double TICKS_PER_MILLISECOND;
    static const double TICKS_PER_MICROSECOND;

    TrackingTimer() = default;
    TrackingTimer(const TrackingTimer& other);
    TrackingTimer& operator=(const TrackingTimer& other);

    // Runs from zero.
    void RestartTimer();
    // Resumes a stopped timer, keeping its time; a running one is left alone.
    void StartTimer();
    // Adds the present run to the time and stops; a stopped one is left alone.
    void StopTimer();
    // Time 0; a running timer keeps running from now.
    void ClearTimer();
    // Stopped at 0.
    void ResetTimer();
    int32_t IsRecording() const { return m_Recording; }

    // Time of the finished runs plus the present one; a time base set back
    // below the run's start adds nothing.
    uint64_t GetAsRawTicks() const;
    double GetAsSeconds() const;
    double GetAsMilliSeconds() const;
    double GetAsMicroSeconds() const;
    // Whole seconds, then milliseconds (0..999) and microseconds within the millisecond (0..999).
    void GetValues(uint32_t& seconds, uint32_t& milliSeconds, uint32_t& microSeconds) const;
    // Days, hours, minutes, seconds and microseconds within the second (0..999,999).
    void GetValues(uint32_t& days, uint32_t& hours, uint32_t& minutes, uint32_t& seconds,
                   uint32_t& microSeconds) const;

private:
    // Written start first and flag last, read flag first: a reader that sees
    // a run begun sees its start.
    std::atomic<int32_t> m_Recording{0};
    std::atomic<uint64_t> m_Accumulated{0};
    std::atomic<uint64_t> m_Start{0};
};

}  // namespace lmsx
