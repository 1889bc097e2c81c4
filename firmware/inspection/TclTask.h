#pragma once
// TclTask: owns the sensor's one Tcl interpreter and runs the inspection
// scripts in it. At its start it loads the static package "Tool" (the tool
// bindings), hands its queue to the package and then confines the
// interpreter: inspection scripts come from outside, so everything that
// reaches files, processes, sockets or the process itself (exec, open,
// socket, file, cd, load, source, exit, interp invokehidden, ...) is hidden
// from them, as in a safe interpreter. The task reads scripts itself.
//
// Messages: 68 runs the script named by its string, runs `cleanup` and
// always answers 1147 to the inspection manager; 1070 is answered to the
// background monitor; 1072 ends the task. While a script runs, this task
// does not read its queue: the script's inspection manager command does.
#include <cstddef>
#include <cstdint>

#include "inspection/InspectionTask.h"
#include "vxworks/semLib.h"

struct Tcl_Interp;

namespace lmsx {

class CMF_Command_VAR;
class CMF_MessageQueue;
class SystemError;

class TclTask : public InspectionTask {
public:
    // The script name as the task keeps it, terminator included.
    static constexpr size_t kScriptNameSize = 100;
    // The interpreter's association under which the task leaves its queue
    // (a CMF_MessageQueue*) for the package's `qset`; see scriptQueue.
    static constexpr const char* kQueueAssocKey = "lmsx::TclTask::queue";

    static TclTask* m_instance_ptr;
    static SEM_ID m_sync_tcltask_singleton;

    // Created on first use under the class mutex.
    static TclTask* Instance();

    TclTask();
    // Deletes the task when it still runs, then the end-of-script command.
    ~TclTask() override;

    // Waits for room. 0 when queued.
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "TclTask", which gives `startup` once the interpreter is ready.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    void Shutdown() {}

    // The Tcl task's queue as the package command `qset` finds it in the
    // interpreter it runs in (null in any other interpreter).
    static CMF_MessageQueue* scriptQueue(Tcl_Interp* interp);

private:
    void TaskMain(SEM_ID startup);
    void createInterpreter();
    void confineInterpreter();
    // Handles one command and deletes it.
    void dispatch(CMF_Command_VAR* command);
    void runScript(CMF_Command_VAR& command);
    // Reads the script file through the sensor's volumes and evaluates it.
    int evalScriptFile(const char* name);
    // Invokes one command word without substitution; its result is ignored.
    void invoke(const char* word);
    void printErrorInfo(const char* heading);

    Tcl_Interp* m_interp;
    SystemError* m_system_error;
    // 1147, posted to the inspection manager after every script; never
    // deleted by its receiver.
    CMF_Command_VAR* m_end_of_script;
    bool m_run;
};

}  // namespace lmsx
