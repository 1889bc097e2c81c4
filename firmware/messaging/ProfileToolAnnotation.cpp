/*
 * Packs two point lists into one byte buffer and reads them back. The fitted list goes first and
 * the other follows directly, with one running index carrying the position from the first list to
 * the second, so encode and decode must keep the same order.
 */
#include "messaging/ProfileToolAnnotation.h"

namespace lmsx {

ProfileToolAnnotation::ProfileToolAnnotation() = default;

ProfileToolAnnotation::ProfileToolAnnotation(const std::vector<FloatCartesianPoint>& fitted,
                                             const std::vector<FloatCartesianPoint>& discarded)
    : fittedPoints(fitted), otherPoints(discarded)
{
}

uint32_t ProfileToolAnnotation::computeEncodedLength() const
{
    return computeFloatPointVectorLength(fittedPoints) + computeFloatPointVectorLength(otherPoints);
}

bool ProfileToolAnnotation::encode(uint8_t* buffer, uint32_t length) const
{
    if (length < computeEncodedLength())
        return false;
    uint32_t index = 0;
    encodeFloatPointVector(fittedPoints, buffer, index);
    encodeFloatPointVector(otherPoints, buffer, index);
    return true;
}

bool ProfileToolAnnotation::decode(const uint8_t* buffer, uint32_t length)
{
    clear();
    uint32_t index = 0;
    if (!decodeFloatPointVector(buffer, length, index, fittedPoints) ||
        !decodeFloatPointVector(buffer, length, index, otherPoints)) {
        // The first list may already be filled when the second fails, so both are emptied again.
        clear();
        return false;
    }
    return true;
}

void ProfileToolAnnotation::clear()
{
    fittedPoints.clear();
    otherPoints.clear();
}

}  // namespace lmsx
