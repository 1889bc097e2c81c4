// Replies: header, signed 32-bit result, then one variant.
#include "messaging/CMF_Reply_VAR.h"

#include "messaging/ByteOrder.h"

namespace lmsx {

namespace {
// Marshals and reads a reply: frame header, 4-byte result, one variant. The allocating toNet gets
// a frame sized by getMarshalSize and fills it through the other overload, which runs the base's
// begin, append and end steps. toHost checks the lengths before it reads result or variant.
constexpr uint32_t kResultSize = 4;
}

CMF_Reply_VAR::CMF_Reply_VAR() : m_result(0) {}

CMF_Reply_VAR::CMF_Reply_VAR(uint32_t messageId, int32_t result) : CMF_NetMessageHeader(messageId), m_result(result) {}

CMF_Reply_VAR::CMF_Reply_VAR(uint32_t messageId, int32_t result, const CMF_Variant& param)
    : CMF_NetMessageHeader(messageId), m_result(result), m_param1(param)
{
}

uint8_t* CMF_Reply_VAR::toNet()
{
    uint8_t* buffer = allocateFrame();
    if (buffer != nullptr) {
        toNet(buffer);
    }
    return buffer;
}

uint32_t CMF_Reply_VAR::getMarshalSize()
{
    return addSizes(msgHeaderLength + kResultSize, m_param1.getMarshalSize());
}

uint32_t CMF_Reply_VAR::toNet(uint8_t* buffer)
{
    beginMarshal(buffer);
    appendLong(static_cast<uint32_t>(m_result));
    appendVariant(m_param1);
    return endMarshal(buffer);
}

int32_t CMF_Reply_VAR::toHost(const uint8_t* buffer, uint32_t size)
{
    // Emptied first so that a refused frame leaves no old variant behind; data it pointed at are
    // not freed here.
    m_param1 = CMF_Variant{};
    // The order matters: the header read has proved size to be at least 8, so the subtraction
    // cannot wrap. A 20-byte buffer allows a payload length of 4 to 12.
    if (CMF_NetMessageHeader::toHost(buffer, size) < 0 || payloadLength > size - msgHeaderLength ||
        payloadLength < kResultSize) {
        return CMF_Variant::kRefused;
    }
    m_result = static_cast<int32_t>(loadBE32(buffer + msgHeaderLength));
    return m_param1.toHost(buffer + msgHeaderLength + kResultSize, payloadLength - kResultSize);
}

}  // namespace lmsx
