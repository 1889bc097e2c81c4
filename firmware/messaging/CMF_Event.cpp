// Events: event number, x position, y position, parameter.
#include "messaging/CMF_Event.h"

namespace lmsx {

CMF_Event::CMF_Event() = default;

CMF_Event::CMF_Event(uint32_t event, uint32_t xpos, U_LONGLONG ypos, const CMF_Variant& parameter)
    : CMF_Event(event, xpos, longLongVariant(ypos), parameter)
{
}

// The owner flag stays 0, so both variants' data must outlive the event unless setOwner() hands
// them over.
CMF_Event::CMF_Event(uint32_t event, uint32_t xpos, const CMF_Variant& ypos, const CMF_Variant& parameter)
    : CMF_FieldListMessage(kType), m_event(event), m_xpos(xpos), m_ypos(ypos), m_parameter(parameter)
{
}

// Runs while the variants still exist; a base destructor would come too late.
CMF_Event::~CMF_Event() { releaseFields(fields()); }

}  // namespace lmsx
