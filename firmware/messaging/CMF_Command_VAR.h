#pragma once
// CMF_Command_VAR: a message id and one variant; the unit on every task queue
// and of every request from the PC.
#include <cstdint>

#include "messaging/CMF_NetMessageHeader.h"
#include "messaging/CMF_Variant.h"

namespace lmsx {

// Ownership: a command built by a constructor holds a shallow copy of the
// caller's variant, whose data stay the caller's. One filled by toHost holds
// data the reader allocated. The destructor never frees variant data: the
// receiver calls getParam1().deleteArray() before deleting the command.
class CMF_Command_VAR : public CMF_NetMessageHeader {
public:
    // Type 204, empty variant.
    CMF_Command_VAR();
    // Empty variant.
    explicit CMF_Command_VAR(uint32_t messageId);
    // Shallow copy of the variant.
    CMF_Command_VAR(uint32_t messageId, const CMF_Variant& param);

    uint8_t* toNet() override;
    // msgHeaderLength + the variant's wire size.
    uint32_t getMarshalSize() override;
    // Marshals the frame at buffer (getMarshalSize() bytes); returns the
    // frame size the header announces.
    uint32_t toNet(uint8_t* buffer);
    // Reads a whole frame of `size` bytes: the header, then the variant from
    // byte 8, which must fit in both `size` and the announced payload length.
    // Returns the bytes the variant took, or CMF_Variant::kRefused (nothing
    // stays allocated; the variant is empty).
    int32_t toHost(const uint8_t* buffer, uint32_t size);

    CMF_Variant& getParam1() { return m_param1; }

private:
    CMF_Variant m_param1;
};

}  // namespace lmsx
