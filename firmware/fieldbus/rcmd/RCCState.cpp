/*
 * Holds the transitions of the remote command channel: one class per numbered state, whose
 * handlers tell the RCCFSM passed to them which state comes next. The constructors set the state's
 * number and, for idle and running states, a super-state of 2 or 3. Progress is kept in the
 * RCCFSM, so one shared object per state is enough. A product change passes through 11, 12 and 9,
 * a remote trigger through 13, 15 and 10, and a completion leads back to 5 or 6. The handlers rely
 * on the filter in RCCFSM having admitted the event and do not test it again.
 */
#include "fieldbus/rcmd/RCCState.h"

#include "fieldbus/rcmd/RCCFSM.h"

namespace lmsx {

namespace {

// The states are created without a lock: only the remote-command task uses them.
template <class State>
State* instanceOf(State*& slot) {
    // The slot refers to the class's own static pointer, so the object made here is found again by
    // the next call.
    if (slot == nullptr) {
        slot = new State;
    }
    return slot;
}

// A finished product change returns to where it began: idle or running.
void returnFromProductChange(RCCFSM* fsm) {
    // A change begun in 6 left 3 behind and goes back to 6; one begun in 5 left 2 and goes back to
    // 5. With any other value the state stays as it is.
    if (fsm->getLastSuperState() == 3) {
        fsm->setState(RCCExecutingandReadyState::Instance());
    } else if (fsm->getLastSuperState() == 2) {
        fsm->setState(RCCIdleProductChangeAcceptedState::Instance());
    }
}

}  // namespace

RCCIdleProductChangeBlockedState* RCCIdleProductChangeBlockedState::m_instance_ptr = nullptr;
RCCIdleProductChangeAcceptedState* RCCIdleProductChangeAcceptedState::m_instance_ptr = nullptr;
RCCExecutingandReadyState* RCCExecutingandReadyState::m_instance_ptr = nullptr;
RCCProductChangeTimeoutState* RCCProductChangeTimeoutState::m_instance_ptr = nullptr;
RCCTriggerTimeoutState* RCCTriggerTimeoutState::m_instance_ptr = nullptr;
ProductChangeinAction* ProductChangeinAction::m_instance_ptr = nullptr;
TOWaitWhileWaitingforPCtoComplete* TOWaitWhileWaitingforPCtoComplete::m_instance_ptr = nullptr;
ExecutingInspection* ExecutingInspection::m_instance_ptr = nullptr;
ExtTrigExecutingInspection* ExtTrigExecutingInspection::m_instance_ptr = nullptr;
TOWaitWhileInspisExecuting* TOWaitWhileInspisExecuting::m_instance_ptr = nullptr;

// 4: idle, product changes blocked.
RCCIdleProductChangeBlockedState* RCCIdleProductChangeBlockedState::Instance() { return instanceOf(m_instance_ptr); }
RCCIdleProductChangeBlockedState::RCCIdleProductChangeBlockedState() {
    m_state = 4;
    m_superState = 2;
}
void RCCIdleProductChangeBlockedState::productChange(RCCFSM* fsm) { fsm->setState(Instance()); }
// Entering the same state again still sets state-changed to 1.
void RCCIdleProductChangeBlockedState::productChangeBlocked(RCCFSM* fsm) { fsm->setState(Instance()); }
void RCCIdleProductChangeBlockedState::productChangeUnblocked(RCCFSM* fsm) {
    fsm->setState(RCCIdleProductChangeAcceptedState::Instance());
}
void RCCIdleProductChangeBlockedState::inspectionStart(RCCFSM* fsm) {
    fsm->setState(RCCExecutingandReadyState::Instance());
}

// 5: idle, product changes accepted.
RCCIdleProductChangeAcceptedState* RCCIdleProductChangeAcceptedState::Instance() { return instanceOf(m_instance_ptr); }
RCCIdleProductChangeAcceptedState::RCCIdleProductChangeAcceptedState() {
    m_state = 5;
    m_superState = 2;
}
void RCCIdleProductChangeAcceptedState::productChange(RCCFSM* fsm) { fsm->setState(ProductChangeinAction::Instance()); }
void RCCIdleProductChangeAcceptedState::productChangeBlocked(RCCFSM* fsm) {
    fsm->setState(RCCIdleProductChangeBlockedState::Instance());
}
void RCCIdleProductChangeAcceptedState::productChangeUnblocked(RCCFSM* fsm) { fsm->setState(Instance()); }
void RCCIdleProductChangeAcceptedState::inspectionStart(RCCFSM* fsm) {
    fsm->setState(RCCExecutingandReadyState::Instance());
}

// 6: inspection running, ready for a trigger.
RCCExecutingandReadyState* RCCExecutingandReadyState::Instance() { return instanceOf(m_instance_ptr); }
RCCExecutingandReadyState::RCCExecutingandReadyState() {
    m_state = 6;
    m_superState = 3;
}
void RCCExecutingandReadyState::productChange(RCCFSM* fsm) { fsm->setState(ProductChangeinAction::Instance()); }
// A remote trigger leads to 13, where a timer and a time-out are possible; the filters admit
// neither in 14, the state after an external trigger.
void RCCExecutingandReadyState::trigger(RCCFSM* fsm) { fsm->setState(ExecutingInspection::Instance()); }
void RCCExecutingandReadyState::extTrigger(RCCFSM* fsm) { fsm->setState(ExtTrigExecutingInspection::Instance()); }
// Stopping leads to 5 even if product changes were blocked before the start, so a block has to be
// raised again with productChangeBlocked.
void RCCExecutingandReadyState::inspectionStop(RCCFSM* fsm) {
    fsm->setState(RCCIdleProductChangeAcceptedState::Instance());
}

// 9: a product change timed out.
RCCProductChangeTimeoutState* RCCProductChangeTimeoutState::Instance() { return instanceOf(m_instance_ptr); }
RCCProductChangeTimeoutState::RCCProductChangeTimeoutState() { m_state = 9; }
void RCCProductChangeTimeoutState::productChangeComplete(RCCFSM* fsm) { returnFromProductChange(fsm); }

// 10: a triggered inspection timed out.
RCCTriggerTimeoutState* RCCTriggerTimeoutState::Instance() { return instanceOf(m_instance_ptr); }
RCCTriggerTimeoutState::RCCTriggerTimeoutState() { m_state = 10; }
// A remote trigger is admitted only in state 6, so its late completion leads back there. Without
// force nothing else leaves state 10, as no other event's filter names it.
void RCCTriggerTimeoutState::inspectionComplete(RCCFSM* fsm) { fsm->setState(RCCExecutingandReadyState::Instance()); }

// 11: product change in progress.
ProductChangeinAction* ProductChangeinAction::Instance() { return instanceOf(m_instance_ptr); }
ProductChangeinAction::ProductChangeinAction() { m_state = 11; }
void ProductChangeinAction::productChangeComplete(RCCFSM* fsm) { returnFromProductChange(fsm); }
// This goes to idle even when the change began in 6, and entering 5 also turns the last
// super-state into 2.
void ProductChangeinAction::invalidInspPCComplete(RCCFSM* fsm) {
    fsm->setState(RCCIdleProductChangeAcceptedState::Instance());
}
void ProductChangeinAction::timeout(RCCFSM* fsm) { fsm->setState(RCCProductChangeTimeoutState::Instance()); }
// In state 12 commandsAllowed answers false, until a completion or a time-out leaves it.
void ProductChangeinAction::startTimer(RCCFSM* fsm) { fsm->setState(TOWaitWhileWaitingforPCtoComplete::Instance()); }

// 12: time-out running while the product change completes.
TOWaitWhileWaitingforPCtoComplete* TOWaitWhileWaitingforPCtoComplete::Instance() { return instanceOf(m_instance_ptr); }
TOWaitWhileWaitingforPCtoComplete::TOWaitWhileWaitingforPCtoComplete() { m_state = 12; }
void TOWaitWhileWaitingforPCtoComplete::productChangeComplete(RCCFSM* fsm) {
    fsm->setState(RCCExecutingandReadyState::Instance());
}
// Leaving 12 for 9 allows commands again, while the completion of the change is still awaited.
void TOWaitWhileWaitingforPCtoComplete::timeout(RCCFSM* fsm) {
    fsm->setState(RCCProductChangeTimeoutState::Instance());
}

// 13: inspection executing after a remote trigger.
ExecutingInspection* ExecutingInspection::Instance() { return instanceOf(m_instance_ptr); }
ExecutingInspection::ExecutingInspection() { m_state = 13; }
void ExecutingInspection::inspectionComplete(RCCFSM* fsm) { fsm->setState(RCCExecutingandReadyState::Instance()); }
// isInspectionExecuting is true in 13 but not in 10, so after the time-out it answers false
// although the completion is still awaited.
void ExecutingInspection::timeout(RCCFSM* fsm) { fsm->setState(RCCTriggerTimeoutState::Instance()); }
// State 15 still counts as executing, but commandsAllowed turns false there.
void ExecutingInspection::startTimer(RCCFSM* fsm) { fsm->setState(TOWaitWhileInspisExecuting::Instance()); }

// 14: inspection executing after an external trigger.
ExtTrigExecutingInspection* ExtTrigExecutingInspection::Instance() { return instanceOf(m_instance_ptr); }
ExtTrigExecutingInspection::ExtTrigExecutingInspection() { m_state = 14; }
// Without force this is the one event the filters admit in state 14, so an externally triggered
// inspection can only end by completing.
void ExtTrigExecutingInspection::inspectionComplete(RCCFSM* fsm) {
    fsm->setState(RCCExecutingandReadyState::Instance());
}

// 15: time-out running while the triggered inspection executes.
TOWaitWhileInspisExecuting* TOWaitWhileInspisExecuting::Instance() { return instanceOf(m_instance_ptr); }
TOWaitWhileInspisExecuting::TOWaitWhileInspisExecuting() { m_state = 15; }
// The completion ends the wait: in state 6 commands are allowed again and the next trigger is
// admitted.
void TOWaitWhileInspisExecuting::inspectionComplete(RCCFSM* fsm) {
    fsm->setState(RCCExecutingandReadyState::Instance());
}
void TOWaitWhileInspisExecuting::timeout(RCCFSM* fsm) { fsm->setState(RCCTriggerTimeoutState::Instance()); }

}  // namespace lmsx
