#pragma once
// RCCFSM: the remote command channel's state machine. Every event is first
// filtered against the states in which it is allowed; an allowed event lets
// the current state choose the next one. A refused event changes nothing but
// the flags, unless force is on and the event has a forced target state,
// which is then entered: the remote-command task uses that to bring the
// machine back in step with the inspection manager. Only the remote-command
// task calls it; it takes no lock, sends nothing and runs no timer.
#include <cstdint>

namespace lmsx {

class RCCState;

class RCCFSM {
public:
    static RCCFSM* m_instance_ptr;
    // Creates the machine on first use (without a lock; see above).
    static RCCFSM* Instance();

    RCCFSM() = default;
    RCCFSM(const RCCFSM&) = delete;
    RCCFSM& operator=(const RCCFSM&) = delete;

    // State 5 (idle, product changes accepted), last super-state 2, force off.
    void initialize();
    // Enters the state: state-changed 1, and a state with a super-state
    // records it as the last super-state.
    void setState(RCCState* state);
    int32_t getState() const;
    int32_t getStateChanged() const { return m_stateChanged; }
    int32_t getLastSuperState() const { return m_lastSuperState; }
    // False while a command time-out runs (states 12 and 15).
    bool commandsAllowed() const;
    // True in states 13, 14 and 15.
    bool isInspectionExecuting() const;
    int32_t enableForce();
    int32_t disableForce();

    // Allowed-tests: 1 when the event is allowed in the current state, else 0;
    // the answer is kept as the allowed flag.
    int32_t productChangeAllowed();
    int32_t productChangeCompleteAllowed();
    int32_t triggerAllowed();
    int32_t extTriggerAllowed();
    int32_t timeoutAllowed();
    int32_t inspectionCompleteAllowed();
    int32_t inspectionStopAllowed();
    int32_t inspectionStartAllowed();
    int32_t invalidInspPCCompleteAllowed();
    int32_t productChangeBlockedAllowed();
    int32_t productChangeUnblockedAllowed();
    int32_t startTimerAllowed();

    // Events: 1 when handled (or forced), 0 when refused (state-changed 0).
    int32_t productChange();
    int32_t productChangeComplete();
    int32_t trigger();
    int32_t extTrigger();
    int32_t timeout();
    int32_t inspectionComplete();
    int32_t inspectionStop();
    // Enters state 6 first, then runs that state's handler.
    int32_t inspectionStart();
    int32_t invalidInspPCComplete();
    int32_t productChangeBlocked();
    int32_t productChangeUnblocked();
    void startTimer();

private:
    enum Event : int { kProductChange, kProductChangeComplete, kTrigger, kExtTrigger, kTimeout,
                       kInspectionComplete, kInspectionStop, kInspectionStart, kInvalidInspPCComplete,
                       kProductChangeBlocked, kProductChangeUnblocked, kStartTimer };
    using Handler = void (RCCState::*)(RCCFSM*);

    int32_t isAllowed(Event event);
    int32_t run(Event event, Handler handler);

    int32_t m_lastSuperState = 0;
    int32_t m_allowed = 0;
    int32_t m_stateChanged = 0;
    int32_t m_force = 0;
    RCCState* m_currentState = nullptr;
};

}  // namespace lmsx
