#pragma once
// CMF_Annotation: a named parameter drawn over an image by the PC: event
// number, x position, y position, parameter name and parameter. Its type, 25,
// is the events' (the inspection log sends it as message 1319 by overwriting
// messageType). Objects come from a pool of 30.
#include <array>
#include <cstdint>

#include "messaging/CMF_FieldMessage.h"
#include "messaging/MemoryPoolMgr.h"

namespace lmsx {

class CMF_Annotation final : public CMF_FieldListMessage<CMF_Annotation>,
                             public CMF_PoolAllocated<CMF_Annotation, 30> {
public:
    static constexpr uint32_t kType = 25;

    // Type 204, empty variants.
    CMF_Annotation();
    // Variants are copied shallowly.
    CMF_Annotation(uint32_t event, uint32_t xpos, const CMF_Variant& ypos, const CMF_Variant& paramName,
                   const CMF_Variant& parameter);
    // Frees the variants' data when the owner flag is set.
    ~CMF_Annotation() override;

    uint32_t getEvent() const { return m_event; }
    uint32_t getXpos() const { return m_xpos; }
    // The y variant's 8-byte value, whatever its tag.
    U_LONGLONG getYpos() const { return longLongValue(m_ypos); }
    CMF_Variant& getYposVar() { return m_ypos; }
    CMF_Variant& getParamName() { return m_paramName; }
    CMF_Variant& getParameter() { return m_parameter; }

private:
    friend class CMF_FieldListMessage<CMF_Annotation>;
    std::array<CMF_PayloadField, 5> fields() { return {{&m_event, &m_xpos, &m_ypos, &m_paramName, &m_parameter}}; }

    uint32_t m_event = 0;
    uint32_t m_xpos = 0;
    CMF_Variant m_ypos;
    CMF_Variant m_paramName;
    CMF_Variant m_parameter;
};

}  // namespace lmsx
