// State and reference count shared by every comm-port transport.
#include "runtime/portstead/CommPort.h"

#include "runtime/portstead/SystemError.h"

namespace lmsx {

// Keeps a port's state, substate and user count in atomics, so tasks can read and change them
// without a lock. The count stays between 0 and the maximum in the transport's own record, which
// is reached through the virtual get_configuration.
CommPort::CommPort() : m_system_error(SystemError::Instance()) {}

int CommPort::cancel_connect() { return COMM_ERR_NOT_OFFERED; }

TY_COMM_PORT_ID CommPort::get_port_id() const { return get_configuration()->get_port_id(); }

TY_COMM_PORT_STATE CommPort::get_comm_port_state() const { return m_state.load(); }

TY_COMM_PORT_SUBSTATE CommPort::get_comm_port_substate() const { return m_substate.load(); }

void CommPort::set_comm_port_state(TY_COMM_PORT_STATE state) { m_state = state; }

void CommPort::set_comm_port_substate(TY_COMM_PORT_SUBSTATE substate) { m_substate = substate; }

int CommPort::incr_ref_count() {
    const int32_t max = get_configuration()->get_ref_count_max();
    int32_t count = m_ref_count.load();
    // A failed exchange reloads count, so the limit is tested again before each retry: with a
    // maximum of 1, two tasks racing from 0 get one success and one 5.
    do {
        if (count >= max) {
            return COMM_ERR_REF_COUNT;
        }
    } while (!m_ref_count.compare_exchange_weak(count, count + 1));
    return COMM_OK;
}

int CommPort::decr_ref_count() {
    int32_t count = m_ref_count.load();
    do {
        // Keeps the count from going negative when a release has no matching increment.
        if (count < 1) {
            return COMM_ERR_REF_COUNT;
        }
    } while (!m_ref_count.compare_exchange_weak(count, count - 1));
    return COMM_OK;
}

int32_t CommPort::get_ref_count() const { return m_ref_count.load(); }

}  // namespace lmsx
