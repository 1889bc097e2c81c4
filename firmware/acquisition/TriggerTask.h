#pragma once
// TriggerTask: turns trigger edges into captures. A hardware trigger is
// qualified by its width (minimum active time), counted for the divide and
// delayed, all through timers of the timer queue; then the capture is
// started with interrupts and task switching locked. It also takes the
// periodic and one-shot software triggers, and reports each outcome to the
// camera task with fixed commands (41 received, 42 error, 43 divided out,
// 91 ignored, 93 clear missed trigger).
//
// The settings are written through the camera task's accessors, under its
// state mutex, which every handler here holds too.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "storage/LMSXFileIOTypes.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;
class CamTaskLink;
class GlobISR;
class Stq;
class SystemError;
class SystemTimer;
class TriggerState;

class TriggerTask : public BaseTask {
public:
    enum WidthState : int32_t { WIDTH_IDLE = 0, WIDTH_TIMING = 1, WIDTH_CANCELLING = 2 };

    static TriggerTask* m_instance_ptr;
    static SEM_ID m_sync_triggertask_singleton;
    static CMF_Command_VAR mg_trigger_received;      // 41
    static CMF_Command_VAR mg_trigger_error;         // 42
    static CMF_Command_VAR mg_no_fire_trigger;       // 43
    static CMF_Command_VAR mg_trigger_ignored;       // 91
    static CMF_Command_VAR mg_clear_missed_trigger;  // 93

    // Created on first use under the singleton mutex.
    static TriggerTask* Instance();

    TriggerTask();
    ~TriggerTask() override;

    // Never waits: a full queue drops the command (nonzero).
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "TriggerTask" (priority 20), which gives `startup` once it runs.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Settings; the camera task calls these under its state mutex.
    // Every n-th qualified trigger fires (n >= 1); the n-th after a change first.
    void set_trigger_divide(int32_t divide);
    int32_t get_trigger_divide() const { return m_divide; }
    void set_trigger_delay(int32_t ms) { m_delay = ms; }
    int32_t get_trigger_delay() const { return m_delay; }
    // The minimum active time in ms; 0 and 1 both qualify at the active edge.
    void set_trigger_width(int32_t ms) { m_widthValue = ms > 0 ? ms - 1 : 0; }
    // The stored value + 1.
    int32_t get_trigger_width() const { return m_widthValue + 1; }
    void set_trigger_polarity(TY_TRIGGER_POLARITY polarity) { m_polarity = polarity; }
    TY_TRIGGER_POLARITY get_trigger_polarity() const { return m_polarity; }
    int32_t get_width_state() const { return m_widthState; }

private:
    void TaskMain(SEM_ID startup);
    void dispatch(CMF_Command_VAR* command);
    void activeEdge();
    void releaseEdge();
    void widthReached();
    void widthCancelled();
    void applyDivide();
    void softwareTrigger();
    void validTrigger(bool software);
    void delayOver(bool software);
    // Starts the capture under the capture locks; false when it could not start.
    bool capture(CamHal* hal);
    void reenableSource(int32_t input, int32_t source);
    void postCamTask(CMF_Command_VAR* command);
    void postStq(CMF_Command_VAR* command);
    bool cameraWaiting();

    SystemError* m_systemError;
    SystemTimer* m_timer;
    GlobISR* m_isr;
    TriggerState* m_triggerState;
    int32_t m_divideCounter;
    int32_t m_divide;
    int32_t m_delay;
    TY_TRIGGER_POLARITY m_polarity;
    int32_t m_widthValue;
    int32_t m_activeEdge;  // time stamp of the active edge, then the measured ms
    int32_t* m_widthRequestData;
    CMF_Command_VAR* m_widthRequest;  // 1154
    int32_t* m_delayRequestData;
    CMF_Command_VAR* m_delayRequest;  // 1153
    CamTaskLink* m_camTask;
    uint32_t m_triggerTimestamp;
    int32_t m_widthState;
    bool m_busy;
    bool m_pendingActiveEdge;
    CMF_Command_VAR m_cancelWidth;  // 1157
};

}  // namespace lmsx
