#pragma once
// CMF_NetMessageHeader: base of every framed message. A frame is an 8-byte
// big-endian header (message type, payload length) and the payload.
#include <cstdint>

#include "messaging/CMF_Variant.h"

namespace lmsx {

class CMF_NetMessageHeader {
public:
    // Size of the frame header on the wire.
    static const uint32_t msgHeaderLength;
    static constexpr uint32_t kDefaultType = 204;

    CMF_NetMessageHeader();
    explicit CMF_NetMessageHeader(uint32_t type);
    virtual ~CMF_NetMessageHeader();

    // Allocates getMarshalSize() bytes (new[], nothrow) and marshals the
    // message into them. The caller frees the buffer with delete[]. Null when
    // the allocation fails or the message is too large for a frame.
    virtual uint8_t* toNet();
    // Frame size in bytes; the header alone is msgHeaderLength.
    virtual uint32_t getMarshalSize();
    // The base has no owner flag and does nothing.
    virtual void setOwner(int owner);

    // Writes the 8-byte frame header (type, current payload length) at buffer;
    // returns msgHeaderLength.
    uint32_t toNet(uint8_t* buffer);
    // Reads type and payload length from the first 8 of `size` bytes.
    // Returns msgHeaderLength, or -1 when fewer than 8 bytes are given.
    int32_t toHost(const uint8_t* buffer, uint32_t size);

    // The message id for commands and replies.
    uint32_t messageType;
    // Payload bytes after the header; built up by one marshalling.
    uint32_t payloadLength;

protected:
    // Appends count bytes at the write cursor and counts them as payload.
    void copyToNetBuf(const void* source, uint32_t count);
    // Appends a 32-bit field in network order.
    void appendLong(uint32_t value);
    // Appends a variant. The cursor moves by the bytes written; the payload
    // length grows by what the variant accounts for, so an image placeholder
    // (which must be the last part of a payload) announces its pixels.
    void appendVariant(CMF_Variant& variant);
    // Starts marshalling the payload at buffer + msgHeaderLength.
    void beginMarshal(uint8_t* buffer);
    // Writes the header at buffer, ends marshalling; returns the frame size.
    uint32_t endMarshal(uint8_t* buffer);
    // A buffer of getMarshalSize() bytes (new[], nothrow), or null when that
    // fails or the size does not fit a frame.
    uint8_t* allocateFrame();
    // Sum of sizes, UINT32_MAX when it passes 32 bits.
    static uint32_t addSizes(uint32_t a, uint32_t b);

    // Valid only during one marshalling.
    uint8_t* writeCursor;
};

}  // namespace lmsx
