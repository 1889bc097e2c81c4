/*
 * Carries one colour model as an annotation by delegating length, encoding and decoding to the
 * colour-model helpers, each run starting at index 0.
 */
#include "messaging/ColorMatchToolAnnotation.h"

namespace lmsx {

ColorMatchToolAnnotation::ColorMatchToolAnnotation() = default;

ColorMatchToolAnnotation::ColorMatchToolAnnotation(const ColorModel& colorModel) : model(colorModel) {}

uint32_t ColorMatchToolAnnotation::computeEncodedLength() const { return computeEncodedColorModelLength(model); }

bool ColorMatchToolAnnotation::encode(uint8_t* buffer, uint32_t length) const
{
    // Tested beforehand because encodeColorModel is not given the buffer's length.
    if (length < computeEncodedLength())
        return false;
    uint32_t index = 0;
    encodeColorModel(model, buffer, index);
    return true;
}

bool ColorMatchToolAnnotation::decode(const uint8_t* buffer, uint32_t length)
{
    uint32_t index = 0;
    return decodeColorModel(buffer, length, index, model);
}

void ColorMatchToolAnnotation::clear() {}

}  // namespace lmsx
