// Reading result and picture frames from a socket.
#include "messaging/CMF_Collector.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "messaging/CMF_1DVideo.h"
#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Event.h"
#include "messaging/CMF_Feature.h"
#include "messaging/CMF_FeatureImagery.h"

namespace lmsx {

namespace {

// A new message of the type with its default constructor, filled from the
// frame; null for another type, an exhausted pool or a refused payload.
template <typename Message>
CMF_NetMessageHeader* rebuild(const uint8_t* frame, uint32_t size)
{
    // The concrete class is named here because toHost() is not virtual in these classes: each
    // reads its own field list.
    Message* message = new Message;
    if (message == nullptr) {
        return nullptr;
    }
    // Zero is a success, since the result is the byte count of the last variant read. After a
    // refusal the variants are already empty, so the delete finds no payload data to free.
    if (message->toHost(frame, size) < 0) {
        delete message;
        return nullptr;
    }
    return message;
}

CMF_NetMessageHeader* rebuildMessage(CMF_MessageType type, const uint8_t* frame, uint32_t size)
{
    switch (type) {
    case CMF_Event::kType: return rebuild<CMF_Event>(frame, size);
    case CMF_Feature::kType: return rebuild<CMF_Feature>(frame, size);
    case CMF_FeatureImagery::kType: return rebuild<CMF_FeatureImagery>(frame, size);
    case CMF_1DVideo::kType: return rebuild<CMF_1DVideo>(frame, size);
    case CMF_2DVideo::kType: return rebuild<CMF_2DVideo>(frame, size);
    default: return nullptr;
    }
}

}  // namespace

CMF_Collector::CMF_Collector(int socket) : m_socket(socket) {}

CMF_Collector::~CMF_Collector() = default;

void CMF_Collector::ReceiveData(uint8_t* buffer, uint32_t count)
{
    uint32_t received = 0;
    // A stream may deliver the bytes in pieces: 8 header bytes can arrive as 3 and then 5. A count
    // of 0 skips the loop and ends as RECEIVE_OK, which a frame without payload relies on; a
    // recv() returning 0 would be taken for a closed connection.
    while (received < count) {
        const ssize_t n = recv(m_socket, buffer + received, count - received, 0);
        // A signal interrupted the call before any byte was taken, so the same request is
        // repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            m_status = RECEIVE_SOCKET_ERROR;
            return;
        }
        // This also covers a close in the middle of a frame. The buffer is then only partly
        // filled, so callers test the status before using it.
        if (n == 0) {
            m_status = RECEIVE_PEER_CLOSED;
            return;
        }
        received += static_cast<uint32_t>(n);
    }
    m_status = RECEIVE_OK;
}

CMF_NetMessageHeader* CMF_Collector::ReceiveMessage(CMF_MessageType* messageType)
{
    uint8_t headerBytes[8];
    ReceiveData(headerBytes, CMF_NetMessageHeader::msgHeaderLength);
    if (m_status != RECEIVE_OK) {
        return nullptr;
    }
    CMF_NetMessageHeader header;
    header.toHost(headerBytes, sizeof headerBytes);
    // The length alone is compared, so that a length near 2^32 cannot wrap
    // the sum with the header into an accepted size.
    if (header.payloadLength > kMaxFrameSize - CMF_NetMessageHeader::msgHeaderLength) {
        // The status is still RECEIVE_OK here, which tells a refusal from a socket failure. The
        // largest accepted payload is 5000000 - 8 = 4999992 bytes.
        return nullptr;
    }
    const uint32_t frameSize = CMF_NetMessageHeader::msgHeaderLength + header.payloadLength;
    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[frameSize]);
    if (!frame) {
        return nullptr;
    }
    // The payload goes to offset 8, leaving room for the header copied in below: toHost() parses
    // the header again and needs one contiguous frame.
    ReceiveData(frame.get() + CMF_NetMessageHeader::msgHeaderLength, header.payloadLength);
    if (m_status != RECEIVE_OK) {
        return nullptr;
    }
    std::memcpy(frame.get(), headerBytes, sizeof headerBytes);
    if (messageType != nullptr) {
        *messageType = header.messageType;
    }
    return rebuildMessage(header.messageType, frame.get(), frameSize);
}

}  // namespace lmsx
