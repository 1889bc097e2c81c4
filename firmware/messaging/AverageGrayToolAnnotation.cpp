/*
 * Turns a region's intensity histogram into display heights and carries them to and from a byte
 * buffer, with one fixed length serving as both the reported size and the limit checked before
 * writing.
 */
#include "messaging/AverageGrayToolAnnotation.h"

namespace lmsx {

AverageGrayToolAnnotation::AverageGrayToolAnnotation() = default;

AverageGrayToolAnnotation::AverageGrayToolAnnotation(const ColorStatistics& statistics)
{
    formatHistogram(statistics.intensity.histogram, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true);
}

uint32_t AverageGrayToolAnnotation::computeEncodedLength() const { return ANNOTATION_HISTOGRAM_BUFFER_LENGTH; }

bool AverageGrayToolAnnotation::encode(uint8_t* buffer, uint32_t length) const
{
    if (length < computeEncodedLength())
        return false;
    uint32_t index = 0;
    encodeHistogram(heights.data(), buffer, index, ANNOTATION_HISTOGRAM_BUCKET_COUNT);
    return true;
}

bool AverageGrayToolAnnotation::decode(const uint8_t* buffer, uint32_t length)
{
    // Clearing first keeps the heights of an earlier decode from surviving a read that fails.
    clear();
    uint32_t index = 0;
    return decodeHistogram(buffer, length, index, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT);
}

void AverageGrayToolAnnotation::clear() { heights.fill(0); }

}  // namespace lmsx
