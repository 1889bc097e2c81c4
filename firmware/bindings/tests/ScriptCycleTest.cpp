// Whole inspections through the real interpreter: the camera's snap on a
// trigger edge, a test tool, the inspection manager command's verdict, and
// what the verdict drives on the simulated device.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptCycleSupport.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/ioLib.h"

namespace lmsx::inspection_cycle_test {

using test::inspection_cycle::ScriptCycleTest;
using test::inspection_cycle::kFailPin;
using test::inspection_cycle::kPassPin;
using test::device;

// Passes while input pin 0 is high at the trigger. The manager's block
// holds the result lines the end of the inspection writes back.
constexpr const char* kTools =
    "camera cam\n"
    "test check {param_input1 signal_input1 param_contribute true}\n"
    "inspmgr theinspmgr {\n"
    "    param_max_iterations 0\n"
    "    result_pass_count 0\n"
    "    result_fail_count 0\n"
    "    result_inspection_success 0\n"
    "}\n";
constexpr const char* kLoop =
    "while {[cam]} {\n"
    "    check\n"
    "    if {![theinspmgr]} break\n"
    "}\n";
const std::string kInputScript = std::string(kTools) + kLoop;

constexpr uint32_t kPassFailLeds = sensorhw::DiscreteIo::kPass | sensorhw::DiscreteIo::kFail;

TEST_F(ScriptCycleTest, EachTriggerGivesOneVerdictOnTheOutputsLedsAndCounts)
{
    addImage("a.bmp", test::inspection_cycle::makePicture(640, 480, true, 3));
    startSensor();
    startInspection(4, kInputScript);

    device().setPinInput(0, true);
    trigger();
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(pass, 1);
    EXPECT_EQ(fail, 0);
    EXPECT_TRUE(pin(kPassPin));
    EXPECT_FALSE(pin(kFailPin));
    EXPECT_EQ(leds() & kPassFailLeds, sensorhw::DiscreteIo::kPass);

    device().setPinInput(0, false);
    trigger();
    counts(pass, fail);
    EXPECT_EQ(pass, 1);
    EXPECT_EQ(fail, 1);
    EXPECT_FALSE(pin(kPassPin));
    EXPECT_TRUE(pin(kFailPin));
    EXPECT_EQ(leds() & kPassFailLeds, sensorhw::DiscreteIo::kFail);
}

TEST_F(ScriptCycleTest, IterationLimitEndsTheInspectionAndWritesTheResultsBack)
{
    addImage("a.bmp", test::inspection_cycle::makePicture(640, 480, true, 3));
    startSensor();
    manager->reset_iteration_count();
    manager->set_max_iterations(3);
    startInspection(4, kInputScript);
    device().setPinInput(0, true);
    trigger();
    trigger();
    EXPECT_TRUE(executing());
    EXPECT_TRUE(pin(kPassPin));
    trigger();
    ASSERT_TRUE(ktest::eventually([&] { return !executing(); })) << "the third verdict ends the script";
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(pass, 3);
    EXPECT_EQ(fail, 0);
    // The end of the inspection switches the verdict off.
    EXPECT_FALSE(pin(kPassPin));
    EXPECT_FALSE(pin(kFailPin));
    EXPECT_EQ(leds() & kPassFailLeds, 0u);
    const std::string script = ramDiskScript();
    EXPECT_NE(script.find("result_pass_count 3\n"), std::string::npos) << script;
    EXPECT_NE(script.find("result_inspection_success 1\n"), std::string::npos) << script;
}

TEST_F(ScriptCycleTest, ScriptThatClearsContinueEndsAfterThatIteration)
{
    startSensor();
    startInspection(4, std::string(kTools) +
                           "while {[cam]} {\n"
                           "    check\n"
                           "    if {[theinspmgr result_fail_count] == 1} {theinspmgr result_continue false}\n"
                           "    if {![theinspmgr]} break\n"
                           "}\n");
    trigger();
    EXPECT_TRUE(executing());
    trigger();
    ASSERT_TRUE(ktest::eventually([&] { return !executing(); }));
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(fail, 2);
}

// The total count is the pass count plus the fail count (it used to read 0).
TEST_F(ScriptCycleTest, ScriptSeesTheTotalCount)
{
    startSensor();
    startInspection(4, std::string(kTools) +
                           "while {[cam]} {\n"
                           "    check\n"
                           "    if {[theinspmgr result_total_count] == 2} {theinspmgr result_continue false}\n"
                           "    if {![theinspmgr]} break\n"
                           "}\n");
    device().setPinInput(0, true);
    trigger();
    device().setPinInput(0, false);
    trigger();
    trigger();
    EXPECT_TRUE(ktest::eventually([&] { return !executing(); })) << "the third iteration saw a total of 2";
}

TEST_F(ScriptCycleTest, TestToolsThatDoNotContributeLeaveEveryIterationPassing)
{
    startSensor();
    startInspection(4, "camera cam\n"
                       "test check {param_input1 signal_input1 param_contribute false}\n"
                       "inspmgr theinspmgr {}\n" +
                           std::string(kLoop));
    trigger();
    trigger();
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(pass, 2);
    EXPECT_EQ(fail, 0);
}

// A remote-teach iteration is logged under the remote log mode and returns
// the manager to inspecting; the next, ordinary one is not logged.
TEST_F(ScriptCycleTest, RemoteTeachIterationIsLoggedAndReturnsToInspect)
{
    startSensor();
    manager->set_insp_log_mode(LOGREMOTEALL);
    startInspection(4, kInputScript);
    manager->set_inspection_mode(INSPECT_MODE_REMOTE_TEACH, false);
    trigger();
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    manager->get_inspection_mode(mode);
    EXPECT_EQ(mode, INSPECT_MODE_INSPECT);
    CMF_Command_VAR count(1203);
    EXPECT_EQ(InspLogTask::Instance()->handle_message(&count), 1);
    trigger();
    EXPECT_EQ(InspLogTask::Instance()->handle_message(&count), 1);
}

// Commands on the Tcl task's queue while a script runs are served at the
// end of the next iteration: a heartbeat poll is answered for the Tcl task,
// an unknown command is a system error.
TEST_F(ScriptCycleTest, TclTaskQueueIsServedAtTheEndOfEachIteration)
{
    startSensor();
    startInspection(4, kInputScript);
    const size_t heartbeats = backMon->count(1070);
    ASSERT_EQ(TclTask::m_instance_ptr->putQueue(new CMF_Command_VAR(1070)), 0);
    ASSERT_EQ(TclTask::m_instance_ptr->putQueue(new CMF_Command_VAR(9999)), 0);
    ktest::settle();
    EXPECT_EQ(backMon->count(1070), heartbeats) << "the script holds the Tcl task";
    trigger();
    EXPECT_EQ(backMon->count(1070), heartbeats + 1);
    EXPECT_EQ(test::inspmgr_support::raisedErrors(), std::vector<int32_t>{600});
}

// A sensor that starts with no inspection serves the log's requests from
// the start: a strategy set then is kept in the camera file and holds after
// a restart with an inspection.
TEST_F(ScriptCycleTest, InspectionLogServesRequestsBeforeAnyInspection)
{
    // Start-up done, as on a booted sensor: settings reach the camera file.
    struct StartUpDone {
        StartUpDone() { set(1, 1); }
        ~StartUpDone() { set(flags[0], flags[1]); }
        static void set(int32_t first, int32_t second)
        {
            CameraFileIO::m_system_init_complete_flag1 = first;
            CameraFileIO::m_system_init_complete_flag2 = second;
        }
        const int32_t flags[2] = {CameraFileIO::m_system_init_complete_flag1,
                                  CameraFileIO::m_system_init_complete_flag2};
    } startUpDone;
    auto strategy = [] {
        CMF_Command_VAR request(1199);
        return InspLogTask::Instance()->handle_message(&request);
    };
    startSensor();
    CMF_Variant ring;
    ring.tag = VT_I4;
    ring.value.i32 = LOGRing;
    ASSERT_EQ(InspLogTask::Instance()->putQueue(new CMF_Command_VAR(1198, ring)), 0);
    ASSERT_TRUE(drained(InspLogTask::Instance(), new CMF_Command_VAR(1070)));
    EXPECT_EQ(strategy(), LOGRing);
    EXPECT_EQ(console.text().find("call back method is not defined"), std::string::npos) << console.text();

    shutDownSensor();
    LMSXFileIO::Instance()->SetInspectionLogStrategy(LOGFIFO);
    ASSERT_EQ(LMSXFileIO::Instance()->Load(), 1) << "the camera file as a restart reads it";
    startSensor();
    startInspection(4, kInputScript);
    EXPECT_EQ(strategy(), LOGRing);
}

}  // namespace lmsx::inspection_cycle_test
