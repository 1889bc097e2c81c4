#pragma once
// What the profile tool shows the PC program: the sub-pixel edge points its
// fitted line or arc keeps, and those it discards. Encoded as two float-point
// lists, (4 + 8a) + (4 + 8b) bytes.
#include <cstdint>
#include <vector>

#include "messaging/AnnotationUtilities.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class ProfileToolAnnotation {
public:
    // Both lists empty.
    ProfileToolAnnotation();
    // Copies of both lists.
    ProfileToolAnnotation(const std::vector<FloatCartesianPoint>& fitted,
                          const std::vector<FloatCartesianPoint>& discarded);

    uint32_t computeEncodedLength() const;
    // Writes the encoded form from buffer[0]; false, writing nothing, when
    // length is below computeEncodedLength().
    bool encode(uint8_t* buffer, uint32_t length) const;
    // Reads an encoded form from buffer[0]; a short buffer leaves both lists
    // empty and gives false.
    bool decode(const uint8_t* buffer, uint32_t length);
    void clear();

    std::vector<FloatCartesianPoint> fittedPoints;
    std::vector<FloatCartesianPoint> otherPoints;
};

}  // namespace lmsx
