#pragma once
// Helpers of the tests that run whole inspections: the simulated device with
// the timer queue, the camera task, and the inspection manager with its
// capture, inspection-log and Tcl tasks, as start-up brings them up; the Tcl
// task loads this module's package. The I/O pins source (a high level is
// on): pin 0 is an input, pin 1 the pass output and pin 2 the fail output. A test stores an inspection, starts it
// and drives it with trigger edges.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acquisition/CamTask.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "bindings/CaptureLogControl.h"
#include "bindings/InspLogControl.h"
#include "inspection/CaptureTask.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "inspection/TclTask.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "sensorhw/DiscreteIo.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::inspection_cycle {

using test::camhal_support::makePicture;
using test::camhal_support::TestPicture;
using test::camtask_support::command;

constexpr int kPassPin = 1;
constexpr int kFailPin = 2;

class ScriptCycleTest : public timer_queue_support::RunningQueueTest {
protected:
    void SetUp() override
    {
        RunningQueueTest::SetUp();
        inspmgr_support::raisedErrors();
        InspMgrTask::m_psInterCounterState = 1;
        InspMgrTask::m_completedHwSelInspection = -1;
        IO_CONFIG_STRUCT input{0, IO_PNP, IO_INPUT};
        IO_CONFIG_STRUCT pass{kPassPin, IO_PNP, IO_PASS};
        IO_CONFIG_STRUCT fail{kFailPin, IO_PNP, IO_FAIL};
        hal->configure_io_line(input);
        hal->configure_io_line(pass);
        hal->configure_io_line(fail);
    }

    void TearDown() override
    {
        shutDownSensor();
        test::camtask_support::dropCameraSingletons();
        inspmgr_support::raisedErrors();
        RunningQueueTest::TearDown();
    }

    // The camera task (snap on request, the hardware trigger) and the
    // manager with its helpers, images of the test's own added before.
    void startSensor()
    {
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        cam = CamTask::Instance();
        ASSERT_TRUE(cam->Initialize(startup));
        ASSERT_EQ(semTake(startup, inspmgr_support::patienceTicks()), OK);
        postCamera(command(1007, VT_UI4, 0));
        postCamera(command(81, VT_UI4, sensorhw::ImagerHead::kReferenceExposureUs));
        postCamera(command(77, VT_UI2, SNAP_ON_REQUEST));
        postCamera(command(76, VT_UI2, TRIGGER_TRIGGERED));
        manager = InspMgrTask::Instance();
        ASSERT_TRUE(manager->Initialize(startup));
        ASSERT_EQ(semTake(startup, inspmgr_support::patienceTicks()), OK);
        semDelete(startup);
        manager->set_software_override_state(true);
    }

    // Stores the script as inspection n and starts it in inspect mode.
    void startInspection(uint32_t n, const std::string& script)
    {
        inspmgr_support::storeInspection(n, script);
        manager->set_software_override_inspection_number(n);
        postManager(inspmgr_support::commandU16(1126, INSPECT_MODE_INSPECT));
        ASSERT_TRUE(ktest::eventually([&] { return executing() && cam->get_waiting_for_trigger(); }))
            << console.text();
    }

    void stopInspection()
    {
        postManager(inspmgr_support::commandU16(1126, INSPECT_MODE_IDLE));
        EXPECT_TRUE(ktest::eventually([&] { return !executing(); })) << "the script did not end";
    }

    // One trigger edge; returns once the script has ended that iteration
    // (the next snap waits for its trigger, or the script has ended).
    void trigger()
    {
        const int32_t before = iterations();
        ASSERT_TRUE(device().triggerEdge(200));
        ASSERT_TRUE(ktest::eventually([&] {
            return iterations() > before && (cam->get_waiting_for_trigger() || !executing());
        })) << console.text();
    }

    int32_t iterations()
    {
        int32_t count = 0;
        manager->get_iteration_count(count);
        return count;
    }

    bool executing()
    {
        bool running = false;
        manager->is_inspection_executing(running);
        return running;
    }

    void counts(int32_t& pass, int32_t& fail) { manager->get_pass_fail_count(pass, fail); }

    // The script as the end of the inspection wrote it to the RAM disk.
    static std::string ramDiskScript()
    {
        std::ifstream file(volumeResolve("/RamDisk0/Inspect.tcl").value_or(""));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static bool pin(int n) { return (device().outputs().value >> n & 1) != 0; }
    static uint32_t leds() { return device().leds().value; }

    void postManager(CMF_Command_VAR* message)
    {
        ASSERT_EQ(manager->putQueue(message), 0);
        ASSERT_TRUE(drained(manager, new CMF_Command_VAR(1070)));
    }

    void postCamera(CMF_Command_VAR* message)
    {
        ASSERT_EQ(cam->putQueue(message), 0);
        ASSERT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
    }

    // Stops the inspection and ends the tasks (once).
    void shutDownSensor()
    {
        if (manager != nullptr) {
            stopInspection();
            endTasks();
        }
    }

    ConsoleCapture console;
    CamTask* cam = nullptr;
    InspMgrTask* manager = nullptr;

private:
    // The Tcl, capture and log tasks end on 1072; the manager's loop does not.
    void endTasks()
    {
        for (BaseTask* task : {static_cast<BaseTask*>(TclTask::m_instance_ptr),
                               static_cast<BaseTask*>(CaptureTask::m_instance_ptr),
                               static_cast<BaseTask*>(InspLogTask::m_instance_ptr)}) {
            const int tid = task->get_task_id();
            if (task->putQueue(new CMF_Command_VAR(1072)) == 0) {
                EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); }));
            }
        }
        taskDelete(manager->get_task_id());
        delete InspLogControl::m_instance_ptr;
        InspLogControl::m_instance_ptr = nullptr;
        delete CaptureLogControl::m_instance_ptr;
        CaptureLogControl::m_instance_ptr = nullptr;
        delete TclTask::m_instance_ptr;
        TclTask::m_instance_ptr = nullptr;
        delete CaptureTask::m_instance_ptr;
        CaptureTask::m_instance_ptr = nullptr;
        delete InspLogTask::m_instance_ptr;
        InspLogTask::m_instance_ptr = nullptr;
        delete InspMgrTask::m_instance_ptr;
        InspMgrTask::m_instance_ptr = nullptr;
        manager = nullptr;
        if (cam != nullptr) {
            postCamera(command(76, VT_UI2, TRIGGER_IMMEDIATE));
            EXPECT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed() && !cam->isCapturing(); }));
            EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
            sync();
            cam = nullptr;
        }
    }
};

}  // namespace lmsx::test::inspection_cycle
