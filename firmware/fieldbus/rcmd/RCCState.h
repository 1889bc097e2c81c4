#pragma once
// The states of the remote command channel's machine: one singleton class
// per state, each overriding the events that move it on. An event a state
// does not override changes nothing. Only the remote-command task uses them.
#include <cstdint>

namespace lmsx {

class RCCFSM;

class RCCState {
public:
    RCCState() = default;
    virtual ~RCCState() = default;
    RCCState(const RCCState&) = delete;
    RCCState& operator=(const RCCState&) = delete;

    virtual void productChange(RCCFSM*) {}
    virtual void productChangeComplete(RCCFSM*) {}
    virtual void trigger(RCCFSM*) {}
    virtual void extTrigger(RCCFSM*) {}
    virtual void timeout(RCCFSM*) {}
    virtual void inspectionComplete(RCCFSM*) {}
    virtual void inspectionStop(RCCFSM*) {}
    virtual void inspectionStart(RCCFSM*) {}
    virtual void invalidInspPCComplete(RCCFSM*) {}
    virtual void productChangeBlocked(RCCFSM*) {}
    virtual void productChangeUnblocked(RCCFSM*) {}
    virtual void startTimer(RCCFSM*) {}

    int32_t getMyState() const { return m_state; }
    // 2 for the idle states, 3 for the running one, 0 for the others.
    int32_t getMySuperState() const { return m_superState; }

protected:
    int32_t m_state = 5;
    int32_t m_superState = 0;
};

// Idle, product changes blocked (4).
class RCCIdleProductChangeBlockedState : public RCCState {
public:
    static RCCIdleProductChangeBlockedState* m_instance_ptr;
    static RCCIdleProductChangeBlockedState* Instance();
    RCCIdleProductChangeBlockedState();
    void productChange(RCCFSM* fsm) override;
    void productChangeBlocked(RCCFSM* fsm) override;
    void productChangeUnblocked(RCCFSM* fsm) override;
    void inspectionStart(RCCFSM* fsm) override;
};

// Idle, product changes accepted (5): the initial state.
class RCCIdleProductChangeAcceptedState : public RCCState {
public:
    static RCCIdleProductChangeAcceptedState* m_instance_ptr;
    static RCCIdleProductChangeAcceptedState* Instance();
    RCCIdleProductChangeAcceptedState();
    void productChange(RCCFSM* fsm) override;
    void productChangeBlocked(RCCFSM* fsm) override;
    void productChangeUnblocked(RCCFSM* fsm) override;
    void inspectionStart(RCCFSM* fsm) override;
};

// Inspection running and ready for a trigger (6).
class RCCExecutingandReadyState : public RCCState {
public:
    static RCCExecutingandReadyState* m_instance_ptr;
    static RCCExecutingandReadyState* Instance();
    RCCExecutingandReadyState();
    void productChange(RCCFSM* fsm) override;
    void trigger(RCCFSM* fsm) override;
    void extTrigger(RCCFSM* fsm) override;
    void inspectionStop(RCCFSM* fsm) override;
};

// A product change timed out (9).
class RCCProductChangeTimeoutState : public RCCState {
public:
    static RCCProductChangeTimeoutState* m_instance_ptr;
    static RCCProductChangeTimeoutState* Instance();
    RCCProductChangeTimeoutState();
    void productChangeComplete(RCCFSM* fsm) override;
};

// A triggered inspection timed out (10).
class RCCTriggerTimeoutState : public RCCState {
public:
    static RCCTriggerTimeoutState* m_instance_ptr;
    static RCCTriggerTimeoutState* Instance();
    RCCTriggerTimeoutState();
    void inspectionComplete(RCCFSM* fsm) override;
};

// Product change in progress (11).
class ProductChangeinAction : public RCCState {
public:
    static ProductChangeinAction* m_instance_ptr;
    static ProductChangeinAction* Instance();
    ProductChangeinAction();
    void productChangeComplete(RCCFSM* fsm) override;
    void invalidInspPCComplete(RCCFSM* fsm) override;
    void timeout(RCCFSM* fsm) override;
    void startTimer(RCCFSM* fsm) override;
};

// Time-out running while the product change completes (12).
class TOWaitWhileWaitingforPCtoComplete : public RCCState {
public:
    static TOWaitWhileWaitingforPCtoComplete* m_instance_ptr;
    static TOWaitWhileWaitingforPCtoComplete* Instance();
    TOWaitWhileWaitingforPCtoComplete();
    void productChangeComplete(RCCFSM* fsm) override;
    void timeout(RCCFSM* fsm) override;
};

// Inspection executing after a remote trigger (13).
class ExecutingInspection : public RCCState {
public:
    static ExecutingInspection* m_instance_ptr;
    static ExecutingInspection* Instance();
    ExecutingInspection();
    void inspectionComplete(RCCFSM* fsm) override;
    void timeout(RCCFSM* fsm) override;
    void startTimer(RCCFSM* fsm) override;
};

// Inspection executing after an external trigger (14).
class ExtTrigExecutingInspection : public RCCState {
public:
    static ExtTrigExecutingInspection* m_instance_ptr;
    static ExtTrigExecutingInspection* Instance();
    ExtTrigExecutingInspection();
    void inspectionComplete(RCCFSM* fsm) override;
};

// Time-out running while the triggered inspection executes (15).
class TOWaitWhileInspisExecuting : public RCCState {
public:
    static TOWaitWhileInspisExecuting* m_instance_ptr;
    static TOWaitWhileInspisExecuting* Instance();
    TOWaitWhileInspisExecuting();
    void inspectionComplete(RCCFSM* fsm) override;
    void timeout(RCCFSM* fsm) override;
};

}  // namespace lmsx
