// The worker task of the older release.
#include "inspection/ToolTask.h"

#include "acquisition/Heartbeat.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

// Runs one posted function at a time in a separate task and reports completion through one static
// semaphore and one error flag. A caller posts the function's address as message 71, the task loop
// passes it to runRequest, and the flag is set before the semaphore is given, so a released waiter
// reads the result. Killing the worker replaces it and completes the request with error 1. The
// semaphore and flag are shared by the whole class, so a start must be followed by its wait or
// kill before the next start.
constexpr int32_t kErrorIncompleteMessage = 408;
constexpr int32_t kErrorInvalidMessage = 409;
constexpr uint32_t kRunFunction = 71;
// The older release has no remote-command task: its slot is this task's.
constexpr TASK_ID kToolTaskId = TASK_RCMDTASK;
constexpr const char* kTaskName = "ToolTask";
constexpr int kPriority = 90;
constexpr int kStackSize = 5000;

}  // namespace

ToolTask* ToolTask::m_instance_ptr = nullptr;
SEM_ID ToolTask::m_sync_tooltask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
// Full at creation, so a wait before the first request returns at once with error 0.
SEM_ID ToolTask::m_tool_execution_complete_sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
std::atomic<int32_t> ToolTask::m_tool_execution_error{0};

ToolTask* ToolTask::Instance()
{
    MutexHold hold(m_sync_tooltask_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new ToolTask();
    }
    return m_instance_ptr;
}

ToolTask::ToolTask()
    : m_system_error(SystemError::Instance()), m_running(1), m_start_sem(semBCreate(SEM_Q_PRIORITY, SEM_FULL))
{
    registerTask(kToolTaskId);
}

ToolTask::~ToolTask()
{
    deleteTask();
    // Clears the slot only while it still holds this object, so another task registered there
    // stays in place.
    if (TaskList::Instance()->GetTask(kToolTaskId) == this) {
        TaskList::Instance()->SetTask(kToolTaskId, nullptr);
    }
    semDelete(m_start_sem);
}

int ToolTask::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

bool ToolTask::Initialize(SEM_ID startup)
{
    spawnTask(kTaskName, kPriority, kStackSize, &ToolTask::MainWrapper, startup);
    return true;
}

int ToolTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<ToolTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// The result tells only whether a function was given: a refused request also returns true, and its
// failure shows as error 1 from the wait.
bool ToolTask::start_tool_execution(ToolFunction function)
{
    // Takes a completion left by an earlier request, which would otherwise release the next waiter
    // too early.
    semTake(m_tool_execution_complete_sem, NO_WAIT);
    if (function != nullptr) {
        CMF_Variant value;
        // The function's address, pointer-sized; it never leaves the process.
        value.tag = VT_UI4;
        value.value.raw = reinterpret_cast<uintptr_t>(function);
        auto* request = new CMF_Command_VAR(kRunFunction, value);
        if (putQueue(request) == 0) {
            return true;
        }
        delete request;
    }
    m_tool_execution_error = 1;
    semGive(m_tool_execution_complete_sem);
    return function != nullptr;
}

int32_t ToolTask::wait_for_tool_to_execute()
{
    semTake(m_tool_execution_complete_sem, WAIT_FOREVER);
    // Given back so that the semaphore stays full and further waiters get the same flag without
    // blocking.
    semGive(m_tool_execution_complete_sem);
    return m_tool_execution_error;
}

void ToolTask::kill_tool_execution()
{
    // Locked, so that no other task sees the worker half replaced.
    taskLock();
    deleteTask();
    Initialize(m_start_sem);
    taskUnlock();
    semTake(m_start_sem, WAIT_FOREVER);
    m_tool_execution_error = 1;
    semGive(m_tool_execution_complete_sem);
}

void ToolTask::TaskMain(SEM_ID startup)
{
    postHeartbeat(kToolTaskId);
    semGive(startup);
    while (m_running != 0) {
        CMF_Command_VAR* command = nextCommand(m_system_error, kErrorIncompleteMessage);
        if (command == nullptr) {
            continue;
        }
        switch (command->messageType) {
        case kRunFunction:
            runRequest(command);
            // Skips the deletion below the switch, because runRequest has already deleted the
            // command.
            continue;
        case 1070:
            postHeartbeat(kToolTaskId);
            break;
        case 1072:
            m_running = 0;
            break;
        default:
            m_system_error->set_system_error(kErrorInvalidMessage);
            break;
        }
        command->getParam1().deleteArray();
        delete command;
    }
}

void ToolTask::runRequest(CMF_Command_VAR* command)
{
    const CMF_Variant value = command->getParam1();
    // Deleted before the function runs, so a kill during the call leaves no command behind; the
    // address lives on in the copy.
    delete command;
    if (value.tag != VT_UI4) {
        return;
    }
    auto function = reinterpret_cast<ToolFunction>(static_cast<uintptr_t>(value.value.raw));
    if (function == nullptr) {
        m_tool_execution_error = 1;
    } else {
        function();
        m_tool_execution_error = 0;
    }
    semGive(m_tool_execution_complete_sem);
}

}  // namespace lmsx
