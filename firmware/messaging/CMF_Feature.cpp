// Features: feature id, x position, y position, parameter.
#include "messaging/CMF_Feature.h"

namespace lmsx {

CMF_Feature::CMF_Feature() = default;

CMF_Feature::CMF_Feature(uint32_t featureId, uint32_t xpos, const CMF_Variant& ypos, const CMF_Variant& parameter)
    : CMF_FieldListMessage(kType), m_featureId(featureId), m_xpos(xpos), m_ypos(ypos), m_parameter(parameter)
{
}

CMF_Feature::CMF_Feature(uint32_t featureId, uint32_t xpos, U_LONGLONG ypos, const CMF_Variant& parameter)
    : CMF_Feature(featureId, xpos, longLongVariant(ypos), parameter)
{
}

// Needs m_ypos and m_parameter alive, hence the call in this class.
CMF_Feature::~CMF_Feature() { releaseFields(fields()); }

void CMF_Feature::resetYpos(U_LONGLONG ypos)
{
    // With the flag clear, the old data belong to whoever built the message and are left alone.
    // The new value lies inside the variant itself, so the flag can keep its state.
    if (m_owner != 0) {
        m_ypos.deleteArray();
    }
    m_ypos = longLongVariant(ypos);
}

}  // namespace lmsx
