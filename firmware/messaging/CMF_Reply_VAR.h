#pragma once
// CMF_Reply_VAR: a message id, a signed 32-bit result and one variant; the
// PC link's answers.
#include <cstdint>

#include "messaging/CMF_NetMessageHeader.h"
#include "messaging/CMF_Variant.h"

namespace lmsx {

// Ownership as CMF_Command_VAR: the destructor never frees variant data.
class CMF_Reply_VAR : public CMF_NetMessageHeader {
public:
    // Type 204, result 0, empty variant.
    CMF_Reply_VAR();
    // Empty variant.
    CMF_Reply_VAR(uint32_t messageId, int32_t result);
    // Shallow copy of the variant.
    CMF_Reply_VAR(uint32_t messageId, int32_t result, const CMF_Variant& param);

    uint8_t* toNet() override;
    // msgHeaderLength + 4 + the variant's wire size.
    uint32_t getMarshalSize() override;
    // Marshals the frame at buffer; returns the frame size the header announces.
    uint32_t toNet(uint8_t* buffer);
    // Reads a whole frame of `size` bytes: header, result from byte 8, variant
    // from byte 12, all within `size` and the announced payload length.
    // Returns the bytes the variant took, or CMF_Variant::kRefused.
    int32_t toHost(const uint8_t* buffer, uint32_t size);

    int32_t& getResult() { return m_result; }
    CMF_Variant& getParam1() { return m_param1; }

private:
    int32_t m_result;
    CMF_Variant m_param1;
};

}  // namespace lmsx
