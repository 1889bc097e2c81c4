// Annotations: event number, x position, y position, parameter name, parameter.
#include "messaging/CMF_Annotation.h"

namespace lmsx {

CMF_Annotation::CMF_Annotation() = default;

CMF_Annotation::CMF_Annotation(uint32_t event, uint32_t xpos, const CMF_Variant& ypos, const CMF_Variant& paramName,
                               const CMF_Variant& parameter)
    : CMF_FieldListMessage(kType), m_event(event), m_xpos(xpos), m_ypos(ypos), m_paramName(paramName),
      m_parameter(parameter)
{
}

CMF_Annotation::~CMF_Annotation() { releaseFields(fields()); }

}  // namespace lmsx
