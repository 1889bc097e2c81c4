// The inspection manager's modes and transitions, driven through its queue:
// start, stop, end of script, restart timer, product change, remote teach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InspMgrTestSupport.h"

namespace lmsx::inspmgr_modes_test {

using test::inspmgr_support::commandU16;
using test::inspmgr_support::HeldElsewhere;
using test::inspmgr_support::InspMgrTest;
using test::inspmgr_support::raisedErrors;
using test::inspmgr_support::valuesOf;

// Start, CameraMode and Select send the step's value as a 16-bit payload. The other three post
// fixed commands without one.
enum class Event {
    Start,       // 1126 with a mode
    CameraMode,  // 1002 with a camera-mode code
    EndOfScript, // 1147 from the Tcl task
    RestartTimer,// 1148 from the timer queue
    Select,      // 1244 with an inspection number
    RemoteTeach, // 1221
};

// One message and the complete state expected once it is handled. The steps of a case share one
// manager, so each builds on the state the previous step left.
struct Step {
    Event event;
    // Ignored for EndOfScript, RestartTimer and RemoteTeach, whose rows carry 0.
    int value;
    // What the manager reports after the event.
    TY_INSPECT_MODE mode;
    // A stop does not clear this. The script counts as executing until its end is reported, so
    // Idle together with true is a valid state.
    bool executing;
    // -1 when no inspection is current, which the rows expect after a script has ended without a
    // successor.
    int current;
    // Counted from the beginning of the case, so a step that starts nothing repeats the number of
    // the step before.
    size_t scriptsStarted;
};

struct ModeCase {
    const char* name;
    uint32_t enabledInspection;
    std::vector<Step> steps;
    // How many 1149 messages the timer queue holds after the last step. Cases that never start
    // again during a stopped script expect 0.
    size_t restartRequests;
};

// Failures name the case.
inline void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

// Short names keep a step on one line. They serve both as the posted value and as the expected
// mode.
constexpr TY_INSPECT_MODE I = INSPECT_MODE_INSPECT;
constexpr TY_INSPECT_MODE T = INSPECT_MODE_TEACH;
constexpr TY_INSPECT_MODE E = INSPECT_MODE_EVALUATE;
constexpr TY_INSPECT_MODE R = INSPECT_MODE_REMOTE_TEACH;
constexpr TY_INSPECT_MODE Idle = INSPECT_MODE_IDLE;

// Most cases turn on what happens while a stopped script has not returned. A new start then
// changes the mode at once but leaves the script count at 1 and asks for a timer. If the script
// ends first, the manager goes idle and the timer starts script 2; if the timer comes first, the
// end starts it. Another stop in between cancels the start, so the late timer does nothing. A
// product change needs no timer: the end of the old script starts the new one in the interrupted
// mode.
const ModeCase kModeCases[] = {
    {"EndOfScriptLeavesIdle", 1,
     {{Event::Start, I, I, true, 1, 1}, {Event::EndOfScript, 0, Idle, false, -1, 1}}, 0},
    {"StopWaitsForTheScriptToReturn", 1,
     {{Event::Start, I, I, true, 1, 1},
      {Event::Start, Idle, Idle, true, 1, 1},
      {Event::EndOfScript, 0, Idle, false, -1, 1}},
     0},
    {"RunningModesSwitchWithoutANewScript", 1,
     {{Event::Start, T, T, true, 1, 1},
      {Event::Start, E, E, true, 1, 1},
      {Event::Start, I, I, true, 1, 1},
      {Event::EndOfScript, 0, Idle, false, -1, 1}},
     0},
    {"CameraModeCodes", 2,
     {{Event::CameraMode, 8, I, true, 2, 1},
      {Event::CameraMode, 16, E, true, 2, 1},
      {Event::CameraMode, 15, T, true, 2, 1},
      {Event::CameraMode, 4, Idle, true, 2, 1},
      {Event::EndOfScript, 0, Idle, false, -1, 1}},
     0},
    {"StartDuringAStoppedScriptWaitsForTheTimer", 1,
     {{Event::Start, I, I, true, 1, 1},
      {Event::Start, Idle, Idle, true, 1, 1},
      {Event::Start, I, I, true, 1, 1},
      {Event::EndOfScript, 0, Idle, false, -1, 1},
      {Event::RestartTimer, 0, I, true, 1, 2}},
     1},
    {"TimerExpiredBeforeTheEndStartsOnTheEnd", 1,
     {{Event::Start, I, I, true, 1, 1},
      {Event::Start, Idle, Idle, true, 1, 1},
      {Event::Start, T, T, true, 1, 1},
      {Event::RestartTimer, 0, T, true, 1, 1},
      {Event::EndOfScript, 0, T, true, 1, 2},
      {Event::EndOfScript, 0, Idle, false, -1, 2}},
     1},
    {"StopCancelsAPostponedStart", 1,
     {{Event::Start, I, I, true, 1, 1},
      {Event::Start, Idle, Idle, true, 1, 1},
      {Event::Start, I, I, true, 1, 1},
      {Event::Start, Idle, Idle, true, 1, 1},
      {Event::EndOfScript, 0, Idle, false, -1, 1},
      {Event::RestartTimer, 0, Idle, false, -1, 1}},
     1},
    {"ProductChangeReplacesTheScriptAfterItsEnd", 1,
     {{Event::Start, I, I, true, 1, 1},
      {Event::Select, 2, Idle, true, 1, 1},
      {Event::EndOfScript, 0, I, true, 2, 2},
      {Event::Start, Idle, Idle, true, 2, 2},
      {Event::EndOfScript, 0, Idle, false, -1, 2}},
     0},
    {"ProductChangeResumesTheModeItInterrupted", 1,
     {{Event::Start, E, E, true, 1, 1},
      {Event::Select, 2, Idle, true, 1, 1},
      {Event::EndOfScript, 0, E, true, 2, 2}},
     0},
    {"SelectingTheRunningInspectionKeepsIt", 1,
     {{Event::Start, I, I, true, 1, 1}, {Event::Select, 1, I, true, 1, 1}}, 0},
    {"MissingInspectionFailsBackToIdle", 7, {{Event::Start, I, Idle, false, -1, 0}}, 0},
    {"RemoteTeachOnlyWhileInspecting", 1,
     {{Event::RemoteTeach, 0, Idle, false, -1, 0},
      {Event::Start, T, T, true, 1, 1},
      {Event::RemoteTeach, 0, T, true, 1, 1},
      {Event::Start, I, I, true, 1, 1},
      {Event::RemoteTeach, 0, R, true, 1, 1}},
     0},
};

class InspMgrModesTest : public InspMgrTest, public testing::WithParamInterface<ModeCase> {
protected:
    // Only posts the message; the test body does the checking. The switch has no default, so a new
    // event needs its own branch here or its step would post nothing.
    void apply(const Step& step)
    {
        switch (step.event) {
        case Event::Start:
            post(commandU16(1126, static_cast<uint16_t>(step.value)));
            break;
        case Event::CameraMode:
            post(commandU16(1002, static_cast<uint16_t>(step.value)));
            break;
        case Event::EndOfScript:
            // This command, the restart timer and the remote teach request are fixture members
            // posted by address. Their ids are among those the manager does not delete, so a case
            // may post the same object several times.
            post(&endOfScript);
            break;
        case Event::RestartTimer:
            post(&restartTimer);
            break;
        case Event::Select:
            post(commandU16(1244, static_cast<uint16_t>(step.value)));
            break;
        case Event::RemoteTeach:
            post(&remoteTeachRequest);
            break;
        }
    }

    CMF_Command_VAR remoteTeachRequest{1221};
};

TEST_P(InspMgrModesTest, FollowsItsTransitions)
{
    const ModeCase& c = GetParam();
    // The number has to be set before any step, since the first start already looks up the enabled
    // inspection. With 7 that start fails and the case stays at zero scripts.
    manager->set_software_override_inspection_number(c.enabledInspection);
    startManager();
    int index = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        apply(step);
        EXPECT_EQ(mode(), step.mode);
        EXPECT_EQ(executing(), step.executing);
        EXPECT_EQ(current(), step.current);
        const std::vector<std::string> scripts = scriptsStarted();
        EXPECT_EQ(scripts.size(), step.scriptsStarted);
        // Different inspections are started under the same path, so the name cannot tell them
        // apart. The script count and the current number above do that.
        for (const std::string& name : scripts) {
            EXPECT_EQ(name, "/RamDisk0/Inspect.tcl");
        }
    }
    // Checked once at the end, because the count covers the whole case. In
    // StopCancelsAPostponedStart it stays 1: the cancelled start has already sent its request.
    EXPECT_EQ(stq->count(1149), c.restartRequests);
}

// GoogleTest builds test names from these strings, so a case name must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, InspMgrModesTest, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

using InspMgrStartTest = InspMgrTest;

TEST_F(InspMgrStartTest, StartRunsTheScriptOfTheEnabledInspectionAndStopTellsRemoteCommands)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    // The x characters make a getter that writes nothing, or forgets the terminator, fail the
    // comparison.
    std::string name(InspMgrTask::kScriptNameSize, 'x');
    manager->get_current_inspection_name(name.data(), static_cast<int>(name.size()));
    EXPECT_STREQ(name.c_str(), "/RamDisk0/Inspect.tcl");
    EXPECT_TRUE(manager->m_continue);
    EXPECT_TRUE(manager->m_tools_may_run);
    // The script extracted to the RAM disk is the stored inspection's.
    std::ifstream script(volumeResolve("/RamDisk0/Inspect.tcl").value());
    std::string first;
    std::getline(script, first);
    // The path is the same for every inspection, so the content has to show that number 1 was
    // extracted.
    EXPECT_EQ(first, "set inspection 1");

    post(commandU16(1126, INSPECT_MODE_IDLE));
    EXPECT_FALSE(manager->m_continue);
    EXPECT_FALSE(manager->m_tools_may_run);
    manager->get_current_inspection_name(name.data(), static_cast<int>(name.size()));
    EXPECT_STREQ(name.c_str(), "") << "a stop without a product change forgets the script";
    EXPECT_EQ(rcmd->count(1332), 1u);
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{});
}

TEST_F(InspMgrStartTest, AStartWhileStartedRaises400AndChangesNothing)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    // Called directly, past the queue, because a start posted while running would just switch the
    // mode and not reach this error.
    manager->start_inspection();
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{400});
    EXPECT_EQ(scriptsStarted().size(), 1u);
}

TEST_F(InspMgrStartTest, AFailedStartRaisesItsNumberAndTellsRemoteCommands)
{
    manager->set_software_override_inspection_number(7);
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    // 1000 plus the inspection number, so 7 gives 1007.
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{1007});
    EXPECT_EQ(rcmd->count(1344), 1u);
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
}

TEST_F(InspMgrStartTest, OutputsAreEnabledOnlyOutsideTeachAndEvaluate)
{
    startManager();
    // Messages sent while the manager came up are skipped, so the comparison covers just the five
    // modes posted below.
    const size_t before = valuesOf(*stq, 1151).size();
    post(commandU16(1126, INSPECT_MODE_TEACH));
    post(commandU16(1126, INSPECT_MODE_EVALUATE));
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(commandU16(1126, INSPECT_MODE_REMOTE_TEACH));
    post(commandU16(1126, INSPECT_MODE_IDLE));
    const std::vector<uint16_t> enabled = valuesOf(*stq, 1151);
    // One value per posted mode, in order: teach and evaluate give 0; inspect, remote teach and
    // idle give 1.
    EXPECT_EQ(std::vector<uint16_t>(enabled.begin() + static_cast<long>(before), enabled.end()),
              (std::vector<uint16_t>{0, 0, 1, 1, 1}));
}

TEST_F(InspMgrStartTest, GoingIdleReleasesAPendingSnap)
{
    startManager();
    const size_t before = cam->count(61);
    {
        // The acquisition mutex held by another task stands for a pending snap.
        HeldElsewhere snap(CamTask::m_instance_ptr->acquisitionMutex());
        // Camera mode 4 asks for idle. While the mutex is held elsewhere the manager cannot take
        // it and sends 61 to the camera task instead.
        post(commandU16(1002, 4));
        EXPECT_EQ(cam->count(61), before + 1);
    }
    // Free: the manager takes it and gives it back at once.
    post(commandU16(1002, 4));
    // The count stays where the first request left it, as the scope above has released the mutex
    // by now.
    EXPECT_EQ(cam->count(61), before + 1);
}

TEST_F(InspMgrStartTest, ReloadOfAnInspectionSavedAgainDropsItsLogEntries)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    manager->newInspectionSaved(1);
    // Selecting the running inspection normally keeps it. The saved mark set just before turns the
    // same message into a stop and a reload.
    post(commandU16(1244, 1));
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE) << "the saved inspection is stopped to be reloaded";
    post(&endOfScript);
    EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
    EXPECT_EQ(scriptsStarted().size(), 2u);
    EXPECT_EQ(log->count(1282), 1u);
    // Set by a reload of the same number. The getter clears it as it reads, so the two calls below
    // expect different answers.
    bool sameSlot = false;
    manager->same_slot_prod_change(sameSlot);
    EXPECT_TRUE(sameSlot);
    manager->same_slot_prod_change(sameSlot);
    EXPECT_FALSE(sameSlot) << "reading clears it";
    // The reload does not report 1333. The unchanged selection below does, which is why the count
    // is 1 at the end.
    EXPECT_EQ(rcmd->count(1333), 0u);
    // The reload cleared the saved mark: selecting the unchanged inspection
    // again neither reloads it nor drops its log entries again.
    post(commandU16(1244, 1));
    EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
    EXPECT_EQ(scriptsStarted().size(), 2u);
    EXPECT_EQ(log->count(1282), 1u);
    EXPECT_EQ(rcmd->count(1333), 1u);
}

TEST_F(InspMgrStartTest, SelectingTheUnchangedRunningInspectionReportsProductChangeComplete)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(commandU16(1244, 1));
    // Nothing has to change, so the completion is reported at once, without waiting for an end of
    // script.
    EXPECT_EQ(rcmd->count(1333), 1u);
    EXPECT_EQ(scriptsStarted().size(), 1u);
}

}  // namespace lmsx::inspmgr_modes_test
