// The camera mode switch and the snaps against the inspection manager over
// the simulated device; a post log in the camera task's and the manager's
// slots shows what they are told, in order.
#include "pclink/CameraModeAndSnap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/SysStat.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "pclink/tests/PcPostLogTestSupport.h"

namespace lmsx::test::camera_mode_snap_test {

using namespace lmsx::pclink;
using pc_post_log::PostLog;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;
using Posts = std::vector<std::string>;

// Each test calls one handler through run() or statusOf() and compares both the frames it answers
// and the posts it makes. The two slots share one log, so an expected list also fixes the order
// between camera and manager posts. The inspect mode, trigger mode and snap flag live outside the
// fixture object, so tests set what they need first and put the inspect mode back to idle.
class CameraModeAndSnapTest : public pc_post_log::PostLogTest {
protected:
    std::vector<std::pair<TASK_ID, std::string>> slots() const override
    {
        return {{TASK_CAMTASK, "cam"}, {TASK_INSPMGR, "mgr"}};
    }
};

// `from` and `trigger` are set before the request and `code` is its value; `expected` is the whole
// log, so one extra post fails the case too.
struct ModeSwitchCase {
    const char* name;
    TY_INSPECT_MODE from;
    TY_TRIGGER_MODE trigger;
    int32_t code;
    Posts expected;
};

TEST_F(CameraModeAndSnapTest, ModeSwitchPostsItsSequenceAndNeverAnswers)
{
    // Shared by the last two cases: once the manager is inspecting or in remote teach, codes 8 and
    // 64 give the same list, because the requested code no longer matters.
    const Posts stop = {"cam:77(1)", "mgr:1122(1)", "cam:84(1)", "cam:85(1)", "mgr:1126(3)", "mgr:1196", "cam:61"};
    // The final mgr:1126 argument follows the code: 0 for 8, 2 for 32 and 15, 1 for 16 and 64, 3
    // for the unknown 77. The live codes 32 and 64 post cam:77(0) and no second cam:61. An
    // immediate trigger adds cam:76(1) for code 8; a soft trigger is left as it is.
    const ModeSwitchCase cases[] = {
        {"inspect from free run",
         INSPECT_MODE_IDLE,
         TRIGGER_IMMEDIATE,
         8,
         {"mgr:1125", "cam:61", "mgr:1122(0)", "cam:84(0)", "cam:85(0)", "cam:76(1)", "cam:77(1)", "cam:61",
          "mgr:1126(0)", "mgr:1197"}},
        {"inspect keeps a timed trigger",
         INSPECT_MODE_IDLE,
         TRIGGER_SOFT_TRIGGERED,
         8,
         {"mgr:1125", "cam:61", "mgr:1122(0)", "cam:84(0)", "cam:85(0)", "cam:77(1)", "cam:61", "mgr:1126(0)",
          "mgr:1197"}},
        {"teach live",
         INSPECT_MODE_IDLE,
         TRIGGER_TRIGGERED,
         32,
         {"mgr:1125", "cam:61", "mgr:1122(1)", "cam:84(0)", "cam:85(1)", "cam:76(0)", "cam:77(0)", "mgr:1060(10000)",
          "mgr:1126(2)"}},
        {"teach",
         INSPECT_MODE_IDLE,
         TRIGGER_TRIGGERED,
         15,
         {"mgr:1125", "cam:61", "mgr:1122(0)", "cam:84(0)", "cam:85(0)", "cam:77(1)", "cam:61", "mgr:1060(10000)",
          "mgr:1126(2)"}},
        {"evaluate",
         INSPECT_MODE_IDLE,
         TRIGGER_TRIGGERED,
         16,
         {"mgr:1125", "cam:61", "mgr:1122(0)", "cam:84(0)", "cam:85(0)", "cam:77(1)", "cam:61", "mgr:1126(1)"}},
        {"evaluate live",
         INSPECT_MODE_IDLE,
         TRIGGER_TRIGGERED,
         64,
         {"mgr:1125", "cam:61", "mgr:1122(1)", "cam:84(0)", "cam:85(1)", "cam:76(0)", "cam:77(0)", "mgr:1126(1)"}},
        {"an unknown code from idle stays idle",
         INSPECT_MODE_IDLE,
         TRIGGER_TRIGGERED,
         77,
         {"mgr:1125", "cam:61", "mgr:1122(0)", "cam:84(0)", "cam:85(0)", "cam:77(1)", "cam:61", "mgr:1126(3)"}},
        {"any code while inspecting stops", INSPECT_MODE_INSPECT, TRIGGER_TRIGGERED, 8, stop},
        {"any code while in remote teach stops", INSPECT_MODE_REMOTE_TEACH, TRIGGER_TRIGGERED, 64, stop},
    };
    for (const ModeSwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        setInspectMode(c.from);
        CamTask::Instance()->set_trigger_mode(c.trigger);
        // Cleared after the setup, so that nothing logged by it can enter the exact comparison.
        posts->clear();
        EXPECT_TRUE(run(setCameraMode, 1002, scalar(VT_I4, static_cast<uint32_t>(c.code))).empty());
        EXPECT_EQ(posts->entries(), c.expected);
    }
    // The last case leaves remote teach set, which would turn a later mode switch into a stop.
    setInspectMode(INSPECT_MODE_IDLE);
}

TEST_F(CameraModeAndSnapTest, ModeSwitchWithAnotherTagChangesNothing)
{
    posts->clear();
    // The value 8 would be a valid request as VT_I4; the tag alone makes the handler ignore it,
    // without even an error status.
    EXPECT_TRUE(run(setCameraMode, 1002, scalar(VT_UI4, 8)).empty());
    EXPECT_TRUE(posts->entries().empty());
}

TEST_F(CameraModeAndSnapTest, ModeCodeFollowsManagerTriggerAndSnapModes)
{
    // Inspect and remote teach give 8 whatever the other two say. Evaluate and teach give their
    // live codes, 64 and 32, only when trigger and snap are both 0; either one non-zero gives 16
    // or 15. Idle and the bare mode 9 both fall to 4.
    struct {
        int32_t inspect, trigger, snap, code;
    } const cases[] = {
        {INSPECT_MODE_INSPECT, 0, 0, 8},   {INSPECT_MODE_REMOTE_TEACH, 1, 1, 8},
        {INSPECT_MODE_EVALUATE, 1, 0, 16}, {INSPECT_MODE_EVALUATE, 0, 1, 16},
        {INSPECT_MODE_EVALUATE, 0, 0, 64}, {INSPECT_MODE_TEACH, 2, 0, 15},
        {INSPECT_MODE_TEACH, 0, 1, 15},    {INSPECT_MODE_TEACH, 0, 0, 32},
        {INSPECT_MODE_IDLE, 0, 0, 4},      {9, 0, 0, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cameraModeCode(c.inspect, c.trigger, c.snap), c.code)
            << c.inspect << " " << c.trigger << " " << c.snap;
    }
}

TEST_F(CameraModeAndSnapTest, SnapAnswersTheNextFrameAndRefusesOutsideIdle)
{
    uint32_t frame = 0;
    CamTask::Instance()->get_frame_number(frame);
    // Read before the snap, because the answer names the frame still to come: a counter at 41 is
    // answered with 42.
    const uint32_t next = frame + 1;

    // No image channel: the snap goes all the same, with status 2.
    SysStat::Instance()->SetSnapContinuous(true);
    // The continuous flag was raised just before, so that the check after this snap shows a single
    // snap clearing it.
    const std::vector<Frame> withoutChannel = run(snapImage, 1003);
    ASSERT_EQ(withoutChannel.size(), 1u);
    EXPECT_EQ(statusIn(withoutChannel), CommsMgr::kFailed);
    // The first 12 bytes are id, length and status, four each; then come the tag 0x0013 and the
    // frame number, high byte first.
    EXPECT_EQ(Frame(withoutChannel[0].begin() + 12, withoutChannel[0].end()),
              (Frame{0x00, 0x13, uint8_t(next >> 24), uint8_t(next >> 16), uint8_t(next >> 8), uint8_t(next)}));
    EXPECT_EQ(posts->entries(), Posts{"cam:1003"});
    EXPECT_FALSE(SysStat::Instance()->IsSnapContinuous());

    posts->clear();
    // With the connection flag set only the status changes; the camera gets the same single post.
    SysStat::Instance()->SetBackXferConnection(true);
    EXPECT_EQ(statusOf(snapImage, 1003), CommsMgr::kDone);
    EXPECT_EQ(posts->entries(), Posts{"cam:1003"});

    posts->clear();
    setInspectMode(INSPECT_MODE_TEACH);
    // Outside idle the answer keeps its shape: id 0x3eb is 1003, length 10 is status 4 plus tag 2
    // plus value 4, the status is 3 and the frame number is 0.
    EXPECT_EQ(run(snapImage, 1003),
              std::vector<Frame>{hexFrame("00 00 03 eb 00 00 00 0a 00 00 00 03 00 13 00 00 00 00")});
    EXPECT_TRUE(posts->entries().empty());
    setInspectMode(INSPECT_MODE_IDLE);
}

TEST_F(CameraModeAndSnapTest, ContinuousSnapsSetTheFlagAndStopClearsIt)
{
    setInspectMode(INSPECT_MODE_EVALUATE);
    EXPECT_EQ(run(snapContinuous, 1087),
              std::vector<Frame>{hexFrame("00 00 04 3f 00 00 00 0a 00 00 00 03 00 13 00 00 00 00")});
    // The flag goes up although the answer carries status 3; only the camera posts are held back.
    EXPECT_TRUE(SysStat::Instance()->IsSnapContinuous());
    EXPECT_TRUE(posts->entries().empty());

    setInspectMode(INSPECT_MODE_IDLE);
    EXPECT_EQ(statusOf(snapContinuous, 1087), CommsMgr::kDone);
    // The camera gets cam:77(0) last, after 84 and 85 have been posted.
    EXPECT_EQ(posts->entries(), (Posts{"cam:84(1)", "cam:85(1)", "cam:77(0)"}));

    posts->clear();
    // Length 6 covers just the status and an empty tag, as a stop has no frame number to give.
    EXPECT_EQ(run(snapStop, 1088), std::vector<Frame>{hexFrame("00 00 04 40 00 00 00 06 00 00 00 00 00 00")});
    EXPECT_FALSE(SysStat::Instance()->IsSnapContinuous());
    // Undoes the cam:77(0) that started the continuous snaps.
    EXPECT_EQ(posts->entries(), Posts{"cam:77(1)"});
}

}  // namespace lmsx::test::camera_mode_snap_test
