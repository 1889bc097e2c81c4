// Task start-up: every task object is started strictly after the one before
// it has signalled that it is up, then the comm ports are opened.
#include <cstddef>
#include <string>

#include "acquisition/CamTask.h"
#include "inspection/InspMgrTask.h"
#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace startline {

SEM_ID task_sync_sem = nullptr;
CommPortHandler* comm_port_handler_ptr = nullptr;

}  // namespace startline

using namespace startline;

namespace {

// How long a task may take to signal before the console names it; the wait
// goes on after that.
constexpr int kReportAfterSeconds = 10;

struct TaskToStart {
    const char* name;
    BaseTask* task;
};

// Waits for the task's signal without a bound. While it is overdue, the
// console names the task again and again, with what the task has said about
// why; the system errors raised meanwhile go to flash, as nothing else that
// would write them may be running yet.
void awaitStarted(const TaskToStart& entry)
{
    while (semTake(task_sync_sem, kReportAfterSeconds * sysClkRateGet()) != OK) {
        const std::string why = entry.task->startupTrouble();
        conPrintf("Console initialize_software() - still waiting for task %s to start%s%s\n", entry.name,
                  why.empty() ? "" : " - ", why.c_str());
        if (system_error != nullptr) {
            system_error->save_to_flash();
        }
    }
}

}  // namespace

void initialize_software()
{
    task_sync_sem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    // The start order. Tasks of subsystems not built yet keep their places as
    // comments; each is started here once its object exists.
    const TaskToStart order[] = {
        {"BackMon", backmon_task_ptr},
        {"Bit", bit_task_ptr},
        {"FastTask", fast_task_ptr},
        {"CamTask", cam_task_ptr},  // starts the trigger task first
        {"Stq", stq_task_ptr},
        {"IdleCalc", idlecalc_task_ptr},
        {"BackXfer", backxfer_task_ptr},
        {"DataXfer", dataxfer_task_ptr},
        {"CcpSvr", ccpsvr_task_ptr},
        {"CommsMgr", commsmgr_task_ptr},
        {"InspMgrTask", inspmgr_task_ptr},  // starts the capture, inspection-log and Tcl tasks first
        {"EthernetIP", ethernet_ip_ptr},  // gives its signal before the kits open their sockets
        {"RemoteCmdTask", remote_cmd_task_ptr},
        {"DiscoverServer", discover_server},
        {"WebPages", web_server},
        {"BitMap_Xfer", bitmapxfer_task_ptr},  // gives its signal before it waits for the PC
    };
    for (const TaskToStart& entry : order) {
        if (entry.task == nullptr) {
            continue;
        }
        // A task that was never spawned never signals: waiting would hold the
        // start-up for ever.
        if (!entry.task->Initialize(task_sync_sem)) {
            conPrintf("Console initialize_software() ERROR - task %s not started\n", entry.name);
            continue;
        }
        awaitStarted(entry);
    }
    comm_port_handler_ptr = CommPortHandler::Instance();
    comm_port_handler_ptr->initialize_all_ports();
}

}  // namespace lmsx
