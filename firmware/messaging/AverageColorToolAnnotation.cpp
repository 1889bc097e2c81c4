/*
 * Holds the display heights of six color channels and a color model, and moves them to and from
 * one byte buffer. A single table of channels fixes their order and sizes, and construction,
 * measuring, encoding, decoding and clearing all walk it. The buffer carries no channel counts, so
 * both sides depend on that order; the color model follows the last channel.
 */
#include "messaging/AverageColorToolAnnotation.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace lmsx {

namespace {

// The heights of the six channels in their encoded order, with their
// bucket counts and whether the last grey level is widened.
template <class Annotation>
auto channelsOf(Annotation& a)
{
    using Heights = std::conditional_t<std::is_const_v<Annotation>, const uint32_t*, uint32_t*>;
    // Entries point into the annotation and copy nothing, so they are valid only while it lives. A
    // const annotation yields read-only pointers; otherwise formatHistogram and decodeHistogram
    // write straight through them.
    struct Entry {
        Heights heights;
        uint32_t count;
        bool lastBucket;
    };
    return std::array<Entry, 6>{{
        {a.red.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true},
        {a.green.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true},
        {a.blue.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true},
        {a.hue.data(), AverageColorToolAnnotation::HUE_BUCKET_COUNT, false},
        {a.saturation.data(), AverageColorToolAnnotation::SATURATION_BUCKET_COUNT, false},
        {a.intensity.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true},
    }};
}

}  // namespace

AverageColorToolAnnotation::AverageColorToolAnnotation() = default;

AverageColorToolAnnotation::AverageColorToolAnnotation(const ColorStatistics& statistics,
                                                       const ColorModel& colorModel)
{
    // Must list the channels in the order of channelsOf, because the loop pairs the two by
    // position alone.
    const ChannelStatistics* sources[] = {&statistics.red, &statistics.green,      &statistics.blue,
                                          &statistics.hue, &statistics.saturation, &statistics.intensity};
    const auto channels = channelsOf(*this);
    for (size_t c = 0; c < channels.size(); ++c)
        formatHistogram(sources[c]->histogram, channels[c].heights, channels[c].count, channels[c].lastBucket);
    model = colorModel;
}

uint32_t AverageColorToolAnnotation::computeEncodedLength() const
{
    uint32_t length = 0;
    for (const auto& channel : channelsOf(*this))
        length += 4 * channel.count;
    return length + computeEncodedColorModelLength(model);
}

bool AverageColorToolAnnotation::encode(uint8_t* buffer, uint32_t length) const
{
    // Tested before the first write, since the encoders below check nothing; on failure the buffer
    // is unchanged.
    if (length < computeEncodedLength())
        return false;
    uint32_t index = 0;
    for (const auto& channel : channelsOf(*this))
        encodeHistogram(channel.heights, buffer, index, channel.count);
    encodeColorModel(model, buffer, index);
    return true;
}

bool AverageColorToolAnnotation::decode(const uint8_t* buffer, uint32_t length)
{
    clear();
    uint32_t index = 0;
    for (const auto& channel : channelsOf(*this)) {
        if (!decodeHistogram(buffer, length, index, channel.heights, channel.count)) {
            // Channels read before the failing one already hold new heights, so they are zeroed
            // again rather than left half filled.
            clear();
            return false;
        }
    }
    if (!decodeColorModel(buffer, length, index, model)) {
        clear();
        return false;
    }
    return true;
}

void AverageColorToolAnnotation::clear()
{
    for (const auto& channel : channelsOf(*this))
        std::fill_n(channel.heights, channel.count, 0u);
}

}  // namespace lmsx
