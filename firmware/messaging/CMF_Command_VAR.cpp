// Commands: header, then one variant.
#include "messaging/CMF_Command_VAR.h"

namespace lmsx {

CMF_Command_VAR::CMF_Command_VAR() = default;

CMF_Command_VAR::CMF_Command_VAR(uint32_t messageId) : CMF_NetMessageHeader(messageId) {}

CMF_Command_VAR::CMF_Command_VAR(uint32_t messageId, const CMF_Variant& param)
    : CMF_NetMessageHeader(messageId), m_param1(param)
{
}

uint8_t* CMF_Command_VAR::toNet()
{
    uint8_t* buffer = allocateFrame();
    if (buffer != nullptr) {
        toNet(buffer);
    }
    return buffer;
}

// Summed with addSizes() because a plain addition could wrap to a small size for a very large
// variant.
uint32_t CMF_Command_VAR::getMarshalSize() { return addSizes(msgHeaderLength, m_param1.getMarshalSize()); }

uint32_t CMF_Command_VAR::toNet(uint8_t* buffer)
{
    beginMarshal(buffer);
    appendVariant(m_param1);
    return endMarshal(buffer);
}

int32_t CMF_Command_VAR::toHost(const uint8_t* buffer, uint32_t size)
{
    // The old variant is dropped without freeing its data, as no flag here records who owns them.
    // Before a command is read into again, data from an earlier read must be released through
    // getParam1().deleteArray().
    m_param1 = CMF_Variant{};
    if (CMF_NetMessageHeader::toHost(buffer, size) < 0 || payloadLength > size - msgHeaderLength) {
        return CMF_Variant::kRefused;
    }
    // The limit is the announced payload, not the buffer: with size 40 and a payload length of 20,
    // the variant may use 20 bytes.
    return m_param1.toHost(buffer + msgHeaderLength, payloadLength);
}

}  // namespace lmsx
