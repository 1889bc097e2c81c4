// Frame header and the marshalling steps every message class shares.
#include "messaging/CMF_NetMessageHeader.h"

#include <cstring>
#include <limits>
#include <new>

#include "messaging/ByteOrder.h"

namespace lmsx {

// Writes and reads the 8-byte frame header and gives derived messages the steps to build a payload
// behind it. A derived class calls beginMarshal, appends its fields and calls endMarshal, which
// writes the header last because payloadLength is complete only then. writeCursor and
// payloadLength carry the state between these calls. The appends rely on a buffer that holds
// getMarshalSize() bytes.
const uint32_t CMF_NetMessageHeader::msgHeaderLength = 8;

CMF_NetMessageHeader::CMF_NetMessageHeader() : CMF_NetMessageHeader(kDefaultType) {}

CMF_NetMessageHeader::CMF_NetMessageHeader(uint32_t type) : messageType(type), payloadLength(0), writeCursor(nullptr)
{
}

CMF_NetMessageHeader::~CMF_NetMessageHeader() = default;

uint8_t* CMF_NetMessageHeader::toNet()
{
    uint8_t* buffer = new (std::nothrow) uint8_t[msgHeaderLength];
    if (buffer != nullptr) {
        toNet(buffer);
    }
    return buffer;
}

uint8_t* CMF_NetMessageHeader::allocateFrame()
{
    // The call is virtual, so a derived message gets room for its whole frame, not just the
    // header.
    const uint32_t size = getMarshalSize();
    if (size == std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    return new (std::nothrow) uint8_t[size];
}

uint32_t CMF_NetMessageHeader::getMarshalSize() { return msgHeaderLength; }

void CMF_NetMessageHeader::setOwner(int) {}

uint32_t CMF_NetMessageHeader::toNet(uint8_t* buffer)
{
    storeBE32(buffer, messageType);
    storeBE32(buffer + 4, payloadLength);
    return msgHeaderLength;
}

int32_t CMF_NetMessageHeader::toHost(const uint8_t* buffer, uint32_t size)
{
    if (buffer == nullptr || size < msgHeaderLength) {
        return -1;
    }
    messageType = loadBE32(buffer);
    // The announced length is not compared with size here; CMF_Reply_VAR::toHost does that itself.
    payloadLength = loadBE32(buffer + 4);
    return static_cast<int32_t>(msgHeaderLength);
}

void CMF_NetMessageHeader::copyToNetBuf(const void* source, uint32_t count)
{
    if (count != 0) {
        std::memcpy(writeCursor, source, count);
        writeCursor += count;
        payloadLength += count;
    }
}

void CMF_NetMessageHeader::appendLong(uint32_t value)
{
    uint8_t bytes[4];
    storeBE32(bytes, value);
    copyToNetBuf(bytes, sizeof bytes);
}

void CMF_NetMessageHeader::appendVariant(CMF_Variant& variant)
{
    // Taken apart from toNet's result because the two can differ: a placeholder of count 1000
    // moves the cursor by 6 but adds 1006 to payloadLength.
    const uint32_t written = variant.getMarshalSize();
    payloadLength = addSizes(payloadLength, variant.toNet(writeCursor));
    writeCursor += written;
}

void CMF_NetMessageHeader::beginMarshal(uint8_t* buffer)
{
    writeCursor = buffer + msgHeaderLength;
    payloadLength = 0;
}

uint32_t CMF_NetMessageHeader::endMarshal(uint8_t* buffer)
{
    CMF_NetMessageHeader::toNet(buffer);
    writeCursor = nullptr;
    return addSizes(msgHeaderLength, payloadLength);
}

uint32_t CMF_NetMessageHeader::addSizes(uint32_t a, uint32_t b)
{
    const uint64_t sum = uint64_t{a} + b;
    return sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(sum);
}

}  // namespace lmsx
