// Image-carrying messages: fields, image placeholder and pre-marshalled frames.
#include "messaging/CMF_ImageryMessage.h"

#include <cstring>

namespace lmsx {

CMF_ImageryMessage::CMF_ImageryMessage(bool withFeatureId) : m_withFeatureId(withFeatureId) {}

CMF_ImageryMessage::CMF_ImageryMessage(uint32_t type, bool withFeatureId, uint32_t featureId, uint32_t xpos,
                                       U_LONGLONG ypos, uint32_t xdim, uint32_t ydim, const CMF_Variant& imagery,
                                       const CMF_Variant& parameter)
    : CMF_FieldMessage(type), m_featureId(featureId), m_withFeatureId(withFeatureId), m_xpos(xpos),
      m_ypos(longLongVariant(ypos)), m_xdim(xdim), m_ydim(ydim), m_parameter(parameter), m_imagery(imagery)
{
}

// The frame is kept in m_imagery with the owner flag at 0, so the destructor does not free it.
CMF_ImageryMessage::CMF_ImageryMessage(uint32_t type, bool withFeatureId, const CMF_Variant& frame)
    : CMF_FieldMessage(type), m_withFeatureId(withFeatureId), m_imagery(frame), m_preMarshalled(1)
{
}

CMF_ImageryMessage::~CMF_ImageryMessage() { releaseFields(payload(allFields())); }

CMF_PayloadFields CMF_ImageryMessage::payload(const AllFields& all) const
{
    // Starting at index 1 leaves out the feature id, giving 6 fields instead of 7. The span points
    // into the caller's array: a temporary from allFields() lasts only to the end of the full
    // expression, so the result must not be stored.
    return CMF_PayloadFields(all).subspan(m_withFeatureId ? 0 : 1);
}

uint32_t CMF_ImageryMessage::preMarshalledSize() const
{
    // A negative count gives 0; a bare cast would turn -1 into 4294967295.
    return m_imagery.count > 0 ? static_cast<uint32_t>(m_imagery.count) : 0;
}

uint8_t* CMF_ImageryMessage::toNet()
{
    if (m_preMarshalled != 0) {
        uint8_t* frame = m_imagery.value.bytes;
        // Clearing the pointer passes the frame to the caller and makes a second call return null.
        // The count is untouched, so getMarshalSize() still reports the frame's size afterwards.
        m_imagery.value.bytes = nullptr;
        return frame;
    }
    return marshalNewFrame(payload(allFields()));
}

uint32_t CMF_ImageryMessage::getMarshalSize()
{
    if (m_preMarshalled != 0) {
        return preMarshalledSize();
    }
    return fieldsMarshalSize(payload(allFields()));
}

uint32_t CMF_ImageryMessage::toNet(uint8_t* buffer)
{
    if (m_preMarshalled == 0) {
        return marshalFields(buffer, payload(allFields()));
    }
    if (m_imagery.value.bytes == nullptr) {
        return 0;
    }
    std::memcpy(buffer, m_imagery.value.bytes, preMarshalledSize());
    return preMarshalledSize();
}

int32_t CMF_ImageryMessage::toHost(const uint8_t* buffer, uint32_t size)
{
    // A frame built around stays its builder's unless the owner flag says otherwise.
    m_preMarshalled = 0;
    // With the flag cleared above, the message marshals from its fields again. An unowned
    // pre-marshalled frame is dropped here without being freed, so its builder must still hold a
    // pointer to it.
    return unmarshalFields(buffer, size, payload(allFields()));
}

U_LONGLONG CMF_ImageryMessage::getYpos() const { return longLongValue(m_ypos); }

uint32_t CMF_ImageryMessage::marshalSizeWithoutImage()
{
    if (m_preMarshalled != 0) {
        return preMarshalledSize();
    }
    // A shallow copy that remembers the data pointer while the member is changed for the size
    // calculation.
    const CMF_Variant imagery = m_imagery;
    // Only for these tags is the value treated as a pointer; for others, clearing it would
    // overwrite the number stored there.
    if ((m_imagery.tag & VT_ARRAY) != 0 || m_imagery.tag == VT_LPSTR) {
        m_imagery.value.data = nullptr;
    }
    const uint32_t size = fieldsMarshalSize(payload(allFields()));
    // Has to run before anything else uses the message, or the pixels' pointer would be lost. The
    // member changes in between, so the message must not be used from another thread during this
    // call.
    m_imagery = imagery;
    return size;
}

}  // namespace lmsx
