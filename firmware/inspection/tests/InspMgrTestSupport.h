#pragma once
// Helpers of the inspection manager's and the Tcl task's tests: the manager
// over the simulated device with recorders in the slots of the tasks it
// posts to, stored inspections written by our container writer, the codes
// of the system errors raised, and a static "Tool" package of test commands
// that scripts in the real interpreter can call.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/Stq.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "acquisition/tests/TimerQueueTestSupport.h"
#include "inspection/InspMgrTask.h"
#include "inspection/TclTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::inspmgr_support {

using timer_queue_support::Journal;
using timer_queue_support::RecorderTask;

// Bound of a semaphore take in a test, in ticks (the clock runs at 60 Hz).
inline int patienceTicks() { return static_cast<int>(ktest::kPatience.count()) * 60; }

// A mutex held by another task for as long as this object lives.
class HeldElsewhere {
public:
    explicit HeldElsewhere(SEM_ID mutex)
        : m_taken(semBCreate(SEM_Q_FIFO, SEM_EMPTY)), m_release(semBCreate(SEM_Q_FIFO, SEM_EMPTY))
    {
        m_holder = m_tasks.spawn([this, mutex] {
            semTake(mutex, WAIT_FOREVER);
            semGive(m_taken);
            semTake(m_release, WAIT_FOREVER);
            semGive(mutex);
        });
        EXPECT_EQ(semTake(m_taken, patienceTicks()), OK);
    }
    ~HeldElsewhere()
    {
        semGive(m_release);
        EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(m_holder); }));
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

private:
    ktest::Sem m_taken;
    ktest::Sem m_release;
    ktest::Tasks m_tasks;
    int m_holder = 0;
};

// Whether another task can take the mutex at once (it gives it back).
inline bool freeForAnotherTask(SEM_ID mutex)
{
    ktest::Sem done(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    std::atomic<bool> taken{false};
    ktest::Tasks tasks;
    tasks.spawn([&] {
        if (semTake(mutex, NO_WAIT) == OK) {
            taken = true;
            semGive(mutex);
        }
        semGive(done);
    });
    EXPECT_EQ(semTake(done, patienceTicks()), OK);
    return taken;
}

// A new command with one 16-bit value.
inline CMF_Command_VAR* commandU16(uint32_t id, uint16_t value)
{
    CMF_Variant variant;
    variant.tag = VT_UI2;
    variant.value.u16 = value;
    return new CMF_Command_VAR(id, variant);
}

// The codes of the system errors raised since the last call (or the test's
// start), in order, from the lines the error log writes to flash.
inline std::vector<int32_t> raisedErrors()
{
    SystemError* errors = SystemError::Instance();
    errors->save_to_flash();
    std::vector<int32_t> codes;
    const std::optional<std::string> path = volumeResolve(SystemError::kLogFile);
    std::ifstream log(path.value_or(""));
    std::string line;
    while (std::getline(log, line)) {
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos) {
            codes.push_back(std::stoi(line.substr(blank + 1)));
        }
    }
    errors->clear_system_error_log();
    return codes;
}

// Stores an inspection as the PC does: a container with its name and a
// compressed script, at the flash name of its number (1-999).
inline void storeInspection(uint32_t number, const std::string& script, bool compress = false)
{
    ioMkdir("/Tffs0/InspRoot");
    char name[64];
    std::snprintf(name, sizeof name, "/Tffs0/InspRoot/Insp0%03u.ins", number);
    InspectionContainer container(name, InspectionContainer::Replace);
    ASSERT_TRUE(container.SetInspectionName(("inspection " + std::to_string(number)).c_str()));
    ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), compress));
    ASSERT_TRUE(container.closeContainer());
}

// Stored inspections whose script cannot be read, each at its own number.
inline void storeUnreadableInspections()
{
    // 3: the compressed script damaged (its deflate stream begins after the
    // member's 512-byte header and 10-byte gzip header).
    std::string script;
    for (int i = 0; i < 200; ++i) {
        script += "set value" + std::to_string(i) + " " + std::to_string(i * 7919 % 10007) + "\n";
    }
    storeInspection(3, script, true);
    const std::string host = volumeResolve("/Tffs0/InspRoot/Insp0003.ins").value();
    std::string archive;
    {
        std::ifstream in(host, std::ios::binary);
        archive.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(archive.find("Inspect.tcl"), std::string::npos);
    const size_t header = archive.find("Inspect.tcl") / 512 * 512;
    for (size_t i = header + 512 + 12; i < header + 512 + 40 && i < archive.size(); ++i) {
        archive[i] = static_cast<char>(archive[i] ^ 0x5A);
    }
    std::ofstream(host, std::ios::binary | std::ios::trunc) << archive;
    // 4: no script member; 5: an empty one.
    InspectionContainer noScript("/Tffs0/InspRoot/Insp0004.ins", InspectionContainer::Replace);
    ASSERT_TRUE(noScript.SetInspectionName("no script"));
    ASSERT_TRUE(noScript.closeContainer());
    storeInspection(5, "");
}

// The 16-bit values of the commands of one id a recorder kept.
inline std::vector<uint16_t> valuesOf(const RecorderTask& recorder, uint32_t id)
{
    std::vector<uint16_t> values;
    for (CMF_Command_VAR* command : recorder.commands()) {
        if (command != nullptr && command->messageType == id) {
            values.push_back(command->getParam1().value.u16);
        }
    }
    return values;
}

// ---- The static "Tool" package of the tests ----
//   record value    appends the value to recorded()
//   running         1 while the manager's continue flag is set
//   qset            keeps the queue the Tcl task left for the package
struct ScriptRecord {
    std::mutex mutex;
    std::vector<std::string> values;
    CMF_MessageQueue* queue = nullptr;
};

inline ScriptRecord& scriptRecord()
{
    static ScriptRecord record;
    return record;
}

inline std::vector<std::string> recorded()
{
    std::lock_guard<std::mutex> lock(scriptRecord().mutex);
    return scriptRecord().values;
}

inline void clearRecorded()
{
    std::lock_guard<std::mutex> lock(scriptRecord().mutex);
    scriptRecord().values.clear();
    scriptRecord().queue = nullptr;
}

inline int recordCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "value");
        return TCL_ERROR;
    }
    std::lock_guard<std::mutex> lock(scriptRecord().mutex);
    scriptRecord().values.emplace_back(Tcl_GetString(objv[1]));
    return TCL_OK;
}

inline int runningCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    InspMgrTask* manager = InspMgrTask::m_instance_ptr;
    bool running = false;
    if (manager != nullptr) {
        MutexHold hold(manager->taskMutex());
        running = manager->m_continue;
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(running));
    return TCL_OK;
}

inline int qsetCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    std::lock_guard<std::mutex> lock(scriptRecord().mutex);
    scriptRecord().queue = TclTask::scriptQueue(interp);
    return TCL_OK;
}

inline int testToolInit(Tcl_Interp* interp)
{
    Tcl_CreateObjCommand(interp, "record", recordCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "running", runningCommand, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "qset", qsetCommand, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "tool", "1.0");
}

// Registers the package once per test program, before any interpreter loads it.
inline void registerTestTool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Tcl_FindExecutable(nullptr);
        Tcl_StaticPackage(nullptr, "Tool", testToolInit, nullptr);
    });
}

// ---- The Tcl task, started and stopped as a test needs it ----
class TclTaskRunner {
public:
    TclTaskRunner()
    {
        registerTestTool();
        clearRecorded();
        m_task = TclTask::Instance();
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        EXPECT_TRUE(m_task->Initialize(startup));
        EXPECT_EQ(semTake(startup, patienceTicks()), OK);
        semDelete(startup);
    }
    ~TclTaskRunner()
    {
        const int tid = m_task->get_task_id();
        if (m_task->putQueue(new CMF_Command_VAR(1072)) == 0) {
            EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); })) << "Tcl task did not end";
        }
        ConsoleCapture quiet;  // "taskDelete failed": the task has ended by itself
        delete TclTask::m_instance_ptr;
        TclTask::m_instance_ptr = nullptr;
    }
    TclTaskRunner(const TclTaskRunner&) = delete;
    TclTaskRunner& operator=(const TclTaskRunner&) = delete;

    TclTask* task() const { return m_task; }

    // Message 68 naming a script, as the manager sends it.
    void run(const std::string& name)
    {
        CMF_Variant value;
        value.tag = VT_LPSTR;
        value.count = static_cast<int32_t>(name.size() + 1);
        value.value.str = new char[name.size() + 1];
        std::memcpy(value.value.str, name.c_str(), name.size() + 1);
        auto* command = new CMF_Command_VAR(68, value);
        if (m_task->putQueue(command) != 0) {
            value.deleteArray();
            delete command;
            ADD_FAILURE() << "Tcl task queue full";
        }
    }

private:
    TclTask* m_task;
};

// ---- The manager over the simulated device ----
// Recorders stand in the slots of the timer queue, the camera task, the
// Tcl task, the remote commands, the PC link and the log and capture tasks;
// the test plays their part (a 1147 for the end of a script, a 1148 for the
// restart timer). The camera task and the timer queue exist but do not run.
class InspMgrTest : public camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        raisedErrors();
        // The three-pulse counter as the module loads it.
        InspMgrTask::m_psInterCounterState = 1;
        InspMgrTask::m_completedHwSelInspection = -1;
        backMon = std::make_unique<RecorderTask>(TASK_BACKMON, std::set<uint32_t>{1070});
        manager = InspMgrTask::Instance();
        // After the manager: the camera task and the timer queue it created
        // registered themselves, and the recorders take their slots.
        stq = std::make_unique<RecorderTask>(TASK_STQ, std::set<uint32_t>{1136}, &journal);
        cam = std::make_unique<RecorderTask>(TASK_CAMTASK, std::set<uint32_t>{61}, &journal);
        rcmd = std::make_unique<RecorderTask>(TASK_RCMDTASK, std::set<uint32_t>{1196, 1197, 1331, 1332, 1333, 1340, 1344},
                                              &journal);
        comms = std::make_unique<RecorderTask>(TASK_COMMSMGR, std::set<uint32_t>{}, &journal);
        capture = std::make_unique<RecorderTask>(TASK_CAPTURETASK, std::set<uint32_t>{1300}, &journal);
        log = std::make_unique<RecorderTask>(TASK_INSPLOGTASK, std::set<uint32_t>{1282}, &journal);
        if (withTclRecorder()) {
            tcl = std::make_unique<RecorderTask>(TASK_TCLTASK, std::set<uint32_t>{}, &journal);
        }
        storeInspection(1, "set inspection 1\n");
        storeInspection(2, "set inspection 2\n");
        manager->set_software_override_state(true);
        manager->set_software_override_inspection_number(1);
    }

    void TearDown() override
    {
        if (managerTid != 0) {
            taskDelete(managerTid);
        }
        // Before the manager goes: the recorders also hold its own commands.
        freeRecorded(tcl.get(), {68, 1128});
        freeRecorded(stq.get(), {1151});
        freeRecorded(cam.get(), {77});
        freeRecorded(comms.get(), {1002});
        delete InspMgrTask::m_instance_ptr;
        InspMgrTask::m_instance_ptr = nullptr;
        tcl.reset();
        log.reset();
        capture.reset();
        comms.reset();
        rcmd.reset();
        cam.reset();
        stq.reset();
        camtask_support::dropCameraSingletons();
        delete Stq::mInstance_;
        Stq::mInstance_ = nullptr;
        backMon.reset();
        CamHal::mInstance_ = nullptr;
        raisedErrors();
        CamHalTest::TearDown();
    }

    // Frees the heap commands of these ids that a recorder kept.
    static void freeRecorded(RecorderTask* recorder, std::set<uint32_t> ids)
    {
        if (recorder == nullptr) {
            return;
        }
        for (CMF_Command_VAR* command : recorder->commands()) {
            if (command != nullptr && ids.count(command->messageType) != 0) {
                command->getParam1().deleteArray();
                delete command;
            }
        }
    }

    // Whether a recorder stands in the Tcl task's slot (else a real one runs).
    virtual bool withTclRecorder() const { return true; }

    // Spawns the manager's own task and waits until its loop runs.
    void startManager()
    {
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        managerTid = taskSpawn("InspMgrTask", 70, 0, 10000, &InspMgrTask::MainWrapper,
                               reinterpret_cast<intptr_t>(manager), reinterpret_cast<intptr_t>(startup));
        ASSERT_NE(managerTid, ERROR);
        ASSERT_EQ(semTake(startup, patienceTicks()), OK);
        semDelete(startup);
        sync();
    }

    // Posts and waits until the manager has handled everything posted before.
    void post(CMF_Command_VAR* command)
    {
        ASSERT_EQ(manager->putQueue(command), 0);
        sync();
    }

    void sync()
    {
        const size_t before = backMon->count(1070);
        ASSERT_EQ(manager->putQueue(new CMF_Command_VAR(1070)), 0);
        ASSERT_TRUE(ktest::eventually([&] { return backMon->count(1070) > before; })) << "manager does not answer";
    }

    TY_INSPECT_MODE mode()
    {
        TY_INSPECT_MODE current = INSPECT_MODE_IDLE;
        manager->get_inspection_mode(current);
        return current;
    }

    bool executing()
    {
        bool running = false;
        manager->is_inspection_executing(running);
        return running;
    }

    int current()
    {
        int inspection = -2;
        manager->get_current_inspection(inspection);
        return inspection;
    }

    // The scripts the manager asked the Tcl task to run.
    std::vector<std::string> scriptsStarted() const
    {
        std::vector<std::string> names;
        for (CMF_Command_VAR* command : tcl->commands()) {
            if (command->messageType == 68) {
                names.emplace_back(command->getParam1().value.str);
            }
        }
        return names;
    }

    // What the test thread and the tasks it spawns print.
    ConsoleCapture console;
    Journal journal;
    std::unique_ptr<RecorderTask> backMon;
    std::unique_ptr<RecorderTask> stq;
    std::unique_ptr<RecorderTask> cam;
    std::unique_ptr<RecorderTask> rcmd;
    std::unique_ptr<RecorderTask> comms;
    std::unique_ptr<RecorderTask> capture;
    std::unique_ptr<RecorderTask> log;
    std::unique_ptr<RecorderTask> tcl;
    InspMgrTask* manager = nullptr;
    int managerTid = 0;
    // Fixed commands of the senders the test plays.
    CMF_Command_VAR endOfScript{1147};
    CMF_Command_VAR restartTimer{1148};
};

}  // namespace lmsx::test::inspmgr_support
