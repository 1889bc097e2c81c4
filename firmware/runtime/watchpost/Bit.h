#pragma once
// Bit: the built-in test task (TASK_ID 5). Answers the monitor's polls
// (1070), takes part in the stop handshake (1072: posts 1075 with its id to
// the monitor and leaves its loop) and runs the memory check (1074). Any
// other message is reported as invalid (507).
#include <atomic>
#include <cstdint>

#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

class SystemError;

class Bit : public BaseTask {
public:
    static constexpr uint32_t kMemoryCheckMessage = 1074;
    static constexpr uint32_t kMemoryCheckPattern = 255;

    static constexpr int32_t kErrorShortReceive = 504;
    static constexpr int32_t kErrorExiting = 505;
    static constexpr int32_t kErrorMemoryCheck = 506;
    static constexpr int32_t kErrorInvalidMessage = 507;

    // Binds the task list and the system errors; registers under TASK_ID 5.
    Bit();
    ~Bit() override;

    // Queues the command, waiting for room; 0 when queued.
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "Bit" (priority 25), which gives `startup` once it runs.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Writes the pattern 255 to `word` and reads it back through a volatile
    // access, so that both really reach memory; true when 255 came back.
    static bool memoryCheck(volatile uint32_t& word);

    bool isRunning() const { return m_running.load() != 0; }

private:
    void TaskMain(SEM_ID startup);
    // False when the loop is to end.
    bool handle(CMF_Command_VAR* command);

    std::atomic<int32_t> m_running;
    TaskList* m_taskList;
    SystemError* m_systemError;
    // Memory the check owns, so that checking disturbs nothing else.
    volatile uint32_t m_checkWord;
};

}  // namespace lmsx
