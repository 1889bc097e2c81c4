#pragma once
// CMF_ImageryMessage: what feature images, line images and images share: an
// optional feature id, x position, y position, x and y dimension, a parameter
// and the imagery, or a frame marshalled beforehand.
#include <array>
#include <cstdint>

#include "messaging/CMF_FieldMessage.h"

namespace lmsx {

// Image placeholder: an imagery of tag 0x2011 with a null data pointer and
// count n marshals without its pixels while the header announces them; the
// sender writes the n pixels right after the frame buffer.
//
// Pre-marshalled form: built around one variant whose data are a complete
// frame (new[] of uint8_t) and whose count is its size. getMarshalSize() is
// that count, and the first toNet() hands the frame itself to the caller
// (who frees it with delete[]); a second toNet() returns null. The owner flag
// stays 0, so a frame never handed out stays its builder's.
class CMF_ImageryMessage : public CMF_FieldMessage {
public:
    // Frees y position, parameter and imagery data when the owner flag is set.
    ~CMF_ImageryMessage() override;

    uint8_t* toNet() override;
    uint32_t getMarshalSize() override;
    // Marshals the frame at buffer (getMarshalSize() bytes) and returns the
    // frame size the header announces. A pre-marshalled message copies its
    // frame, or writes nothing and returns 0 once the frame was handed out.
    uint32_t toNet(uint8_t* buffer);
    // Reads a frame of `size` bytes (see CMF_FieldMessage::unmarshalFields);
    // the message is no longer pre-marshalled.
    int32_t toHost(const uint8_t* buffer, uint32_t size);

    uint32_t getXpos() const { return m_xpos; }
    // The y variant's 8-byte value, whatever its tag.
    U_LONGLONG getYpos() const;
    CMF_Variant& getYposVar() { return m_ypos; }
    uint32_t getXdim() const { return m_xdim; }
    uint32_t getYdim() const { return m_ydim; }
    CMF_Variant& getParameter() { return m_parameter; }
    CMF_Variant& getImagery() { return m_imagery; }
    bool isPreMarshalled() const { return m_preMarshalled != 0; }

protected:
    // Type 204, empty variants.
    explicit CMF_ImageryMessage(bool withFeatureId);
    // Variants are copied shallowly; the y position is stored as tag 40.
    CMF_ImageryMessage(uint32_t type, bool withFeatureId, uint32_t featureId, uint32_t xpos, U_LONGLONG ypos,
                       uint32_t xdim, uint32_t ydim, const CMF_Variant& imagery, const CMF_Variant& parameter);
    // Pre-marshalled.
    CMF_ImageryMessage(uint32_t type, bool withFeatureId, const CMF_Variant& frame);

    // The frame size as if the imagery's data pointer were null: a
    // byte-array imagery counts without its pixels.
    uint32_t marshalSizeWithoutImage();

    uint32_t m_featureId = 0;

private:
    using AllFields = std::array<CMF_PayloadField, 7>;
    AllFields allFields() { return {{&m_featureId, &m_xpos, &m_ypos, &m_xdim, &m_ydim, &m_parameter, &m_imagery}}; }
    // The payload: feature id only for feature images.
    CMF_PayloadFields payload(const AllFields& all) const;
    uint32_t preMarshalledSize() const;

    bool m_withFeatureId;
    uint32_t m_xpos = 0;
    CMF_Variant m_ypos;
    uint32_t m_xdim = 0;
    uint32_t m_ydim = 0;
    CMF_Variant m_parameter;
    CMF_Variant m_imagery;
    int m_preMarshalled = 0;
};

// Line images and images: the same fields and constructors, each under its
// own type number. Note the constructors' order: imagery before parameter.
template <uint32_t Type>
class CMF_VideoMessage : public CMF_ImageryMessage {
public:
    static constexpr uint32_t kType = Type;

    // Type 204, empty variants.
    CMF_VideoMessage() : CMF_ImageryMessage(false) {}
    // Variants are copied shallowly; the y position is stored as tag 40.
    CMF_VideoMessage(uint32_t xpos, U_LONGLONG ypos, uint32_t xdim, uint32_t ydim, const CMF_Variant& imagery = {},
                     const CMF_Variant& parameter = {})
        : CMF_ImageryMessage(Type, false, 0, xpos, ypos, xdim, ydim, imagery, parameter)
    {
    }
    // Pre-marshalled: frame is a complete frame and its size.
    explicit CMF_VideoMessage(const CMF_Variant& frame) : CMF_ImageryMessage(Type, false, frame) {}
};

}  // namespace lmsx
