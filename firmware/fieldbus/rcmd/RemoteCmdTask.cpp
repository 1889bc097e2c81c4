// The remote-command task: its loop, the held-back commands, the messages of
// the inspection side and the command time-out.
#include "fieldbus/rcmd/RemoteCmdTask.h"

#include "acquisition/CamTask.h"
#include "acquisition/Heartbeat.h"
#include "acquisition/RccTimeoutMessage.h"
#include "fieldbus/rcmd/RCCFSM.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCMessages.h"
#include "runtime/portstead/SystemError.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolOutputMessage.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

constexpr int32_t kErrorBadReceive = 408;
constexpr int32_t kErrorUnhandledMessage = 409;
constexpr int32_t kErrorTimeoutTaskSpawn = 727;
constexpr int32_t kErrorWatchdogStart = 728;

constexpr uint32_t kHeartbeat = 1070;
constexpr uint32_t kStop = 1072;
constexpr uint32_t kProductChangeBlocked = 1196;
constexpr uint32_t kProductChangeUnblocked = 1197;
constexpr uint32_t kInspectionComplete = 1331;
constexpr uint32_t kInspectionStop = 1332;
constexpr uint32_t kProductChangeComplete = 1333;
constexpr uint32_t kExternalTrigger = 1334;
constexpr uint32_t kInspectionStart = 1340;
constexpr uint32_t kTimerStart = 1342;
constexpr uint32_t kTimerStop = 1343;
constexpr uint32_t kInvalidInspection = 1344;

constexpr int kTimeoutTaskPriority = 83;
constexpr int kTimeoutTaskStack = 2500;
// Ticks of a tenth of a second in the watchdog's time-out (at 60 Hz).
constexpr uint32_t kTicksPerTenth = 6;
// How long the destructor waits for the time-out task to end, in ticks.
constexpr int kTimeoutTaskEndTicks = 120;

// For command texts that end without passing through CmdHandler: refused, or still held back at
// shutdown.
void freeCommandText(CMF_Command_VAR* command)
{
    freeRccCommandMessage(command->getParam1());
    delete command;
}

}  // namespace

RemoteCmdTask* RemoteCmdTask::m_instance_ptr = nullptr;
// Made during static initialisation, so Instance and existing can take it without a first-use
// check.
SEM_ID RemoteCmdTask::m_sync_rcmdtask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
// The two static messages are posted again and again and must never be deleted. They therefore go
// straight to PostCommand and not through postNew, which deletes a message it cannot post.
CMF_Command_VAR RemoteCmdTask::mg_triggerCmd{1235};
CMF_Command_VAR RemoteCmdTask::mg_remoteTeachCmd{1221};

// The test and the creation happen under one lock, so two tasks calling at the same time get the
// same object.
RemoteCmdTask* RemoteCmdTask::Instance()
{
    MutexHold hold(m_sync_rcmdtask_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new RemoteCmdTask();
    }
    return m_instance_ptr;
}

// Unlike Instance, this never creates the task object; the result is null until Instance has been
// called.
RemoteCmdTask* RemoteCmdTask::existing()
{
    MutexHold hold(m_sync_rcmdtask_singleton);
    return m_instance_ptr;
}

// Hands over an allocated message. If posting fails, the message and its parameter's array are
// deleted here. Either way the caller has lost the message and must not use it again.
bool RemoteCmdTask::postNew(TASK_ID receiver, CMF_Command_VAR* command)
{
    if (TaskList::Instance()->PostCommand(receiver, command, true) == 0) {
        return true;
    }
    command->getParam1().deleteArray();
    delete command;
    return false;
}

// m_formatter is built from three of the pointers set before it. Members are initialised in the
// order the class declares them, so those pointers must stay declared ahead of it.
RemoteCmdTask::RemoteCmdTask()
    : m_systemError(SystemError::Instance()),
      m_inspMgr(InspMgrTask::Instance()),
      m_camHal(CamHal::Instance()),
      m_camTask(CamTask::Instance()),
      m_rccFsm(RCCFSM::Instance()),
      m_rccHandler(RCCHandler::Instance()),
      m_commPortHandler(CommPortHandler::Instance()),
      m_deferredQueue(kDeferredDepth, kEntrySize),
      m_formatter(m_rccHandler, m_camTask, m_commPortHandler)
{
    registerTask(TASK_RCMDTASK);
    m_rccFsm->initialize();
    m_parser.setRcmdDelim(" ");
}

RemoteCmdTask::~RemoteCmdTask()
{
    // The task goes first, so that nothing serves commands or starts a timer while the rest is
    // taken down.
    deleteTask();
    // The table entry is cleared only if it still points to this object, so another registration
    // is left alone.
    if (TaskList::Instance()->GetTask(TASK_RCMDTASK) == this) {
        TaskList::Instance()->SetTask(TASK_RCMDTASK, nullptr);
    }
    if (m_timeout.sem != nullptr) {
        // A waiting time-out task wakes without firing, frees its message and
        // ends; it reads the record, so the record must outlive it.
        m_timeout.fired = 0;
        semFlush(m_timeout.sem);
        // Waits a tick at a time until the task's id is no longer valid, at most 120 ticks: two
        // seconds at 60 Hz.
        for (int waited = 0; m_timeoutTaskId != 0 && taskIdVerify(m_timeoutTaskId) == OK &&
                             waited < kTimeoutTaskEndTicks;
             ++waited) {
            taskDelay(1);
        }
        // The watchdog is deleted before the semaphore because its handler gives that semaphore.
        wdDelete(m_timeout.watchdog);
        semDelete(m_timeout.sem);
        semDelete(m_timeoutMutex);
    }
    CMF_Command_VAR* held = nullptr;
    // The queue holds pointers, so commands still in it must be freed one by one. NO_WAIT ends the
    // loop once the queue is empty.
    while (m_deferredQueue.receive(&held, sizeof held, NO_WAIT) == static_cast<int>(sizeof held)) {
        freeCommandText(held);
    }
    clearCommToolBuffs();
}

int RemoteCmdTask::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

int RemoteCmdTask::putNoWaitQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool RemoteCmdTask::Initialize(SEM_ID startup)
{
    // Before the task runs: its first command may start a time-out.
    m_timeoutMutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    m_timeout.watchdog = wdCreate();
    // Created empty, so the time-out task blocks on it until the watchdog or the destructor wakes
    // it.
    m_timeout.sem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    m_timeoutTaskId = 0;
    m_timeout.fired = 0;
    return spawnTask(TASK_RCMDTASK, &RemoteCmdTask::MainWrapper, startup);
}

// Static entry point for the spawned task; it turns the two integer arguments back into the object
// and the startup semaphore.
int RemoteCmdTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<RemoteCmdTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void RemoteCmdTask::TaskMain(SEM_ID startup)
{
    heartbeat();
    // Tells whoever waits on the startup semaphore that the task is running.
    semGive(startup);
    while (m_running != 0) {
        CMF_Command_VAR* command = nullptr;
        bool complete = false;
        // Held-back commands go ahead of new ones, but only once the state machine takes commands
        // again. Until then the task keeps reading its own queue, because the messages that end
        // the wait arrive there.
        if (m_rccFsm->commandsAllowed() && m_heldBack > 0) {
            --m_heldBack;
            complete = m_deferredQueue.receive(&command, sizeof command, NO_WAIT) == static_cast<int>(sizeof command);
        } else {
            const Received received = receiveCommand(command);
            // A failed receive just starts the loop again, which also looks at m_running once
            // more; an incomplete one is reported below.
            if (received == Received::Failed) {
                continue;
            }
            complete = received == Received::Command;
        }
        if (!complete || command == nullptr) {
            m_systemError->set_system_error(kErrorBadReceive);
            continue;
        }
        if (command->messageType == RCC_MSG_COMMAND_TEXT) {
            serveCommandText(command);
        } else {
            MsgHandler(command);
        }
    }
}

// Refuses, executes or holds back one command text, and passes on or ends its ownership in each
// case. Held-back commands come through here again, so one is still refused if bitmap mode 1 has
// begun in the meantime.
void RemoteCmdTask::serveCommandText(CMF_Command_VAR* command)
{
    if (m_camTask->get_bitmap_mode() == 1) {
        char* text = nullptr;
        // Read for the port alone: it sets m_currentPort, so that the refusal goes to the sender.
        readRccCommandMessage(command->getParam1(), m_currentPort, text);
        freeCommandText(command);
        answer(RCMD_ACK_PLAYBACK_ACTIVE);
        return;
    }
    if (m_rccFsm->commandsAllowed()) {
        CmdHandler(command);
    } else {
        holdBack(command);
    }
}

void RemoteCmdTask::holdBack(CMF_Command_VAR* command)
{
    // Only the pointer is queued, so the command stays allocated until TaskMain takes it out.
    // m_heldBack counts just the successful sends, which keeps it in step with the queue.
    if (m_deferredQueue.noWaitSend(&command, sizeof command) == 0) {
        ++m_heldBack;
        return;
    }
    // Answered on the command's own port: the current port still waits for
    // the answer of the command that holds the others back.
    TY_COMM_PORT_ID port = m_currentPort;
    char* text = nullptr;
    readRccCommandMessage(command->getParam1(), port, text);
    freeCommandText(command);
    m_formatter.sendCommandAck(RCMD_ACK_HELD_BACK_FULL, port, m_frameTagEnabled);
}

int RemoteCmdTask::heldBackCount() { return m_deferredQueue.numberMessages(); }

void RemoteCmdTask::heartbeat() { postHeartbeat(TASK_RCMDTASK); }

const TY_FILEIO_RCC_CONFIG& RemoteCmdTask::answerConfiguration()
{
    // Outside CmdHandler, as for an answer after an inspection or a time-out, the configuration of
    // the current port is loaded afresh. During a command the one loaded for it is kept.
    if (!m_servingCommand) {
        m_commandConfig = m_formatter.configurationOf(m_currentPort);
    }
    return m_commandConfig;
}

void RemoteCmdTask::answer(int32_t code)
{
    m_formatter.sendCommandAck(answerConfiguration(), code, m_currentPort, m_frameTagEnabled);
}

void RemoteCmdTask::respond(const char* text) { respond(text, static_cast<int>(std::strlen(text))); }

void RemoteCmdTask::respond(const char* body, int length)
{
    m_formatter.sendCommandResponse(answerConfiguration(), body, length, m_currentPort);
}

void RemoteCmdTask::answerDone(const char* body, int length)
{
    m_formatter.sendCommandAckAndResponse(answerConfiguration(), RCMD_ACK_DONE, m_frameTagEnabled, body, length,
                                          m_currentPort);
}

// ---- Messages ----

void RemoteCmdTask::MsgHandler(CMF_Command_VAR* command)
{
    const uint32_t id = command->messageType;
    // Taken before any transition, because the handlers below decide by the state in which the
    // message found the channel.
    const int32_t state = m_rccFsm->getState();
    // Messages are freed at the end unless a case says otherwise: tool output is disposed of by
    // keepCommToolOutput, and a time-out message tells who frees it.
    bool freeIt = true;
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    switch (id) {
    case kHeartbeat:
        heartbeat();
        break;
    case kStop:
        // TaskMain leaves its loop after this message; it still gets freed below.
        m_running = 0;
        break;
    case kProductChangeBlocked:
    case kProductChangeUnblocked:
        m_inspMgr->get_inspection_mode(mode);
        // In inspect mode these two messages change nothing. The forced inspection stop asks the
        // inspection manager for the block state instead.
        if (mode != INSPECT_MODE_INSPECT) {
            forced(id == kProductChangeBlocked ? m_rccFsm->productChangeBlocked() : m_rccFsm->productChangeUnblocked(),
                   id);
        }
        break;
    case COMM_TOOL_OUTPUT_MESSAGE:
        keepCommToolOutput(command);
        freeIt = false;
        break;
    case kInspectionComplete:
        onInspectionComplete(state);
        break;
    case kInspectionStop:
        // State 12 waits for a product change to finish, so a stop during it must not move the
        // state machine. Names and buffers are cleared in any case.
        if (state != 12) {
            forced(m_rccFsm->inspectionStop(), id);
        }
        clearCommToolNames();
        clearCommToolBuffs();
        break;
    case kProductChangeComplete:
        onProductChangeComplete(state);
        break;
    case kExternalTrigger:
        clearCommToolBuffs();
        // The buffers are cleared in every state, but in state 10 the transition is skipped.
        if (state != 10) {
            forced(m_rccFsm->extTrigger(), id);
        }
        break;
    case kInspectionStart:
        if (!m_rccFsm->isInspectionExecuting()) {
            forced(m_rccFsm->inspectionStart(), id);
        }
        break;
    case RCC_MSG_TIMEOUT:
        onTimeout(state);
        freeIt = rccTimeoutReceiverFrees(*command);
        break;
    case kInvalidInspection:
        onInvalidProductChange(state);
        break;
    case RCC_MSG_CLIENT_CONNECTED:
        // Later answers go to this port until a command or another connection changes it. A
        // parameter of any other type leaves the port as it was.
        if (command->getParam1().tag == VT_UI4) {
            m_currentPort = static_cast<TY_COMM_PORT_ID>(command->getParam1().value.u32);
        }
        break;
    default:
        m_systemError->set_system_error(kErrorUnhandledMessage);
        break;
    }
    if (freeIt) {
        command->getParam1().deleteArray();
        delete command;
    }
}

void RemoteCmdTask::onInspectionComplete(int32_t state)
{
    // Only a triggered inspection with a time-out still waits for its answer;
    // one answered at once (NOWAIT) must not be answered twice.
    if (state == 15) {
        // The timer is stopped before the answer, so that it does not go on running for a command
        // already served.
        stop_RCMD_timeout();
        answer(RCMD_ACK_DONE);
    }
    forced(m_rccFsm->inspectionComplete(), kInspectionComplete);
}

void RemoteCmdTask::onProductChangeComplete(int32_t state)
{
    if (state == 12) {
        stop_RCMD_timeout();
    }
    forced(m_rccFsm->productChangeComplete(), kProductChangeComplete);
    // This tests the state from before the transition above; by now the state machine may have
    // left 12. In any other state the change is only recorded, and nobody is answered.
    if (state == 12) {
        answer(RCMD_ACK_DONE);
    }
}

// Same order as for a completed change: stop the timer, move the state machine, then answer a
// waiting command, here with the code for an invalid inspection.
void RemoteCmdTask::onInvalidProductChange(int32_t state)
{
    if (state == 12) {
        stop_RCMD_timeout();
    }
    forced(m_rccFsm->invalidInspPCComplete(), kInvalidInspection);
    if (state == 12) {
        answer(RCMD_ACK_PC_INVALID_INSPECTION);
    }
}

void RemoteCmdTask::onTimeout(int32_t state)
{
    // A result of 0 means the state machine did not take the time-out, so no answer is sent. This
    // covers a message that arrives after the command was answered.
    if (m_rccFsm->timeout() == 0) {
        return;
    }
    if (state == 12) {
        answer(RCMD_ACK_PC_TIMED_OUT);
    } else if (state == 15) {
        answer(RCMD_ACK_INSPECTION_TIMED_OUT);
    }
}

// Wraps each ordinary transition: when the state machine refuses it, the same event is applied
// once more with forcing enabled.
void RemoteCmdTask::forced(int32_t accepted, uint32_t id)
{
    if (accepted == 0) {
        MsgStateSyncHandler(id);
    }
}

void RemoteCmdTask::MsgStateSyncHandler(uint32_t id)
{
    m_syncInProgress = 1;
    const int32_t state = m_rccFsm->getState();
    // States 12 and 15 have a command waiting on its timer; the forced change leaves them, so the
    // timer is stopped first.
    if (state == 12 || state == 15) {
        stop_RCMD_timeout();
    }
    m_rccFsm->enableForce();
    bool blocked = false;
    switch (id) {
    case kProductChangeBlocked:
        m_rccFsm->productChangeBlocked();
        break;
    case kProductChangeUnblocked:
        m_rccFsm->productChangeUnblocked();
        break;
    case kInspectionComplete:
        m_rccFsm->inspectionComplete();
        break;
    case kInspectionStop:
        m_rccFsm->inspectionStop();
        // After a forced stop the block state is taken from the inspection manager and applied as
        // a second forced transition.
        m_inspMgr->get_block_product_change_state(blocked);
        if (blocked) {
            m_rccFsm->productChangeBlocked();
        } else {
            m_rccFsm->productChangeUnblocked();
        }
        break;
    case kProductChangeComplete:
        m_rccFsm->productChangeComplete();
        break;
    case kExternalTrigger:
        m_rccFsm->extTrigger();
        break;
    case kInspectionStart:
        m_rccFsm->inspectionStart();
        break;
    case kInvalidInspection:
        m_rccFsm->invalidInspPCComplete();
        break;
    default:
        m_systemError->set_system_error(kErrorUnhandledMessage);
        break;
    }
    m_syncInProgress = 0;
    // Forcing must not outlast this one event, or later transitions would no longer be checked by
    // the state machine.
    m_rccFsm->disableForce();
}

// ---- Communication-tool output ----

void RemoteCmdTask::addCommToolName(const char* name)
{
    std::lock_guard<RecordedMutex> lock(m_commToolNamesMutex);
    // A null name is stored as an empty string, so the list still gains one entry per call.
    m_commToolNames.emplace_back(name != nullptr ? name : "");
}

void RemoteCmdTask::clearCommToolNames()
{
    std::lock_guard<RecordedMutex> lock(m_commToolNamesMutex);
    m_commToolNames.clear();
}

// The task owns the buffers, so they are deleted before the list is emptied. Buffers and names are
// parallel lists and must be cleared together.
void RemoteCmdTask::clearCommToolBuffs()
{
    for (CommToolBuffer* buffer : m_commToolBuffers) {
        delete buffer;
    }
    m_commToolBuffers.clear();
    m_commToolBufferNames.clear();
}

void RemoteCmdTask::keepCommToolOutput(CMF_Command_VAR* command)
{
    char* name = nullptr;
    CommToolBuffer* buffer = nullptr;
    // On success name and buffer belong to this method; on failure the whole message is disposed
    // of by its own delete function.
    if (!readCommToolOutputMessage(command->getParam1(), name, buffer)) {
        deleteCommToolOutputMessage(command);
        return;
    }
    // Buffer and name are appended as a pair, so the same index in both lists belongs to one
    // output. The list now owns the buffer; the name is copied, so its array can go.
    m_commToolBuffers.push_back(buffer);
    m_commToolBufferNames.emplace_back(name != nullptr ? name : "");
    delete[] name;
    command->getParam1().deleteArray();
    delete command;
}

// Only the pointer is kept; the destructor does not delete the object.
void RemoteCmdTask::setToolAccess(RcmdToolAccess* access) { m_toolAccess = access; }

// ---- The command time-out ----

void RemoteCmdTask::set_timeout(int32_t ms)
{
    MutexHold hold(m_timeoutMutex);
    // Short time-outs need no ticks: start_RCMD_timeout passes their milliseconds on in a message
    // instead of using the watchdog.
    if (ms <= kShortTimeoutMs) {
        m_shortTimeout = 1;
        return;
    }
    m_shortTimeout = 0;
    uint32_t seconds = static_cast<uint32_t>(ms) / 1000;
    uint32_t tenths = 0;
    // Above the longest time the whole value is cut to that limit, without tenths.
    if (seconds > kLongestTimeoutSeconds) {
        seconds = kLongestTimeoutSeconds;
    } else {
        // Rounds the rest to the nearest tenth: 340 ms gives 3. From 950 ms it gives 10, a full
        // second, which the tick sum below handles without a carry.
        tenths = (static_cast<uint32_t>(ms) % 1000 + 50) / 100;
    }
    m_timeoutSeconds = seconds;
    // Seconds follow the actual clock rate, while tenths count a fixed 6 ticks. At 60 Hz, 12
    // seconds and 3 tenths make 720 + 18 = 738 ticks.
    m_timeoutTicks = seconds * static_cast<uint32_t>(sysClkRateGet()) + kTicksPerTenth * tenths;
}

void RemoteCmdTask::StartRCCTimer(int32_t ms)
{
    if (m_rccFsm->startTimerAllowed() == 0) {
        return;
    }
    m_rccFsm->startTimer();
    // The timer starts only if startTimer really changed the state.
    if (m_rccFsm->getStateChanged() != 0) {
        start_RCMD_timeout(ms);
    }
}

void RemoteCmdTask::start_RCMD_timeout(int32_t ms)
{
    MutexHold hold(m_timeoutMutex);
    if (m_shortTimeout != 0) {
        postNew(TASK_STQ, new CMF_Command_VAR(kTimerStart, CMF_Variant::ofU32(static_cast<uint32_t>(ms))));
        return;
    }
    // The time-out task ends after one expiry but stays waiting when the watchdog was cancelled.
    // It is therefore reused while its id is valid and spawned again otherwise.
    if (m_timeoutTaskId == 0 || taskIdVerify(m_timeoutTaskId) != OK) {
        m_timeoutTaskId = taskSpawn("RccTout", kTimeoutTaskPriority, 0, kTimeoutTaskStack,
                                    &RemoteCmdTask::listen_for_RCMD_timeout, reinterpret_cast<intptr_t>(&m_timeout), 0);
        if (m_timeoutTaskId == ERROR) {
            // Back to 0, so that the next start tries again and the destructor does not wait for a
            // task that never was.
            m_timeoutTaskId = 0;
            m_systemError->set_system_error(kErrorTimeoutTaskSpawn);
        }
    }
    if (wdStart(m_timeout.watchdog, static_cast<int>(m_timeoutTicks), &RemoteCmdTask::handle_RCMD_timeout,
                reinterpret_cast<intptr_t>(&m_timeout)) != OK) {
        m_systemError->set_system_error(kErrorWatchdogStart);
    }
}

void RemoteCmdTask::stop_RCMD_timeout()
{
    // Relies on the choice made by the last set_timeout. Cancelling the watchdog leaves the
    // time-out task blocked, ready for the next start.
    if (m_shortTimeout != 0) {
        postNew(TASK_STQ, new CMF_Command_VAR(kTimerStop));
    } else {
        wdCancel(m_timeout.watchdog);
    }
}

// Runs as a watchdog routine, where blocking is not allowed, so it only sets the flag and gives
// the semaphore. The flag comes first because the woken task reads it.
void RemoteCmdTask::handle_RCMD_timeout(intptr_t record)
{
    auto* timeout = reinterpret_cast<TimeoutRecord*>(record);
    timeout->fired = 1;
    semGive(timeout->sem);
}

int RemoteCmdTask::listen_for_RCMD_timeout(intptr_t record, intptr_t)
{
    auto* timeout = reinterpret_cast<TimeoutRecord*>(record);
    CMF_Command_VAR* expired = newRccTimeoutMessage(RCC_TIMEOUT_RECEIVER_FREES);
    timeout->fired = 0;
    semTake(timeout->sem, WAIT_FOREVER);
    // Tells an expiry from the destructor's flush: the flush wakes the task with fired at 0, and
    // the unused message is deleted instead of posted.
    if (timeout->fired != 0) {
        postNew(TASK_RCMDTASK, expired);
    } else {
        delete expired;
    }
    return 0;
}

}  // namespace lmsx
