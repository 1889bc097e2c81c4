#pragma once
// FastTask: runs the timer queue's expiry path at task level right after
// each interval-timer interrupt (message 70 from the handler), then hands 70
// on to the timer-queue task, which frees the slots that ran.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

class FastTask : public BaseTask {
public:
    FastTask();
    ~FastTask() override;

    // Never waits: a full queue drops the command (nonzero).
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "FastTask" (priority 21), which gives `startup` once it runs.
    bool Initialize(SEM_ID startup) override;
    void Shutdown() {}
    static int MainWrapper(intptr_t self, intptr_t startup);

private:
    void TaskMain(SEM_ID startup);

    CMF_Command_VAR m_cmd70;
    int m_taskId;
};

}  // namespace lmsx
