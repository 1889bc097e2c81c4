#pragma once
// CommPortTCP: the transport of a TCP port. One listening socket, created,
// bound to the record's port on every local address and set up when the
// transport is built; one accepted connection at a time.
//
// The keep-alive values of the record are in the sensor's network-stack
// units: times in slow-timer ticks of 500 ms, the probe count as a count.
// They are applied per socket (TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT);
// Linux has no per-socket counterpart of the connection-establishment time.
#include <netinet/in.h>

#include <atomic>

#include "runtime/portstead/CommPort.h"
#include "vxworks/recordedMutex.h"

namespace lmsx {

class CommPortTCP : public CommPort {
public:
    // Largest piece handed to the network stack by one send.
    static constexpr int SEND_PIECE_SIZE = 5120;
    static constexpr int LISTEN_BACKLOG = 1;

    // Copies the record and sets the listening socket up (state 1, or 0 when
    // any step failed; each failure is printed and raised as a system error).
    explicit CommPortTCP(const CommPortConfigDataIP& config);
    // Shuts down and closes both sockets.
    ~CommPortTCP() override;

    int send_blocking(const char* buffer, int length) override;
    int send_nonblocking(const char* buffer, int length) override;
    int receive_blocking(char* buffer, int size, int& count) override;
    int receive_blocking(char* buffer, int size) override;
    int receive_nonblocking(char* buffer, int size, int& count) override;
    int receive_nonblocking(char* buffer, int size) override;
    // Incoming only (outgoing answers 9): listens and blocks until a client
    // connects. 8 when connected; 10 when the transport is not initialised or
    // listen or accept failed.
    int connect_blocking(TY_PORT_CONNECTION_TYPE type) override;
    int connect_nonblocking(TY_PORT_CONNECTION_TYPE type) override;
    // Shuts the connection down and closes it; the listening socket stays.
    int disconnect_blocking() override;
    int disconnect_nonblocking() override;
    const CommPortConfigData* get_configuration() const override { return &m_config; }
    int override_configuration(const CommPortConfigData* config) override;
    int reset() override;
    // Shuts the connection down (it stays open), which ends a blocked send or
    // receive of another task with a failure.
    int kill_port() override;
    // Wakes a connect_blocking waiting for a client; 0.
    int cancel_connect() override;
    // Sets count to 0 and answers 9.
    int get_num_bytes_available(int& count) override;
    int configure_port() override;

private:
    // Waits until a client can be accepted (true) or the wait is cancelled.
    bool await_client();

    int m_listen_socket = -1;
    // Written by cancel_connect; a wait for a client watches it beside the
    // listening socket. A task that owns a pseudo-server port waits there
    // with the port lock held, safe from deletion: this is how it is let go.
    int m_cancel_event = -1;
    std::atomic<int> m_conn_socket{-1};
    // Held shared while a send, receive or kill uses the connection's number,
    // alone while disconnecting closes it: a closed number may be reused at
    // once by another open, and a sender still holding it would write there.
    RecordedSharedMutex m_socket_use;
    sockaddr_in m_local_addr{};
    sockaddr_in m_peer_addr{};
    CommPortConfigDataIP m_config;
};

}  // namespace lmsx
