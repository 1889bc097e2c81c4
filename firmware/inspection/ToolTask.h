#pragma once
// ToolTask: the worker task of the older R7 release. It runs one function at
// a time on request, so that a caller can run a tool's code in another task,
// wait for it, and replace the worker when it hangs. Only the R7 build of
// this module carries it; the R7 tool bindings make the singleton when they
// are built, and nothing starts its task before the first kill (nothing
// posts work to it either). It takes task slot 10, which that release
// leaves free.
//
// One request at a time: start_tool_execution, then wait_for_tool_to_execute
// (or kill_tool_execution when it takes too long). A killed function goes at
// its next blocking call, as every deleted task does on this platform.
#include <atomic>
#include <cstdint>

#include "inspection/InspectionTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CMF_Command_VAR;
class SystemError;

class ToolTask : public InspectionTask {
public:
    using ToolFunction = void (*)();

    static ToolTask* m_instance_ptr;
    static SEM_ID m_sync_tooltask_singleton;
    // Binary, FIFO, created full: given when a request has run or failed.
    static SEM_ID m_tool_execution_complete_sem;
    // 1 when the last request failed (no function, killed), 0 when it ran.
    static std::atomic<int32_t> m_tool_execution_error;

    // Created on first use under m_sync_tooltask_singleton.
    static ToolTask* Instance();

    ToolTask();
    ~ToolTask() override;

    // Waits for room. 0 when queued.
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "ToolTask" (priority 90), which gives `startup` once it runs.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    void Shutdown() {}

    // Empties the completion semaphore, then asks the task to run the
    // function. A null function, or a request the queue refuses, fails at
    // once (error 1, semaphore given). True when a function was given.
    bool start_tool_execution(ToolFunction function);
    // Blocks until the request has run or failed; the error flag.
    int32_t wait_for_tool_to_execute();
    // Replaces a task stuck in its function by a new one while task
    // switching is locked, waits on the start semaphore, then fails the
    // request (error 1) so that its waiter returns. The start semaphore is
    // made full, so a kill waits for the task the kill before it started.
    void kill_tool_execution();

private:
    void TaskMain(SEM_ID startup);
    void runRequest(CMF_Command_VAR* command);

    SystemError* m_system_error;
    int32_t m_running;
    // Binary, created full; given by each task started by
    // kill_tool_execution once it runs.
    SEM_ID m_start_sem;
};

}  // namespace lmsx
