#pragma once
// CMF_Command: a message id and up to twelve plain 32-bit parameters. The
// frame carries the parameters alone; a reader takes their count from the
// payload length. Allocated on the heap; it has no owner flag.
#include <cstdint>
#include <type_traits>

#include "messaging/CMF_NetMessageHeader.h"

namespace lmsx {

class CMF_Command final : public CMF_NetMessageHeader {
public:
    static constexpr uint32_t kMaxParams = 12;

    // Type 204, no parameters.
    CMF_Command();
    // Type messageId and 0 to 12 parameters, the count being the number given.
    template <typename... Params>
        requires(sizeof...(Params) <= kMaxParams && (std::is_convertible_v<Params, uint32_t> && ...))
    explicit CMF_Command(uint32_t messageId, Params... params)
        : CMF_NetMessageHeader(messageId), m_paramCount(sizeof...(Params)),
          m_params{static_cast<uint32_t>(params)...}
    {
    }

    // The header's virtual toNet() and getMarshalSize() are kept: they marshal
    // the header alone. Frames of this class are written with toNet(buffer).
    using CMF_NetMessageHeader::toNet;
    // Writes the header and the parameters at buffer (8 + 4 x count bytes);
    // returns that size.
    uint32_t toNet(uint8_t* buffer);
    // Reads a frame of `size` bytes: count = payload length / 4. A payload
    // beyond 48 bytes (more than 12 parameters) or beyond `size` is refused
    // with CMF_Variant::kRefused and leaves no parameters. Otherwise returns
    // the parameter bytes read (4 x count).
    int32_t toHost(const uint8_t* buffer, uint32_t size);

    uint32_t getParamCount() const { return m_paramCount; }
    uint32_t getParam1() const { return m_params[0]; }
    uint32_t getParam2() const { return m_params[1]; }
    uint32_t getParam3() const { return m_params[2]; }
    uint32_t getParam4() const { return m_params[3]; }
    uint32_t getParam5() const { return m_params[4]; }
    uint32_t getParam6() const { return m_params[5]; }
    uint32_t getParam7() const { return m_params[6]; }
    uint32_t getParam8() const { return m_params[7]; }
    uint32_t getParam9() const { return m_params[8]; }
    uint32_t getParam10() const { return m_params[9]; }
    uint32_t getParam11() const { return m_params[10]; }
    uint32_t getParam12() const { return m_params[11]; }

private:
    uint32_t m_paramCount = 0;
    uint32_t m_params[kMaxParams] = {};
};

}  // namespace lmsx
