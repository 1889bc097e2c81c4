#pragma once
// CMF_Task: the handle of one spawned kernel task.
#include <cstdint>

namespace lmsx {

class CMF_Task {
public:
    explicit CMF_Task(int32_t taskId);
    // Deletes the kernel task; prints "taskDelete failed" when the kernel
    // refuses (for example when the task has already ended).
    virtual ~CMF_Task();
    CMF_Task(const CMF_Task&) = delete;
    CMF_Task& operator=(const CMF_Task&) = delete;

    int32_t getTaskId() const { return m_taskId; }

private:
    int32_t m_taskId;
};

}  // namespace lmsx
