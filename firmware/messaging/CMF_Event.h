#pragma once
// CMF_Event: an inspection event for the PC (type 25): event number, x
// position, y position and one parameter. Objects come from a pool of 50.
#include <array>
#include <cstdint>

#include "messaging/CMF_FieldMessage.h"
#include "messaging/MemoryPoolMgr.h"

namespace lmsx {

// An annotation frame (also type 25) read as an event gives its first two
// variants; the third is ignored.
class CMF_Event final : public CMF_FieldListMessage<CMF_Event>, public CMF_PoolAllocated<CMF_Event, 50> {
public:
    static constexpr uint32_t kType = 25;

    // Type 204, empty variants.
    CMF_Event();
    // The y position is stored as a tag-40 variant; variants are copied shallowly.
    CMF_Event(uint32_t event, uint32_t xpos, U_LONGLONG ypos, const CMF_Variant& parameter = {});
    CMF_Event(uint32_t event, uint32_t xpos, const CMF_Variant& ypos, const CMF_Variant& parameter = {});
    // Frees the variants' data when the owner flag is set.
    ~CMF_Event() override;

    uint32_t getEvent() const { return m_event; }
    uint32_t getXpos() const { return m_xpos; }
    // The y variant's 8-byte value, whatever its tag.
    U_LONGLONG getYpos() const { return longLongValue(m_ypos); }
    CMF_Variant& getYposVar() { return m_ypos; }
    CMF_Variant& getParameter() { return m_parameter; }

private:
    friend class CMF_FieldListMessage<CMF_Event>;
    std::array<CMF_PayloadField, 4> fields() { return {{&m_event, &m_xpos, &m_ypos, &m_parameter}}; }

    uint32_t m_event = 0;
    uint32_t m_xpos = 0;
    CMF_Variant m_ypos;
    CMF_Variant m_parameter;
};

}  // namespace lmsx
