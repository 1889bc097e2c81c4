/*
 * Checks the remote command channel's state machine against a table of its transitions and then
 * along a few real sequences. Two tests cross every listed state with every listed event and look
 * the pair up, so a pair missing from kRccAccepted is expected to be refused, and
 * kRccForcedTargets says what force makes of it. placeRccMachine brings the machine, which is
 * shared by all pairs of a test, into a known state and flag before each check. The remaining
 * tests follow product changes and inspections step by step, where the outcome depends on the
 * states passed before.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "fieldbus/rcmd/RCCFSM.h"
#include "fieldbus/rcmd/RCCState.h"

namespace lmsx {
namespace {

RCCState* rccStateNumbered(int number) {
    switch (number) {
        case 4: return RCCIdleProductChangeBlockedState::Instance();
        case 5: return RCCIdleProductChangeAcceptedState::Instance();
        case 6: return RCCExecutingandReadyState::Instance();
        case 9: return RCCProductChangeTimeoutState::Instance();
        case 10: return RCCTriggerTimeoutState::Instance();
        case 11: return ProductChangeinAction::Instance();
        case 12: return TOWaitWhileWaitingforPCtoComplete::Instance();
        case 13: return ExecutingInspection::Instance();
        case 14: return ExtTrigExecutingInspection::Instance();
        case 15: return TOWaitWhileInspisExecuting::Instance();
        // Numbers without a state, such as 7 and 8, give null. A new state has to be added both
        // here and in kRccStates, or the table tests pass it by.
        default: return nullptr;
    }
}

constexpr int kRccStates[] = {4, 5, 6, 9, 10, 11, 12, 13, 14, 15};

// Pairs the question whether an event would be accepted with the call that raises it. The raising
// side is a plain function and not a member pointer because startTimer returns nothing and needs a
// wrapper.
struct RccEvent {
    const char* name;
    int32_t (RCCFSM::*allowed)();
    int32_t (*raise)(RCCFSM&);
};

const RccEvent kRccEvents[] = {
    {"productChange", &RCCFSM::productChangeAllowed, [](RCCFSM& m) { return m.productChange(); }},
    {"productChangeComplete", &RCCFSM::productChangeCompleteAllowed,
     [](RCCFSM& m) { return m.productChangeComplete(); }},
    {"trigger", &RCCFSM::triggerAllowed, [](RCCFSM& m) { return m.trigger(); }},
    {"extTrigger", &RCCFSM::extTriggerAllowed, [](RCCFSM& m) { return m.extTrigger(); }},
    {"timeout", &RCCFSM::timeoutAllowed, [](RCCFSM& m) { return m.timeout(); }},
    {"inspectionComplete", &RCCFSM::inspectionCompleteAllowed, [](RCCFSM& m) { return m.inspectionComplete(); }},
    {"inspectionStop", &RCCFSM::inspectionStopAllowed, [](RCCFSM& m) { return m.inspectionStop(); }},
    {"inspectionStart", &RCCFSM::inspectionStartAllowed, [](RCCFSM& m) { return m.inspectionStart(); }},
    {"invalidInspPCComplete", &RCCFSM::invalidInspPCCompleteAllowed,
     [](RCCFSM& m) { return m.invalidInspPCComplete(); }},
    {"productChangeBlocked", &RCCFSM::productChangeBlockedAllowed,
     [](RCCFSM& m) { return m.productChangeBlocked(); }},
    {"productChangeUnblocked", &RCCFSM::productChangeUnblockedAllowed,
     [](RCCFSM& m) { return m.productChangeUnblocked(); }},
    {"startTimer", &RCCFSM::startTimerAllowed, [](RCCFSM& m) {
         // startTimer answers nothing: its filter tells whether it ran.
         const int32_t allowed = m.startTimerAllowed();
         // The filter has to be asked first: an accepted startTimer leads to 12 or 15, where
         // startTimer is refused, so asking afterwards would report 0 for a call that ran.
         m.startTimer();
         return allowed;
     }},
};

// Marks an accepted event that leaves both the state and the state-changed flag alone. That
// differs from an entry leading back to its own state, such as productChangeUnblocked in 5, which
// enters 5 again and sets the flag.
constexpr int kStays = -1;
// Every accepted pair of state and event, with the state it leads to when the
// change started in idle (last super-state 2); all other pairs are refused.
const std::map<std::pair<int, std::string>, int> kRccAccepted = {
    {{4, "productChangeBlocked"}, 4},   {{4, "productChangeUnblocked"}, 5}, {{4, "inspectionStart"}, 6},
    {{5, "productChange"}, 11},         {{5, "productChangeBlocked"}, 4},   {{5, "productChangeUnblocked"}, 5},
    {{5, "inspectionStart"}, 6},        {{6, "productChange"}, 11},         {{6, "trigger"}, 13},
    {{6, "extTrigger"}, 14},            {{6, "inspectionStop"}, 5},         {{6, "inspectionStart"}, 6},
    {{9, "productChangeComplete"}, 5},  {{9, "invalidInspPCComplete"}, kStays},
    {{10, "inspectionComplete"}, 6},    {{11, "productChangeComplete"}, 5}, {{11, "invalidInspPCComplete"}, 5},
    {{11, "timeout"}, 9},               {{11, "startTimer"}, 12},           {{12, "productChangeComplete"}, 6},
    {{12, "timeout"}, 9},               {{13, "extTrigger"}, kStays},       {{13, "inspectionComplete"}, 6},
    {{13, "timeout"}, 10},              {{13, "startTimer"}, 15},           {{14, "inspectionComplete"}, 6},
    {{15, "extTrigger"}, kStays},       {{15, "inspectionComplete"}, 6},    {{15, "timeout"}, 10},
};

// Where a refused event leads while force is on. Events without an entry (productChange, trigger,
// timeout and startTimer) stay refused even then.
const std::map<std::string, int> kRccForcedTargets = {
    {"productChangeComplete", 5}, {"extTrigger", 14},          {"inspectionComplete", 6},
    {"inspectionStop", 5},        {"inspectionStart", 6},      {"invalidInspPCComplete", 5},
    {"productChangeBlocked", 4},  {"productChangeUnblocked", 5},
};

// A machine in the given state, entered from idle, with state-changed at the given value.
void placeRccMachine(RCCFSM& machine, int state, int32_t stateChanged) {
    // Resets the last super-state to 2 as well, which the targets in kRccAccepted assume for a
    // product change.
    machine.initialize();
    machine.setState(rccStateNumbered(state));
    if (stateChanged == 0) {
        // Placing the machine leaves the flag at 1, and a refused event clears it without moving
        // the machine, so a refusal is the way to reach 0.
        machine.trigger();  // refused in every state but 6
        if (state == 6) {
            // In 6 the trigger was accepted and led to 13, so the machine is put back and the flag
            // cleared with an event that 6 does refuse.
            machine.setState(rccStateNumbered(6));
            machine.startTimer();  // refused in 6
        }
    }
}

TEST(RCCFSMTest, InitialState) {
    RCCFSM machine;
    machine.initialize();
    EXPECT_EQ(machine.getState(), 5);
    EXPECT_EQ(machine.getStateChanged(), 1);
    EXPECT_EQ(machine.getLastSuperState(), 2);
    EXPECT_TRUE(machine.commandsAllowed());
    EXPECT_FALSE(machine.isInspectionExecuting());
}

// Runs 10 states by 12 events, 120 pairs, of which the 29 in kRccAccepted must be accepted and the
// other 91 refused.
TEST(RCCFSMTest, EveryStateAndEventWithoutForce) {
    RCCFSM machine;
    for (const int from : kRccStates) {
        for (const RccEvent& event : kRccEvents) {
            SCOPED_TRACE(std::to_string(from) + " " + event.name);
            const auto found = kRccAccepted.find({from, event.name});
            const bool accepted = found != kRccAccepted.end();

            placeRccMachine(machine, from, 1);
            EXPECT_EQ((machine.*event.allowed)(), accepted ? 1 : 0);

            // Placed afresh with the flag at 0, so that an event that sets it can be told from one
            // that leaves it alone.
            placeRccMachine(machine, from, 0);
            ASSERT_EQ(machine.getStateChanged(), 0);
            EXPECT_EQ(event.raise(machine), accepted ? 1 : 0);
            // A refusal must leave no trace: same state, and the flag still 0.
            if (!accepted) {
                EXPECT_EQ(machine.getState(), from);
                EXPECT_EQ(machine.getStateChanged(), 0);
            } else if (found->second == kStays) {
                EXPECT_EQ(machine.getState(), from);
                EXPECT_EQ(machine.getStateChanged(), 0) << "a staying event keeps the flag";
            } else {
                EXPECT_EQ(machine.getState(), found->second);
                EXPECT_EQ(machine.getStateChanged(), 1);
            }
        }
    }
}

TEST(RCCFSMTest, ForceEntersTheTargetOfRefusedEvents) {
    RCCFSM machine;
    for (const int from : kRccStates) {
        for (const RccEvent& event : kRccEvents) {
            // Accepted pairs are left out because force is tested only where the machine would
            // otherwise refuse. The skip comes before enableForce, so no pass leaves force
            // switched on.
            if (kRccAccepted.count({from, event.name}) != 0) {
                continue;
            }
            SCOPED_TRACE(std::to_string(from) + " " + event.name);
            placeRccMachine(machine, from, 1);
            EXPECT_EQ(machine.enableForce(), 1);
            const auto target = kRccForcedTargets.find(event.name);
            const int32_t result = event.raise(machine);
            // Without a forced target the event returns 0 and the machine stays where it was.
            if (target == kRccForcedTargets.end()) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(machine.getState(), from);
            } else {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(machine.getState(), target->second);
            }
            // The machine is reused for the next pair, which must again be placed with force off.
            EXPECT_EQ(machine.disableForce(), 0);
        }
    }
}

// A product change returns to where it began, even after its time-out.
TEST(RCCFSMTest, ProductChangeReturnsToWhereItBegan) {
    struct Case {
        int start;
        bool timeOut;
        int expected;
    };
    const Case cases[] = {{5, false, 5}, {6, false, 6}, {5, true, 5}, {6, true, 6}};
    RCCFSM machine;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.timeOut ? " timed out" : ""));
        machine.initialize();
        machine.setState(rccStateNumbered(c.start));
        ASSERT_EQ(machine.productChange(), 1);
        ASSERT_EQ(machine.getState(), 11);
        // productChange records where it began, 3 when started from 6 and 2 from 5.
        // productChangeComplete uses this to choose between 6 and 5, and the time-out through
        // state 9 must not lose it.
        EXPECT_EQ(machine.getLastSuperState(), c.start == 6 ? 3 : 2);
        if (c.timeOut) {
            ASSERT_EQ(machine.timeout(), 1);
            ASSERT_EQ(machine.getState(), 9);
        }
        EXPECT_EQ(machine.productChangeComplete(), 1);
        EXPECT_EQ(machine.getState(), c.expected);
    }
}

// Follows an inspection from trigger through 13 to 15, where commands are held back although the
// inspection still counts as executing. Completion returns to 6 and lets commands through again.
TEST(RCCFSMTest, TimerStatesHoldCommandsBack) {
    RCCFSM machine;
    machine.initialize();
    ASSERT_EQ(machine.inspectionStart(), 1);
    ASSERT_EQ(machine.trigger(), 1);
    EXPECT_TRUE(machine.isInspectionExecuting());
    machine.startTimer();
    EXPECT_EQ(machine.getState(), 15);
    EXPECT_FALSE(machine.commandsAllowed());
    EXPECT_TRUE(machine.isInspectionExecuting());
    ASSERT_EQ(machine.inspectionComplete(), 1);
    EXPECT_EQ(machine.getState(), 6);
    EXPECT_TRUE(machine.commandsAllowed());
    EXPECT_FALSE(machine.isInspectionExecuting());

    // A product change begun in idle whose timer started completes into 6.
    machine.initialize();
    // Without the timer this change would complete from 11 into 5. Starting it moves the machine
    // to 12, whose completion leads to 6 although the change began in idle.
    ASSERT_EQ(machine.productChange(), 1);
    machine.startTimer();
    EXPECT_EQ(machine.getState(), 12);
    EXPECT_FALSE(machine.commandsAllowed());
    // While the product change is waited for, a trigger is refused and must not disturb the
    // completion that follows.
    EXPECT_EQ(machine.trigger(), 0);
    EXPECT_EQ(machine.productChangeComplete(), 1);
    EXPECT_EQ(machine.getState(), 6);
}

}  // namespace
}  // namespace lmsx
