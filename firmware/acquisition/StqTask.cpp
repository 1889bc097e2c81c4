// The timer-queue task: its messages, the expiry path run by the fast task,
// the kernel clock tick and the 4 s time-stamp update.
#include <cassert>
#include <cmath>

#include "acquisition/CamTaskLink.h"
#include "acquisition/Heartbeat.h"
#include "acquisition/RccTimeoutMessage.h"
#include "acquisition/Stq.h"
#include "hal/CamHal.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/LMSXFileIO.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

// These codes go to SystemError: 17 for an incomplete receive in TaskMain, 18 for an id that
// handleMessage does not know, 33 when clockTick runs out of retries.
constexpr int32_t kStqErrorShortReceive = 17;
constexpr int32_t kStqErrorInvalidMessage = 18;
constexpr int32_t kErrorTickRetries = 33;
// Both mutexes queue their waiters by priority, which VxWorks requires for SEM_INVERSION_SAFE.
// SEM_DELETE_SAFE keeps a task from being deleted while it holds one, which would leave the timer
// list locked or half linked.
constexpr int kStqMutexOptions = SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE;

const uint32_t C = SystemTimer::COUNTS_PER_MILLISECOND;

int32_t diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

CMF_Command_VAR* fixedCommand(uint32_t id) { return new CMF_Command_VAR(id); }

}  // namespace

// An expiry less than this far ahead counts as due. handleTimeout runs it at once instead of
// arming the timer again, and putTimer moves closer absolute times out to this distance.
const uint32_t Stq::HANDLE_INTERRUPT_WINDOW = C;
const uint32_t Stq::DOUBLE_HANDLE_INTERRUPT_WINDOW = 2 * C;
// The value is in timer counts, 1.4 ms worth. Multiplying before dividing matters, because 7 / 5
// in integers would be 1.
const uint32_t Stq::FIXED_HARDWARE_FILTER_OFFSET_MSEC = (7 * C) / 5;
// The half is floored to whole seconds before the scaling, so 35.7 s would give 35000. Expiries
// are ordered by signed 32-bit differences, which hold only for less than half the counter's
// range.
const int32_t Stq::MAX_DELAY_VALUE_MSEC =
    1000 * static_cast<int32_t>(std::floor(0.5 * SystemTimer::MAXIMUM_TIMER_SECONDS));
const uint32_t Stq::SYSTEM_TIMESTAMP_INTERVAL = static_cast<uint32_t>(SYSTEM_TIMESTAMP_RESOLUTION_MSEC * C);
const uint32_t Stq::SYSTEM_CLOCK_TICK_INTERVAL = static_cast<uint32_t>(SYSTEM_CLOCK_TICK_RESOLUTION_MSEC * C);
// A negative value means no limit: clockTick checks its retry count only when this is zero or
// more.
int32_t Stq::MaxTickAnnounceRetries = -1;
int32_t Stq::TotalTickAnnounceRetries = 0;

Stq* Stq::mInstance_ = nullptr;
// This mutex guards both the creation of the instance and the timer table. The owning task may
// take a VxWorks mutex semaphore again, so code that runs under it can still call Instance().
SEM_ID Stq::m_sync_stq_singleton = semMCreate(kStqMutexOptions);
SEM_ID Stq::m_output_sync = semMCreate(kStqMutexOptions);

Stq* Stq::Instance()
{
    MutexHold hold(m_sync_stq_singleton);
    if (mInstance_ == nullptr) {
        mInstance_ = new Stq();
    }
    return mInstance_;
}

Stq::Stq()
    : m_systemError(SystemError::Instance()),
      m_timer(nullptr),
      m_uptime(SystemUptime::Instance()),
      m_slots{},
      m_head(0),
      m_tail(0),
      m_search(0),
      m_camTaskTimeoutHandle(0),
      m_triggerWidthHandle(0),
      m_strobeWidthHandle(0),
      m_rcmdHandle(0),
      m_autoSnapHandle(0),
      m_softTriggerHandle(0),
      m_inspMgrHandle(0),
      m_delayedOutput{},
      m_delayedDelay{},
      m_delayedCount(0),
      m_inInspection{},
      m_outputState{},
      m_pendingSet{},
      m_outputsEnabled(0),
      m_strobeCount(0),
      m_triggerTimestamp(0),
      m_nextTick(0),
      m_nextTimestampUpdate(0),
      m_timestampUpdates(0),
      m_softTriggerPeriod(0),
      m_inTick(0)
{
    registerTask(TASK_STQ);
    // The shared timer is created here if nobody has done so yet. It must exist before TaskMain
    // reads its first time stamp.
    if (SystemTimer::mInstance_ == nullptr) {
        SystemTimer::mInstance_ = new SystemTimer();
    }
    m_timer = SystemTimer::mInstance_;
    // The commands for the known expiries are built once and sent again each time, so those paths
    // in dispatchExpiry need no allocation while the mutex is held.
    m_cmd1174 = fixedCommand(1174);
    m_cmd1175 = fixedCommand(1175);
    m_cmd1148 = fixedCommand(1148);
    m_cmd1240 = fixedCommand(1240);
    m_cmd88 = fixedCommand(88);
    // 1155 is the fixed command with a payload, a single int32 that case 1153 overwrites in place.
    // The array must therefore live as long as the command.
    CMF_Variant value;
    value.tag = VT_ARRAY_I4;
    value.count = 1;
    value.value.i32s = new int32_t[1]{0};
    m_cmd1155 = new CMF_Command_VAR(1155, value);
    m_cmd1156 = fixedCommand(1156);
    m_cmd1158 = fixedCommand(1158);
    m_cmd1227 = fixedCommand(1227);
    m_cmd1235 = fixedCommand(1235);
    m_cmd1304 = fixedCommand(1304);
    // Tagged as kept here: the remote-command task also gets new 1341s of another sender.
    m_cmd1341 = newRccTimeoutMessage(RCC_TIMEOUT_SENDER_KEEPS);
}

Stq::~Stq()
{
    // The task goes first, since its loop and handlers use the commands that are freed below.
    deleteTask();
    // The registration is cleared only if it still names this object, so another one registered in
    // its place is left alone.
    if (TaskList::Instance()->GetTask(TASK_STQ) == this) {
        TaskList::Instance()->SetTask(TASK_STQ, nullptr);
    }
    // The payload array is released separately before its command, in the same order that TaskMain
    // uses for the commands it frees.
    m_cmd1155->getParam1().deleteArray();
    for (CMF_Command_VAR* command : {m_cmd1174, m_cmd1175, m_cmd1148, m_cmd1240, m_cmd88, m_cmd1155, m_cmd1156,
                                     m_cmd1158, m_cmd1227, m_cmd1235, m_cmd1304, m_cmd1341}) {
        delete command;
    }
}

int Stq::putQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool Stq::Initialize(SEM_ID startup) { return spawnTask(TASK_STQ, &Stq::MainWrapper, startup); }

// The task entry must be a plain function, so the object and the startup semaphore travel as
// integers and are cast back here.
int Stq::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<Stq*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// Start-up shows any recorded error, resets the table, arms the two periodic timers and only then
// releases whoever waits on startup. After that the loop handles one command at a time.
void Stq::TaskMain(SEM_ID startup)
{
    postHeartbeat(TASK_STQ);
    bool errorRecorded = false;
    m_systemError->system_error_occurred(errorRecorded);
    if (errorRecorded) {
        CpApex::Instance()->setLed(true, CpApex::LED_ERROR);
        InspFireOutput(OUT_ERROR, true);
    }
    {
        // The table is reset and both periodic timers are armed under one hold, so handleTimeout
        // cannot walk the list halfway through.
        MutexHold hold(m_sync_stq_singleton);
        clearSlots();
        const uint32_t now = m_timer->getTimeStamp();
        // The planned time is kept in a member, because clockTick adds the interval to it rather
        // than to the current time.
        m_nextTick = now + SYSTEM_CLOCK_TICK_INTERVAL;
        if (putTimer(messageKey(1218), static_cast<int32_t>(m_nextTick), true) == 0) {
            __TrackEntry(TRACK_TIMING, TRACK_FAILURE, "STQ::TaskMain()",
                         "SYSTEM_CLOCK_TICK_UPDATE Event Registration Failed");
            assert(!"clock tick not armed");
            return;
        }
        m_nextTimestampUpdate = now + SYSTEM_TIMESTAMP_INTERVAL;
        if (putTimer(messageKey(1146), static_cast<int32_t>(m_nextTimestampUpdate), true) == 0) {
            __TrackEntry(TRACK_TIMING, TRACK_FAILURE, "STQ::TaskMain()", "SYSTEM_TIMER_UPDATE Event Registration Failed");
            assert(!"time-stamp update not armed");
            return;
        }
    }
    m_uptime->update_system_timestamp();
    // The semaphore is given after both timers are armed and the uptime has been updated once, so
    // the waiter finds them running.
    semGive(startup);

    for (;;) {
        CMF_Command_VAR* command = nullptr;
        const Received received = receiveCommand(command);
        if (received == Received::Incomplete) {
            m_systemError->set_system_error(kStqErrorShortReceive);
            continue;
        }
        if (received != Received::Command || command == nullptr) {
            continue;
        }
        bool free = false;
        // 1151 is handled without taking the table mutex here, so code reached from that case must
        // not assume that the lock is held. The other messages run under it.
        if (command->messageType == 1151) {
            handleMessage(command, free);
        } else {
            MutexHold hold(m_sync_stq_singleton);
            handleMessage(command, free);
        }
        // The handler decides who owns the command. With free left false the object is not deleted
        // here, which suits senders that keep one command and send it again.
        if (free) {
            command->getParam1().deleteArray();
            delete command;
        }
    }
}

// Payloads are read through elementsOf with the expected type and count, and a null result skips
// the action. Cases that pass false to putTimer give a bare message id and a delay in
// milliseconds; those that pass true give a finished key and an absolute counter value.
void Stq::handleMessage(CMF_Command_VAR* command, bool& free)
{
    const uint32_t id = command->messageType;
    switch (id) {
    case 67:
        UpdateCurrentOutputTimers();
        loadOutputSetTimers();
        break;
    case 70:
        cleanupTimeout();
        break;
    case 72:
        if (const uint16_t* v = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 2)) {
            // The slot index is kept so that message 73 can cancel the timer. A failed putTimer
            // stores 0, which means no timer.
            m_camTaskTimeoutHandle = putTimer(v[0], v[1], false);
        }
        break;
    case 73:
        killCamTaskTimeout();
        break;
    case 74:
        if (const int32_t* v = command->getParam1().elementsOf<int32_t>(VT_ARRAY_I4, 2)) {
            // v[1] is an absolute counter value and not a delay, because loadOutputClearTimer arms
            // absolute timers.
            loadOutputClearTimer(v[0], static_cast<uint32_t>(v[1]));
        }
        free = true;
        break;
    case 87:
    case 1241:
        if (const uint16_t* v = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 2)) {
            putTimer(v[0], v[1], false);
        }
        break;
    case 1070:
        postHeartbeat(TASK_STQ);
        break;
    case 1136:
        // Only the clear indication turns the LED and the error output off; every other value
        // turns them on.
        if (command->getParam1().value.u8 == SystemError::kIndicationClear) {
            CpApex::Instance()->setLed(false, CpApex::LED_ERROR);
            ClearOutput(OUT_ERROR);
        } else {
            CpApex::Instance()->setLed(true, CpApex::LED_ERROR);
            InspFireOutput(OUT_ERROR, true);
        }
        free = true;
        break;
    case 1149:
        if (const uint16_t* v = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 2)) {
            m_inspMgrHandle = putTimer(v[0], v[1], false);
        }
        break;
    case 1151:
        if (command->getParam1().tag == VT_UI2) {
            set_outputs_enabled_state(command->getParam1().value.u16 != 0);
        }
        free = true;
        break;
    case 1153:
        if (const int32_t* v = command->getParam1().elementsOf<int32_t>(VT_ARRAY_I4, 3)) {
            m_cmd1155->getParam1().value.i32s[0] = v[2];
            // v holds the id, the absolute expiry and the value to deliver. If no slot can be had,
            // 1155 is posted at once, so the trigger task gets it early rather than not at all.
            if (putTimer(messageKey(v[0]), v[1], true) == 0) {
                post(TASK_TRIGGERTASK, m_cmd1155);
            }
        }
        break;
    case 1154:
        if (const int32_t* v = command->getParam1().elementsOf<int32_t>(VT_ARRAY_I4, 2)) {
            m_triggerWidthHandle = putTimer(messageKey(v[0]), v[1], true);
            // As with 1153, a timer that cannot be armed has its expiry message sent right away,
            // so the trigger task is not left waiting for the end of the pulse.
            if (m_triggerWidthHandle == 0) {
                post(TASK_TRIGGERTASK, m_cmd1156);
            }
        }
        break;
    case 1157:
        killTriggerWidthTimer();
        post(TASK_TRIGGERTASK, m_cmd1158);
        break;
    case 1164:
        strobePulse();
        break;
    case 1225:
        if (const uint16_t* v = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 1)) {
            // A pending auto-snap is cancelled first, so a new request replaces the old one. The
            // delay is in milliseconds: v[0] = 250 arms 250 * C counts from now.
            killAsynchAutoSnap();
            m_autoSnapHandle = putTimer(messageKey(1227), static_cast<int32_t>(m_timer->getTimeStamp() + v[0] * C), true);
        }
        break;
    case 1226:
        killAsynchAutoSnap();
        break;
    case 1236:
        if (const uint32_t* v = command->getParam1().elementsOf<uint32_t>(VT_ARRAY_UI4, 2)) {
            // The period is in timer counts, since it is added to the time stamp unscaled. It is
            // stored because dispatchExpiry uses it to arm each following trigger.
            m_softTriggerPeriod = v[1];
            m_softTriggerHandle = putTimer(messageKey(static_cast<int32_t>(v[0])),
                                           static_cast<int32_t>(m_timer->getTimeStamp() + m_softTriggerPeriod), true);
        }
        break;
    case 1237:
        kill_soft_trigger_timeout();
        break;
    case 1303:
        // No handle is kept for this timer, so there is no kill message for it, unlike the 1341
        // timer below.
        putTimer(1304, command->getParam1().value.i32, false);
        free = true;
        break;
    case 1342:
        m_rcmdHandle = putTimer(1341, command->getParam1().value.i32, false);
        free = true;
        break;
    case 1343:
        killRCMDTimer();
        free = true;
        break;
    default:
        m_systemError->set_system_error(kStqErrorInvalidMessage);
        break;
    }
}

// Only one width timer is tracked, so a new pulse first cancels the old timer, which also takes
// one off the strobe count.
void Stq::strobePulse()
{
    killStrobeWidthTimer();
    CamTaskLink* camTask = CamTaskLink::Current();
    int32_t width;
    if (camTask != nullptr && camTask->get_external_strobe() == 3) {
        width = LMSXFileIO::Instance()->GetOutputProperty(OUTPUT_INDEX_STROBE).duration;
    } else {
        const uint32_t exposure = camTask != nullptr ? camTask->get_desired_exposure_time() : 0;
        // The division drops the fraction and the 2 makes up for it: an exposure of 4500 gives 4 +
        // 2 = 6 ms. An exposure of 0 still gives 2 ms, above the 1 ms minimum of putTimer.
        width = static_cast<int32_t>(exposure / 1000) + 2;
    }
    m_strobeWidthHandle = putTimer(1165, width, false);
    // Without a timer nothing would end the pulse later, so the output is cleared now.
    if (m_strobeWidthHandle == 0) {
        ClearStrobeOutput();
    }
}

// A receiver that is not registered is skipped silently. The command stays with this object either
// way.
void Stq::post(int32_t receiver, CMF_Command_VAR* command)
{
    if (BaseTask* task = TaskList::Instance()->GetTask(static_cast<TASK_ID>(receiver))) {
        task->putQueue(command);
    }
}

// Each pass finds the first slot still pending. It then runs that slot if it is due, or sets the
// timer event for it and leaves. Fired slots remain linked until cleanupTimeout frees them, so the
// search has to step over them.
void Stq::handleTimeout()
{
    MutexHold hold(m_sync_stq_singleton);
    // The walk starts again at the head after each run: a run may free and
    // reuse slots, so a saved link could point anywhere.
    for (;;) {
        uint16_t at = m_head;
        while (at != 0 && m_slots[at].key <= kFiredKey) {
            at = m_slots[at].next;
        }
        if (at == 0) {
            m_timer->cancelTimer();
            return;
        }
        const uint32_t now = m_timer->getTimeStamp();
        // The signed difference is negative for an overdue slot, so late timers run as well. An
        // expiry 0.4 ms ahead runs now, while one 3 ms ahead sets the event and ends the loop.
        if (diff(m_slots[at].expiry, now) >= static_cast<int32_t>(HANDLE_INTERRUPT_WINDOW)) {
            m_timer->setEventTime(m_slots[at].expiry);
            return;
        }
        runExpired(at);
    }
}

void Stq::runExpired(uint16_t index)
{
    const int32_t key = m_slots[index].key;
    // The slot is marked before its action runs. Otherwise the restarted walk in handleTimeout
    // would find it pending and run it again.
    m_slots[index].key = kFiredKey;
    // Handles are cleared before the dispatch, so a handler that arms a new timer can store its
    // new handle without having it wiped afterwards.
    clearHandlesNaming(index);
    // Output keys carry a flag bit and the output number in their low four bits. Keys with neither
    // flag are message keys with the id above the low six bits: 77952 >> 6 is 1218.
    if ((key & kOutputSetKey) != 0) {
        StqSetOutput(key & 0xF, m_slots[index].expiry);
    } else if ((key & kOutputClearKey) != 0) {
        StqClearOutput(key & 0xF);
    } else {
        dispatchExpiry(key >> 6, index);
    }
}

// Runs on the expiry path with the table mutex held. Periodic ids arm their next timer here; most
// others only post a command to the task concerned.
void Stq::dispatchExpiry(int32_t id, uint16_t index)
{
    switch (id) {
    case 1218:
        clockTick();
        break;
    case 1146:
        timestampUpdate();
        break;
    case 1148:
        post(TASK_INSPMGR, m_cmd1148);
        break;
    case 1240:
        post(TASK_ETHERNETIP, m_cmd1240);
        break;
    case 88:
        post(TASK_CAMTASK, m_cmd88);
        break;
    case 1155:
        post(TASK_TRIGGERTASK, m_cmd1155);
        break;
    case 1156:
        post(TASK_TRIGGERTASK, m_cmd1156);
        break;
    case 1165:
        ClearStrobeOutput();
        m_strobeWidthHandle = 0;
        break;
    case 1227:
        m_autoSnapHandle = 0;
        post(TASK_CAMTASK, m_cmd1227);
        break;
    case 1235: {
        post(TASK_TRIGGERTASK, m_cmd1235);
        const int32_t key = messageKey(1235);
        // The period is added to the planned expiry and not to the current time, so late service
        // does not build up. With an expiry of 10000 and a period of 500, a run at 10030 still
        // plans 10500.
        m_softTriggerHandle =
            putTimer(key, static_cast<int32_t>(m_slots[index].expiry + m_softTriggerPeriod), true);
        if (m_softTriggerHandle == 0) {
            __TrackEntry(TRACK_TIMING, TRACK_WARNING, "STQ::handleTimeout()", "SOFT_TRIGGER failed retrying.");
            // The second try counts from now, which gives up the old phase to keep the trigger
            // going.
            m_softTriggerHandle =
                putTimer(key, static_cast<int32_t>(m_timer->getTimeStamp() + m_softTriggerPeriod), true);
        }
        break;
    }
    case 1304:
        post(TASK_CAMTASK, m_cmd1304);
        break;
    case 1341:
        post(TASK_RCMDTASK, m_cmd1341);
        break;
    default: {
        auto* command = new CMF_Command_VAR(static_cast<uint16_t>(id));
        BaseTask* camTask = TaskList::Instance()->GetTask(TASK_CAMTASK);
        // An unlisted id goes to the camera task as a new command. Ownership passes with a
        // successful putQueue; if the task is missing or refuses the command, it is deleted here.
        if (camTask == nullptr || camTask->putQueue(command) != 0) {
            delete command;
        }
        break;
    }
    }
}

void Stq::clockTick()
{
    tickAnnounce();
    // Adding to the planned time keeps the tick rate steady even when this tick was served late.
    m_nextTick += SYSTEM_CLOCK_TICK_INTERVAL;
    m_inTick = 1;
    int32_t attempts = 0;
    bool expired = false;
    // A lost tick timer would stop the kernel clock, so arming is repeated. With a limit of 2, the
    // fourth failed call ends the loop with attempts at 3; with the default of -1 it goes on until
    // a slot is found.
    while (putTimer(messageKey(1218), static_cast<int32_t>(m_nextTick), true) == 0) {
        // The warning is written on the second failure only, so a long run of retries does not
        // fill the log.
        if (attempts == 1) {
            __TrackEntry(TRACK_TIMING, TRACK_WARNING, "STQ::handleTimeout()",
                         "SYSTEM_CLOCK_TICK_UPDATE Failed {Retrying}");
        }
        // Each failed try announces another tick, so kernel time moves on meanwhile, and then
        // plans the next tick from the current time.
        tickAnnounce();
        m_nextTick = m_timer->getTimeStamp() + SYSTEM_CLOCK_TICK_INTERVAL;
        if (MaxTickAnnounceRetries >= 0 && attempts > MaxTickAnnounceRetries) {
            expired = true;
            break;
        }
        ++attempts;
        ++TotalTickAnnounceRetries;
    }
    m_inTick = 0;
    if (expired) {
        m_systemError->set_system_error(kErrorTickRetries);
        __TrackEntry(TRACK_TIMING, TRACK_FAILURE, "STQ::handleTimeout()",
                     "SYSTEM_CLOCK_TICK_UPDATE Failed All Retries Expired {Attempts=%li}", static_cast<long>(attempts));
    } else if (attempts > 1) {
        __TrackEntry(TRACK_TIMING, TRACK_WARNING, "STQ::handleTimeout()",
                     "SYSTEM_CLOCK_TICK_UPDATE Retry Worked {Attempts=%li}", static_cast<long>(attempts));
    }
}

void Stq::timestampUpdate()
{
    // The uptime is refreshed before anything else, so a failure to arm the next update does not
    // cost the current one.
    m_uptime->update_system_timestamp();
    m_nextTimestampUpdate += SYSTEM_TIMESTAMP_INTERVAL;
    if (putTimer(messageKey(1146), static_cast<int32_t>(m_nextTimestampUpdate), true) == 0) {
        // A failed first try is repeated once, counted from now rather than from the planned time.
        m_nextTimestampUpdate = m_timer->getTimeStamp() + SYSTEM_TIMESTAMP_INTERVAL;
        if (putTimer(messageKey(1146), static_cast<int32_t>(m_nextTimestampUpdate), true) != 0) {
            __TrackEntry(TRACK_TIMING, TRACK_WARNING, "STQ::handleTimeout()",
                         "SYSTEM_TIMER_UPDATE Registration Failed (Retry Worked)");
        } else {
            __TrackEntry(TRACK_TIMING, TRACK_FAILURE, "STQ::handleTimeout()",
                         "SYSTEM_TIMER_UPDATE Registration Failed + Retry Failed)");
        }
    }
    // The counter restarts at the 60-minute count before the quarter checks below. At the 4 s
    // interval an hour is 900 updates, so 1174 goes out once an hour and 1175 twice, at 15 and 45
    // minutes.
    if (++m_timestampUpdates >= SYSTEM_TIMESTAMP_60MIN_COUNTS) {
        m_timestampUpdates = 0;
        post(TASK_IDLECALC, m_cmd1174);
    }
    if (m_timestampUpdates == SYSTEM_TIMESTAMP_15MIN_COUNTS || m_timestampUpdates == SYSTEM_TIMESTAMP_45MIN_COUNTS) {
        post(TASK_IDLECALC, m_cmd1175);
    }
}

}  // namespace lmsx
