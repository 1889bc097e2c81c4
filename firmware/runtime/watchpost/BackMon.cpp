// The background monitor task and the reboot path.
#include "runtime/watchpost/BackMon.h"

#include "acquisition/GlobISR.h"
#include "acquisition/Heartbeat.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "board/sysLib.h"
#include "hal/CamHal.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"
#include "vxworks/intLib.h"

namespace lmsx {

namespace {

// The tasks whose answers a poll evaluates, in the order they are reported;
// the timer queue (6) is not among them.
constexpr TASK_ID kWatched[] = {TASK_BACKXFER, TASK_CCPSVR, TASK_COMMSMGR, TASK_INSPMGR,
                                TASK_BACKMON,  TASK_BIT,    TASK_CAMTASK};
// The tasks a poll asks, besides the monitor itself.
constexpr TASK_ID kPolled[] = {TASK_COMMSMGR, TASK_INSPMGR, TASK_BIT, TASK_CAMTASK};
// The tasks a reset stops before the monitor itself.
constexpr TASK_ID kStopped[] = {TASK_INSPMGR, TASK_BIT, TASK_CAMTASK};

// Makes one flag per task slot and stores 0 in each, so isAlive and isReady answer false until the
// task has started.
std::unique_ptr<std::atomic<int32_t>[]> makeFlags()
{
    auto flags = std::make_unique<std::atomic<int32_t>[]>(TaskList::kSlots);
    for (int i = 0; i < TaskList::kSlots; ++i) {
        flags[i].store(0);
    }
    return flags;
}

}  // namespace

BackMon::BackMon()
    : m_taskList(TaskList::Instance()),
      m_systemError(SystemError::Instance()),
      m_stq(Stq::Instance()),
      m_sysStat(SysStat::Instance()),
      m_camHal(CamHal::Instance()),
      m_globIsr(GlobISR::Instance()),
      m_aliveFlags(makeFlags()),
      m_readyFlags(makeFlags()),
      m_hoursOfOperation(0),
      m_running(0)
{
    // Registration comes last, so that other tasks can look the monitor up only once its members
    // are set.
    registerTask(TASK_BACKMON);
}

BackMon::~BackMon()
{
    deleteTask();
    // A later registration may have replaced this one, and its entry must stay.
    if (m_taskList->GetTask(TASK_BACKMON) == this) {
        m_taskList->SetTask(TASK_BACKMON, nullptr);
    }
}

int BackMon::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

int BackMon::putNoWaitQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool BackMon::Initialize(SEM_ID startup) { return spawnTask(TASK_BACKMON, &BackMon::MainWrapper, startup); }

// The task entry takes plain integers, so the object and the semaphore travel as intptr_t and are
// cast back here.
int BackMon::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<BackMon*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// Runs in the calling task. When that is not the monitor, the monitor's own task is among those
// suspended.
void BackMon::Kill_Task() { reboot_camera(); }

void BackMon::InitStatus(std::atomic<int32_t>* flags, int count)
{
    for (int i = 0; i < count && i < TaskList::kSlots; ++i) {
        flags[i].store(0);
    }
    // Set whatever the count was. Since BackXfer has id 0, its preset flag also keeps the result 0
    // of EvalTaskStatus and ReadyForReset free to mean that nothing is missing.
    flags[TASK_BACKXFER].store(1);
    flags[TASK_CCPSVR].store(1);
}

// Stops at the first clear flag in kWatched order. With 0, 1 and 2 set but 3 and 7 clear it
// returns 3, and 7 is not reported until 3 has answered.
int32_t BackMon::EvalTaskStatus(int, int)
{
    for (TASK_ID id : kWatched) {
        if (m_aliveFlags[id].load() == 0) {
            return id;
        }
    }
    return 0;
}

// Unlike EvalTaskStatus this looks at each slot below the count, the timer queue's included. With
// only 0, 1 and 2 ready, a count of 3 gives 0 and a count of 4 gives 3.
int32_t BackMon::ReadyForReset(int count)
{
    for (int i = 0; i < count && i < TaskList::kSlots; ++i) {
        if (m_readyFlags[i].load() == 0) {
            return i;
        }
    }
    return 0;
}

void BackMon::PollTasks()
{
    // The monitor answers its own poll through its queue, like the others.
    postHeartbeat(TASK_BACKMON);
    // BackXfer and CcpSvr are missing here because InitStatus presets their flags, so each watched
    // id still has something that sets it.
    for (TASK_ID id : kPolled) {
        post(id, kAliveMessage, true);
    }
}

void BackMon::SendReset()
{
    for (TASK_ID id : kStopped) {
        post(id, kStopMessage, true);
    }
    conPrintf("Trying to puttimer3\n");
    // Never waits on its own queue: nothing else would empty it.
    post(TASK_BACKMON, kStopMessage, false);
}

void BackMon::suspendOtherTasks()
{
    const int self = taskIdSelf();
    for (int i = 0; i < TaskList::kSlots; ++i) {
        BaseTask* task = m_taskList->GetTask(static_cast<TASK_ID>(i));
        if (task == nullptr) {
            continue;
        }
        const int tid = task->get_task_id();
        // An id of 0 means no kernel task to suspend. Suspending the caller would stop the reboot
        // halfway.
        if (tid != 0 && tid != self) {
            taskSuspend(tid);
        }
    }
}

void BackMon::reboot_camera()
{
    // The error log goes first, while the other tasks still run: a task
    // suspended while it held the log's mutex would hang the flush.
    if (m_systemError != nullptr) {
        m_systemError->save_to_flash();
    }
    // From here on neither an interrupt nor another task may run in between, so the tasks are
    // stopped and the hardware prepared without interference. Nothing unlocks again, because the
    // restart ends it all.
    intLock();
    taskLock();
    suspendOtherTasks();
    if (m_camHal != nullptr) {
        m_camHal->prepare_for_reboot();
    }
    if (m_globIsr != nullptr) {
        m_globIsr->prepare_for_reboot();
    }
    sysToMonitor(BOOT_NORMAL);
}

void BackMon::TaskMain(SEM_ID startup)
{
    // The flags are reset before the first heartbeat is queued; the loop below then marks the
    // monitor alive when it reads that message.
    InitStatus(m_aliveFlags.get(), TaskList::kSlots);
    InitStatus(m_readyFlags.get(), TaskList::kSlots);
    postHeartbeat(TASK_BACKMON);
    semGive(startup);
    m_running.store(1);
    while (m_running.load() != 0) {
        CMF_Command_VAR* command = nullptr;
        const Received received = receiveCommand(command);
        if (received == Received::Incomplete) {
            m_systemError->set_system_error(kErrorShortReceive);
            continue;
        }
        if (received != Received::Command || command == nullptr) {
            continue;
        }
        handle(command);
        // The loop owns each command it receives. The array its value may hold is released first,
        // while the command still exists, and this also happens for ids that handle ignores.
        command->getParam1().deleteArray();
        delete command;
    }
}

void BackMon::handle(CMF_Command_VAR* command)
{
    switch (command->messageType) {
    case kPollMessage: {
        // The answers belong to the previous poll, so they must be evaluated before the flags are
        // cleared for the next one. If only tasks 2 and 5 have announced themselves besides the
        // monitor, this yields 3.
        const int32_t missing = EvalTaskStatus(TaskList::kSlots, 0);
        if (missing != 0) {
            conPrintf("Error in task#%d\n", static_cast<int>(missing));
        }
        InitStatus(m_aliveFlags.get(), TaskList::kSlots);
        PollTasks();
        conPrintf(missing == 0 ? "Trying to puttimer1\n" : "Trying to puttimer2\n");
        break;
    }
    case kResetMessage:
        // Recorded before the stop messages go out, so 501 precedes the 502 that the monitor
        // reports on its own stop.
        m_systemError->set_system_error(kErrorGuiReset);
        SendReset();
        break;
    case kAliveMessage:
        setFlagFrom(command, m_aliveFlags.get());
        break;
    case kStopMessage:
        // The loop tests this only after the current command has been freed.
        m_running.store(0);
        m_systemError->set_system_error(kErrorExiting);
        break;
    case kHourMessage:
        // Each message counts as one hour; no clock is read here. The text is printed after the
        // increment, so whoever waits for it sees the new count.
        m_hoursOfOperation.fetch_add(1);
        conPrintf("Trying to puttimer4\n");
        break;
    case kReadyMessage:
        setFlagFrom(command, m_readyFlags.get());
        break;
    default:
        break;
    }
}

void BackMon::setFlagFrom(CMF_Command_VAR* command, std::atomic<int32_t>* flags)
{
    const CMF_Variant& value = command->getParam1();
    // The tag is checked first because u16 holds an id only under VT_UI2. Being unsigned, it needs
    // no test for negative values, and an id equal to kSlots is dropped.
    if (value.tag == VT_UI2 && value.value.u16 < TaskList::kSlots) {
        flags[value.value.u16].store(1);
    }
}

bool BackMon::flagSet(const std::atomic<int32_t>* flags, TASK_ID id)
{
    return id >= 0 && id < TaskList::kSlots && flags[id].load() != 0;
}

void BackMon::post(TASK_ID receiver, uint32_t messageId, bool wait)
{
    auto* command = new CMF_Command_VAR(messageId);
    // Ownership passes to the receiver only on 0. An id without a registered task gives a failure,
    // so the command is freed here.
    if (m_taskList->PostCommand(receiver, command, wait) != 0) {
        delete command;
    }
}

}  // namespace lmsx
