#pragma once
// CcpSvr: the command port server task. It serves one PC at a time on the
// camera file's CommandPort: every framed request becomes a command queued to
// the dispatcher (CommsMgr), whose answers come back through Reply.
//
// The port is unauthenticated, as on the original sensor: whoever reaches it
// may change settings, force outputs and reset the sensor.
#include <atomic>
#include <cstdint>
#include <optional>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

// A request as the command port queues it: the command and the connection it
// came in on, so that its answer never reaches a later client.
class PcRequest : public CMF_Command_VAR {
public:
    PcRequest(uint32_t connection) : connection(connection) {}
    const uint32_t connection;
    // The frame's payload was not one variant within its bounds, or its length
    // passed the limit: the request keeps the frame's id and has no value. A
    // flag beside the id, so that no id a PC sends can pose as one.
    bool malformed = false;
};

class CcpSvr : public BaseTask {
public:
    // Longest payload taken: well above any request of the PC program. A
    // longer one is read and thrown away and answered as a malformed request.
    static constexpr uint32_t kMaxPayload = 8u << 20;
    static constexpr uint32_t kConnected = 1196;
    static constexpr uint32_t kNotConnected = 1197;

    // -1 started, not yet listening; 0 listening; 1 serving a client.
    static std::atomic<int32_t> ConnectionState;

    // Registers under TASK_CCPSVR.
    CcpSvr();
    ~CcpSvr() override;

    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    // Sends a reply to the connected PC (caller: the dispatcher's task). Does
    // nothing while no PC is served; never sends on a connection that has
    // ended. The caller keeps the reply.
    void Reply(CMF_Reply_VAR* reply) override;
    // Reply for a request that came in on `connection`: dropped when that
    // connection has ended, even when another PC is served by now.
    void replyTo(uint32_t connection, CMF_Reply_VAR* reply);
    // True while a client is served (from the accept until the next pass of
    // the accept loop). Any task may call it.
    bool isConnected() const { return ConnectionState.load() > 0; }

    // Before Initialize: listen on this IPv4 address (host order) and port in
    // place of the board's address (netBindAddress) and the camera file's CommandPort; port 0 lets the
    // kernel choose. For tests, which must not take fixed ports.
    void listenOn(uint32_t address, int port);
    // The port bound, 0 before the bind.
    int listeningPort() const { return m_boundPort.load(); }

    // The request of one frame as the receive loop reads it: `frame` holds
    // the 8-byte header and `size` - 8 payload bytes, the whole payload the
    // header announces (at most kMaxPayload). A payload that is not one
    // variant within its bounds gives the malformed request of the frame's
    // id. Never null; the caller posts or deletes it (and its variant data).
    static PcRequest* requestFromFrame(const uint8_t* frame, uint32_t size, uint32_t connection);
    // The malformed request of a frame with this id (an oversized payload).
    static PcRequest* malformedRequest(uint32_t id, uint32_t connection);

private:
    void TaskMain(SEM_ID startup);
    void handleConnections(int port, SEM_ID startup);
    // The listening socket could not be had: says which port and why on the
    // console and to the start-up, and raises the error code.
    void reportPortFailure(const char* what, int port, int error, int32_t code);
    // False when the listening socket cannot be set up for another client.
    bool prepareListening();
    void handleMessages();
    // Reads one frame and queues its command; false when the connection ends.
    bool receiveOne();
    bool ReceiveData(uint8_t* buffer, uint32_t count);
    // Reads and drops count bytes; false when the connection ends.
    bool discard(uint32_t count);
    void closeClient();
    void postToDispatcher(CMF_Command_VAR* command);
    // Marshals and sends under the client lock when `connection` is current
    // (or for any connection when `anyConnection`).
    void send(CMF_Reply_VAR* reply, uint32_t connection, bool anyConnection);

    int m_listenSocket = -1;
    // Read by the receive loop without the lock (only this task changes it);
    // Reply and the close take the lock.
    int m_clientSocket = -1;
    // Counts the accepted connections; changed under the lock.
    uint32_t m_connection = 0;
    SEM_ID m_clientLock;
    CMF_Command_VAR m_connected;
    CMF_Command_VAR m_notConnected;
    std::optional<uint32_t> m_address;
    int m_portOverride = -1;
    std::atomic<int> m_boundPort{0};
};

}  // namespace lmsx
