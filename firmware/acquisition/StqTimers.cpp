// The timer table: 500 slots linked into one list ordered by expiry.
#include <cstdio>

#include "acquisition/Stq.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr int32_t kErrorDelayMaximum = 20;
constexpr int32_t kErrorDelayMinimum = 21;

// Earlier-than by signed 32-bit difference, right across the wrap.
int32_t timerTickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

uint16_t nextSearch(uint16_t position)
{
    // Slot 0 is never handed out, because index 0 means "no timer" in handles and "end of list" in
    // links. After 499 the search goes back to 1.
    return position + 1 >= Stq::MAX_NUMBER_OF_TIMERS ? 1 : static_cast<uint16_t>(position + 1);
}

}  // namespace

// Returns the slot index, which serves as the handle, or 0 on failure. A relative call takes a
// message id and milliseconds; an absolute call takes a finished key and a counter value. The
// caller should hold the table mutex, since the list is changed here without taking it.
uint16_t Stq::putTimer(int32_t key, int32_t time, bool absolute)
{
    uint32_t expiry = static_cast<uint32_t>(time);
    if (!absolute) {
        if (time > MAX_DELAY_VALUE_MSEC) {
            m_systemError->set_system_error(kErrorDelayMaximum);
            return 0;
        }
        if (time <= 0) {
            conPrintf("Stq::putTimer() - Delay less than 1...\n");
            m_systemError->set_system_error(kErrorDelayMinimum);
            return 0;
        }
    } else {
        const uint32_t now = m_timer->getTimeStamp();
        // A time already past, or closer than the window, is moved to one window from now, so the
        // event is never set for a moment that has gone by.
        if (timerTickDiff(expiry, now) < static_cast<int32_t>(HANDLE_INTERRUPT_WINDOW)) {
            expiry = now + HANDLE_INTERRUPT_WINDOW;
        }
    }
    const uint16_t index = getAvailTimerLoc();
    if (index == 0) {
        return 0;
    }
    TimerSlot& slot = m_slots[index];
    if (absolute) {
        slot.key = key;
    } else {
        slot.key = messageKey(key);
        // The stamp is read after the slot search, so time spent searching does not shorten the
        // requested delay.
        expiry = m_timer->getTimeStamp() + static_cast<uint32_t>(time) * SystemTimer::COUNTS_PER_MILLISECOND;
    }
    slot.expiry = expiry;
    insertSlot(index);
    return index;
}

// Keeps the list sorted by expiry, with 0 ending it in both directions. The two ends are tried
// first, which leaves the walk for the cases in between.
void Stq::insertSlot(uint16_t index)
{
    TimerSlot& slot = m_slots[index];
    const uint32_t expiry = slot.expiry;
    if (m_head == 0) {
        slot.previous = 0;
        slot.next = 0;
        m_head = index;
        m_tail = index;
        m_timer->setEventTime(expiry);
        return;
    }
    // On equal expiries a new head goes first and a new tail goes last.
    if (timerTickDiff(m_slots[m_head].expiry, expiry) >= 0) {
        slot.previous = 0;
        slot.next = m_head;
        m_slots[m_head].previous = index;
        m_head = index;
        m_timer->setEventTime(expiry);
        return;
    }
    if (timerTickDiff(m_slots[m_tail].expiry, expiry) <= 0) {
        slot.previous = m_tail;
        slot.next = 0;
        m_slots[m_tail].next = index;
        m_tail = index;
        m_timer->checkEventTime(expiry);
        return;
    }
    // In the middle: before the first slot not earlier than the new one.
    uint16_t at = m_slots[m_head].next;
    // The walk stops on an equal expiry as well: with 100, 200 and 300 in the list, a new 200 goes
    // in front of the old one.
    while (at != 0 && timerTickDiff(m_slots[at].expiry, expiry) < 0) {
        at = m_slots[at].next;
    }
    // The tail is later, so the walk always stops on a slot.
    const uint16_t before = m_slots[at].previous;
    slot.previous = before;
    slot.next = at;
    m_slots[before].next = index;
    m_slots[at].previous = index;
    m_timer->checkEventTime(expiry);
}

// The search resumes after the slot handed out last, so freed slots are not reused at once and a
// stale handle is less likely to name a new timer.
uint16_t Stq::getAvailTimerLoc()
{
    for (int32_t step = 0; step < MAX_NUMBER_OF_TIMERS; ++step) {
        m_search = nextSearch(m_search);
        if (m_slots[m_search].key <= 0) {
            return m_search;
        }
    }
    // With no slot free, fired slots at the head of the list are released and the search runs once
    // more. A result of 0 means that the table is still full.
    cleanupTimeout();
    __TrackEntry(TRACK_TIMING, TRACK_WARNING, "Stq::getAvailTimerLoc()",
                 "STQ task tied up, freeing timers in the context of the FastTask");
    // Only a slot the cleanup has just freed may be handed out; a pending
    // slot never is.
    for (int32_t step = 0; step < MAX_NUMBER_OF_TIMERS; ++step) {
        m_search = nextSearch(m_search);
        if (m_slots[m_search].key <= 0) {
            return m_search;
        }
    }
    return 0;
}

bool Stq::inList(uint16_t index) const
{
    // A fired slot still counts as listed, because it stays linked until it is freed.
    return index != 0 && index < MAX_NUMBER_OF_TIMERS && m_slots[index].key != kFreeKey;
}

void Stq::killTimer(uint16_t index)
{
    if (m_head == 0) {
        m_tail = 0;
        return;
    }
    if (!inList(index)) {
        return;
    }
    TimerSlot& slot = m_slots[index];
    // Freeing the key first makes a second kill of the same index stop at inList, as long as the
    // slot has not been reused. The links stay readable for the unlinking below.
    slot.key = kFreeKey;
    if (index == m_head) {
        m_head = slot.next;
        if (m_head == 0) {
            m_tail = 0;
        } else {
            m_slots[m_head].previous = 0;
        }
    } else if (index == m_tail) {
        m_tail = slot.previous;
        m_slots[m_tail].next = 0;
    } else {
        m_slots[slot.previous].next = slot.next;
        m_slots[slot.next].previous = slot.previous;
    }
    // Removing a slot can bring fired ones to the head, where they can now be freed.
    cleanupTimeout();
}

// Frees fired slots from the head only. In a list of fired, pending, fired, the first is freed and
// the last waits until the pending one is gone.
void Stq::cleanupTimeout()
{
    while (m_head != 0 && m_slots[m_head].key == kFiredKey) {
        m_slots[m_head].key = kFreeKey;
        m_head = m_slots[m_head].next;
    }
    if (m_head != 0) {
        // The new head still points back at a slot that was just freed, so that link has to be
        // cut.
        m_slots[m_head].previous = 0;
    } else {
        m_tail = 0;
    }
}

void Stq::clearSlots()
{
    for (TimerSlot& slot : m_slots) {
        slot = TimerSlot{0, 0, 0, 0};
    }
    m_head = 0;
    m_tail = 0;
}

uint16_t Stq::loadOutputClearTimer(int output, uint32_t time)
{
    return putTimer(output + kOutputClearKey, static_cast<int32_t>(time), true);
}

void Stq::removeOutputTimers(int32_t key)
{
    uint16_t at = m_head;
    while (at != 0) {
        // The link is read before the kill, so the walk does not depend on a slot that has been
        // freed.
        const uint16_t next = m_slots[at].next;
        if (m_slots[at].key == key) {
            m_slots[at].key = kFiredKey;
            killTimer(at);
        }
        at = next;
    }
}

namespace {

// The handle is zeroed after the kill. Otherwise a later kill could remove an unrelated timer that
// has taken over the same slot.
void killHandle(Stq& stq, uint16_t& handle)
{
    if (handle != 0) {
        stq.killTimer(handle);
        handle = 0;
    }
}

}  // namespace

void Stq::killCamTaskTimeout() { killHandle(*this, m_camTaskTimeoutHandle); }
void Stq::killTriggerWidthTimer() { killHandle(*this, m_triggerWidthHandle); }
void Stq::killAsynchAutoSnap() { killHandle(*this, m_autoSnapHandle); }
void Stq::killRCMDTimer() { killHandle(*this, m_rcmdHandle); }
void Stq::kill_soft_trigger_timeout() { killHandle(*this, m_softTriggerHandle); }

void Stq::killStrobeWidthTimer()
{
    if (m_strobeWidthHandle == 0) {
        return;
    }
    killTimer(m_strobeWidthHandle);
    m_strobeWidthHandle = 0;
    // The cancelled timer will no longer reach its expiry action, so one strobe is counted off
    // here. The count has its own mutex, and the check keeps it from going below zero.
    semTake(m_output_sync, WAIT_FOREVER);
    if (m_strobeCount > 0) {
        --m_strobeCount;
    }
    semGive(m_output_sync);
}

void Stq::cancelCurrTimers()
{
    for (int output = 0; output < kOutputs; ++output) {
        if (m_pendingSet[output] != 0) {
            // The slot is only marked as fired and stays linked. handleTimeout then skips it, and
            // cleanupTimeout frees it once it reaches the head.
            m_slots[m_pendingSet[output]].key = kFiredKey;
            m_pendingSet[output] = 0;
        }
    }
}

void Stq::clearHandlesNaming(uint16_t index)
{
    // The handle of an expired timer must not outlive it, because the slot may soon belong to
    // another timer and a late kill would remove that one.
    for (uint16_t* handle : {&m_camTaskTimeoutHandle, &m_triggerWidthHandle, &m_strobeWidthHandle, &m_rcmdHandle,
                             &m_autoSnapHandle, &m_softTriggerHandle, &m_inspMgrHandle}) {
        if (*handle == index) {
            *handle = 0;
        }
    }
}

}  // namespace lmsx
