#pragma once
// CommPortProxy: what a user of a comm port holds. It owns the port's
// transport and decides, by its connection strategy, who opens and closes
// the connection:
//   - CommPortProxyClient asks the transport for an outgoing connection;
//   - CommPortProxyPseudoServer opens the connection on the first user's
//     connect and closes it on the last user's disconnect;
//   - CommPortProxyServer (CommPortProxyServer.h) accepts clients itself.
//
// Sends of the base and of a server are guarded by a watchdog: a send that
// blocks longer than the time-out (125 s) gets its port killed by the task
// "WDTimeout<port id>", which makes the send return with a failure.
// Results are the codes of CommPortConfigData.h.
#include <atomic>
#include <cstdint>

#include "runtime/portstead/CommPort.h"
#include "vxworks/semLib.h"
#include "vxworks/wdLib.h"

namespace lmsx {

class SystemError;

// Shared by a proxy, its watchdog task and the watchdog routine.
struct TY_WD_RECORD {
    WDOG_ID timer;
    SEM_ID semaphore;               // binary; given when the timer expires
    std::atomic<int32_t> timedOut;  // set by the routine before it gives
};

class CommPortProxy {
public:
    static constexpr int32_t DEFAULT_TIMEOUT_SECONDS = 125;
    static constexpr int WD_TASK_PRIORITY = 84;
    static constexpr int WD_TASK_STACK = 2500;

    // Takes ownership of the transport.
    explicit CommPortProxy(CommPort* port);
    // Strategy 3 over a new TCP transport with a default record. Unused.
    CommPortProxy();
    // Ends the watchdog task, then deletes the transport.
    virtual ~CommPortProxy();
    CommPortProxy(const CommPortProxy&) = delete;
    CommPortProxy& operator=(const CommPortProxy&) = delete;

    // Guarded send; the transport's result.
    virtual int send(const char* buffer, int length);
    // The transport's blocking receives.
    virtual int receive(char* buffer, int size, int& count);
    virtual int receive(char* buffer, int size);
    // 9: not offered.
    virtual int connect();
    virtual int disconnect();
    virtual int reset();
    virtual int kill_port();
    // The transport's cancel_connect: lets a user waiting in connect go.
    int cancel_connect() { return m_port->cancel_connect(); }
    virtual int get_num_bytes_available(int& count);

    const CommPortConfigData* get_configuration() const { return m_port->get_configuration(); }
    int override_configuration(const CommPortConfigData* config) { return m_port->override_configuration(config); }
    // Watchdog time-out of later sends; 0 or less sends unguarded. 0.
    int set_timeout(int32_t seconds);
    int32_t get_timeout();
    // For a user that must keep a sequence of operations together (waits
    // without time limit); 0.
    int lock_port();
    int unlock_port();

    TY_COMM_PORT_ID get_port_id() const { return m_port->get_port_id(); }
    bool is_connected() const { return m_port->is_connected(); }
    int32_t get_ref_count() const { return m_port->get_ref_count(); }
    TY_COMM_STRATEGY_TYPE get_port_strategy() const { return m_strategy; }

    // Arms the watchdog for one send, spawning its task when none is alive.
    int start_wd_timeout();
    int stop_wd_timeout();
    int get_wd_timeout_task_id();

protected:
    // The send of the base, shared by the server.
    int guarded_send(const char* buffer, int length);

    TY_COMM_STRATEGY_TYPE m_strategy = COMM_STRATEGY_UNKNOWN;
    CommPort* m_port = nullptr;
    SystemError* m_system_error = nullptr;

private:
    void configure_proxy(CommPort* port);
    // Watchdog task: waits for the routine and kills the transport when the
    // send timed out; ends either way.
    static int listen_for_wd_timeout(intptr_t port, intptr_t record);
    // Watchdog routine, run at interrupt level: sets the flag and gives.
    static void handle_wd_timeout(intptr_t record);

    int m_wd_task_id = 0;
    SEM_ID m_proxy_mutex = nullptr;  // guards the time-out and the watchdog task id
    TY_WD_RECORD m_wd{};
    int32_t m_timeout_seconds = 0;
    int32_t m_timeout_ticks = 0;
    SEM_ID m_port_lock = nullptr;
};

class CommPortProxyClient : public CommPortProxy {
public:
    explicit CommPortProxyClient(CommPort* port);
    // An outgoing connection: TCP answers 9, a serial port opens its device.
    int connect() override;
};

class CommPortProxyPseudoServer : public CommPortProxy {
public:
    explicit CommPortProxyPseudoServer(CommPort* port);
    // The first user's connect opens the connection (on TCP it waits, with
    // the port lock held, until a client connects); later users share it.
    // A connect that fails is not counted.
    int connect() override;
    // The last user's disconnect closes the connection.
    int disconnect() override;
    // Unguarded.
    int send(const char* buffer, int length) override;

private:
    int32_t m_connection_count = 0;
};

}  // namespace lmsx
