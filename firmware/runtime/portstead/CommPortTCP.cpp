// The TCP transport: one listening socket, one client at a time.
#include "runtime/portstead/CommPortTCP.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "board/netIdentity.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Serves one TCP client at a time from a listening socket that outlives each connection. The
// constructor binds and tunes that socket; connect_blocking then listens, waits in await_client
// for either a client or a cancel, and stores the accepted socket in m_conn_socket. Sends,
// receives and kill_port hold m_socket_use shared while they use that socket, and
// disconnect_blocking takes it alone to close it. After a disconnect the port is back in its
// initialised state, ready for the next connect_blocking.
constexpr int32_t SE_SOCKET = 700;
constexpr int32_t SE_BIND = 701;
constexpr int32_t SE_SEND_BUFFER = 702;
constexpr int32_t SE_RECEIVE_BUFFER = 703;
constexpr int32_t SE_NO_DELAY = 704;
constexpr int32_t SE_KEEP_ALIVE_OR_LINGER = 705;
constexpr int32_t SE_LISTEN = 707;
constexpr int32_t SE_ACCEPT = 708;
constexpr int32_t SE_REUSE_ADDRESS = 729;

// The sensor's stack counted keep-alive times in slow-timer ticks of 500 ms;
// Linux takes whole seconds. Non-positive values pass unchanged and are refused.
constexpr int32_t kStackTicksPerSecond = 2;

int stackTicksToSeconds(int32_t ticks) {
    // Rounds up, so 5 ticks become 3 seconds and 1 tick becomes 1; rounding down would turn 1 tick
    // into 0, which Linux refuses.
    return ticks > 0 ? (ticks + kStackTicksPerSecond - 1) / kStackTicksPerSecond : ticks;
}

bool setIntOption(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value) == 0;
}

bool setKeepAlive(int fd, const CommPortConfigDataIP& config) {
    if (!setIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, config.get_keep_alive_enabled() ? 1 : 0)) {
        return false;
    }
    // The times and the probe count mean nothing with keep-alive off, so they are not read or
    // applied then.
    if (!config.get_keep_alive_enabled()) {
        return true;
    }
    const TY_IP_KEEPALIVE_DATA* data = config.get_keep_alive_data();
    return setIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, stackTicksToSeconds(data->keepidle)) &&
           setIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, stackTicksToSeconds(data->keepintvl)) &&
           setIntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, data->keepcnt);
}

// With a positive time, close may block up to that many seconds while unsent data drains; 0 or
// less turns lingering off and close returns at once.
bool setLinger(int fd, int seconds) {
    linger value{};
    value.l_onoff = seconds > 0 ? 1 : 0;
    value.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0;
}

void closeSocket(int fd) {
    if (fd >= 0) {
        // Closing a descriptor does not by itself wake a task blocked on it; the shutdown does.
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
}

}  // namespace

CommPortTCP::CommPortTCP(const CommPortConfigDataIP& config)
    : m_cancel_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_config(config) {
    configure_port();
}

CommPortTCP::~CommPortTCP() {
    closeSocket(m_listen_socket);
    closeSocket(m_conn_socket.exchange(-1));
    if (m_cancel_event >= 0) {
        close(m_cancel_event);
    }
}

int CommPortTCP::configure_port() {
    const int number = m_config.get_port_number();
    bool failed = false;
    // Reads errno, so it has to be called straight after the step that failed, before another call
    // can overwrite it.
    auto report = [&](const char* what, int32_t code) {
        conPrintf("CommPortTCP::configure_port() ERROR (%d) - %s (%s) \n", number, what, std::strerror(errno));
        m_system_error->set_system_error(code);
        failed = true;
    };

    m_listen_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_socket < 0) {
        conPrintf("CommPortTCP::configure_port() ERROR (%d) - unable to retrieve socket \n", number);
        m_system_error->set_system_error(SE_SOCKET);
        set_comm_port_state(COMM_PORT_NOT_INITIALIZED);
        return COMM_ERR_NO_PORT;  // every later step would fail on the missing socket
    }
    // Before the bind, so that a rebuilt port binds again at once while the
    // previous connection still lingers in TIME_WAIT.
    if (!setIntOption(m_listen_socket, SOL_SOCKET, SO_REUSEADDR, 1)) {
        report("unable to set reuseaddr", SE_REUSE_ADDRESS);
    }
    m_local_addr = {};
    m_local_addr.sin_family = AF_INET;
    m_local_addr.sin_port = htons(static_cast<uint16_t>(number));
    // The htonl means netBindAddress answers in host byte order.
    m_local_addr.sin_addr.s_addr = htonl(netBindAddress());
    if (bind(m_listen_socket, reinterpret_cast<const sockaddr*>(&m_local_addr), sizeof m_local_addr) != 0) {
        report("unable to bind socket", SE_BIND);
    }
    // Buffer sizes are set before listen because accepted connections take them over from the
    // listening socket, and the receive size matters when the connection's window is negotiated.
    if (!setIntOption(m_listen_socket, SOL_SOCKET, SO_SNDBUF, m_config.get_snd_buf_size())) {
        report("unable to set send buffer size", SE_SEND_BUFFER);
    }
    if (!setIntOption(m_listen_socket, SOL_SOCKET, SO_RCVBUF, m_config.get_rcv_buf_size())) {
        report("unable to set rcv buffer size", SE_RECEIVE_BUFFER);
    }
    if (!setIntOption(m_listen_socket, IPPROTO_TCP, TCP_NODELAY, m_config.get_tcp_no_delay_enabled() ? 1 : 0)) {
        report("unable to set tcp delay enabled", SE_NO_DELAY);
    }
    // Accepted connections inherit these options from the listening socket.
    if (!setKeepAlive(m_listen_socket, m_config)) {
        report("unable to set TCP keepalive", SE_KEEP_ALIVE_OR_LINGER);
    }
    if (!setLinger(m_listen_socket, m_config.get_linger_time())) {
        report("unable to set TCP linger", SE_KEEP_ALIVE_OR_LINGER);
    }
    // One failed option is enough to keep the port uninitialised, and connect_blocking then
    // refuses to listen.
    set_comm_port_state(failed ? COMM_PORT_NOT_INITIALIZED : COMM_PORT_INITIALIZED);
    return failed ? COMM_ERR_NO_PORT : COMM_OK;
}

int CommPortTCP::connect_blocking(TY_PORT_CONNECTION_TYPE type) {
    if (is_connected()) {
        return COMM_ERR_ALREADY_CONNECTED;
    }
    m_peer_addr = {};
    socklen_t peerLength = sizeof m_peer_addr;
    if (type != PORT_CONNECTION_INCOMING) {
        return COMM_ERR_NOT_OFFERED;
    }
    // Listening on a socket that failed to bind would listen on a port the
    // kernel picks.
    if (!is_initialized()) {
        return COMM_ERR_CONNECT;
    }
    // Called for every client; on a socket that is already listening this merely sets the backlog
    // again.
    if (listen(m_listen_socket, LISTEN_BACKLOG) != 0) {
        m_system_error->set_system_error(SE_LISTEN);
        return COMM_ERR_CONNECT;
    }
    int fd = -1;
    // An interrupted accept goes back through await_client, not straight to accept4, so a cancel
    // can still end the wait.
    do {
        if (!await_client()) {
            return COMM_ERR_CONNECT;
        }
        fd = accept4(m_listen_socket, reinterpret_cast<sockaddr*>(&m_peer_addr), &peerLength, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_system_error->set_system_error(SE_ACCEPT);
        return COMM_ERR_CONNECT;
    }
    // A failure here is reported, but the connection is kept.
    if (!setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, m_config.get_tcp_no_delay_enabled() ? 1 : 0)) {
        m_system_error->set_system_error(SE_NO_DELAY);
    }
    // The socket is stored before the state changes, so a task that sees the port connected does
    // not find the -1 of the closed state.
    m_conn_socket = fd;
    set_comm_port_state(COMM_PORT_CONNECTED);
    return COMM_OK;
}

bool CommPortTCP::await_client() {
    uint64_t count = 0;
    // A cancel given while nobody waited is dropped: it was meant for a wait
    // that has ended since.
    while (read(m_cancel_event, &count, sizeof count) > 0) {
    }
    // The timeout of -1 waits without limit; only a client, a cancel or a poll error ends it.
    pollfd watched[2] = {{m_listen_socket, POLLIN, 0}, {m_cancel_event, POLLIN, 0}};
    while (poll(watched, 2, -1) < 0) {
        if (errno != EINTR) {
            return true;  // the accept reports what is wrong
        }
    }
    // The cancel is checked first and wins when a client is ready too; that client stays in the
    // listen queue. Emptying the event here keeps this cancel from counting twice.
    if ((watched[1].revents & POLLIN) != 0) {
        while (read(m_cancel_event, &count, sizeof count) > 0) {
        }
        return false;
    }
    return true;
}

// Each write adds 1 to the event's counter and one read takes the whole sum, so three cancels in a
// row end one wait, not three.
int CommPortTCP::cancel_connect() {
    const uint64_t one = 1;
    return m_cancel_event >= 0 && write(m_cancel_event, &one, sizeof one) == sizeof one ? COMM_OK : COMM_ERR_CONNECT;
}

int CommPortTCP::disconnect_blocking() {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    // Taking the number out first means that a task starting a send or receive from here on finds
    // -1 and fails, rather than using a number about to be closed.
    const int fd = m_conn_socket.exchange(-1);
    // The shutdown wakes a send or receive blocked on the connection; the
    // close waits until they have let go of its number.
    const bool shut = shutdown(fd, SHUT_RDWR) == 0;
    bool closed = false;
    {
        // Taken after the shutdown: a receive blocked on a silent client holds the lock shared,
        // and waiting for it before waking it could last forever.
        std::unique_lock sole(m_socket_use);
        closed = close(fd) == 0;
    }
    set_comm_port_state(COMM_PORT_INITIALIZED);
    // The shutdown can fail when the client has already gone. The answer is then
    // COMM_ERR_DISCONNECT, yet the socket has been released and the port can connect again.
    return shut && closed ? COMM_OK : COMM_ERR_DISCONNECT;
}

int CommPortTCP::send_blocking(const char* buffer, int length) {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    // The lock comes before the read of m_conn_socket, so the number read cannot be closed until
    // this send is done.
    std::shared_lock use(m_socket_use);
    const int fd = m_conn_socket;
    // A negative length sends nothing and is answered with COMM_ERR_SEND at the end; a length of 0
    // succeeds without touching the socket.
    int remaining = std::max(length, 0);
    while (remaining > 0) {
        // 12000 bytes go out as pieces of 5120, 5120 and 1760 if the stack takes each whole; after
        // a partial send the loop carries on from the first unsent byte. MSG_NOSIGNAL turns a lost
        // client into an error return, where SIGPIPE would by default end the process.
        const ssize_t sent = send(fd, buffer, static_cast<size_t>(std::min(remaining, SEND_PIECE_SIZE)),
                                  MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        buffer += sent;
        remaining -= static_cast<int>(sent);
    }
    return remaining == 0 && length >= 0 ? COMM_OK : COMM_ERR_SEND;
}

int CommPortTCP::receive_blocking(char* buffer, int size, int& count) {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    std::shared_lock use(m_socket_use);
    const int fd = m_conn_socket;
    ssize_t received = 0;
    do {
        received = recv(fd, buffer, static_cast<size_t>(std::max(size, 0)), 0);
    } while (received < 0 && errno == EINTR);
    // A count of 0 means the client closed its side, -1 that recv failed; both are answered with
    // COMM_ERR_RECEIVE. Unlike the serial transport, no zero byte is stored after the data.
    count = static_cast<int>(received);
    return received > 0 ? COMM_OK : COMM_ERR_RECEIVE;
}

int CommPortTCP::receive_blocking(char* buffer, int size) {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    std::shared_lock use(m_socket_use);
    const int fd = m_conn_socket;
    // TCP keeps no message boundaries, so one recv may bring only part of the data; the loop asks
    // for the rest until size bytes are in. If the client closes early, the bytes so far stay in
    // the buffer but the answer is COMM_ERR_RECEIVE.
    for (int received = 0; received < size;) {
        const ssize_t n = recv(fd, buffer + received, static_cast<size_t>(size - received), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return COMM_ERR_RECEIVE;
        }
        received += static_cast<int>(n);
    }
    return COMM_OK;
}

int CommPortTCP::kill_port() {
    // Shared is enough, as a shutdown does not free the number, and it is needed: the blocked
    // receive this call should end holds the lock shared itself, so asking for it alone would wait
    // on that receive.
    std::shared_lock use(m_socket_use);
    return shutdown(m_conn_socket, SHUT_RDWR) == 0 ? COMM_OK : COMM_ERR_KILL;
}

int CommPortTCP::get_num_bytes_available(int& count) {
    count = 0;
    return COMM_ERR_NOT_OFFERED;
}

int CommPortTCP::reset() { return COMM_ERR_NOT_OFFERED; }
int CommPortTCP::send_nonblocking(const char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortTCP::receive_nonblocking(char*, int, int&) { return COMM_ERR_NOT_OFFERED; }
int CommPortTCP::receive_nonblocking(char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortTCP::connect_nonblocking(TY_PORT_CONNECTION_TYPE) { return COMM_ERR_NOT_OFFERED; }
int CommPortTCP::disconnect_nonblocking() { return COMM_ERR_NOT_OFFERED; }
int CommPortTCP::override_configuration(const CommPortConfigData*) { return COMM_ERR_NOT_OFFERED; }

}  // namespace lmsx
