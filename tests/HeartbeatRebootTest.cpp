// The monitor tasks with the timer queue and the fast task as start-up
// brings them up over the simulated device: every task's announcement
// reaches the monitor, a task whose heartbeat stopped is reported at the next
// poll, and the reboot the PC link then orders ends the process with the
// reboot code (on which the launcher starts it again), the error log flushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "runtime/watchpost/BackMon.h"
#include "runtime/watchpost/Bit.h"
#include "runtime/watchpost/tests/WatchpostTestSupport.h"
#include "vxworks/reboot.h"

namespace lmsx::heartbeat_reboot_test {

using test::watchpost_support::Deliveries;
using test::watchpost_support::eventually;
using test::watchpost_support::reportedCodes;
using test::watchpost_support::StandInTask;

class HeartbeatRebootTest : public test::watchpost_support::WatchpostTest {
protected:
    // Ends the death test's process when `holds` is false; what failed goes to stderr.
    static void require(bool holds, const char* what)
    {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }

    size_t polls() const { return occurrences("Trying to puttimer1\n") + occurrences("Trying to puttimer2\n"); }

    // One poll to ask, one to evaluate once the tasks that answer have
    // answered; what the evaluation printed.
    std::string pollTwice(BackMon& backMon, std::initializer_list<TASK_ID> answering)
    {
        const size_t before = polls();
        require(backMon.putQueue(new CMF_Command_VAR(BackMon::kPollMessage)) == 0, "poll queued");
        require(eventually([&] { return polls() == before + 1; }), "first poll handled");
        // Each task answers from its own queue, in its own time.
        require(eventually([&] {
                    return std::all_of(answering.begin(), answering.end(),
                                       [&](TASK_ID id) { return backMon.isAlive(id); });
                }),
                "answers handled");
        const size_t already = console->text().size();
        require(backMon.putQueue(new CMF_Command_VAR(BackMon::kPollMessage)) == 0, "poll queued");
        require(eventually([&] { return polls() == before + 2; }), "second poll handled");
        return console->text().substr(already);
    }
};

TEST_F(HeartbeatRebootTest, StoppedHeartbeatIsReportedAndTheRebootRestartsTheSensor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this test again in a process of its own, with a
    // data root of its own; the log is written into this process's root.
    setenv("LMSX_HEARTBEAT_ROOT", root.path().c_str(), 0);
    EXPECT_EXIT(
        {
            // Bound on a hung reboot.
            std::thread([] {
                std::this_thread::sleep_for(3 * ktest::kPatience);
                std::fprintf(stderr, "failed: no reboot\n");
                std::_Exit(3);
            }).detach();
            // Start-up order: the monitor, the built-in test, the fast task, then the timer queue.
            auto* backMon = new BackMon();
            auto* bit = new Bit();
            auto* fast = new FastTask();
            GlobISR::Instance()->connectInts();
            for (BaseTask* task : {static_cast<BaseTask*>(backMon), static_cast<BaseTask*>(bit),
                                   static_cast<BaseTask*>(fast), static_cast<BaseTask*>(Stq::Instance())}) {
                start(*task);
            }
            // The PC link, the inspection manager and the camera task answer as theirs will.
            Deliveries log;
            StandInTask commsMgr(TASK_COMMSMGR, log, true);
            StandInTask inspMgr(TASK_INSPMGR, log, true);
            StandInTask camTask(TASK_CAMTASK, log, true);

            require(eventually([&] {
                        return backMon->isAlive(TASK_BIT) && backMon->isAlive(TASK_FASTTASK) &&
                               backMon->isAlive(TASK_STQ);
                    }),
                    "announcements at start");
            require(pollTwice(*backMon, {TASK_BACKMON, TASK_BIT, TASK_COMMSMGR, TASK_INSPMGR, TASK_CAMTASK}) ==
                        "Trying to puttimer1\n",
                    "every watched task answers");

            // The built-in test stops: its heartbeat with it.
            require(TaskList::Instance()->PostCommand(TASK_BIT, new CMF_Command_VAR(BackMon::kStopMessage)) == 0,
                    "stop queued");
            require(eventually([&] { return !bit->isRunning(); }), "built-in test stopped");
            require(pollTwice(*backMon, {TASK_BACKMON, TASK_COMMSMGR, TASK_INSPMGR, TASK_CAMTASK}) ==
                        "Error in task#5\nTrying to puttimer2\n",
                    "stopped task reported");

            // The PC link reboots the sensor from its own task.
            std::error_code ignored;
            std::filesystem::remove_all(root.path(), ignored);
            volumeSetDataRoot(std::getenv("LMSX_HEARTBEAT_ROOT"));
            ktest::Tasks pcLink;
            pcLink.spawn([] { TaskList::Instance()->GetTask(TASK_BACKMON)->Kill_Task(); }, 80, "CcpSvr");
            for (;;) {
                taskDelay(60);
            }
        },
        testing::ExitedWithCode(LMSX_REBOOT_EXIT_CODE), "");
    unsetenv("LMSX_HEARTBEAT_ROOT");
    // The built-in test's exit, reported before the reboot, reached flash.
    EXPECT_EQ(reportedCodes(), std::vector<int>{Bit::kErrorExiting});
}

}  // namespace lmsx::heartbeat_reboot_test
