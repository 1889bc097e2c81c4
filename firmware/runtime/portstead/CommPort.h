#pragma once
// CommPort: the transport behind one comm port (serial device or socket): its
// state, its reference count and the operations every transport offers.
//
// Only the blocking operations do anything; every non-blocking variant
// answers 9. Results are the codes of CommPortConfigData.h. The blocking
// calls run without a lock, so a reader task may wait in receive_blocking
// while another task sends, and kill_port may be called from any task to end
// a blocked send or receive.
#include <atomic>
#include <cstdint>

#include "runtime/portstead/CommPortConfigData.h"

namespace lmsx {

class SystemError;

enum TY_COMM_PORT_STATE : int32_t {
    COMM_PORT_NOT_INITIALIZED = 0,  // the transport's set-up failed
    COMM_PORT_INITIALIZED = 1,      // ready, not connected
    COMM_PORT_CONNECTED = 2,
};

// Kept for its getter and setter; no transport changes it.
using TY_COMM_PORT_SUBSTATE = int32_t;

enum TY_PORT_CONNECTION_TYPE : int32_t {
    PORT_CONNECTION_INCOMING = 0,  // wait for and accept a connection
    PORT_CONNECTION_OUTGOING = 1,
};

class CommPort {
public:
    CommPort();
    virtual ~CommPort() = default;
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    // Sends the whole buffer; 7 when not connected, 11 when not all was sent.
    virtual int send_blocking(const char* buffer, int length) = 0;
    virtual int send_nonblocking(const char* buffer, int length) = 0;
    // One read of at most size bytes, count set to what arrived; 12 when the
    // peer closed or the read failed.
    virtual int receive_blocking(char* buffer, int size, int& count) = 0;
    // Reads until size bytes have arrived; 12 as above.
    virtual int receive_blocking(char* buffer, int size) = 0;
    virtual int receive_nonblocking(char* buffer, int size, int& count) = 0;
    virtual int receive_nonblocking(char* buffer, int size) = 0;
    virtual int connect_blocking(TY_PORT_CONNECTION_TYPE type) = 0;
    virtual int connect_nonblocking(TY_PORT_CONNECTION_TYPE type) = 0;
    virtual int disconnect_blocking() = 0;
    virtual int disconnect_nonblocking() = 0;
    // The transport's own copy of its record; good while the transport lives.
    virtual const CommPortConfigData* get_configuration() const = 0;
    // Every transport answers 9.
    virtual int override_configuration(const CommPortConfigData* config) = 0;
    virtual int reset() = 0;
    // Ends a blocked send or receive of another task with a failure.
    virtual int kill_port() = 0;
    // Ends another task's connect_blocking that waits for a client (it
    // answers 10); without such a wait it changes nothing. Transports whose
    // connect never waits for a peer answer 9.
    virtual int cancel_connect();
    virtual int get_num_bytes_available(int& count) = 0;
    virtual int configure_port() = 0;

    TY_COMM_PORT_ID get_port_id() const;
    TY_COMM_PORT_STATE get_comm_port_state() const;
    TY_COMM_PORT_SUBSTATE get_comm_port_substate() const;
    void set_comm_port_state(TY_COMM_PORT_STATE state);
    void set_comm_port_substate(TY_COMM_PORT_SUBSTATE substate);
    bool is_connected() const { return get_comm_port_state() == COMM_PORT_CONNECTED; }
    bool is_initialized() const { return get_comm_port_state() != COMM_PORT_NOT_INITIALIZED; }

    // 0, or 5 when the count is at the record's maximum.
    int incr_ref_count();
    // 0, or 5 when the count is already 0.
    int decr_ref_count();
    int32_t get_ref_count() const;

protected:
    SystemError* m_system_error;

private:
    std::atomic<int32_t> m_ref_count{0};
    std::atomic<TY_COMM_PORT_STATE> m_state{COMM_PORT_NOT_INITIALIZED};
    std::atomic<TY_COMM_PORT_SUBSTATE> m_substate{0};
};

}  // namespace lmsx
