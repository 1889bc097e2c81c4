#pragma once
// BitMap_Comms_Control: the playback and record link's socket: the listening
// socket, the connection of the one PC, and the sends of every task that
// writes to it (whole messages, one at a time).
#include <atomic>
#include <cstdint>

#include "vxworks/semLib.h"

namespace lmsx {

class BitMap_Xfer;

class BitMap_Comms_Control {
public:
    // The owning link and the socket's index (one socket: 0).
    BitMap_Comms_Control(BitMap_Xfer* owner, int socket);
    virtual ~BitMap_Comms_Control();
    BitMap_Comms_Control(const BitMap_Comms_Control&) = delete;
    BitMap_Comms_Control& operator=(const BitMap_Comms_Control&) = delete;

    // Creates and binds the listening socket to address:port (host order);
    // 0, or 2 when that failed. The owner learns the port bound.
    int set_Socket_TCPIP_Options(uint32_t address, int port);
    // The port bound, 0 before.
    int boundPort() const;
    // Listens and blocks until a PC connects; 0, 3 bind missing, 4 listen
    // failed, 5 accept failed.
    int connect_This_Socket();
    // In the control loop, after a lost connection: closes it, waits for the
    // next PC (tearing the listening socket down and building it again when
    // listening or accepting fails), then clears the receive error and lets
    // the owner's receive task go on. Blocks until a PC is connected; 0.
    int BitMap_reconnect_socket(uint32_t address, int port);
    // Closes the listening socket and, after a pause, makes it again and
    // waits for a PC, retrying each step until it succeeds; 0. Not before
    // the first PC was accepted: the first connect builds the socket alone.
    int BitMap_Socket_tearDown_ReBuild(uint32_t address, int port);

    // Sends the whole buffer as one message: count when it all went out;
    // the bytes sent before a send failed; -1 when no PC is connected or
    // the first send failed.
    int sendAll(const uint8_t* bytes, uint32_t count);
    // One receive of at most count bytes: the bytes read, 0 when the PC
    // closed, -1 on failure or without a PC.
    int receiveSome(uint8_t* bytes, uint32_t count);
    // Ends a blocked receive or send (for deletion).
    void shutDown();

    int get_socket_descriptor() const { return m_connected.load(); }
    // Counts the PCs accepted, so that a user can tell its connection ended.
    uint32_t connectionCount() const { return m_connections.load(); }
    bool receiveErrorSet() const { return m_receiveError.load(); }
    void setReceiveError(bool on) { m_receiveError = on; }
    bool portReady() const { return m_portReady.load(); }

private:
    void closeConnection();
    // Ends a connection taken out of m_connected: shut down at once, which
    // wakes a receive blocked on it, and closed now or, while the receive
    // task reads it, by that task once its receive returns, so that its
    // descriptor is never reused under a receive.
    void retire(int connection);
    // Accepts the next PC on the listening socket (blocking); 0 or 5.
    int acceptClient();
    // Tells the owner the port now bound (0 without a listening socket).
    void reportPort();

    BitMap_Xfer* m_owner;

    // Atomic: the owner shuts it down from another task while this one may reopen it.
    std::atomic<int> m_listening{-1};
    std::atomic<int> m_connected{-1};
    std::atomic<bool> m_receiveError{false};
    std::atomic<bool> m_portReady{false};
    std::atomic<uint32_t> m_connections{0};
    // Whole messages go out one at a time, and never on a closed descriptor.
    SEM_ID m_sendLock;
    // One reconnect or rebuild of the listening socket at a time: the
    // control loop's and the owner's callers'.
    SEM_ID m_rebuildLock;
    // The connection a receive is using, and one retired meanwhile that the
    // receive closes when it returns (-1: none); under m_readLock.
    SEM_ID m_readLock;
    int m_reading = -1;
    int m_closeAfterRead = -1;
};

}  // namespace lmsx
