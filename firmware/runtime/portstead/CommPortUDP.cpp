// The UDP transport, which offers no operation.
#include "runtime/portstead/CommPortUDP.h"

namespace lmsx {

// Represents a port that can be configured but moves no data. Construction copies the IP record
// into m_config and marks the port initialized; get_configuration can still hand that record out.
// The send, receive, connect, disconnect, override, reset and kill calls return
// COMM_ERR_NOT_OFFERED without using their arguments.
CommPortUDP::CommPortUDP(const CommPortConfigDataIP& config) : m_config(config) { configure_port(); }

int CommPortUDP::configure_port() {
    set_comm_port_state(COMM_PORT_INITIALIZED);
    return COMM_OK;
}

// Zeroes count before the error return, so a caller that looks only at count sees nothing to read.
int CommPortUDP::get_num_bytes_available(int& count) {
    count = 0;
    return COMM_ERR_NOT_OFFERED;
}

int CommPortUDP::send_blocking(const char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::send_nonblocking(const char*, int) { return COMM_ERR_NOT_OFFERED; }
// Unlike get_num_bytes_available, this leaves count as the caller had it, so count has no meaning
// after the call.
int CommPortUDP::receive_blocking(char*, int, int&) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::receive_blocking(char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::receive_nonblocking(char*, int, int&) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::receive_nonblocking(char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::connect_blocking(TY_PORT_CONNECTION_TYPE) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::connect_nonblocking(TY_PORT_CONNECTION_TYPE) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::disconnect_blocking() { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::disconnect_nonblocking() { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::override_configuration(const CommPortConfigData*) { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::reset() { return COMM_ERR_NOT_OFFERED; }
int CommPortUDP::kill_port() { return COMM_ERR_NOT_OFFERED; }

}  // namespace lmsx
