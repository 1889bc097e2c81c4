// The time base and the interval timer.
#include "runtime/portstead/SystemTimer.h"

#include "storage/TrackingLog.h"
#include "vxworks/timeBase.h"

namespace lmsx {

namespace {

// Interval-timer control bits cleared to stop it: interrupt enable and auto-reload.
constexpr uint32_t kTcrStopMask = TCR_PIE | TCR_ARE;

}  // namespace

const uint32_t SystemTimer::COUNTS_PER_SECOND = static_cast<uint32_t>(sysTimerClkFreq);
const uint32_t SystemTimer::COUNTS_PER_MILLISECOND = COUNTS_PER_SECOND / 1000;
const uint32_t SystemTimer::COUNTS_PER_100_MICROSECONDS = COUNTS_PER_SECOND / 10000;
const uint32_t SystemTimer::COUNTS_PER_MICROSECOND = COUNTS_PER_SECOND / 1000000;
const double SystemTimer::MAXIMUM_TIMER_SECONDS = MAX_TIMER_VALUE / COUNTS_PER_SECOND;
const double SystemTimer::MAXIMUM_TIMER_100_MICROSECONDS = MAX_TIMER_VALUE / COUNTS_PER_100_MICROSECONDS;
const double SystemTimer::MAXIMUM_TIMER_MILLISECONDS = MAX_TIMER_VALUE / COUNTS_PER_MILLISECOND;

SystemTimer* SystemTimer::mInstance_ = nullptr;

SystemTimer::SystemTimer() : m_eventPending(0), m_eventTime(0) {
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "Constructor", "SystemTimer Singleton Constructed");
}

SystemTimer::~SystemTimer() {
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "Destructor", "SystemTimer Singleton Destroyed Normally");
}

void SystemTimer::Initialize() {
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "SystemTimer::Initialize()", "Initializing SystemTimer Singleton...");
    stopTimer();
    vxTimeBaseSet(0, 0);
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "SystemTimer::Initialize()",
                 "...SystemTimer Singleton Initialized Successfully");
}

uint32_t SystemTimer::getTimeStamp() {
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    return lower;
}

void SystemTimer::setEventTime(uint32_t T) {
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "SystemTimer::setEventTime()", "Setting Event Time (T=%li)...",
                 static_cast<long>(static_cast<int32_t>(T)));
    m_eventTime = T;
    m_eventPending = 1;
    stopTimer();
    // A time already passed (the caller was held up after checking it) runs
    // the timer down at once: as a count it would be the lower word's whole
    // span, and 0 would stop the timer.
    const int32_t counts = static_cast<int32_t>(T - getTimeStamp());
    vxPitSet(counts > 0 ? static_cast<uint32_t>(counts) : 1u);
    vxTcrSet(vxTcrGet() | TCR_PIE);
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "SystemTimer::setEventTime()", "...New Event Time Properly Set");
}

void SystemTimer::checkEventTime(uint32_t T) {
    if (m_eventPending == 0 || static_cast<int32_t>(m_eventTime - T) > 0) {
        setEventTime(T);
    }
}

void SystemTimer::cancelTimer() {
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "SystemTimer::cancelTimer()",
                 "Canceling The Current TimeStamp Event (T=%li Ticks)...",
                 static_cast<long>(static_cast<int32_t>(m_eventTime)));
    stopTimer();
    m_eventTime = 0;
    m_eventPending = 0;
    __TrackEntry(TRACK_TIMING, TRACK_INFO, "SystemTimer::cancelTimer()", "...Current TimeStamp Event Canceled.");
}

void SystemTimer::acknowledgeIRQ() {
    vxTsrSet(vxTsrGet() | TSR_PIS);
}

// Disable, unload, then acknowledge an interrupt that may already be latched.
void SystemTimer::stopTimer() {
    vxTcrSet(vxTcrGet() & ~kTcrStopMask);
    vxPitSet(0);
    vxTsrSet(vxTsrGet() | TSR_PIS);
}

}  // namespace lmsx
