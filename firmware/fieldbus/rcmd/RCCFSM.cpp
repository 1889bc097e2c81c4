/*
 * Decides whether an event of the remote command channel may happen now and which state follows.
 * Apart from inspectionStart, which has its own path, an event method goes through run: it looks
 * up the current state's number in kFilters and calls the matching handler of the current state
 * object, and the handler passes the next state to setState. The super-state recorded there
 * outlives the states in between, so that a product change can find its way back. initialize must
 * come before the first event or test, as there is no current state until then.
 */
#include "fieldbus/rcmd/RCCFSM.h"

#include <initializer_list>

#include "fieldbus/rcmd/RCCState.h"

namespace lmsx {

namespace {

constexpr uint32_t statesMask(std::initializer_list<int> states) {
    uint32_t mask = 0;
    for (const int state : states) {
        // State numbers become bit positions, so they must lie within 0 to 31: {5, 6} gives 0x20 |
        // 0x40 = 0x60.
        mask |= 1u << state;
    }
    return mask;
}

// The table holds one row per Event in the order of the enum, so a new event needs its row at the
// same position.
struct EventFilter {
    uint32_t allowedStates;
    int forcedTarget;  // 0: refused even with force on
};

// Indexed by RCCFSM::Event.
constexpr EventFilter kFilters[] = {
    {statesMask({5, 6}), 0},           // productChange
    {statesMask({9, 11, 12}), 5},      // productChangeComplete
    {statesMask({6}), 0},              // trigger
    {statesMask({6, 13, 15}), 14},     // extTrigger
    {statesMask({11, 12, 13, 15}), 0}, // timeout
    {statesMask({10, 13, 14, 15}), 6}, // inspectionComplete
    {statesMask({6}), 5},              // inspectionStop
    {statesMask({4, 5, 6}), 6},        // inspectionStart
    {statesMask({9, 11}), 5},          // invalidInspPCComplete
    {statesMask({4, 5}), 4},           // productChangeBlocked
    {statesMask({4, 5}), 5},           // productChangeUnblocked
    {statesMask({11, 13}), 0},         // startTimer
};

// Covers the forced targets named in kFilters. A target added there needs a case here, since run
// hands the answer to setState, which uses it without a test for null.
RCCState* stateOfNumber(int number) {
    switch (number) {
        case 4: return RCCIdleProductChangeBlockedState::Instance();
        case 5: return RCCIdleProductChangeAcceptedState::Instance();
        case 6: return RCCExecutingandReadyState::Instance();
        case 14: return ExtTrigExecutingInspection::Instance();
        default: return nullptr;
    }
}

}  // namespace

RCCFSM* RCCFSM::m_instance_ptr = nullptr;

RCCFSM* RCCFSM::Instance() {
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new RCCFSM;
    }
    return m_instance_ptr;
}

void RCCFSM::initialize() {
    m_lastSuperState = 2;
    m_allowed = 0;
    m_stateChanged = 0;
    // setState marks a change, so the machine reports state-changed 1 right after initialisation.
    setState(RCCIdleProductChangeAcceptedState::Instance());
    m_force = 0;
}

void RCCFSM::setState(RCCState* state) {
    m_currentState = state;
    m_stateChanged = 1;
    // A state reporting super-state 0 leaves the last one alone. That is how a product change
    // begun in state 6 is still known by its 3 while state 11 or 9 is current.
    if (state->getMySuperState() != 0) {
        m_lastSuperState = state->getMySuperState();
    }
}

int32_t RCCFSM::getState() const { return m_currentState->getMyState(); }

bool RCCFSM::commandsAllowed() const {
    const int32_t state = getState();
    return state != 12 && state != 15;
}

bool RCCFSM::isInspectionExecuting() const {
    const int32_t state = getState();
    return state == 13 || state == 14 || state == 15;
}

int32_t RCCFSM::enableForce() { return m_force = 1; }
int32_t RCCFSM::disableForce() { return m_force = 0; }

int32_t RCCFSM::isAllowed(Event event) {
    const uint32_t state = static_cast<uint32_t>(getState());
    // The range test keeps the shift within 32 bits; a negative state number becomes a large
    // unsigned one and is refused too.
    m_allowed = state < 32 && (kFilters[event].allowedStates & (1u << state)) != 0 ? 1 : 0;
    return m_allowed;
}

int32_t RCCFSM::run(Event event, Handler handler) {
    if (isAllowed(event)) {
        (m_currentState->*handler)(this);
        return 1;
    }
    // For example, extTrigger in state 5 fails its filter, but with force on it enters 14 and
    // returns 1. trigger has target 0, so in state 5 it returns 0 either way.
    if (m_force != 0 && kFilters[event].forcedTarget != 0) {
        setState(stateOfNumber(kFilters[event].forcedTarget));
        return 1;
    }
    m_stateChanged = 0;
    return 0;
}

int32_t RCCFSM::productChangeAllowed() { return isAllowed(kProductChange); }
int32_t RCCFSM::productChangeCompleteAllowed() { return isAllowed(kProductChangeComplete); }
int32_t RCCFSM::triggerAllowed() { return isAllowed(kTrigger); }
int32_t RCCFSM::extTriggerAllowed() { return isAllowed(kExtTrigger); }
int32_t RCCFSM::timeoutAllowed() { return isAllowed(kTimeout); }
int32_t RCCFSM::inspectionCompleteAllowed() { return isAllowed(kInspectionComplete); }
int32_t RCCFSM::inspectionStopAllowed() { return isAllowed(kInspectionStop); }
int32_t RCCFSM::inspectionStartAllowed() { return isAllowed(kInspectionStart); }
int32_t RCCFSM::invalidInspPCCompleteAllowed() { return isAllowed(kInvalidInspPCComplete); }
int32_t RCCFSM::productChangeBlockedAllowed() { return isAllowed(kProductChangeBlocked); }
int32_t RCCFSM::productChangeUnblockedAllowed() { return isAllowed(kProductChangeUnblocked); }
int32_t RCCFSM::startTimerAllowed() { return isAllowed(kStartTimer); }

int32_t RCCFSM::productChange() { return run(kProductChange, &RCCState::productChange); }
int32_t RCCFSM::productChangeComplete() { return run(kProductChangeComplete, &RCCState::productChangeComplete); }
int32_t RCCFSM::trigger() { return run(kTrigger, &RCCState::trigger); }
int32_t RCCFSM::extTrigger() { return run(kExtTrigger, &RCCState::extTrigger); }
int32_t RCCFSM::timeout() { return run(kTimeout, &RCCState::timeout); }
int32_t RCCFSM::inspectionComplete() { return run(kInspectionComplete, &RCCState::inspectionComplete); }
int32_t RCCFSM::inspectionStop() { return run(kInspectionStop, &RCCState::inspectionStop); }
int32_t RCCFSM::invalidInspPCComplete() { return run(kInvalidInspPCComplete, &RCCState::invalidInspPCComplete); }
int32_t RCCFSM::productChangeBlocked() { return run(kProductChangeBlocked, &RCCState::productChangeBlocked); }
int32_t RCCFSM::productChangeUnblocked() { return run(kProductChangeUnblocked, &RCCState::productChangeUnblocked); }
void RCCFSM::startTimer() { run(kStartTimer, &RCCState::startTimer); }

int32_t RCCFSM::inspectionStart() {
    if (isAllowed(kInspectionStart)) {
        setState(RCCExecutingandReadyState::Instance());
        m_currentState->inspectionStart(this);
        return 1;
    }
    if (m_force != 0) {
        // The forced entry works from any current state, for example 11, and leaves out the
        // handler call.
        setState(RCCExecutingandReadyState::Instance());
        return 1;
    }
    m_stateChanged = 0;
    return 0;
}

}  // namespace lmsx
