#pragma once
// CommPortProxyServer: a port that accepts its clients itself, one at a time.
//
// Two tasks of its own do the work: "CListen<port id>" waits for a client
// and, once one is accepted, starts "DListen<port id>", which reads
// everything the client sends until it goes, then disconnects and starts
// "CListen" again. A failed accept is reported (system error 713) and the
// task listens again; it gives up only on a transport that was never set up.
//
// On the port that carries the enabled remote command channel, "DListen"
// also logs every received byte, frames command texts by the channel's
// delimiters and posts them to the remote-command task (message 1329); it
// announces each new client with message 1345 (RCCMessages.h).
//
// Users send only; receiving belongs to the reading task.
#include "runtime/portstead/CommPortProxy.h"
#include "vxworks/taskLib.h"

namespace lmsx {

class CommPortProxyServer : public CommPortProxy {
public:
    static constexpr int LISTEN_TASK_PRIORITY = 85;
    static constexpr int LISTEN_TASK_STACK = 3500;
    // Bytes the reading task asks for at a time.
    static constexpr int RECEIVE_SIZE = 99;

    // Starts listening for a client.
    explicit CommPortProxyServer(CommPort* port);
    // Stops both tasks, then the base's destructor deletes the transport.
    ~CommPortProxyServer() override;

    // 7 while no client is connected. A send that fails drops the client and
    // listens for the next one.
    int send(const char* buffer, int length) override;
    // 2: not offered.
    int receive(char* buffer, int size, int& count) override;
    int receive(char* buffer, int size) override;
    // Resets the transport (ignoring its result); 0.
    int connect() override;
    // Starts the reading task when it is not running; 0.
    int disconnect() override;

    int start_listen_for_client_connect();
    int stop_listen_for_client_connect();
    int start_listen_for_client_disconnect();
    int stop_listen_for_client_disconnect();
    int get_listen_connect_task_id();
    int get_listen_disconnect_task_id();
    bool is_any_listen_task_alive();
    // What the tasks do once a client came or went.
    void handle_listen_for_client_connect();
    void handle_listen_for_client_disconnect();

private:
    // Task entries; arguments: the proxy, the transport, the system errors.
    static int listen_for_client_connect(intptr_t proxy, intptr_t port, intptr_t errors, intptr_t, intptr_t,
                                         intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    static int listen_for_client_disconnect(intptr_t proxy, intptr_t port, intptr_t errors, intptr_t, intptr_t,
                                            intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    // The reading loop of one client.
    void read_client();
    // Spawns a listener task into *taskId unless one is recorded or the
    // proxy is going; raises spawnError when the spawn fails. Under the
    // server mutex.
    void start_task(int& taskId, const char* prefix, FUNCPTR entry, int32_t spawnError);
    // Deletes the recorded task; raises deleteError when that fails.
    int stop_task(int& taskId, int32_t deleteError);

    int m_listen_connect_task_id = 0;
    int m_listen_disconnect_task_id = 0;
    SEM_ID m_server_mutex;  // guards both task ids and m_closing
    bool m_closing = false;
};

}  // namespace lmsx
