// The inspection manager's and the Tcl task's own cost per iteration of an
// inspection with no tools: the manager started as start-up starts it (with
// its Tcl task), a stored inspection whose script loops on a stand-in for
// the inspection manager command (the iteration's bookkeeping under the
// manager's task mutex), from the start request to the manager idle again.
// The fixed cost of a start (extracting the script, message 68, 1147) is
// spread over the iterations; the rate is reported per iteration.
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "BenchSensor.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

// Given by the last iteration, so that the benchmark waits without taking
// the manager's locks.
SEM_ID lastIteration = semBCreate(SEM_Q_FIFO, SEM_EMPTY);

// What the inspection manager command does to the manager per iteration,
// without tools, verdict outputs or logging.
int iterationCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    InspMgrTask* manager = InspMgrTask::m_instance_ptr;
    MutexHold hold(manager->taskMutex());
    ++manager->m_iteration_count;
    ++*manager->m_current_pass;
    if (manager->m_max_iterations > 0 && manager->m_iteration_count >= manager->m_max_iterations) {
        manager->m_continue = false;
        semGive(lastIteration);
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(manager->m_continue));
    return TCL_OK;
}

int benchToolInit(Tcl_Interp* interp)
{
    Tcl_CreateObjCommand(interp, "inspmgr", iterationCommand, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "tool", "1.0");
}

void storeScript()
{
    ioMkdir("/Tffs0/InspRoot");
    const std::string script = "while {[inspmgr]} {}\n";
    InspectionContainer container("/Tffs0/InspRoot/Insp0001.ins", InspectionContainer::Replace);
    container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false);
    container.closeContainer();
}

// The manager and its Tcl task over the simulated R8 sensor, running
// inspection 1; the other tasks' slots stay empty. Once per process: the
// tasks live until it ends.
InspMgrTask* bringUp()
{
    static TempDataRoot root;
    static InspMgrTask* manager = nullptr;
    if (manager != nullptr) {
        return manager;
    }
    bringUpR8Hal();
    Tcl_FindExecutable(nullptr);
    Tcl_StaticPackage(nullptr, "Tool", benchToolInit, nullptr);
    storeScript();
    manager = InspMgrTask::Instance();
    TaskList::Instance()->SetTask(TASK_STQ, nullptr);
    TaskList::Instance()->SetTask(TASK_CAMTASK, nullptr);
    manager->set_software_override_state(true);
    manager->set_software_override_inspection_number(1);
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    manager->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    semDelete(startup);
    return manager;
}

bool executing(InspMgrTask* manager)
{
    bool running = false;
    manager->is_inspection_executing(running);
    return running;
}

void BM_IterationWithoutTools(benchmark::State& state)
{
    InspMgrTask* manager = bringUp();
    const int32_t iterations = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        manager->set_max_iterations(iterations);
        manager->reset_iteration_count();
        CMF_Variant inspect;
        inspect.tag = VT_UI2;
        inspect.value.u16 = INSPECT_MODE_INSPECT;
        manager->putQueue(new CMF_Command_VAR(1126, inspect));
        semTake(lastIteration, WAIT_FOREVER);
        while (executing(manager)) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * iterations);
    state.counters["per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * iterations,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_IterationWithoutTools)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace lmsx::bench
