#pragma once
// Stq: the system timer queue. One table of timers ordered by expiry drives
// the processor's one-shot interval timer; at expiry a timer posts a message
// to a task or switches a discrete output. The kernel's clock tick and the
// 4 s time-stamp update are timers of this queue too, so ticks stop when the
// queue stalls.
//   StqTimers.cpp   the slot table and the active list
//   StqOutputs.cpp  outputs, delays, pulses, gating and the strobe
//   StqTask.cpp     the task, its messages and the expiry path
//
// Locking: m_sync_stq_singleton (recursive) guards the slots, the list, the
// handles and the per-output tables; m_output_sync guards the outputs-enabled
// flag, the strobe count and every write to the output hardware. Always the
// timer mutex first. Every output path follows the sensor's one order: the
// camera task's state mutex, the timer mutex, the output mutex, the facade
// mutex (CamHal), the imager mutex, then the interrupt lock; the trigger task
// takes the output mutex before it locks interrupts for a capture.
//
// Time stamps are the low 32 bits of the time base; "a before b" means the
// signed 32-bit difference a - b is negative, which holds across the wrap.
#include <array>
#include <cstdint>

#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CMF_Command_VAR;
class CamHal;
class SystemError;
class SystemTimer;
class SystemUptime;

class Stq : public BaseTask {
public:
    static constexpr int32_t MAX_NUMBER_OF_TIMERS = 500;
    static constexpr double SYSTEM_TIMESTAMP_RESOLUTION_MSEC = 4000.0;
    static constexpr double SYSTEM_CLOCK_TICK_RESOLUTION_MSEC = 16.666667;
    // In time-base counts, from SystemTimer::COUNTS_PER_MILLISECOND (C).
    static const uint32_t HANDLE_INTERRUPT_WINDOW;            // C
    static const uint32_t DOUBLE_HANDLE_INTERRUPT_WINDOW;     // 2C
    static const uint32_t FIXED_HARDWARE_FILTER_OFFSET_MSEC;  // 7C/5
    static const int32_t MAX_DELAY_VALUE_MSEC;                // longest relative delay, ms
    static const uint32_t SYSTEM_TIMESTAMP_INTERVAL;
    static const uint32_t SYSTEM_CLOCK_TICK_INTERVAL;
    static constexpr int32_t SYSTEM_TIMESTAMP_60MIN_COUNTS = 900;
    static constexpr int32_t SYSTEM_TIMESTAMP_15MIN_COUNTS = 225;
    static constexpr int32_t SYSTEM_TIMESTAMP_45MIN_COUNTS = 675;

    // Keys: 0 free, 1 fired, 0x10 + output set, 0x20 + output clear, id * 64 message.
    static constexpr int32_t kFreeKey = 0;
    static constexpr int32_t kFiredKey = 1;
    static constexpr int32_t kOutputSetKey = 0x10;
    static constexpr int32_t kOutputClearKey = 0x20;
    static constexpr int32_t messageKey(int32_t id) { return id * 64; }

    static constexpr int kOutputs = 14;
    enum digOutId : int32_t {
        OUT_PASS = 6,
        OUT_FAIL = 7,
        OUT_ERROR = 8,
        OUT_READY = 9,
        OUT_STROBE = 11,
        OUT_MISSED_TRIGGER = 12,
        OUT_ONLINE = 13,
    };
    // Per-output states of the current cycle.
    enum OutputState : int32_t {
        OS_IDLE = 0,
        OS_SET_REQUESTED = 1,
        OS_CLEAR_REQUESTED = 2,
        OS_TOO_LATE = 3,
        OS_ON = 4,
        OS_OFF = 5,
    };

    struct TimerSlot {
        int32_t key;
        uint32_t expiry;
        uint16_t previous;
        uint16_t next;
    };

    static Stq* mInstance_;
    static SEM_ID m_sync_stq_singleton;
    static SEM_ID m_output_sync;

    // The queue, created on first use under m_sync_stq_singleton.
    static Stq* Instance();

    Stq();
    ~Stq() override;

    // Never waits: a full queue drops the command (nonzero).
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "Stq" (priority 30), which gives `startup` once its timers run.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // The expiry path, run by the fast task after each interval-timer
    // interrupt: runs every due timer, re-arms the interval timer for the
    // first one not due, and marks run slots fired for the Stq task to free.
    void handleTimeout();

    // Timers; the caller holds m_sync_stq_singleton.
    // Relative: key is a message id and time a delay in ms (1..MAX_DELAY_VALUE_MSEC).
    // Absolute: key is stored as given, time is a time stamp (one in the past
    // runs 1 ms from now). The slot, or 0 when nothing was armed.
    uint16_t putTimer(int32_t key, int32_t time, bool absolute);
    // A free slot, or 0 when every slot is in use (a pending slot is never
    // handed out twice).
    uint16_t getAvailTimerLoc();
    // Unlinks and frees a slot still in the active list; ignores others.
    void killTimer(uint16_t slot);
    // Frees the fired slots at the front of the list.
    void cleanupTimeout();
    uint16_t loadOutputClearTimer(int output, uint32_t time);
    void killCamTaskTimeout();
    void killTriggerWidthTimer();
    void killStrobeWidthTimer();
    void killAsynchAutoSnap();
    void killRCMDTimer();
    void kill_soft_trigger_timeout();
    void cancelCurrTimers();

    // Outputs; callable from any task.
    void LoadInsp();
    void SetOutputInInsp(int output);
    // Applies an inspection result to an output; returns 1.
    int InspFireOutput(int output, bool fire);
    void SetOutput(int output);
    void ClearOutput(int output);
    void StqSetOutput(int output, uint32_t expiry);
    void StqClearOutput(int output);
    void UpdateCurrentOutputTimers();
    void loadOutputSetTimers();
    void ClearAllOutputs();
    void ClearTriggerGatedOutputs();
    void SetStrobeOutput();
    void ClearStrobeOutput();
    void set_outputs_enabled_state(bool enabled);
    void get_outputs_enabled_state(bool& enabled);

    // Read-only views for diagnostics (take m_sync_stq_singleton for a consistent view).
    const TimerSlot& slot(uint16_t index) const { return m_slots[index]; }
    uint16_t head() const { return m_head; }
    uint16_t tail() const { return m_tail; }
    int32_t outputState(int output) const { return m_outputState[output]; }
    int32_t strobeCount() const { return m_strobeCount; }
    uint16_t softTriggerHandle() const { return m_softTriggerHandle; }
    uint16_t camTaskTimeoutHandle() const { return m_camTaskTimeoutHandle; }
    int32_t delayedOutputCount() const { return m_delayedCount; }
    int32_t delayedOutput(int index) const { return m_delayedOutput[index]; }

    // Clock-tick re-arm retries: -1 unlimited.
    static int32_t MaxTickAnnounceRetries;
    static int32_t TotalTickAnnounceRetries;

private:
    void TaskMain(SEM_ID startup);
    void clearSlots();
    void insertSlot(uint16_t slot);
    bool inList(uint16_t slot) const;
    void removeOutputTimers(int32_t key);
    void handleMessage(CMF_Command_VAR* command, bool& free);
    void runExpired(uint16_t slot);
    void dispatchExpiry(int32_t id, uint16_t slot);
    void clockTick();
    void timestampUpdate();
    void strobePulse();
    void clearHandlesNaming(uint16_t slot);
    void post(int32_t receiver, CMF_Command_VAR* command);
    void driveOutput(int output, bool active);

    SystemError* m_systemError;
    SystemTimer* m_timer;
    SystemUptime* m_uptime;

    std::array<TimerSlot, MAX_NUMBER_OF_TIMERS> m_slots;
    uint16_t m_head;
    uint16_t m_tail;
    uint16_t m_search;

    uint16_t m_camTaskTimeoutHandle;
    uint16_t m_triggerWidthHandle;
    uint16_t m_strobeWidthHandle;
    uint16_t m_rcmdHandle;
    uint16_t m_autoSnapHandle;
    uint16_t m_softTriggerHandle;
    uint16_t m_inspMgrHandle;

    int32_t m_delayedOutput[kOutputs];
    int32_t m_delayedDelay[kOutputs];
    int32_t m_delayedCount;
    int32_t m_inInspection[kOutputs];
    int32_t m_outputState[kOutputs];
    uint16_t m_pendingSet[kOutputs];

    int32_t m_outputsEnabled;
    int32_t m_strobeCount;
    uint32_t m_triggerTimestamp;

    uint32_t m_nextTick;
    uint32_t m_nextTimestampUpdate;
    int32_t m_timestampUpdates;
    uint32_t m_softTriggerPeriod;
    int32_t m_inTick;

    // Commands posted again and again; their receivers never free them.
    CMF_Command_VAR* m_cmd1174;
    CMF_Command_VAR* m_cmd1175;
    CMF_Command_VAR* m_cmd1148;
    CMF_Command_VAR* m_cmd1240;
    CMF_Command_VAR* m_cmd88;
    CMF_Command_VAR* m_cmd1155;
    CMF_Command_VAR* m_cmd1156;
    CMF_Command_VAR* m_cmd1158;
    CMF_Command_VAR* m_cmd1227;
    CMF_Command_VAR* m_cmd1235;
    CMF_Command_VAR* m_cmd1304;
    CMF_Command_VAR* m_cmd1341;
};

}  // namespace lmsx
