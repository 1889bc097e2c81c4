#pragma once
// CMF_Feature: a feature found in an image (type 26): feature id, x position,
// y position and one parameter. Objects come from a pool of 50.
#include <array>
#include <cstdint>

#include "messaging/CMF_FieldMessage.h"
#include "messaging/MemoryPoolMgr.h"

namespace lmsx {

class CMF_Feature final : public CMF_FieldListMessage<CMF_Feature>, public CMF_PoolAllocated<CMF_Feature, 50> {
public:
    static constexpr uint32_t kType = 26;

    // Type 204, empty variants.
    CMF_Feature();
    // Variants are copied shallowly.
    CMF_Feature(uint32_t featureId, uint32_t xpos, const CMF_Variant& ypos, const CMF_Variant& parameter);
    // The y position is stored as a tag-40 variant.
    CMF_Feature(uint32_t featureId, uint32_t xpos, U_LONGLONG ypos, const CMF_Variant& parameter);
    // Frees the variants' data when the owner flag is set.
    ~CMF_Feature() override;

    uint32_t getFeatureId() const { return m_featureId; }
    uint32_t getXpos() const { return m_xpos; }
    void resetXpos(uint32_t xpos) { m_xpos = xpos; }
    // The y variant's 8-byte value, whatever its tag.
    U_LONGLONG getYpos() const { return longLongValue(m_ypos); }
    CMF_Variant& getYposVar() { return m_ypos; }
    // Replaces the y variant by a tag-40 variant (freeing the old one's data
    // when the owner flag is set).
    void resetYpos(U_LONGLONG ypos);
    CMF_Variant& getParameter() { return m_parameter; }

private:
    friend class CMF_FieldListMessage<CMF_Feature>;
    std::array<CMF_PayloadField, 4> fields() { return {{&m_featureId, &m_xpos, &m_ypos, &m_parameter}}; }

    uint32_t m_featureId = 0;
    uint32_t m_xpos = 0;
    CMF_Variant m_ypos;
    CMF_Variant m_parameter;
};

}  // namespace lmsx
