#pragma once
// CMF_Collector: reads one complete frame from a connected stream socket and
// rebuilds the message it carries, for the result and picture types a
// receiver of the sensor's output understands: events (25), features (26),
// feature images (27), line images (28) and images (29).
#include <cstdint>

#include "messaging/CMF_NetMessageHeader.h"

namespace lmsx {

using CMF_MessageType = uint32_t;

class CMF_Collector {
public:
    // Frames larger than this, header included, are refused.
    static constexpr uint32_t kMaxFrameSize = 5000000;

    enum ReceiveStatus : int32_t {
        RECEIVE_OK = 0,            // the last read got every byte
        RECEIVE_SOCKET_ERROR = 1,  // the socket reported an error
        RECEIVE_PEER_CLOSED = 2,   // the peer closed the connection
    };

    // The collector neither opens nor closes the socket.
    explicit CMF_Collector(int socket);
    ~CMF_Collector();
    CMF_Collector(const CMF_Collector&) = delete;
    CMF_Collector& operator=(const CMF_Collector&) = delete;

    // Reads exactly count bytes into buffer, blocking; sets the status.
    void ReceiveData(uint8_t* buffer, uint32_t count);

    // Reads one frame. On success stores its type through messageType and
    // returns the message, owned by the caller (delete returns a pooled one to
    // its pool; its variants' data go with it). Returns null when the socket
    // fails or closes (status 1 or 2), when the header announces more than
    // kMaxFrameSize - 8 payload bytes (refused before any payload is read),
    // when the type is not one of the five (the frame has been read and its
    // type stored), when the payload does not hold the type's fields, and
    // when memory or the type's pool is exhausted. After a refusal the stream
    // is out of step: the caller closes the connection.
    CMF_NetMessageHeader* ReceiveMessage(CMF_MessageType* messageType);

    ReceiveStatus getReceiveStatus() const { return m_status; }

private:
    int m_socket;
    ReceiveStatus m_status = RECEIVE_OK;
};

}  // namespace lmsx
