#pragma once
// What the average grey tool shows the PC program: the display heights
// (0..100) of the region's intensity histogram. Encoded as the 256 heights,
// 1024 bytes.
#include <array>
#include <cstdint>

#include "messaging/AnnotationUtilities.h"
#include "vision/ImageProcessing/ColorStatistics.h"

namespace lmsx {

class AverageGrayToolAnnotation {
public:
    // Every height 0.
    AverageGrayToolAnnotation();
    // The heights of the statistics' intensity histogram, the last grey level
    // drawn four buckets wide.
    explicit AverageGrayToolAnnotation(const ColorStatistics& statistics);

    // Always ANNOTATION_HISTOGRAM_BUFFER_LENGTH.
    uint32_t computeEncodedLength() const;
    // Writes the encoded form from buffer[0]; false, writing nothing, when
    // length is below computeEncodedLength().
    bool encode(uint8_t* buffer, uint32_t length) const;
    // Reads an encoded form from buffer[0]; a short buffer leaves every
    // height 0 and gives false.
    bool decode(const uint8_t* buffer, uint32_t length);
    void clear();

    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> heights{};
};

}  // namespace lmsx
