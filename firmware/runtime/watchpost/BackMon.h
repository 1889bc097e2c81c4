#pragma once
// BackMon: the background monitor (TASK_ID 4). Collects the tasks' alive
// announcements (1070), polls the watched tasks and reports the first that
// did not answer (1049), counts hours of operation (1073), orders a
// controlled stop of the main tasks (1050) and collects their readiness
// (1075). Kill_Task reboots the sensor.
//
// Messages it handles, all deleted after handling:
//   1049  evaluate the answers to the last poll, then poll again
//   1050  reset: report 501, then post 1072 to InspMgrTask, Bit, CamTask and itself
//   1070  with a VT_UI2 task id: that task is alive
//   1072  leave the loop (reports 502)
//   1073  one more hour of operation
//   1075  with a VT_UI2 task id: that task is ready for reset
#include <atomic>
#include <cstdint>
#include <memory>

#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

class CamHal;
class GlobISR;
class Stq;
class SysStat;
class SystemError;

class BackMon : public BaseTask {
public:
    static constexpr uint32_t kPollMessage = 1049;
    static constexpr uint32_t kResetMessage = 1050;
    static constexpr uint32_t kAliveMessage = 1070;
    static constexpr uint32_t kStopMessage = 1072;
    static constexpr uint32_t kHourMessage = 1073;
    static constexpr uint32_t kReadyMessage = 1075;

    static constexpr int32_t kErrorShortReceive = 500;
    static constexpr int32_t kErrorGuiReset = 501;
    static constexpr int32_t kErrorExiting = 502;

    // Binds the task list, the system errors, the timer queue, the system
    // status, the hardware facade (null when it failed to come up) and the
    // interrupt handler, creating those that do not exist yet, and registers
    // under TASK_ID 4.
    BackMon();
    ~BackMon() override;

    // Queues the command, waiting for room; 0 when queued.
    int putQueue(CMF_Command_VAR* command) override;
    // Never waits; 0 when queued. The tasks' announcements come this way.
    int putNoWaitQueue(CMF_Command_VAR* command) override;
    // Spawns "BackMon" (priority 120), which gives `startup` once it runs.
    bool Initialize(SEM_ID startup) override;
    // Reboots the sensor from the calling task (reboot_camera); never returns.
    [[noreturn]] void Kill_Task() override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Clears the first `count` flags (at most kSlots), then marks BackXfer
    // and CcpSvr, which always count as answered.
    void InitStatus(std::atomic<int32_t>* flags, int count);
    // The first of the watched tasks 0, 1, 2, 3, 4, 5 and 7 whose alive flag
    // is clear, or 0 when all answered. The arguments are not used.
    int32_t EvalTaskStatus(int count, int unused);
    // The first task id below `count` whose ready flag is clear, or 0.
    int32_t ReadyForReset(int count);
    // Marks the monitor alive, then posts 1070 to CommsMgr, InspMgrTask, Bit
    // and CamTask; unregistered ones are skipped.
    void PollTasks();
    // Posts 1072 to InspMgrTask, Bit and CamTask, then to the monitor itself.
    void SendReset();

    // Suspends every registered task but the caller (step of the reboot;
    // used alone by tests). Tasks without a kernel task are skipped.
    void suspendOtherTasks();

    // What the loop has collected, for diagnostics.
    bool isAlive(TASK_ID id) const { return flagSet(m_aliveFlags.get(), id); }
    bool isReady(TASK_ID id) const { return flagSet(m_readyFlags.get(), id); }
    int32_t hoursOfOperation() const { return m_hoursOfOperation.load(); }
    bool isRunning() const { return m_running.load() != 0; }

private:
    void TaskMain(SEM_ID startup);
    void handle(CMF_Command_VAR* command);
    // Flushes the error log, locks out interrupts and task switching, stops
    // the other tasks, prepares the hardware and restarts the board.
    [[noreturn]] void reboot_camera();
    // Sets flags[id] when the command's variant is a VT_UI2 id of a slot.
    static void setFlagFrom(CMF_Command_VAR* command, std::atomic<int32_t>* flags);
    static bool flagSet(const std::atomic<int32_t>* flags, TASK_ID id);
    // Posts a new command without a value; deletes it when not queued.
    void post(TASK_ID receiver, uint32_t messageId, bool wait);

    TaskList* m_taskList;
    SystemError* m_systemError;
    // Bound so that they exist before the tasks that use them start.
    [[maybe_unused]] Stq* m_stq;
    [[maybe_unused]] SysStat* m_sysStat;
    CamHal* m_camHal;
    GlobISR* m_globIsr;
    // Indexed by TASK_ID; read by other tasks, written by the monitor's loop.
    std::unique_ptr<std::atomic<int32_t>[]> m_aliveFlags;
    std::unique_ptr<std::atomic<int32_t>[]> m_readyFlags;
    std::atomic<int32_t> m_hoursOfOperation;
    std::atomic<int32_t> m_running;
};

}  // namespace lmsx
