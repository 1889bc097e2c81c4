// The inspection manager's message loop: ownership of the commands it
// receives, payload checks, errors of its queue and the small handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "InspMgrTestSupport.h"
#include "messaging/CMF_MessageQueue.h"

namespace lmsx::inspmgr_loop_test {

using test::inspmgr_support::commandU16;
using test::inspmgr_support::InspMgrTest;
using test::inspmgr_support::raisedErrors;
using test::timer_queue_support::TrackedCommand;

using InspMgrLoopTest = InspMgrTest;

// The test posts a fresh heap command for each row and reads the flag straight after post, so it
// relies on post returning once the manager is through with the command.
struct OwnershipCase {
    uint32_t id;
    bool deletedByTheManager;
};

// Fixed commands of their senders stay theirs; the others are deleted.
const OwnershipCase kOwnership[] = {
    {62, false},   {1147, false}, {1148, false}, {1150, false}, {1196, false}, {1197, false},
    {1221, false}, {1354, false}, {1068, true},  {1070, true},  {1072, true},  {1125, true},
    {1127, true},  {204, true},   {9999, true},
};

TEST_F(InspMgrLoopTest, DeletesEveryCommandButTheFixedOnes)
{
    startManager();
    for (const OwnershipCase& c : kOwnership) {
        SCOPED_TRACE(c.id);
        std::atomic<bool> deleted{false};
        auto* command = new TrackedCommand(c.id, CMF_Variant{}, &deleted);
        post(command);
        EXPECT_EQ(deleted.load(), c.deletedByTheManager);
        // Rows marked false leave the command with the test, which frees it here. Asking the flag
        // rather than the table also avoids a second delete if the manager wrongly deleted a fixed
        // command.
        if (!deleted) {
            delete command;
        }
    }
}

TEST_F(InspMgrLoopTest, UnknownIdsRaise405AndTheLoopGoesOnAfter1072)
{
    startManager();
    // 1072 itself raises nothing. The default-constructed command and 4711 each add one 405, and
    // the second of these shows that the loop survived the first.
    post(new CMF_Command_VAR(1072));
    post(new CMF_Command_VAR());
    post(new CMF_Command_VAR(4711));
    EXPECT_EQ(raisedErrors(), (std::vector<int32_t>{405, 405}));
}

TEST_F(InspMgrLoopTest, ReceivesThatAreNotOnePointerRaise402)
{
    startManager();
    const unsigned char threeBytes[3] = {1, 2, 3};
    // These go into the queue directly because post takes a command. Three bytes have the wrong
    // size for a pointer, while the null pointer has the right size but no command behind it; each
    // costs one 402.
    ASSERT_EQ(manager->get_task_msg_q_ptr()->send(threeBytes, sizeof threeBytes), 0);
    CMF_Command_VAR* none = nullptr;
    ASSERT_EQ(manager->get_task_msg_q_ptr()->send(&none, sizeof none), 0);
    // A raw send does not wait for the manager, so the errors are read after the loop has worked
    // through both messages.
    sync();
    EXPECT_EQ(raisedErrors(), (std::vector<int32_t>{402, 402}));
}

TEST_F(InspMgrLoopTest, PayloadsOfAnotherTypeAreIgnored)
{
    startManager();
    CMF_Variant wide;
    wide.tag = VT_UI4;
    wide.value.u32 = 8;
    // As a 16-bit payload, 8 is the camera mode that starts inspecting. Staying idle here
    // therefore comes from the type tag, not from the value.
    post(new CMF_Command_VAR(1002, wide));
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
    post(commandU16(1060, 2));
    uint32_t number = 0;
    manager->get_software_override_inspection_number(number);
    EXPECT_EQ(number, 1u);
    // Mode values beyond their enumeration are refused as well.
    post(commandU16(1126, 9));
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
    EXPECT_NE(console.text().find("out of range"), std::string::npos);
    // None of the three refusals raises an error; the mode value 9 leaves its trace on the console
    // instead.
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{});
}

TEST_F(InspMgrLoopTest, FlagsAndSettingsFromThePcLink)
{
    startManager();
    CMF_Variant byte;
    byte.tag = VT_I1;
    byte.value.i8 = 0;
    post(new CMF_Command_VAR(1062, byte));
    // The variable starts as the opposite of the expected value, so a getter that writes nothing
    // fails the check. The 7 further down shows that a nonzero value other than 1 also switches
    // the override on.
    bool override = true;
    manager->get_software_override_state(override);
    EXPECT_FALSE(override);
    byte.value.i8 = 7;
    post(new CMF_Command_VAR(1062, byte));
    manager->get_software_override_state(override);
    EXPECT_TRUE(override);

    post(commandU16(1178, 2));
    bool enabled = false;
    manager->get_capture_image_enable(enabled);
    EXPECT_TRUE(enabled);
    post(commandU16(1064, CAPTURE_NEXT_FAIL));
    TY_CAPTURE_MODE capture = CAPTURE_NONE;
    manager->get_capture_mode(capture);
    EXPECT_EQ(capture, CAPTURE_NEXT_FAIL);
    post(commandU16(1180, LOGFAIL));
    EXPECT_EQ(LMSXFileIO::Instance()->GetInspectionLogMode(), LOGFAIL) << "the log mode is stored";
    CMF_Variant limit;
    limit.tag = VT_UI4;
    limit.value.u32 = 25;
    post(new CMF_Command_VAR(1085, limit));
    int32_t iterations = 0;
    manager->get_max_iterations(iterations);
    EXPECT_EQ(iterations, 25);
}

TEST_F(InspMgrLoopTest, MissedTriggersCountOnlyWhileRunning)
{
    startManager();
    // One object on the stack can be posted three times because 62 is among the commands the
    // manager leaves to their sender.
    CMF_Command_VAR missed(62);
    post(&missed);
    int32_t count = -1;
    manager->get_missed_trigger_count(count);
    EXPECT_EQ(count, 0);
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(&missed);
    post(&missed);
    manager->get_missed_trigger_count(count);
    // Two, not three: the trigger posted while idle is not counted later either.
    EXPECT_EQ(count, 2);
}

TEST_F(InspMgrLoopTest, TimeoutStopsTheToolsAndRaises404)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(new CMF_Command_VAR(1116));
    EXPECT_FALSE(manager->m_tools_may_run);
    EXPECT_TRUE(manager->m_continue) << "the script keeps looping";
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{404});
}

TEST_F(InspMgrLoopTest, AddToTeachPassesTheCommandToTheTclTask)
{
    startManager();
    auto* teach = new CMF_Command_VAR(1128);
    post(teach);
    const std::vector<CMF_Command_VAR*> passed = tcl->commands();
    ASSERT_EQ(passed.size(), 1u);
    // The addresses are compared, so handing on a copy with the same id would fail.
    EXPECT_EQ(passed[0], teach);
}

TEST_F(InspMgrLoopTest, RemoteTeachShellFunctionPostsTheGlobalCommand)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    EXPECT_EQ(remoteTeach(), 0);
    // The shell function does its own posting, so the test has to wait for the manager before it
    // reads the mode.
    sync();
    EXPECT_EQ(mode(), INSPECT_MODE_REMOTE_TEACH);
}

// A task whose queue refuses every command, in a slot for its lifetime.
class RefusingTask : public BaseTask {
public:
    // The previous task is read in the initializer list, before the body puts this one in the
    // slot. The other way round, the destructor would restore the object being destroyed.
    explicit RefusingTask(TASK_ID id) : m_id(id), m_previous(TaskList::Instance()->GetTask(id)) { registerTask(id); }
    ~RefusingTask() override { TaskList::Instance()->SetTask(m_id, m_previous); }
    // A nonzero result means not queued. The command is neither kept nor deleted here, so it stays
    // with the caller.
    int putQueue(CMF_Command_VAR*) override { return 1; }
    int putNoWaitQueue(CMF_Command_VAR*) override { return 1; }

private:
    TASK_ID m_id;
    BaseTask* m_previous;
};

TEST_F(InspMgrLoopTest, AScriptTheTclTaskCannotTakeIsAFailedStart)
{
    startManager();
    RefusingTask full(TASK_TCLTASK);
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
    EXPECT_FALSE(executing());
    EXPECT_EQ(current(), -1);
    // The failure is numbered 1000 plus the inspection, here inspection 1.
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{1001});
    EXPECT_NE(console.text().find("message 68 to task 12 not queued"), std::string::npos);
}

TEST_F(InspMgrLoopTest, ARestartTimerTheTimerQueueCannotTakeStartsOnTheEndOfTheScript)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(commandU16(1126, INSPECT_MODE_IDLE));
    {
        // The refusing queue is in place for this one start. The script of the first start has not
        // ended yet, so the manager has to ask for a restart timer, and that request fails.
        RefusingTask full(TASK_STQ);
        post(commandU16(1126, INSPECT_MODE_INSPECT));
    }
    EXPECT_NE(console.text().find("message 1149 to task 6 not queued"), std::string::npos);
    // With a timer on its way, this message would leave the manager idle until 1148 came. As the
    // request failed, the end of the old script starts the second one itself.
    post(&endOfScript);
    EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
    EXPECT_TRUE(executing());
    EXPECT_EQ(scriptsStarted().size(), 2u);
}

}  // namespace lmsx::inspmgr_loop_test
