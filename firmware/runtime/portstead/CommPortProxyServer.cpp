// The server proxy: its connect listener and its reading task.
#include "runtime/portstead/CommPortProxyServer.h"

#include <cstdio>
#include <cstring>

#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCEscape.h"
#include "runtime/portstead/RCCFrameRing.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCLog.h"
#include "runtime/portstead/RCCMessages.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/RemoteCommandReceiver.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

constexpr int32_t SE_CONNECT_TASK_SPAWN = 709;
constexpr int32_t SE_DISCONNECT_TASK_SPAWN = 710;
constexpr int32_t SE_CONNECT_TASK_DELETE = 711;
constexpr int32_t SE_DISCONNECT_TASK_DELETE = 712;
constexpr int32_t SE_ACCEPT_FAILED = 713;

constexpr int kServerMutexOptions = SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE;
// Raw delimiter bytes taken from the channel's texts.
constexpr int kMaxDelimiter = 20;
// A failed accept is tried again after 1 s, then after doubling pauses of
// at most about a minute while it keeps failing.
constexpr int kFirstRetrySeconds = 1;
constexpr int kMaxRetrySeconds = 64;

// The listener tasks may be deleted wherever they wait: for a client, for
// data, for the channel's log, before a retry or for room on the
// remote-command task's queue. The kernel carries a deletion out by
// unwinding the task there. They are safe from deletion only while they hold
// the server mutex (itself delete-safe), while they report a failed accept,
// and while a serial device is opened, which waits for nobody: a task safe
// while it waits for a lock would keep a deleting task that holds that lock
// (the PC link reading the log, rebuilding the port) waiting for ever.

// Opens a serial device, safe from deletion: it never waits, and a deletion
// could otherwise catch the device half set up.
int openDevice(CommPort* transport) {
    taskSafe();
    const int result = transport->connect_blocking(PORT_CONNECTION_INCOMING);
    taskUnsafe();
    return result;
}

// A message for the remote-command task that is freed, with its data,
// unless the task took it (also when the poster is deleted while waiting).
class PendingPost {
public:
    explicit PendingPost(CMF_Command_VAR* command) : command_(command) {}
    ~PendingPost() {
        if (command_ != nullptr) {
            freeRccCommandMessage(command_->getParam1());
            delete command_;
        }
    }
    PendingPost(const PendingPost&) = delete;
    PendingPost& operator=(const PendingPost&) = delete;

    void post() {
        BaseTask* task = remoteCommandTask();
        if (task != nullptr && task->putQueue(command_) == 0) {
            command_ = nullptr;
        }
    }

private:
    CMF_Command_VAR* command_;
};

// The channel's delimiters as raw bytes.
struct Delimiters {
    char start[kMaxDelimiter + 1];
    int startLength = 0;
    char end[kMaxDelimiter + 1];
    int endLength = 0;
};

// Whether the port carries the enabled channel now, with its delimiters.
bool readChannel(RCCHandler* rcc, TY_COMM_PORT_ID port, Delimiters& delimiters) {
    TY_FILEIO_RCC_CONFIG config{};
    if (!rcc->get_rcc_configuration_of_port(port, config)) {
        return false;
    }
    auto raw = [](const char* text, char* bytes) {
        return rccDelimRemoveEscChar(text, static_cast<int>(strnlen(text, RCC_TEXT_SIZE)), bytes, kMaxDelimiter);
    };
    delimiters.startLength = raw(config.startText, delimiters.start);
    delimiters.endLength = raw(config.endText, delimiters.end);
    return true;
}

}  // namespace

CommPortProxyServer::CommPortProxyServer(CommPort* port)
    : CommPortProxy(port), m_server_mutex(semMCreate(kServerMutexOptions)) {
    m_strategy = COMM_STRATEGY_SERVER;
    start_listen_for_client_connect();
}

CommPortProxyServer::~CommPortProxyServer() {
    {
        MutexHold hold(m_server_mutex);
        m_closing = true;  // no task starts another from now on
    }
    stop_listen_for_client_connect();
    stop_listen_for_client_disconnect();
    semDelete(m_server_mutex);
}

int CommPortProxyServer::send(const char* buffer, int length) {
    if (get_listen_connect_task_id() != 0) {
        return COMM_ERR_NOT_CONNECTED;
    }
    const int result = guarded_send(buffer, length);
    if (result != COMM_OK) {
        MutexHold hold(m_server_mutex);
        if (m_listen_disconnect_task_id != 0 && taskIdVerify(m_listen_disconnect_task_id) == OK) {
            // The reading task wakes with a failure and does the disconnect
            // and the new listen itself; doing them here too could drop the
            // next client it accepts.
            m_port->kill_port();
        } else {
            m_port->disconnect_blocking();
            start_listen_for_client_connect();
        }
    }
    return result;
}

int CommPortProxyServer::receive(char*, int, int&) { return COMM_ERR_REFUSED; }

int CommPortProxyServer::receive(char*, int) { return COMM_ERR_REFUSED; }

int CommPortProxyServer::connect() {
    m_port->reset();
    return COMM_OK;
}

int CommPortProxyServer::disconnect() {
    if (get_listen_disconnect_task_id() != 0) {
        return COMM_OK;
    }
    start_listen_for_client_disconnect();
    return COMM_OK;
}

void CommPortProxyServer::start_task(int& taskId, const char* prefix, FUNCPTR entry, int32_t spawnError) {
    MutexHold hold(m_server_mutex);
    if (taskId != 0 || m_closing) {
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", prefix, static_cast<int>(get_port_id()));
    const int id = taskSpawn(name, LISTEN_TASK_PRIORITY, 0, LISTEN_TASK_STACK, entry,
                             reinterpret_cast<intptr_t>(this), reinterpret_cast<intptr_t>(m_port),
                             reinterpret_cast<intptr_t>(m_system_error));
    if (id == ERROR) {
        m_system_error->set_system_error(spawnError);
        return;
    }
    taskId = id;
}

int CommPortProxyServer::stop_task(int& taskId, int32_t deleteError) {
    int id = 0;
    {
        MutexHold hold(m_server_mutex);
        id = taskId;
    }
    if (id == 0) {
        return COMM_OK;
    }
    // Deleted without the server mutex: a task that holds it is safe from
    // deletion meanwhile and goes once it gives it.
    if (taskIdVerify(id) == OK && taskDelete(id) != OK) {
        m_system_error->set_system_error(deleteError);
        return COMM_ERR_KILL;
    }
    MutexHold hold(m_server_mutex);
    if (taskId == id) {
        taskId = 0;
    }
    return COMM_OK;
}

int CommPortProxyServer::start_listen_for_client_connect() {
    start_task(m_listen_connect_task_id, "CListen", listen_for_client_connect, SE_CONNECT_TASK_SPAWN);
    return COMM_OK;
}

int CommPortProxyServer::stop_listen_for_client_connect() {
    return stop_task(m_listen_connect_task_id, SE_CONNECT_TASK_DELETE);
}

int CommPortProxyServer::start_listen_for_client_disconnect() {
    start_task(m_listen_disconnect_task_id, "DListen", listen_for_client_disconnect, SE_DISCONNECT_TASK_SPAWN);
    return COMM_OK;
}

int CommPortProxyServer::stop_listen_for_client_disconnect() {
    return stop_task(m_listen_disconnect_task_id, SE_DISCONNECT_TASK_DELETE);
}

int CommPortProxyServer::get_listen_connect_task_id() {
    MutexHold hold(m_server_mutex);
    return m_listen_connect_task_id;
}

int CommPortProxyServer::get_listen_disconnect_task_id() {
    MutexHold hold(m_server_mutex);
    return m_listen_disconnect_task_id;
}

bool CommPortProxyServer::is_any_listen_task_alive() {
    MutexHold hold(m_server_mutex);
    return m_listen_connect_task_id != 0 || m_listen_disconnect_task_id != 0;
}

void CommPortProxyServer::handle_listen_for_client_connect() {
    MutexHold hold(m_server_mutex);
    m_listen_connect_task_id = 0;
    start_listen_for_client_disconnect();
}

void CommPortProxyServer::handle_listen_for_client_disconnect() {
    MutexHold hold(m_server_mutex);
    m_listen_disconnect_task_id = 0;
    m_port->disconnect_blocking();
    start_listen_for_client_connect();
}

int CommPortProxyServer::listen_for_client_connect(intptr_t proxy, intptr_t port, intptr_t errors, intptr_t,
                                                   intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    auto* server = reinterpret_cast<CommPortProxyServer*>(proxy);
    auto* transport = reinterpret_cast<CommPort*>(port);
    auto* systemError = reinterpret_cast<SystemError*>(errors);
    if (server == nullptr || transport == nullptr || systemError == nullptr) {
        return 0;
    }
    // Only a TCP accept waits; a serial device opens at once.
    const bool waits = transport->get_configuration()->get_comm_protocol() != COMM_PROTOCOL_SERIAL;
    bool reported = false;
    int retrySeconds = kFirstRetrySeconds;
    for (;;) {
        const int result = waits ? transport->connect_blocking(PORT_CONNECTION_INCOMING) : openDevice(transport);
        if (result == COMM_OK || result == COMM_ERR_ALREADY_CONNECTED) {
            server->handle_listen_for_client_connect();
            return 0;
        }
        if (!reported) {
            taskSafe();
            systemError->set_system_error(SE_ACCEPT_FAILED);
            taskUnsafe();
            reported = true;
        }
        // A transport that was never set up stays without client until the
        // port is rebuilt; any other failure is listened through.
        if (!transport->is_initialized()) {
            return 0;
        }
        taskDelay(retrySeconds * sysClkRateGet());
        retrySeconds = retrySeconds < kMaxRetrySeconds ? retrySeconds * 2 : kMaxRetrySeconds;
    }
}

int CommPortProxyServer::listen_for_client_disconnect(intptr_t proxy, intptr_t port, intptr_t errors, intptr_t,
                                                      intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    auto* server = reinterpret_cast<CommPortProxyServer*>(proxy);
    if (server == nullptr || port == 0 || errors == 0) {
        return 0;
    }
    server->read_client();
    return 0;
}

void CommPortProxyServer::read_client() {
    RCCHandler* rcc = RCCHandler::Instance();
    RCCLog* log = RCCLog::getInstance();
    const TY_COMM_PORT_ID id = get_port_id();
    RCCFrameRing ring;
    Delimiters delimiters;
    if (readChannel(rcc, id, delimiters)) {
        PendingPost(newRccClientMessage(id)).post();
    }
    char buffer[RECEIVE_SIZE + 1];
    char text[RCCFrameRing::MAX_TEXT + 1];
    for (;;) {
        int count = 0;
        const int result = m_port->receive_blocking(buffer, RECEIVE_SIZE, count);
        const bool channel = readChannel(rcc, id, delimiters);
        if (!channel) {
            ring.clear();
        }
        if (result != COMM_OK) {
            handle_listen_for_client_disconnect();
            return;
        }
        if (!channel) {
            continue;  // not the channel's port: the bytes are dropped
        }
        // Each stored byte is one log entry; the chunk is logged at once.
        char stored[RECEIVE_SIZE];
        int storedCount = 0;
        for (int i = 0; i < count; ++i) {
            if (ring.store(buffer[i])) {
                stored[storedCount++] = buffer[i];
            }
        }
        if (storedCount > 0) {
            log->addByteEntries(RCC_LOG_IN, stored, storedCount);
        }
        while (ring.count() > 0) {
            const RCCFrameRing::Frame frame = ring.frameOne(delimiters.start, delimiters.startLength, delimiters.end,
                                                            delimiters.endLength, text);
            if (frame == RCCFrameRing::Frame::None) {
                break;
            }
            if (frame == RCCFrameRing::Frame::Text) {
                PendingPost(newRccCommandMessage(id, text)).post();
            }
        }
    }
}

}  // namespace lmsx
