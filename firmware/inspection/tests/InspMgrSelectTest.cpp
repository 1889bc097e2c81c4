// The inspection manager's product selection: strobes of the select inputs,
// the three-pulse count, selections by number, the block of product
// changes, playback, single step and the trigger sources.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "InspMgrTestSupport.h"

namespace lmsx::inspmgr_select_test {

using test::device;
using test::inspmgr_support::commandU16;
using test::inspmgr_support::InspMgrTest;
using test::inspmgr_support::patienceTicks;
using test::inspmgr_support::raisedErrors;
using test::inspmgr_support::storeUnreadableInspections;
using test::inspmgr_support::valuesOf;

class InspMgrSelectTest : public InspMgrTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the pin is configured through its hal.
        InspMgrTest::SetUp();
        // Pin 5 carries the select strobe; the number comes on the select lines.
        IO_CONFIG_STRUCT select{5, IO_NPN, IO_PRODUCTSELECT};
        hal->configure_gio(select);
    }

    // One strobe with a number on the select lines, as the interrupt
    // handler latches and reports it.
    void strobe(uint32_t lines)
    {
        // A failed assertion leaves just this helper, not the calling test. The lines are set
        // before the latch, and the latch comes before the message, so the manager finds this
        // strobe's number when it handles 1150.
        ASSERT_TRUE(device().productSelect(lines));
        hal->latch_current_inspection_select();
        post(&selectStrobe);
    }

    int32_t hwSelect()
    {
        int32_t value = 0;
        manager->get_hw_select_register(value);
        return value;
    }

    // The inspections the PC link was asked to start (1002 with camera mode 8).
    size_t startRequests() const
    {
        size_t count = 0;
        for (CMF_Command_VAR* command : comms->commands()) {
            // The tag is checked before the union is read, as the 32-bit member is meaningful for
            // VT_I4 alone.
            if (command->messageType == 1002 && command->getParam1().tag == VT_I4 &&
                command->getParam1().value.i32 == 8) {
                ++count;
            }
        }
        return count;
    }

    // These three ids belong to the commands the manager leaves to their sender, so one object
    // each serves any number of posts.
    CMF_Command_VAR selectStrobe{1150};
    CMF_Command_VAR block{1196};
    CMF_Command_VAR unblock{1197};
};

// The strobes are sent one after another and the expectations hold after the last one, not after
// each.
struct StrobeCase {
    const char* name;
    LMSX_PLATFORM_TYPE platform;
    bool multiPulse;
    std::vector<uint32_t> strobes;
    // -1: the register keeps its value.
    int32_t selected;
    size_t startRequests;
    std::vector<int32_t> errors;
    TY_INSPECT_MODE mode;
};

// Failures name the case.
inline void PrintTo(const StrobeCase& c, std::ostream* out) { *out << c.name; }

// With the multi-pulse count, three strobes are decimal digits, highest first: 1, 2, 5 make 125. A
// digit above nine discards what was collected, itself included, so 1, 12, 3, 4, 5 leave 345.
// Without the count, each strobe is a whole number. 1001 is out of range and raises 1000 + 1001 =
// 2001 both times, while 1023 is accepted although it is larger.
const StrobeCase kStrobes[] = {
    {"OneStrobeSelectsTheLatchedNumber", LMSX_R8_PLATFORM, false, {5}, 5, 1, {}, INSPECT_MODE_IDLE},
    {"ThreeStrobesMakeOneNumber", LMSX_R8_PLATFORM, true, {1, 2, 5}, 125, 1, {}, INSPECT_MODE_IDLE},
    {"TwoStrobesAreNoNumberYet", LMSX_R8_PLATFORM, true, {1, 2}, -1, 0, {}, INSPECT_MODE_IDLE},
    {"ADigitAboveNineStartsANewNumber", LMSX_R8_PLATFORM, true, {1, 12, 3, 4, 5}, 345, 1, {}, INSPECT_MODE_IDLE},
    {"NoCountOnOtherPlatforms", LMSX_KESTREL_PLATFORM, true, {1, 2, 5}, -1, 0, {}, INSPECT_MODE_IDLE},
    {"OutOfRangeRaisesItsNumber", LMSX_R8_PLATFORM, false, {1001, 1001}, -1, 0, {2001, 2001}, INSPECT_MODE_IDLE},
    {"NumberNoneIsNotOutOfRange", LMSX_R8_PLATFORM, false, {1023}, 1023, 1, {}, INSPECT_MODE_IDLE},
};

class InspMgrStrobeTest : public InspMgrSelectTest, public testing::WithParamInterface<StrobeCase> {};

TEST_P(InspMgrStrobeTest, SelectsWhatTheStrobesCarry)
{
    const StrobeCase& c = GetParam();
    // With the override off the select register decides, so an out-of-range strobe raises its
    // error. With it on, the same strobe would raise nothing.
    manager->set_software_override_state(false);
    manager->set_multi_pulse_enable(c.multiPulse);
    startManager();
    const int32_t before = hwSelect();
    CamHal::m_PreInitPlatformType = c.platform;
    for (uint32_t lines : c.strobes) {
        strobe(lines);
    }
    // The platform type is static and outlives the fixture, so it is put back before the checks;
    // otherwise the following tests would run on this row's platform.
    CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
    // Rows with -1 compare with the value read after the start, so they need not know the
    // register's initial content.
    EXPECT_EQ(hwSelect(), c.selected < 0 ? before : c.selected);
    EXPECT_EQ(startRequests(), c.startRequests);
    EXPECT_EQ(raisedErrors(), c.errors);
    EXPECT_EQ(mode(), c.mode);
    // The strobe is armed again after every selection.
    EXPECT_NE(device().interruptMask() & (1u << CpApex::INT_PRODUCT_SELECT), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, InspMgrStrobeTest, testing::ValuesIn(kStrobes),
                         [](const testing::TestParamInfo<StrobeCase>& info) { return info.param.name; });

TEST_F(InspMgrSelectTest, OutOfRangeStopsAnInspectionTheSelectionDecides)
{
    manager->set_software_override_state(false);
    // With the override off, this register value is what makes 1 the enabled inspection.
    manager->set_hw_select_register(1);
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    strobe(1001);
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{2001});
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
    // The refused number does not reach the register, so the stopped inspection is still the
    // selected one.
    EXPECT_EQ(hwSelect(), 1);
}

TEST_F(InspMgrSelectTest, OutOfRangeWithTheOverrideOnChangesNothingButTheRegister)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    strobe(1001);
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{});
    EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
    // Here the register does take 1001. The override number decides what runs, so the bad value
    // stops nothing and raises no error.
    EXPECT_EQ(hwSelect(), 1001);
    EXPECT_EQ(rcmd->count(1333), 1u) << "the enabled inspection is still the running one";
}

TEST_F(InspMgrSelectTest, ASelectionByNumberOverridesTheOverrideUntilTheChangeIsDone)
{
    manager->set_multi_pulse_enable(true);
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(commandU16(1244, 2));
    CMF_Variant register1;
    register1.tag = VT_UI4;
    register1.value.u32 = 1;
    // The change to 2 is still waiting for the old script to end. Writing 1 to the register now
    // redirects it: the end of the script starts 1, although the selection had named 2.
    post(new CMF_Command_VAR(1186, register1));
    int enabled = 0;
    bool softwareOverride = false;
    manager->get_enabled_inspection(enabled, softwareOverride);
    EXPECT_EQ(enabled, 1) << "the register, while the selection by number is pending";
    EXPECT_TRUE(softwareOverride);
    post(&endOfScript);
    EXPECT_EQ(current(), 1);
    manager->get_enabled_inspection(enabled, softwareOverride);
    EXPECT_EQ(enabled, 2) << "the override number, which the selection set";
}

// A product change to an inspection that cannot be read (for any reason)
// leaves the running inspection going, selected as before: the failure is
// raised, and the remote commands hear of an invalid inspection while the
// inspection runs on. A readable one replaces it afterwards as usual.
TEST_F(InspMgrSelectTest, AChangeToAnUnreadableInspectionKeepsTheRunningOne)
{
    storeUnreadableInspections();
    ConsoleCapture quiet;
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    const int32_t registerBefore = hwSelect();
    struct Case {
        const char* name;
        uint16_t number;
        bool byNumber;  // else by the select strobe, with the override off
    };
    // The rows share one manager and one running inspection, so each also checks that the row
    // before left nothing behind. The last one repeats number 3 by strobe, to cover the path
    // through the register.
    const Case cases[] = {
        {"damaged script", 3, true}, {"no script member", 4, true}, {"empty script", 5, true},
        {"no container", 7, true},   {"strobe to a damaged script", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.byNumber) {
            // The register is set back to 1 along with switching the override off, so the enabled
            // inspection is still the running one when the strobe arrives.
            manager->set_software_override_state(false);
            manager->set_hw_select_register(1);
        }
        // Emptied for each row, because the ids are compared as a complete list in order.
        rcmd->clear();
        if (c.byNumber) {
            post(commandU16(1244, c.number));
        } else {
            strobe(c.number);
        }
        EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
        EXPECT_TRUE(manager->m_continue);
        EXPECT_EQ(current(), 1);
        EXPECT_EQ(scriptsStarted().size(), 1u);
        // The number is 1000 plus the inspection, so 3 gives 1003. Expecting a single entry relies
        // on raisedErrors handing out each error once.
        EXPECT_EQ(raisedErrors(), std::vector<int32_t>{1000 + c.number});
        EXPECT_EQ(rcmd->ids(), (std::vector<uint32_t>{1344, 1340}));
        int enabled = 0;
        bool softwareOverride = false;
        manager->get_enabled_inspection(enabled, softwareOverride);
        EXPECT_EQ(enabled, 1) << "selected as before";
        // A selection by number must leave the register alone or put it back. After the strobe it
        // must read 1 again, not the 3 that was on the lines.
        EXPECT_EQ(hwSelect(), c.byNumber ? registerBefore : 1);
    }
    post(commandU16(1244, 2));
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE) << "a readable inspection replaces the running one";
    post(&endOfScript);
    EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{});
}

TEST_F(InspMgrSelectTest, ASelectionByNumberOfAnotherTypeStillRunsTheStrobeSelection)
{
    manager->set_software_override_state(false);
    startManager();
    strobe(4);
    CMF_Variant wide;
    wide.tag = VT_UI4;
    wide.value.u32 = 9;
    post(new CMF_Command_VAR(1244, wide));
    EXPECT_EQ(hwSelect(), 4) << "the latched number, not the payload";
    // One request from the strobe and a second from the mistyped 1244, which falls back to the
    // number latched before.
    EXPECT_EQ(startRequests(), 2u);
}

TEST_F(InspMgrSelectTest, ACaptureReloadIsAskedForWhileThePcIsConnected)
{
    startManager();
    post(commandU16(1244, 2));
    EXPECT_EQ(capture->count(1300), 0u);
    SysStat::Instance()->SetGUI(true);
    post(commandU16(1244, 2));
    EXPECT_EQ(capture->count(1300), 1u);
    // SysStat is a singleton, so a connected PC left here would carry over into later tests.
    SysStat::Instance()->SetGUI(false);
}

TEST_F(InspMgrSelectTest, BlockedOrPendingChangesSelectNothingButRearmTheStrobe)
{
    startManager();
    post(&block);
    bool blocked = false;
    manager->get_block_product_change_state(blocked);
    EXPECT_TRUE(blocked);
    // Disarmed by hand, so that the bit found set below can only come from handling the blocked
    // selection.
    CpApex::Instance()->setInterrupt(CpApex::INT_PRODUCT_SELECT, false);
    post(commandU16(1244, 2));
    EXPECT_EQ(startRequests(), 0u);
    EXPECT_NE(device().interruptMask() & (1u << CpApex::INT_PRODUCT_SELECT), 0u);
    post(&unblock);
    post(commandU16(1244, 2));
    EXPECT_EQ(startRequests(), 1u);
    EXPECT_EQ(rcmd->ids(), (std::vector<uint32_t>{1196, 1197}));
}

TEST_F(InspMgrSelectTest, ABlockWhileInspectingIsRefused)
{
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    rcmd->clear();
    post(&block);
    bool blocked = true;
    manager->get_block_product_change_state(blocked);
    EXPECT_FALSE(blocked);
    // The refusal is answered with the unblock id, so the remote commands hear that changes are
    // still allowed.
    EXPECT_EQ(rcmd->ids(), std::vector<uint32_t>{1197});
}

TEST_F(InspMgrSelectTest, PlaybackSkipsSelections)
{
    startManager();
    // This trigger source stands for playback. Both ways to select are tried under it, and neither
    // may touch the register or ask for a start.
    CamTask::m_instance_ptr->set_trigger_mode(TRIGGER_BITMAP_SOURCE);
    const int32_t before = hwSelect();
    post(commandU16(1244, 2));
    strobe(3);
    EXPECT_EQ(hwSelect(), before);
    EXPECT_EQ(startRequests(), 0u);
    CamTask::m_instance_ptr->set_trigger_mode(TRIGGER_IMMEDIATE);
    post(commandU16(1244, 2));
    EXPECT_EQ(hwSelect(), 2) << "the number given during playback was not kept";
}

TEST_F(InspMgrSelectTest, ExternalTriggerIsArmedWhileRunning)
{
    startManager();
    CamTask::m_instance_ptr->set_trigger_mode(TRIGGER_TRIGGERED);
    const uint32_t triggerSources = (1u << CpApex::INT_TRIGGER) | (1u << CpApex::INT_TRIGGER_RELEASE);
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    // Comparing with the whole mask demands both sources; a test for nonzero would pass with one
    // of them.
    EXPECT_EQ(device().interruptMask() & triggerSources, triggerSources);
    post(commandU16(1126, INSPECT_MODE_IDLE));
    EXPECT_EQ(device().interruptMask() & triggerSources, 0u);
    CamTask::m_instance_ptr->set_trigger_mode(TRIGGER_IMMEDIATE);
    post(commandU16(1126, INSPECT_MODE_TEACH));
    EXPECT_EQ(device().interruptMask() & triggerSources, 0u);
}

TEST_F(InspMgrSelectTest, SingleStepGivesOneStepAndRestoresTheSnapMode)
{
    startManager();
    post(new CMF_Command_VAR(1123));
    EXPECT_TRUE(valuesOf(*cam, 77).empty()) << "no step while idle and continuous";
    post(commandU16(1122, MANUAL_ITERATION_MODE));
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    CamTask::m_instance_ptr->set_snap_mode(SNAP_AUTOMATIC);
    post(new CMF_Command_VAR(1123));
    // NO_WAIT makes the first take succeed only if the step has already been given, and the second
    // shows that no further one was stored.
    EXPECT_EQ(semTake(manager->m_single_step_sem, NO_WAIT), OK);
    EXPECT_EQ(semTake(manager->m_single_step_sem, NO_WAIT), ERROR) << "one step per request";
    post(new CMF_Command_VAR(1124));
    // The second value is the automatic mode set on the camera above, so the mode from before the
    // step is what comes back.
    EXPECT_EQ(valuesOf(*cam, 77), (std::vector<uint16_t>{SNAP_ON_REQUEST, SNAP_AUTOMATIC}));
}

// The script's wait for its step ends with a stop, whether the stop comes
// while it waits or queues on the task mutex that the script gives back as it
// starts to wait: a stop between that give and the wait is not lost.
class InspMgrStepStopTest : public InspMgrSelectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InspMgrStepStopTest, ReleasesTheScriptsWaitForItsStep)
{
    const bool stopBeforeTheWait = GetParam();
    startManager();
    post(commandU16(1122, MANUAL_ITERATION_MODE));
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    ktest::Tasks tasks;
    ktest::Sem holding(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Sem go(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Sem released(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    // Plays the part of the script: it holds the task mutex when it calls await_step, which gives
    // the mutex up for the wait and returns with it held, hence the give afterwards.
    const int script = tasks.spawn([&] {
        semTake(manager->taskMutex(), WAIT_FOREVER);
        semGive(holding);
        semTake(go, WAIT_FOREVER);
        manager->await_step();
        semGive(manager->taskMutex());
        semGive(released);
    });
    // Without this handshake the stop could get the mutex before the script does, and neither
    // order under test would arise.
    ASSERT_EQ(semTake(holding, patienceTicks()), OK);
    const auto stop = [&] { return tasks.spawn([&] { manager->stop_inspection(); }); };
    int stopper = 0;
    // The queued stop runs to its end right as the script gives the mutex
    // back, before the script goes on to wait: the one order that a wait
    // marked after the give would lose.
    std::atomic<bool> stoppedInTheGap{false};
    std::optional<ktest::OnMutexGive> inTheGap;
    if (stopBeforeTheWait) {
        stopper = stop();
        // The stop has to be queued on the mutex before the script may go on; only then does the
        // script's give hand the mutex over to it.
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pendedOn(stopper, manager->taskMutex()); }));
        inTheGap.emplace([&](SEM_ID sem) {
            // The hook acts on the first give of this mutex by the script task, the one inside
            // await_step. The exchange makes it skip the script's own give after the wait.
            if (taskIdSelf() == script && sem == manager->taskMutex() && !stoppedInTheGap.exchange(true)) {
                // Holding the script inside its give until the stopper task is gone lets the whole
                // stop run before the script can begin to wait.
                EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(stopper); }));
            }
        });
        semGive(go);
    } else {
        semGive(go);
        // The other order: the script must already be waiting on the step semaphore before the
        // stop is spawned.
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pendedOn(script, manager->m_single_step_sem); }));
        stopper = stop();
    }
    EXPECT_EQ(semTake(released, patienceTicks()), OK) << "the stop was lost: the script still waits for its step";
    ASSERT_TRUE(ktest::eventually([&] { return ktest::gone(stopper); }));
    // The stop wakes the script through the semaphore, but the wake-up must be used up, or the
    // next manual run would begin with a step nobody asked for.
    EXPECT_EQ(semTake(manager->m_single_step_sem, NO_WAIT), ERROR) << "a step left for the next run";
    // Guards the test itself: with true the hook must have fired, or the gap was not exercised;
    // with false it must not have.
    EXPECT_EQ(stoppedInTheGap.load(), stopBeforeTheWait);
}

// Bool supplies false and true, so each order runs as a test of its own.
INSTANTIATE_TEST_SUITE_P(StopDuringOrBeforeTheWait, InspMgrStepStopTest, ::testing::Bool());

}  // namespace lmsx::inspmgr_select_test
