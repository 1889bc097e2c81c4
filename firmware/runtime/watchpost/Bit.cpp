// The built-in test task.
#include "runtime/watchpost/Bit.h"

#include "acquisition/Heartbeat.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/watchpost/BackMon.h"

namespace lmsx {

Bit::Bit() : m_running(0), m_taskList(TaskList::Instance()), m_systemError(SystemError::Instance()), m_checkWord(0)
{
    // Comes after the member initializers, so that whoever finds Bit in the table finds it set up.
    registerTask(TASK_BIT);
}

Bit::~Bit()
{
    deleteTask();
    // Clears the slot only if it still holds this object, so a task registered later under the
    // same id keeps its place.
    if (m_taskList->GetTask(TASK_BIT) == this) {
        m_taskList->SetTask(TASK_BIT, nullptr);
    }
}

int Bit::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

bool Bit::Initialize(SEM_ID startup) { return spawnTask(TASK_BIT, &Bit::MainWrapper, startup); }

int Bit::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<Bit*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// The old content of the word is not restored, so pass one whose value does not matter.
bool Bit::memoryCheck(volatile uint32_t& word)
{
    word = kMemoryCheckPattern;
    return word == kMemoryCheckPattern;
}

void Bit::TaskMain(SEM_ID startup)
{
    postHeartbeat(TASK_BIT);
    // Set before the semaphore is given, so a starter that waits for it finds isRunning true.
    m_running.store(1);
    semGive(startup);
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
        // A stop only clears the flag; the command is still freed below before the loop condition
        // ends the task.
        if (!handle(command)) {
            m_running.store(0);
        }
        command->getParam1().deleteArray();
        delete command;
    }
}

bool Bit::handle(CMF_Command_VAR* command)
{
    switch (command->messageType) {
    // The poll arrives without a value. The answer has to name the task, since the monitor sets a
    // flag only from an id.
    case BackMon::kAliveMessage:
        postHeartbeat(TASK_BIT);
        return true;
    case BackMon::kStopMessage: {
        m_systemError->set_system_error(kErrorExiting);
        CMF_Variant self;
        // The monitor accepts an id only as VT_UI2. Here 1075 carries 5, which sets ready flag 5.
        self.tag = VT_UI2;
        self.value.u16 = static_cast<uint16_t>(TASK_BIT);
        auto* ready = new CMF_Command_VAR(BackMon::kReadyMessage, self);
        // When the post fails, for instance with no monitor registered, the command still belongs
        // to Bit. The loop ends either way.
        if (m_taskList->PostCommand(TASK_BACKMON, ready, true) != 0) {
            delete ready;
        }
        return false;
    }
    case kMemoryCheckMessage:
        if (!memoryCheck(m_checkWord)) {
            m_systemError->set_system_error(kErrorMemoryCheck);
        }
        return true;
    default:
        m_systemError->set_system_error(kErrorInvalidMessage);
        return true;
    }
}

}  // namespace lmsx
