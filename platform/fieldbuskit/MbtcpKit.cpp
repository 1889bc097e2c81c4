/*
 * Joins the socket hooks to the request handler: received bytes go through their connection's
 * framer, each completed frame goes to the one shared server, and the reply leaves through the
 * send hook. A single static record holds the server and the connection slots, where socket -1
 * marks a free slot. mbtcp_rtasys_init has to come first, because data is dropped while there is
 * no server. Nothing here locks, so the entry points must not run at the same time.
 */
#include "fieldbuskit/MbtcpKit.h"

#include <array>
#include <memory>

#include "fieldbuskit/MbtcpFramer.h"
#include "fieldbuskit/MbtcpServer.h"
#include "vxworks/console.h"

namespace {

constexpr int kConnections = 10;

class HookEvents : public MbtcpEvents {
public:
    void coilsWritten(uint16_t first, uint16_t count) override { mbtcp_userobj_coilsWritten(first, count); }
    void registersWritten(uint16_t first, uint16_t count) override
    {
        mbtcp_userobj_registersWritten(first, count);
    }
    uint8_t exceptionStatus() override { return mbtcp_userobj_getExceptionStatus(); }
};

struct Connection {
    int socket = -1;
    MbtcpFramer framer;
};

// The server keeps a reference to events, so both sit in the same static record and events
// outlives every server built on it.
struct Kit {
    HookEvents events;
    std::unique_ptr<MbtcpServer> server;
    std::array<Connection, kConnections> connections;
};

Kit& kit()
{
    static Kit instance;
    return instance;
}

Connection* findConnection(int socket)
{
    for (Connection& connection : kit().connections) {
        if (connection.socket == socket) {
            return &connection;
        }
    }
    return nullptr;
}

// The four areas, asked once each with the server's limit; 0 when one is refused.
bool askAreas(MbtcpAreas& areas, const MbtcpLimits& limits)
{
    areas.coils = mbtcp_userobj_getOutputCoilPtr(limits.coils);
    areas.discreteInputs = mbtcp_userobj_getInputCoilPtr(limits.discreteInputs);
    areas.holdingRegisters = mbtcp_userobj_getOutputRegPtr(limits.holdingRegisters);
    areas.inputRegisters = mbtcp_userobj_getInputRegPtr(limits.inputRegisters);
    const uint16_t* asked[] = {areas.coils, areas.discreteInputs, areas.holdingRegisters, areas.inputRegisters};
    // All four hooks have been called by now; the first null in this order decides the code, so a
    // missing discrete input area reports 2.
    for (uint32_t i = 0; i < 4; ++i) {
        if (asked[i] == nullptr) {
            mbtcp_usersys_fatalError("mbtcp_server_init", i + 1);
            return false;
        }
    }
    return true;
}

// Answers one whole frame; false when the connection went away while sending.
bool answer(Connection& connection, int socket)
{
    uint8_t reply[MbtcpServer::kMaxReplySize];
    const size_t size = kit().server->serve(connection.framer.frame(), connection.framer.frameSize(), reply);
    // The reply is already built, so the frame can go. Resetting before the send matters because
    // the send hook may lead to mbtcp_rtasys_onTCPClose, which sets the socket to -1 and makes the
    // result false.
    connection.framer.reset();
    mbtcp_usersock_sendData(socket, reply, static_cast<unsigned short>(size));
    return connection.socket == socket;
}

}  // namespace

void mbtcp_rtasys_init()
{
    Kit& state = kit();
    // Dropping the old server first means that a refused area leaves none behind.
    state.server.reset();
    mbtcp_userobj_init();
    const MbtcpLimits limits;
    MbtcpAreas areas;
    if (askAreas(areas, limits)) {
        state.server = std::make_unique<MbtcpServer>(areas, limits, state.events);
    }
    mbtcp_usersock_init();
    mbtcp_usersys_init();
    for (Connection& connection : state.connections) {
        connection.socket = -1;
        connection.framer.reset();
    }
}

void mbtcp_rtasys_onTCPAccept(int socket)
{
    // A record still holding this number outlived a close the kit was not
    // told of; the new connection's stream starts afresh.
    if (socket < 0) {
        return;
    }
    mbtcp_rtasys_onTCPClose(socket);
    Connection* connection = findConnection(-1);
    if (connection == nullptr) {
        mbtcp_usersock_tcpClose(socket);
        return;
    }
    connection->socket = socket;
    connection->framer.reset();
}

void mbtcp_rtasys_onTCPData(int socket, unsigned char* data, unsigned short count)
{
    Connection* connection = socket < 0 ? nullptr : findConnection(socket);
    if (connection == nullptr || !kit().server) {
        return;
    }
    size_t used = 0;
    // Each pass starts with a partial framer, so take uses at least one byte. Two 12-byte frames
    // in one receive make two passes and two replies.
    while (used < count) {
        used += connection->framer.take(data + used, count - used);
        switch (connection->framer.status()) {
        case MbtcpFrameStatus::kPartial:
            break;
        case MbtcpFrameStatus::kComplete:
            if (!answer(*connection, socket)) {
                return;
            }
            break;
        case MbtcpFrameStatus::kBadHeader:
            conPrintf("MBTCP - Error: bad frame header on socket %d, connection closed \n", socket);
            mbtcp_usersock_tcpClose(socket);
            // A failed close does not tell the kit; the record is freed anyway.
            mbtcp_rtasys_onTCPClose(socket);
            return;
        }
    }
}

void mbtcp_rtasys_onTCPClose(int socket)
{
    // A negative number must not reach the search, where -1 would match a free slot.
    Connection* connection = socket < 0 ? nullptr : findConnection(socket);
    if (connection != nullptr) {
        connection->socket = -1;
        connection->framer.reset();
    }
}
