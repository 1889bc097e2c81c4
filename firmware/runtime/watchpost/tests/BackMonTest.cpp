// The background monitor: poll evaluation, flags, hours, the reset order,
// short receives, and the reboot path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "WatchpostTestSupport.h"
#include "board/sysLib.h"
#include "runtime/watchpost/BackMon.h"
#include "runtime/watchpost/Bit.h"
#include "vxworks/kernelCore.h"
#include "vxworks/reboot.h"

namespace lmsx::back_mon_test {

using test::watchpost_support::commandWithId;
using test::watchpost_support::Deliveries;
using test::watchpost_support::eventually;
using test::watchpost_support::reported;
using test::watchpost_support::reportedCodes;
using test::watchpost_support::StandInTask;

class BackMonTest : public test::watchpost_support::WatchpostTest {
protected:
    void SetUp() override
    {
        WatchpostTest::SetUp();
        backMon = std::make_unique<BackMon>();
    }
    void stopTasks() override
    {
        // Answers still queued are handled (and freed) first.
        if (backMon != nullptr && backMon->isRunning()) {
            sync();
        }
        backMon.reset();
        standIns.clear();
    }

    StandInTask& standIn(TASK_ID id, bool answers)
    {
        standIns.push_back(std::make_unique<StandInTask>(id, log, answers));
        return *standIns.back();
    }
    void post(CMF_Command_VAR* command) { ASSERT_EQ(backMon->putQueue(command), 0); }
    void post(uint32_t id) { post(new CMF_Command_VAR(id)); }

    // Posts 1073 and waits until the monitor has handled it, and so
    // everything queued before it.
    void sync()
    {
        const size_t before = occurrences("Trying to puttimer4");
        post(1073);
        ASSERT_TRUE(printed("Trying to puttimer4", before + 1));
    }

    // Polls evaluated so far.
    size_t polls() const { return occurrences("Trying to puttimer1\n") + occurrences("Trying to puttimer2\n"); }

    Deliveries log;
    std::vector<std::unique_ptr<StandInTask>> standIns;
    std::unique_ptr<BackMon> backMon;
};

TEST_F(BackMonTest, PollReportsTheFirstWatchedTaskThatDidNotAnswer)
{
    StandInTask& commsMgr = standIn(TASK_COMMSMGR, false);
    StandInTask& inspMgr = standIn(TASK_INSPMGR, false);
    StandInTask& bit = standIn(TASK_BIT, false);
    StandInTask& camTask = standIn(TASK_CAMTASK, false);
    // Never polled and never reported.
    standIn(TASK_STQ, false);
    standIn(TASK_IDLECALC, false);
    start(*backMon);

    struct Case {
        bool commsMgr, inspMgr, bit, camTask;
        const char* report;  // nullptr: all answered
    };
    const Case cases[] = {
        {false, false, false, false, "Error in task#2\nTrying to puttimer2\n"},
        {true, false, false, false, "Error in task#3\nTrying to puttimer2\n"},
        {true, true, false, false, "Error in task#5\nTrying to puttimer2\n"},
        {true, true, true, false, "Error in task#7\nTrying to puttimer2\n"},
        {true, true, true, true, "Trying to puttimer1\n"},
        {false, true, true, true, "Error in task#2\nTrying to puttimer2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        commsMgr.answers = c.commsMgr;
        inspMgr.answers = c.inspMgr;
        bit.answers = c.bit;
        camTask.answers = c.camTask;
        // This round polls; the next one evaluates the answers.
        const size_t before = polls();
        post(BackMon::kPollMessage);
        ASSERT_TRUE(eventually([&] { return polls() == before + 1; }));
        sync();
        const size_t already = console->text().size();
        post(BackMon::kPollMessage);
        ASSERT_TRUE(eventually([&] { return polls() == before + 2; }));
        EXPECT_EQ(console->text().substr(already), c.report);
    }
    sync();
    // Each poll asked the four watched tasks, the monitor's own flag set by its own answer.
    for (TASK_ID id : {TASK_COMMSMGR, TASK_INSPMGR, TASK_BIT, TASK_CAMTASK}) {
        EXPECT_EQ(log.count(id, BackMon::kAliveMessage), 2 * std::size(cases)) << id;
    }
    EXPECT_EQ(log.count(TASK_STQ, BackMon::kAliveMessage), 0u);
    EXPECT_TRUE(backMon->isAlive(TASK_BACKMON));
}

TEST_F(BackMonTest, FirstPollAfterStartReportsTheFirstTaskNotYetAnnounced)
{
    // The monitor announces itself at start; Bit announces itself as it starts.
    start(*backMon);
    post(commandWithId(BackMon::kAliveMessage, TASK_BIT));
    post(commandWithId(BackMon::kAliveMessage, TASK_COMMSMGR));
    post(BackMon::kPollMessage);
    EXPECT_TRUE(printed("Error in task#3\nTrying to puttimer2\n"));
}

TEST_F(BackMonTest, FlagsAreSetOnlyByATaskIdOfTheUnsigned16BitType)
{
    start(*backMon);
    post(commandWithId(BackMon::kAliveMessage, TASK_COMMSMGR, VT_I2));
    post(commandWithId(BackMon::kAliveMessage, TaskList::kSlots));
    post(new CMF_Command_VAR(BackMon::kAliveMessage));
    post(commandWithId(BackMon::kReadyMessage, TASK_BIT, VT_I2));
    post(commandWithId(BackMon::kReadyMessage, TaskList::kSlots));
    sync();
    EXPECT_FALSE(backMon->isAlive(TASK_COMMSMGR));
    EXPECT_FALSE(backMon->isReady(TASK_BIT));
    // BackXfer and CcpSvr always count as answered and ready.
    EXPECT_EQ(backMon->ReadyForReset(TaskList::kSlots), TASK_COMMSMGR);

    post(commandWithId(BackMon::kAliveMessage, TASK_COMMSMGR));
    post(commandWithId(BackMon::kReadyMessage, TASK_COMMSMGR));
    sync();
    EXPECT_TRUE(backMon->isAlive(TASK_COMMSMGR));
    EXPECT_TRUE(backMon->isReady(TASK_COMMSMGR));
    EXPECT_EQ(backMon->ReadyForReset(TaskList::kSlots), TASK_INSPMGR);
    EXPECT_EQ(backMon->ReadyForReset(TASK_INSPMGR), 0);
}

TEST_F(BackMonTest, HoursAreCountedAndOtherIdsIgnored)
{
    start(*backMon);
    post(9999);
    for (int i = 0; i < 3; ++i) {
        sync();
    }
    EXPECT_EQ(backMon->hoursOfOperation(), 3);
    EXPECT_TRUE(reportedCodes().empty());
    EXPECT_TRUE(backMon->isRunning());
}

TEST_F(BackMonTest, ResetStopsInspectionManagerBitAndCameraTaskThenTheMonitor)
{
    standIn(TASK_INSPMGR, true);
    standIn(TASK_BIT, true);
    standIn(TASK_CAMTASK, true);
    standIn(TASK_COMMSMGR, true);
    start(*backMon);
    post(BackMon::kResetMessage);
    ASSERT_TRUE(eventually([&] { return !backMon->isRunning(); }));
    const std::vector<std::pair<TASK_ID, uint32_t>> expected = {
        {TASK_INSPMGR, 1072}, {TASK_BIT, 1072}, {TASK_CAMTASK, 1072}};
    EXPECT_EQ(log.entries(), expected);
    EXPECT_TRUE(printed("Trying to puttimer3\n"));
    EXPECT_EQ(reportedCodes(), (std::vector<int>{BackMon::kErrorGuiReset, BackMon::kErrorExiting}));
}

TEST_F(BackMonTest, ResetEndsTheRealBitWhichAnswersReady)
{
    Bit bit;
    start(*backMon);
    start(bit);
    post(BackMon::kResetMessage);
    ASSERT_TRUE(eventually([&] { return !backMon->isRunning() && !bit.isRunning(); }));
    ASSERT_TRUE(eventually([&] { return reported(Bit::kErrorExiting) && reported(BackMon::kErrorExiting); }));
    // The answer overtook the monitor's own stop, or waits in its queue.
    CMF_Command_VAR* left = nullptr;
    if (backMon->get_task_msg_q_ptr()->receive(&left, sizeof left, NO_WAIT) == sizeof left) {
        EXPECT_EQ(left->messageType, BackMon::kReadyMessage);
        EXPECT_EQ(left->getParam1().tag, VT_UI2);
        EXPECT_EQ(left->getParam1().value.u16, TASK_BIT);
        delete left;
    } else {
        EXPECT_TRUE(backMon->isReady(TASK_BIT));
    }
}

TEST_F(BackMonTest, ShortReceiveIsReportedAndTheLoopGoesOn)
{
    start(*backMon);
    const char partial[3] = {1, 2, 3};
    ASSERT_EQ(backMon->get_task_msg_q_ptr()->send(partial, sizeof partial), 0);
    sync();
    EXPECT_EQ(reportedCodes(), std::vector<int>{BackMon::kErrorShortReceive});
    EXPECT_EQ(backMon->hoursOfOperation(), 1);
}

TEST_F(BackMonTest, SuspendsEveryRegisteredTaskButTheCaller)
{
    Bit bit;
    start(*backMon);
    start(bit);
    StandInTask& caller = standIn(TASK_COMMSMGR, false);
    standIn(TASK_CAMTASK, false);  // no kernel task: skipped
    std::atomic<bool> callerSuspended{true};
    ktest::Tasks tasks;
    const int tid = tasks.spawn([&] {
        caller.tid = taskIdSelf();
        backMon->suspendOtherTasks();
        callerSuspended = vxk::taskIsSuspendedForTest(taskIdSelf());
    });
    ASSERT_NE(tid, ERROR);
    ASSERT_TRUE(eventually([&] { return ktest::gone(tid); }));
    EXPECT_FALSE(callerSuspended.load());
    EXPECT_TRUE(vxk::taskIsSuspendedForTest(backMon->get_task_id()));
    EXPECT_TRUE(vxk::taskIsSuspendedForTest(bit.get_task_id()));
    taskResume(backMon->get_task_id());
    taskResume(bit.get_task_id());
}

// Kill_Task in the task of the PC link while another registered task holds
// the error log's mutex and gives it only once the rebooting task waits for
// it: the log must be flushed before that task is suspended, or the reboot
// never ends.
TEST_F(BackMonTest, KillTaskFlushesTheErrorLogBeforeSuspendingAndReboots)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this test again in a process of its own, with a
    // data root of its own; the log is written into this process's root.
    setenv("LMSX_WATCHPOST_ROOT", root.path().c_str(), 0);
    EXPECT_EXIT(
        {
            // Bound on a hung reboot.
            std::thread([] {
                std::this_thread::sleep_for(3 * ktest::kPatience);
                std::_Exit(3);
            }).detach();
            Bit bit;
            start(*backMon);
            start(bit);
            StandInTask& holder = standIn(TASK_COMMSMGR, false);
            SystemError::Instance()->set_system_error(Bit::kErrorMemoryCheck);
            std::atomic<int> rebooter{0};
            ktest::Sem held(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY));
            ktest::Tasks tasks;
            holder.tid = tasks.spawn([&] {
                semTake(SystemError::m_sync_system_error_singleton, WAIT_FOREVER);
                semGive(held);
                while (rebooter.load() == 0 || !ktest::pended(rebooter.load())) {
                    taskDelay(1);
                }
                semGive(SystemError::m_sync_system_error_singleton);
                for (;;) {
                    taskDelay(60);
                }
            });
            semTake(held, WAIT_FOREVER);
            std::error_code ignored;
            std::filesystem::remove_all(root.path(), ignored);
            volumeSetDataRoot(std::getenv("LMSX_WATCHPOST_ROOT"));
            rebooter = tasks.spawn([&] { backMon->Kill_Task(); });
            for (;;) {
                taskDelay(60);
            }
        },
        testing::ExitedWithCode(LMSX_REBOOT_EXIT_CODE), "");
    unsetenv("LMSX_WATCHPOST_ROOT");
    EXPECT_EQ(reportedCodes(), std::vector<int>{Bit::kErrorMemoryCheck});
}

}  // namespace lmsx::back_mon_test
