#pragma once
// What the average colour tool shows the PC program: display heights (0..100)
// of the six channel histograms and the region's colour model. Encoded as the
// heights of red, green, blue (256 each), hue (360), saturation (101) and
// intensity (256), 5940 bytes, then the colour model: 5945 + 6n bytes for a
// model of n elements.
#include <array>
#include <cstdint>

#include "messaging/AnnotationUtilities.h"
#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/ColorStatistics.h"

namespace lmsx {

class AverageColorToolAnnotation {
public:
    static constexpr uint32_t HUE_BUCKET_COUNT = 360;
    static constexpr uint32_t SATURATION_BUCKET_COUNT = 101;

    // Every height 0, a default model.
    AverageColorToolAnnotation();
    // The heights of the statistics' channels (the last grey level of red,
    // green, blue and intensity drawn four buckets wide) and a copy of the model.
    AverageColorToolAnnotation(const ColorStatistics& statistics, const ColorModel& colorModel);

    uint32_t computeEncodedLength() const;
    // Writes the encoded form from buffer[0]; false, writing nothing, when
    // length is below computeEncodedLength().
    bool encode(uint8_t* buffer, uint32_t length) const;
    // Reads an encoded form from buffer[0]; a short buffer leaves every
    // height 0, the model as it was, and gives false.
    bool decode(const uint8_t* buffer, uint32_t length);
    // Sets every height to 0; the model stays.
    void clear();

    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> red{};
    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> green{};
    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> blue{};
    std::array<uint32_t, HUE_BUCKET_COUNT> hue{};
    std::array<uint32_t, SATURATION_BUCKET_COUNT> saturation{};
    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> intensity{};
    ColorModel model;
};

}  // namespace lmsx
