#pragma once
// Helpers of the camera command's tests: the timer queue, the trigger task
// and the camera task running over the simulated device (as the camera
// task's own tests bring them up), the inspection manager's object (its
// task does not run: the test plays its part through its flags), a
// recorder in the remote-command task's slot, and an interpreter with the
// package loaded. Scripts run in the test's task; a run that still waits
// for an image or a single step after the tests' patience is released, so
// that a fault fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "acquisition/tests/CamTaskTestSupport.h"
#include "bindings/CameraShim.h"
#include "bindings/tests/BindTestSupport.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx::test::camera_script {

using camtask_support::RecorderTask;

// Releases a script run that still waits after the tests' patience, before
// the watchdog is destroyed: drops the camera's pending snap (61) and gives
// a single step. Records whether it had to.
class RunWatchdog {
public:
    RunWatchdog(CamTask* cam, InspMgrTask* manager)
        : m_thread([this, cam, manager] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, ktest::kPatience, [this] { return m_finished; })) {
                  m_fired = true;
                  lock.unlock();
                  cam->putQueue(new CMF_Command_VAR(61));
                  semGive(manager->m_single_step_sem);
              }
          })
    {
    }
    ~RunWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
        EXPECT_FALSE(m_fired.load()) << "a script run waited beyond the tests' patience";
    }
    RunWatchdog(const RunWatchdog&) = delete;
    RunWatchdog& operator=(const RunWatchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

class CameraScriptTest : public camtask_support::CamTaskTest {
protected:
    void SetUp() override
    {
        CamTaskTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startCamera());
        snapOnRequest();
        manager = InspMgrTask::Instance();
        // After the manager, which took the slot: the recorder stands in
        // for its task, which does not run here.
        inspMgr = std::make_unique<RecorderTask>(TASK_INSPMGR);
        rcmd = std::make_unique<RecorderTask>(TASK_RCMDTASK, std::set<uint32_t>{1331, 1332, 1333, 1334, 1340});
        interp = std::make_unique<bindtest::PackageInterp>();
    }
    void TearDown() override
    {
        interp.reset();
        rcmd.reset();
        delete InspMgrTask::m_instance_ptr;
        InspMgrTask::m_instance_ptr = nullptr;
        CamTaskTest::TearDown();
    }

    // The manager's flags as the manager sets them for an inspection.
    void running(bool toolsMayRun, bool goOn)
    {
        MutexHold hold(manager->taskMutex());
        manager->m_tools_may_run = toolsMayRun;
        manager->m_continue = goOn;
    }
    bool toolsMayRun()
    {
        MutexHold hold(manager->taskMutex());
        return manager->m_tools_may_run;
    }
    bool goesOn()
    {
        MutexHold hold(manager->taskMutex());
        return manager->m_continue;
    }

    // Evaluates a script in the test's task with the snap watchdog.
    int eval(const std::string& script, std::string* result = nullptr)
    {
        RunWatchdog watchdog(cam, manager);
        return interp->eval(script, result);
    }
    std::string evalOk(const std::string& script)
    {
        std::string result;
        EXPECT_EQ(eval(script, &result), TCL_OK) << script << ": " << result;
        return result;
    }

    // The script fails with a result that holds `message`.
    void expectError(const std::string& script, const std::string& message)
    {
        SCOPED_TRACE(script);
        std::string result;
        EXPECT_EQ(eval(script, &result), TCL_ERROR);
        EXPECT_NE(result.find(message), std::string::npos) << result;
    }

    // Waits until the camera task has handled everything posted before.
    void drainCamera() { ASSERT_TRUE(drained(cam, new CMF_Command_VAR(1070))); }

    InspMgrTask* manager = nullptr;
    std::unique_ptr<RecorderTask> rcmd;
    std::unique_ptr<bindtest::PackageInterp> interp;
};

}  // namespace lmsx::test::camera_script
