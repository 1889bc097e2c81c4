// Comm-port proxies: the base with its send watchdog, the client and the
// pseudo-server.
#include "runtime/portstead/CommPortProxy.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "runtime/portstead/CommPortTCP.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

constexpr int32_t SE_WD_TASK_SPAWN = 727;
constexpr int32_t SE_WD_START = 728;

constexpr int kMutexOptions = SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE;
constexpr int kPortLockOptions = SEM_Q_PRIORITY | SEM_DELETE_SAFE;
// How long the destructor waits for a woken watchdog task to end on its own.
constexpr int kWdTaskEndTicks = 120;

int32_t secondsToTicks(int32_t seconds) {
    const int64_t ticks = static_cast<int64_t>(seconds) * sysClkRateGet();
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CommPortProxy::CommPortProxy(CommPort* port) { configure_proxy(port); }

CommPortProxy::CommPortProxy() { configure_proxy(new CommPortTCP(CommPortConfigDataIP())); }

void CommPortProxy::configure_proxy(CommPort* port) {
    m_port = port;
    m_proxy_mutex = semMCreate(kMutexOptions);
    m_port_lock = semMCreate(kPortLockOptions);
    set_timeout(DEFAULT_TIMEOUT_SECONDS);
    m_wd_task_id = 0;
    m_wd.timer = wdCreate();
    m_wd.semaphore = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    m_wd.timedOut = 0;
    m_system_error = SystemError::Instance();
}

CommPortProxy::~CommPortProxy() {
    wdCancel(m_wd.timer);
    // Wake the watchdog task with the flag clear, so it ends without killing
    // the port, and wait until it is gone: it uses the record and the
    // transport that go next. A give (not a flush) also reaches a task that
    // has not begun to wait yet.
    m_wd.timedOut = 0;
    semGive(m_wd.semaphore);
    const int task = get_wd_timeout_task_id();
    for (int waited = 0; task != 0 && taskIdVerify(task) == OK && waited < kWdTaskEndTicks; ++waited) {
        taskDelay(1);
    }
    if (task != 0 && taskIdVerify(task) == OK) {
        taskDelete(task);
    }
    wdDelete(m_wd.timer);
    semDelete(m_wd.semaphore);
    semDelete(m_proxy_mutex);
    semDelete(m_port_lock);
    delete m_port;
}

int CommPortProxy::send(const char* buffer, int length) { return guarded_send(buffer, length); }

int CommPortProxy::guarded_send(const char* buffer, int length) {
    start_wd_timeout();
    const int result = m_port->send_blocking(buffer, length);
    stop_wd_timeout();
    return result;
}

int CommPortProxy::receive(char* buffer, int size, int& count) { return m_port->receive_blocking(buffer, size, count); }

int CommPortProxy::receive(char* buffer, int size) { return m_port->receive_blocking(buffer, size); }

int CommPortProxy::connect() { return COMM_ERR_NOT_OFFERED; }

int CommPortProxy::disconnect() { return m_port->disconnect_blocking(); }

int CommPortProxy::reset() { return m_port->reset(); }

int CommPortProxy::kill_port() { return m_port->kill_port(); }

int CommPortProxy::get_num_bytes_available(int& count) { return m_port->get_num_bytes_available(count); }

int CommPortProxy::set_timeout(int32_t seconds) {
    MutexHold hold(m_proxy_mutex);
    m_timeout_seconds = seconds;
    m_timeout_ticks = secondsToTicks(seconds);
    return COMM_OK;
}

int32_t CommPortProxy::get_timeout() {
    MutexHold hold(m_proxy_mutex);
    return m_timeout_seconds;
}

int CommPortProxy::lock_port() {
    semTake(m_port_lock, WAIT_FOREVER);
    return COMM_OK;
}

int CommPortProxy::unlock_port() {
    semGive(m_port_lock);
    return COMM_OK;
}

int CommPortProxy::get_wd_timeout_task_id() {
    MutexHold hold(m_proxy_mutex);
    return m_wd_task_id;
}

int CommPortProxy::start_wd_timeout() {
    MutexHold hold(m_proxy_mutex);
    if (m_timeout_seconds <= 0) {
        return COMM_OK;
    }
    if (taskIdVerify(m_wd_task_id) != OK) {
        // Cleared before the task exists, so a firing can never be lost to it.
        m_wd.timedOut = 0;
        char name[32];
        std::snprintf(name, sizeof name, "WDTimeout%d", static_cast<int>(get_port_id()));
        const int id = taskSpawn(name, WD_TASK_PRIORITY, 0, WD_TASK_STACK, listen_for_wd_timeout,
                                 reinterpret_cast<intptr_t>(m_port), reinterpret_cast<intptr_t>(&m_wd));
        m_wd_task_id = id == ERROR ? 0 : id;
        if (id == ERROR) {
            m_system_error->set_system_error(SE_WD_TASK_SPAWN);
        }
    }
    if (wdStart(m_wd.timer, m_timeout_ticks, handle_wd_timeout, reinterpret_cast<intptr_t>(&m_wd)) != OK) {
        m_system_error->set_system_error(SE_WD_START);
    }
    return COMM_OK;
}

int CommPortProxy::stop_wd_timeout() {
    wdCancel(m_wd.timer);
    return COMM_OK;
}

int CommPortProxy::listen_for_wd_timeout(intptr_t port, intptr_t record) {
    auto* wd = reinterpret_cast<TY_WD_RECORD*>(record);
    semTake(wd->semaphore, WAIT_FOREVER);
    if (wd->timedOut != 0) {
        reinterpret_cast<CommPort*>(port)->kill_port();
    }
    return 0;
}

void CommPortProxy::handle_wd_timeout(intptr_t record) {
    auto* wd = reinterpret_cast<TY_WD_RECORD*>(record);
    wd->timedOut = 1;
    semGive(wd->semaphore);
}

// --- CommPortProxyClient ---

CommPortProxyClient::CommPortProxyClient(CommPort* port) : CommPortProxy(port) {
    m_strategy = COMM_STRATEGY_CLIENT;
}

int CommPortProxyClient::connect() { return m_port->connect_blocking(PORT_CONNECTION_OUTGOING); }

// --- CommPortProxyPseudoServer ---

CommPortProxyPseudoServer::CommPortProxyPseudoServer(CommPort* port) : CommPortProxy(port) {
    m_strategy = COMM_STRATEGY_PSEUDO_SERVER;
}

int CommPortProxyPseudoServer::connect() {
    lock_port();
    int result = COMM_OK;
    if (++m_connection_count < 2) {
        result = m_port->connect_blocking(PORT_CONNECTION_INCOMING);
        // A connection that was not made is not shared: the next user tries again.
        if (result != COMM_OK) {
            --m_connection_count;
        }
    }
    unlock_port();
    return result;
}

int CommPortProxyPseudoServer::disconnect() {
    lock_port();
    int result = COMM_OK;
    // Never below 0, or a later first connect would not open the connection.
    if (m_connection_count <= 0 || --m_connection_count == 0) {
        result = m_port->disconnect_blocking();
    }
    unlock_port();
    return result;
}

int CommPortProxyPseudoServer::send(const char* buffer, int length) { return m_port->send_blocking(buffer, length); }

}  // namespace lmsx
