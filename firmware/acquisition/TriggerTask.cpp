// The trigger task: width, divide, delay and the capture itself.
#include "acquisition/TriggerTask.h"

#include "acquisition/CamTaskLink.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerState.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/console.h"
#include "vxworks/intLib.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

constexpr int32_t kTriggerErrorTakeImage = 0;
constexpr int32_t kTriggerErrorShortReceive = 25;
constexpr int32_t kTriggerErrorInvalidMessage = 26;
// The strobe at the capture waits this long after the FPGA status read.
constexpr uint32_t kStrobeSettleMicroseconds = 49;
// At 3 the strobe fires in validTrigger, before any delay; at 2 it fires inside capture, after the
// image has been started.
constexpr int32_t kStrobeAtTrigger = 3;
constexpr int32_t kStrobeAtCapture = 2;

// Slot 0 holds a message id, slot 1 later takes the due time in timer counts, and slot 2 the
// software flag of a delay request. The caller owns the array and frees it with delete[].
int32_t* newRequest(int32_t id)
{
    return new int32_t[3]{id, 0, 0};
}

CMF_Command_VAR* requestCommand(uint32_t id, int32_t* data)
{
    CMF_Variant value;
    value.tag = VT_ARRAY_I4;
    value.count = 3;
    // The handlers write new due times into this array and post the same command again, so the
    // command has to go on referring to this array and the array has to outlive it.
    value.value.i32s = data;
    return new CMF_Command_VAR(id, value);
}

// The capture's locks, in the sensor's one lock order: the output mutex (the
// strobe at the capture drives an output), the facade mutex (the capture),
// the imager mutex (the capture checks the imager's registers), then
// interrupts and task switching. Every output change takes the output mutex
// before the facade's, and the imager drivers lock interrupts while they hold
// the imager mutex; so nothing here waits for a mutex with interrupts locked.
class CaptureLocks {
public:
    // Members are initialised in the order of their declaration, not of this list. Reordering the
    // fields below would change the lock order; m_key must stay last so that interrupts go off
    // only after the three mutexes are held.
    CaptureLocks()
        : m_outputs(Stq::m_output_sync), m_facade(CamHal::m_sync_camhal), m_imager(Imager::m_sync_imager),
          m_key(intLock())
    {
        taskLock();
    }
    // The body runs before the members are destroyed, so task switching and interrupts are back on
    // before the imager, facade and output mutexes are given, in that order.
    ~CaptureLocks()
    {
        taskUnlock();
        intUnlock(m_key);
    }
    CaptureLocks(const CaptureLocks&) = delete;
    CaptureLocks& operator=(const CaptureLocks&) = delete;

private:
    MutexHold m_outputs;
    MutexHold m_facade;
    MutexHold m_imager;
    int m_key;
};

}  // namespace

TriggerTask* TriggerTask::m_instance_ptr = nullptr;
SEM_ID TriggerTask::m_sync_triggertask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
// These five commands are shared and posted by address. Their ids are set in the constructor and
// they carry nothing specific to one trigger.
CMF_Command_VAR TriggerTask::mg_trigger_received;
CMF_Command_VAR TriggerTask::mg_trigger_error;
CMF_Command_VAR TriggerTask::mg_no_fire_trigger;
CMF_Command_VAR TriggerTask::mg_trigger_ignored;
CMF_Command_VAR TriggerTask::mg_clear_missed_trigger;

TriggerTask* TriggerTask::Instance()
{
    MutexHold hold(m_sync_triggertask_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new TriggerTask();
    }
    return m_instance_ptr;
}

TriggerTask::TriggerTask()
    : m_systemError(SystemError::Instance()),
      m_timer(nullptr),
      m_isr(GlobISR::Instance()),
      m_triggerState(TriggerState::getInstance()),
      m_divideCounter(0),
      m_divide(1),
      m_delay(0),
      m_polarity(TRIGGER_POSITIVE),
      m_widthValue(0),
      m_activeEdge(0),
      m_widthRequestData(newRequest(1156)),
      m_widthRequest(requestCommand(1154, m_widthRequestData)),
      m_delayRequestData(newRequest(1155)),
      m_delayRequest(requestCommand(1153, m_delayRequestData)),
      m_camTask(nullptr),
      m_triggerTimestamp(0),
      m_widthState(WIDTH_IDLE),
      m_busy(false),
      m_pendingActiveEdge(false),
      m_cancelWidth(1157)
{
    registerTask(TASK_TRIGGERTASK);
    if (SystemTimer::mInstance_ == nullptr) {
        SystemTimer::mInstance_ = new SystemTimer();
    }
    m_timer = SystemTimer::mInstance_;
    mg_trigger_received.messageType = 41;
    mg_trigger_error.messageType = 42;
    mg_no_fire_trigger.messageType = 43;
    mg_trigger_ignored.messageType = 91;
    mg_clear_missed_trigger.messageType = 93;
}

TriggerTask::~TriggerTask()
{
    // The task goes first, because its handlers use the request arrays and commands freed below.
    deleteTask();
    // The registry slot is cleared only if it still names this object, so another task registered
    // there since stays in place.
    if (TaskList::Instance()->GetTask(TASK_TRIGGERTASK) == this) {
        TaskList::Instance()->SetTask(TASK_TRIGGERTASK, nullptr);
    }
    delete[] m_widthRequestData;
    delete[] m_delayRequestData;
    delete m_widthRequest;
    delete m_delayRequest;
}

int TriggerTask::putQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool TriggerTask::Initialize(SEM_ID startup)
{
    return spawnTask(TASK_TRIGGERTASK, &TriggerTask::MainWrapper, startup);
}

int TriggerTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<TriggerTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// The counter starts at divide - 1. With divide 3 it is 2: two triggers count it down and report
// no fire, the third finds 0, fires and sets it back to 2. Values of 0 or less become 1, which
// fires on each trigger.
void TriggerTask::set_trigger_divide(int32_t divide)
{
    m_divide = divide > 0 ? divide : 1;
    m_divideCounter = m_divide - 1;
}

void TriggerTask::TaskMain(SEM_ID startup)
{
    m_camTask = CamTaskLink::Current();
    // Given once, before the loop, so whoever waits on it continues without waiting for a first
    // message.
    semGive(startup);
    for (;;) {
        CMF_Command_VAR* command = nullptr;
        const Received received = receiveCommand(command);
        if (received == Received::Incomplete) {
            m_systemError->set_system_error(kTriggerErrorShortReceive);
            continue;
        }
        if (received != Received::Command || command == nullptr) {
            continue;
        }
        // The camera task may register after this task started.
        m_camTask = CamTaskLink::Current();
        dispatch(command);
    }
}

void TriggerTask::dispatch(CMF_Command_VAR* command)
{
    const uint32_t id = command->messageType;
    // Unknown ids are turned away here, before the camera task's state mutex is taken. A new
    // message has to be added to both switches: missing here it is reported as an error, missing
    // below it is dropped silently.
    switch (id) {
    case 1169:
    case 1170:
    case 1156:
    case 1158:
    case 1155:
    case 1235:
    case 1352:
        break;
    default:
        conPrintf("TriggerTask: Invalid message received, message ID was: %ld\n", static_cast<long>(id));
        m_systemError->set_system_error(kTriggerErrorInvalidMessage);
        return;
    }
    // With a camera task present, the whole handler runs under its state mutex, including nested
    // steps such as a delay of 0 that leads straight to the capture. A handler that returns early
    // still comes back to the give below.
    CamTaskLink* camTask = m_camTask;
    if (camTask != nullptr) {
        camTask->takeStateMutex();
    }
    switch (id) {
    case 1169:
        activeEdge();
        break;
    case 1170:
        releaseEdge();
        break;
    case 1156:
        widthReached();
        break;
    case 1158:
        widthCancelled();
        break;
    case 1155: {
        const CMF_Variant& value = command->getParam1();
        // Tag, count and pointer are checked before the first element is read. A message without a
        // usable array counts as a hardware trigger.
        const bool software = value.tag == VT_ARRAY_I4 && value.count > 0 && value.value.i32s != nullptr &&
                              value.value.i32s[0] != 0;
        delayOver(software);
        break;
    }
    case 1235:
        // In bitmap mode 1 a software trigger and its release (1352) are both dropped.
        if (camTask == nullptr || camTask->get_bitmap_mode() != 1) {
            softwareTrigger();
        }
        break;
    case 1352:
        if (camTask == nullptr || camTask->get_bitmap_mode() != 1) {
            m_triggerState->setTriggerState(TriggerState::TS_INACTIVE, TriggerState::SRC_SOFTWARE);
        }
        break;
    default:
        break;
    }
    if (camTask != nullptr) {
        camTask->giveStateMutex();
    }
}

void TriggerTask::reenableSource(int32_t input, int32_t source)
{
    CpApex* apex = CpApex::Instance();
    // The recorded input status is cleared before the interrupt is enabled; the other way round,
    // an edge already recorded could raise it at once.
    apex->clearDigInStat(static_cast<CpApex::digInputId>(input));
    apex->setInterrupt(static_cast<CpApex::intSourceId>(source), true);
}

// The width check is a small state machine: idle, timing, cancelling. An edge starts a timing only
// from idle, because a request still being cancelled could otherwise be taken for the new one.
void TriggerTask::activeEdge()
{
    CpApex::Instance()->setLed(true, CpApex::LED_TRIGGER);
    switch (m_widthState) {
    case WIDTH_CANCELLING:
        // The edge is only remembered; widthCancelled replays it once the cancellation has ended.
        m_pendingActiveEdge = true;
        break;
    case WIDTH_TIMING:
        postStq(&m_cancelWidth);
        m_widthState = WIDTH_CANCELLING;
        break;
    default:
        if (m_widthValue > 0) {
            const uint32_t edge = m_isr->get_last_edge_timestamp();
            m_activeEdge = static_cast<int32_t>(edge);
            m_widthState = WIDTH_TIMING;
            // The due time counts from the edge's own timestamp, not from now, so the time the
            // message spent queued does not lengthen the width. A width of 5 gives edge + 5 *
            // COUNTS_PER_MILLISECOND, in unsigned arithmetic that wraps like the counter.
            m_widthRequestData[1] =
                static_cast<int32_t>(edge + static_cast<uint32_t>(m_widthValue) * SystemTimer::COUNTS_PER_MILLISECOND);
            postStq(m_widthRequest);
        } else {
            // Without a width there is nothing to time, but widthReached acts only in the timing
            // state, so that state is set first. It returns to idle within the same call.
            m_widthState = WIDTH_TIMING;
            widthReached();
        }
        break;
    }
    // Reached from each case of the switch, so an edge that was only remembered, or that cancelled
    // a timing, also leaves the input ready for the next one.
    reenableSource(CpApex::DIG_IN_TRIGGER, CpApex::INT_TRIGGER);
}

void TriggerTask::releaseEdge()
{
    CpApex::Instance()->setLed(false, CpApex::LED_TRIGGER);
    // SRC_NONE makes this count as a non-software change, which ends the state even while the
    // hardware holds it.
    m_triggerState->setTriggerState(TriggerState::TS_INACTIVE, TriggerState::SRC_NONE);
    if (m_widthState == WIDTH_TIMING) {
        const int32_t elapsed = static_cast<int32_t>(m_timer->getTimeStamp() - static_cast<uint32_t>(m_activeEdge));
        // From here the field holds the pulse length in whole milliseconds instead of a timestamp.
        // The unsigned subtraction above stays right when the counter wraps between edge and
        // release.
        m_activeEdge = elapsed / static_cast<int32_t>(SystemTimer::COUNTS_PER_MILLISECOND);
        postStq(&m_cancelWidth);
        m_widthState = WIDTH_CANCELLING;
        // The release can be handled before the width message. With width 5, a pulse of 5.4 ms
        // gives 5 and counts; one of 4.9 ms gives 4 and does not. The state is already cancelling,
        // so a late width message cannot count the same pulse twice.
        if (m_activeEdge >= m_widthValue) {
            applyDivide();
        }
    }
    reenableSource(CpApex::DIG_IN_TRIGGER_RELEASE, CpApex::INT_TRIGGER_RELEASE);
}

void TriggerTask::widthReached()
{
    if (m_widthState == WIDTH_TIMING) {
        m_widthState = WIDTH_IDLE;
        applyDivide();
    } else if (m_widthState == WIDTH_CANCELLING) {
        // The width ran out before the cancel took effect. That ends the cancellation just as
        // well, and no trigger is counted.
        widthCancelled();
    }
}

void TriggerTask::widthCancelled()
{
    // A cancel confirmation can arrive after widthReached has already ended the cancellation. By
    // then the state is idle or a new timing, which must not be disturbed.
    if (m_widthState != WIDTH_CANCELLING) {
        return;
    }
    m_widthState = WIDTH_IDLE;
    if (m_pendingActiveEdge) {
        // State and flag are reset before the replay, so activeEdge takes its default branch and
        // starts a fresh timing.
        m_pendingActiveEdge = false;
        activeEdge();
    }
}

void TriggerTask::applyDivide()
{
    if (m_divideCounter != 0) {
        --m_divideCounter;
        postCamTask(&mg_no_fire_trigger);
        return;
    }
    m_divideCounter = m_divide - 1;
    validTrigger(false);
}

// Goes straight to validTrigger, so neither the width check nor the divide counter applies. Mode 2
// accepts it at any time, mode 1 only while no hardware pulse is being timed; without a camera
// task the mode reads 0 and the request is dropped.
void TriggerTask::softwareTrigger()
{
    const int32_t mode = m_camTask != nullptr ? m_camTask->get_trigger_mode() : 0;
    if (!(mode == 2 || (mode == 1 && m_widthState == WIDTH_IDLE))) {
        return;
    }
    CpApex* apex = CpApex::Instance();
    // The hardware trigger interrupt is off while the software trigger is handled. Mode 1 turns it
    // on again afterwards; mode 2 leaves it off.
    apex->setInterrupt(CpApex::INT_TRIGGER, false);
    // There is no edge to take a time from, so the current time serves as the trigger time;
    // validTrigger overwrites it only for hardware triggers.
    m_triggerTimestamp = m_timer->getTimeStamp();
    validTrigger(true);
    if (mode == 1) {
        reenableSource(CpApex::DIG_IN_TRIGGER, CpApex::INT_TRIGGER);
    }
}

bool TriggerTask::cameraWaiting() { return m_camTask != nullptr && m_camTask->get_waiting_for_trigger(); }

void TriggerTask::validTrigger(bool software)
{
    const auto source = software ? TriggerState::SRC_SOFTWARE : TriggerState::SRC_HARDWARE;
    if (m_busy || !cameraWaiting()) {
        // No image is taken, yet the trigger state still goes active, so the gated outputs follow
        // a trigger that the camera ignores.
        m_triggerState->setTriggerState(TriggerState::TS_ACTIVE, source);
        postCamTask(&mg_trigger_ignored);
        return;
    }
    // Set until delayOver runs. A trigger arriving during the delay is therefore ignored and
    // cannot overwrite the timestamp or the delay request in use.
    m_busy = true;
    if (!software) {
        m_triggerTimestamp = m_isr->get_last_edge_timestamp();
    }
    CpApex::Instance()->setLed(false, CpApex::LED_READY);
    Stq* stq = Stq::Instance();
    stq->ClearOutput(Stq::OUT_READY);
    CamHal* hal = CamHal::Instance();
    if (hal != nullptr && hal->ShouldClearMissedTrigger()) {
        postCamTask(&mg_clear_missed_trigger);
    }
    m_isr->set_ready_for_trigger(false);
    if (m_camTask->get_external_strobe() == kStrobeAtTrigger) {
        stq->SetStrobeOutput();
        postStq(m_camTask->strobePulseCommand());
    }
    if (m_delay > 0) {
        // The due time is counted from the trigger, not from now: width 5 and delay 20 give the
        // timestamp + 25 ms, so time already spent on the width is not added twice.
        m_delayRequestData[1] = static_cast<int32_t>(
            m_triggerTimestamp + static_cast<uint32_t>(m_delay + m_widthValue) * SystemTimer::COUNTS_PER_MILLISECOND);
        m_delayRequestData[2] = software ? 1 : 0;
        postStq(m_delayRequest);
    } else {
        delayOver(software);
    }
}

void TriggerTask::delayOver(bool software)
{
    // Microseconds since the trigger. The subtraction is unsigned, so it holds across a wrap of
    // the counter.
    const auto since = [this] {
        return static_cast<int32_t>(m_timer->getTimeStamp() - m_triggerTimestamp) /
               static_cast<int32_t>(SystemTimer::COUNTS_PER_MICROSECOND);
    };
    const int32_t toEntry = since();
    // With no accepted trigger outstanding, the message is dropped without a capture.
    if (!m_busy) {
        return;
    }
    m_busy = false;
    const int32_t toSampling = since();
    CamHal* hal = CamHal::Instance();
    if (hal != nullptr) {
        hal->sample_inputs();
    }
    // Checked again because the camera task may have stopped waiting during the delay. The trigger
    // then ends as an error, with its timestamp handed over before the message is posted.
    if (!cameraWaiting()) {
        if (m_camTask != nullptr) {
            m_camTask->set_trigger_error_timestamp(m_triggerTimestamp);
        }
        postCamTask(&mg_trigger_error);
        return;
    }
    // The times are only collected before the capture and printed after it, so console output
    // cannot delay the image.
    const int32_t toCapture = since();
    if (!capture(hal)) {
        // Raised with interrupts unlocked again: the error log has a mutex of its own.
        m_systemError->set_system_error(kTriggerErrorTakeImage);
    }
    const int32_t total = since();
    // The limit is width plus delay plus 1 ms: width 5 and delay 20 allow 26000 microseconds.
    if (total > (m_widthValue + m_delay) * 1000 + 1000) {
        conPrintf("\n*** TRIGGER TIMING EXCEEDED! ***\n");
        conPrintf("Time since trigger = %ld microseconds.\n\n", static_cast<long>(total));
        conPrintf("Time from trigger to method entry %ld microseconds.\n", static_cast<long>(toEntry));
        conPrintf("Time from trigger to sampling inputs = %ld microseconds.\n", static_cast<long>(toSampling));
        conPrintf("Time from trigger to takeImage = %ld microseconds.\n", static_cast<long>(toCapture));
    }
    // Cleared before the message is posted, so a further trigger is ignored until the camera waits
    // again. A failed capture also comes this way: it logs an error and still reports the trigger
    // as received.
    m_camTask->set_waiting_for_trigger(false);
    m_triggerState->setTriggerState(TriggerState::TS_ACTIVE,
                                    software ? TriggerState::SRC_SOFTWARE : TriggerState::SRC_HARDWARE);
    postCamTask(&mg_trigger_received);
}

bool TriggerTask::capture(CamHal* hal)
{
    // Fetched before the locks: the queue's and the controller's Instance()
    // take their singleton mutexes.
    Stq* const stq = Stq::Instance();
    CpApex* const apex = CpApex::Instance();
    CaptureLocks locks;
    // A missing facade counts as a failed start. The timestamp, the capturing flag and the strobe
    // below are handled the same whether or not the start succeeded.
    const bool started = hal != nullptr && hal->takeImage(m_camTask->get_fail_hold()) == 0;
    m_camTask->set_trigger_timestamp(m_triggerTimestamp);
    m_camTask->set_capturing(true);
    if (m_camTask->get_external_strobe() == kStrobeAtCapture) {
        apex->getFpgaStatus();
        const uint32_t start = m_timer->getTimeStamp();
        // Polls the timer because the task cannot sleep with interrupts and task switching locked.
        // The unsigned difference keeps the wait right across a counter wrap.
        while (m_timer->getTimeStamp() - start <= kStrobeSettleMicroseconds * SystemTimer::COUNTS_PER_MICROSECOND) {
        }
        stq->SetStrobeOutput();
        // Uses the pointer fetched above instead of postStq, which would call Stq::Instance() and
        // so take a mutex with interrupts locked.
        stq->putQueue(m_camTask->strobePulseCommand());
    }
    return started;
}

void TriggerTask::postCamTask(CMF_Command_VAR* command)
{
    // Looked up for each post, so a camera task registered later is found; while there is none,
    // the message is dropped.
    if (BaseTask* camTask = TaskList::Instance()->GetTask(TASK_CAMTASK)) {
        camTask->putQueue(command);
    }
}

void TriggerTask::postStq(CMF_Command_VAR* command)
{
    if (command != nullptr) {
        Stq::Instance()->putQueue(command);
    }
}

}  // namespace lmsx
