// The fast task: the timer queue's expiry path at priority 21.
#include "acquisition/FastTask.h"

#include "acquisition/Heartbeat.h"
#include "acquisition/Stq.h"
#include "runtime/portstead/SystemError.h"

namespace lmsx {

namespace {

// Blocks on the command queue and acts on the message type: 70 runs the timer expiry and is then
// passed to the Stq task, 1070 is answered with a heartbeat, and other types are recorded as a
// system error. Control arrives through Initialize, whose spawned task enters MainWrapper and then
// TaskMain, which loops without returning.
constexpr int32_t kFastErrorShortReceive = 12;
constexpr int32_t kFastErrorInvalidMessage = 13;

}  // namespace

FastTask::FastTask() : m_cmd70(70), m_taskId(0) { registerTask(TASK_FASTTASK); }

FastTask::~FastTask()
{
    deleteTask();
    // The list entry is cleared only while it still points at this object, so another task
    // registered under the same id stays listed.
    if (TaskList::Instance()->GetTask(TASK_FASTTASK) == this) {
        TaskList::Instance()->SetTask(TASK_FASTTASK, nullptr);
    }
}

int FastTask::putQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool FastTask::Initialize(SEM_ID startup) { return spawnTask(TASK_FASTTASK, &FastTask::MainWrapper, startup); }

int FastTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<FastTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void FastTask::TaskMain(SEM_ID startup)
{
    m_taskId = taskIdSelf();
    postHeartbeat(TASK_FASTTASK);
    semGive(startup);
    for (;;) {
        CMF_Command_VAR* command = nullptr;
        const Received received = receiveCommand(command);
        if (received == Received::Incomplete) {
            SystemError::Instance()->set_system_error(kFastErrorShortReceive);
            continue;
        }
        // Outcomes other than a short receive, and a null command, go back to waiting without
        // recording an error.
        if (received != Received::Command || command == nullptr) {
            continue;
        }
        switch (command->messageType) {
        case 70:
            // The handler's command is fixed; ours goes on to the Stq task.
            Stq::Instance()->handleTimeout();
            Stq::Instance()->putQueue(&m_cmd70);
            break;
        case 1070:
            postHeartbeat(TASK_FASTTASK);
            break;
        default:
            SystemError::Instance()->set_system_error(kFastErrorInvalidMessage);
            break;
        }
    }
}

}  // namespace lmsx
