#pragma once
// What the colour-match tool shows the PC program: the colour model it
// matched against, encoded as a colour model (5 + 6n bytes).
#include <cstdint>

#include "messaging/AnnotationUtilities.h"
#include "vision/ImageProcessing/ColorMatch.h"

namespace lmsx {

class ColorMatchToolAnnotation {
public:
    // A default model.
    ColorMatchToolAnnotation();
    // A copy of the model.
    explicit ColorMatchToolAnnotation(const ColorModel& colorModel);

    uint32_t computeEncodedLength() const;
    // Writes the encoded form from buffer[0]; false, writing nothing, when
    // length is below computeEncodedLength().
    bool encode(uint8_t* buffer, uint32_t length) const;
    // Rebuilds the model from buffer[0]; a short buffer leaves it as it was
    // and gives false.
    bool decode(const uint8_t* buffer, uint32_t length);
    // Nothing to clear: the model stays.
    void clear();

    ColorModel model;
};

}  // namespace lmsx
