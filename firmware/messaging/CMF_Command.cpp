// Commands with plain numeric parameters.
#include "messaging/CMF_Command.h"

#include "messaging/ByteOrder.h"
#include "messaging/CMF_Variant.h"

namespace lmsx {

namespace {
constexpr uint32_t kParamSize = 4;
}

CMF_Command::CMF_Command() = default;

uint32_t CMF_Command::toNet(uint8_t* buffer)
{
    beginMarshal(buffer);
    for (uint32_t i = 0; i < m_paramCount; ++i) {
        appendLong(m_params[i]);
    }
    return endMarshal(buffer);
}

int32_t CMF_Command::toHost(const uint8_t* buffer, uint32_t size)
{
    // Only the count is cleared. The array keeps earlier values, so after a shorter frame just the
    // first getParamCount() parameters belong to it.
    m_paramCount = 0;
    if (CMF_NetMessageHeader::toHost(buffer, size) < 0 || payloadLength > size - msgHeaderLength ||
        payloadLength > kMaxParams * kParamSize) {
        return CMF_Variant::kRefused;
    }
    // The division drops an incomplete last parameter: a payload of 10 bytes gives 2 parameters
    // and a return value of 8.
    m_paramCount = payloadLength / kParamSize;
    for (uint32_t i = 0; i < m_paramCount; ++i) {
        m_params[i] = loadBE32(buffer + msgHeaderLength + i * kParamSize);
    }
    return static_cast<int32_t>(m_paramCount * kParamSize);
}

}  // namespace lmsx
