// Outputs driven by the timer queue, observed on the simulated device with
// the time of each change: delays from the trigger, pulses, too-late delays,
// contacts, disabled outputs, gating and the shared strobe line. Time is set
// by hand and the expiry pass is run by hand.
#include <gtest/gtest.h>

#include <memory>

#include "TimerQueueTestSupport.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerState.h"
#include "hal/tests/CamHalTestSupport.h"
#include "storage/LMSXFileIO.h"
#include "storage/tests/FakeTimeBase.h"

namespace lmsx::stq_output_test {

using test::timer_queue_support::FakeCamTask;
using test::timer_queue_support::RecorderTask;

// Drives the outputs of the timer queue on a simulated camera and checks the pin level, the output
// state and the time of the change. The fixture wires three pins, gives the queue its trigger time
// through the fake camera task and then puts time under a hand-set clock. Tests store output
// settings with configure, load them into a cycle, report a decision through InspFireOutput and
// move time on with runAt or the clock itself. An expired timer has its effect when handleTimeout
// is called, not when the clock is set.
constexpr uint64_t kTrigger = 5000 * MS;
constexpr int kPassPin = 0;
constexpr int kFailPin = 1;
constexpr int kGeneralPin = 2;

// Outputs and pins are numbered separately: OUT_PASS shows on pin 0 because that pin is configured
// as IO_PASS, while an IO_OUTPUT pin is addressed by its own number.
class StqOutputTest : public test::camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        for (IO_CONFIG_STRUCT config : {IO_CONFIG_STRUCT{kPassPin, IO_NPN, IO_PASS},
                                        IO_CONFIG_STRUCT{kFailPin, IO_NPN, IO_FAIL},
                                        IO_CONFIG_STRUCT{kGeneralPin, IO_NPN, IO_OUTPUT}}) {
            ASSERT_EQ(hal->configure_io_line(config), 1);
        }
        stq = std::make_unique<Stq>();
        stqInbox = std::make_unique<RecorderTask>(TASK_STQ, std::set<uint32_t>{1136});
        // Delays are measured from this stamp, so it has to match the start of the clock below. It
        // carries the low 32 bits of the time base.
        camTask.triggerTimestamp = static_cast<uint32_t>(kTrigger);
        // With outputs disabled the states would still change but the pins would not.
        stq->set_outputs_enabled_state(true);
        // Engaged after the bring-up, whose waits need a running time base.
        clock = std::make_unique<FakeTimeBase>(kTrigger);
    }
    void TearDown() override
    {
        // TriggerState is a singleton, so gating switched on by a gated pin in LoadInsp would
        // otherwise carry over into the next test.
        TriggerState::getInstance()->setGatedTrigger(false);
        stqInbox.reset();
        stq.reset();
        clock.reset();
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    // The settings go into the camera-file singleton rather than to stq, so they have to be stored
    // before the calls that load or fire the output.
    void configure(int output, _OutputSettings settings)
    {
        LMSXFileIO::Instance()->SetOutputProperty(static_cast<uint16_t>(output), settings);
    }
    // Sets the clock (ms from the trigger) and runs the expiry pass.
    void runAt(double ms)
    {
        clock->set(kTrigger + static_cast<uint64_t>(ms * MS));
        stq->handleTimeout();
        // Timers that ran keep their slots until this call; the outputs themselves were already
        // switched by handleTimeout.
        stq->cleanupTimeout();
    }
    // Time (counts) at which the set timer of a delay fires.
    static uint64_t setTime(int delayMs) { return kTrigger + delayMs * MS - Stq::FIXED_HARDWARE_FILTER_OFFSET_MSEC; }
    static bool pin(int n) { return (test::device().outputs().value >> n & 1) != 0; }
    // The device keeps one change time for the whole output word, not one per pin, so it is
    // meaningful only where a single pin switches. Zero stands for no change so far.
    static uint64_t pinChanged() { return test::device().outputs().changedAt.value_or(0); }
    // Leaves each delayed output with its set timer armed, or already marked OS_TOO_LATE when the
    // set time is too near. The clock must therefore be at the wanted start of the cycle before
    // the call.
    void startCycle()
    {
        stq->LoadInsp();
        stq->UpdateCurrentOutputTimers();
        stq->loadOutputSetTimers();
    }

    std::unique_ptr<FakeTimeBase> clock;
    FakeCamTask camTask;
    std::unique_ptr<Stq> stq;
    std::unique_ptr<RecorderTask> stqInbox;
};

// The set timer runs ahead of the nominal delay by the filter offset of about 1.4 ms, so the pin
// rises near 18.6 ms and falls near 48.6 ms after the trigger, not at 20 and 50.
TEST_F(StqOutputTest, ADelayedPulseSwitchesAtItsSetTimeAndEndsItsDurationLater)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 20, OUTPUT_TIME, 30});
    startCycle();
    ASSERT_EQ(stq->delayedOutputCount(), 1);
    // The decision arrives before the set time, so it is only recorded; the pin waits for the set
    // timer.
    EXPECT_EQ(stq->InspFireOutput(Stq::OUT_PASS, true), 1);
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_SET_REQUESTED);
    runAt(10);
    EXPECT_FALSE(pin(kPassPin));

    clock->set(setTime(20));
    stq->handleTimeout();
    EXPECT_TRUE(pin(kPassPin));
    EXPECT_EQ(pinChanged(), setTime(20));
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_ON);

    // The pulse counts from the set timer's expiry.
    clock->set(setTime(20) + 30 * MS);
    stq->handleTimeout();
    EXPECT_FALSE(pin(kPassPin));
    EXPECT_EQ(pinChanged(), setTime(20) + 30 * MS);
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_OFF);
}

// PASS and READY share a delay of 40 ms and come out in that order, although SetOutputInInsp names
// READY first. FAIL leads with 10 ms.
TEST_F(StqOutputTest, DelayedOutputsAreOrderedByDelayAndEnteredOnce)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 40, OUTPUT_LATCHED, 0});
    configure(Stq::OUT_FAIL, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 10, OUTPUT_LATCHED, 0});
    configure(Stq::OUT_READY, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 40, OUTPUT_LATCHED, 0});
    stq->LoadInsp();
    stq->SetOutputInInsp(Stq::OUT_READY);
    stq->SetOutputInInsp(Stq::OUT_PASS);
    ASSERT_EQ(stq->delayedOutputCount(), 3);
    EXPECT_EQ(stq->delayedOutput(0), Stq::OUT_FAIL);
    EXPECT_EQ(stq->delayedOutput(1), Stq::OUT_PASS);
    EXPECT_EQ(stq->delayedOutput(2), Stq::OUT_READY);
}

// The set time lies 1.6 ms after the trigger and the clock stands at 1 ms. With so little time
// left the output is marked late during startCycle, without any expiry pass, and the decision
// drives the pin directly.
TEST_F(StqOutputTest, ADelayAlreadyTooCloseIsMarkedLateAndTheDecisionSetsAtOnce)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 3, OUTPUT_LATCHED, 0});
    clock->set(kTrigger + 1 * MS);  // the set time is 0.6 ms away
    startCycle();
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_TOO_LATE);
    stq->InspFireOutput(Stq::OUT_PASS, true);
    EXPECT_TRUE(pin(kPassPin));
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_ON);
}

TEST_F(StqOutputTest, ADecisionAfterTheDelayPassedSetsTheOutputAtOnce)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 20, OUTPUT_LATCHED, 0});
    startCycle();
    runAt(21);  // the set timer finds no decision: too late
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_TOO_LATE);
    EXPECT_FALSE(pin(kPassPin));
    stq->InspFireOutput(Stq::OUT_PASS, true);
    EXPECT_TRUE(pin(kPassPin));
    // A latched output with a delay is cleared only by its next set timer.
    stq->InspFireOutput(Stq::OUT_PASS, false);
    EXPECT_TRUE(pin(kPassPin));
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_CLEAR_REQUESTED);
}

// A negative decision is held like a positive one: the state stays OS_CLEAR_REQUESTED until the
// set timer expires and settles it to OS_OFF.
TEST_F(StqOutputTest, AClearBeforeTheDelayKeepsTheOutputOff)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 20, OUTPUT_LATCHED, 0});
    startCycle();
    stq->InspFireOutput(Stq::OUT_PASS, false);
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_CLEAR_REQUESTED);
    runAt(20);
    EXPECT_FALSE(pin(kPassPin));
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_OFF);
}

// For a normally closed contact the levels are inverted: a negative decision drives the pin high
// and a positive one drives it low. With a delay of 0 both act at once, so no set timers are
// loaded.
TEST_F(StqOutputTest, ContactsSelectTheActiveLevel)
{
    configure(Stq::OUT_FAIL, {OUTPUT_NORMALLYCLOSED, OUTPUT_TIME, 0, OUTPUT_LATCHED, 0});
    stq->LoadInsp();
    stq->InspFireOutput(Stq::OUT_FAIL, false);
    EXPECT_TRUE(pin(kFailPin));
    stq->InspFireOutput(Stq::OUT_FAIL, true);
    EXPECT_FALSE(pin(kFailPin));
}

// The first fire at 0 ms would end the pulse at 50 ms, the second at 30 ms moves the end to 80 ms.
// The check at 60 ms would fail if the first end were still in force.
TEST_F(StqOutputTest, APulseFiredAgainRestartsFromTheSecondFire)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 0, OUTPUT_TIME, 50});
    startCycle();
    stq->InspFireOutput(Stq::OUT_PASS, true);
    runAt(30);
    stq->InspFireOutput(Stq::OUT_PASS, true);
    runAt(60);
    EXPECT_TRUE(pin(kPassPin));
    runAt(80);
    EXPECT_FALSE(pin(kPassPin));
    EXPECT_EQ(pinChanged(), kTrigger + 80 * MS);
}

TEST_F(StqOutputTest, DisabledOutputsKeepTheirStatesButNotTheLine)
{
    configure(Stq::OUT_PASS, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 0, OUTPUT_LATCHED, 0});
    stq->set_outputs_enabled_state(false);
    stq->InspFireOutput(Stq::OUT_PASS, true);
    EXPECT_EQ(stq->outputState(Stq::OUT_PASS), Stq::OS_ON);
    EXPECT_FALSE(pin(kPassPin));
}

// Firing while the trigger is inactive leaves the pin off, and the same call raises it once the
// trigger is active.
TEST_F(StqOutputTest, GatedOutputsFollowTheTriggerState)
{
    configure(kGeneralPin, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 0, OUTPUT_TRIGGERGATED, 0});
    RecorderTask camTaskInbox(TASK_CAMTASK);
    stq->LoadInsp();  // a gated pin switches gating on
    TriggerState* state = TriggerState::getInstance();
    state->setTriggerState(TriggerState::TS_INACTIVE, TriggerState::SRC_HARDWARE);
    stq->InspFireOutput(kGeneralPin, true);
    EXPECT_FALSE(pin(kGeneralPin));

    state->setTriggerState(TriggerState::TS_ACTIVE, TriggerState::SRC_HARDWARE);
    stq->InspFireOutput(kGeneralPin, true);
    EXPECT_TRUE(pin(kGeneralPin));
    stq->ClearTriggerGatedOutputs();
    EXPECT_FALSE(pin(kGeneralPin));
}

// The third SetStrobeOutput is not counted, so two clears are enough to switch the line off. The
// clears are called by hand here, in place of the pulse ends.
TEST_F(StqOutputTest, TheStrobeStaysOnUntilTheLastOverlappingPulseEnds)
{
    configure(Stq::OUT_STROBE, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 0, OUTPUT_TIME, 5});
    stq->SetStrobeOutput();
    EXPECT_EQ(test::device().strobe().value, 1u);
    stq->SetStrobeOutput();
    stq->SetStrobeOutput();  // at most two pulses share the line
    EXPECT_EQ(stq->strobeCount(), 2);
    stq->ClearStrobeOutput();
    EXPECT_EQ(test::device().strobe().value, 1u);
    stq->ClearStrobeOutput();
    EXPECT_EQ(test::device().strobe().value, 0u);
}

}  // namespace lmsx::stq_output_test
