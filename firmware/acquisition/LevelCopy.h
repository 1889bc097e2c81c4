#pragma once
// A pyramid level copied into a buffer of known capacity: the image moves,
// the image buffer and auto exposure never write past their buffers, even
// when the field of view grew after the buffer was sized.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "acquisition/Decimator.h"

namespace lmsx {

// Makes the level as needed and copies it into destination. False, nothing
// copied and width and height 0 x 0, when the level could not be had or
// its width x height bytes exceed capacity.
inline bool copyLevelBounded(Decimator& pyramid, uint32_t level, unsigned char* destination, size_t capacity,
                             uint32_t& width, uint32_t& height)
{
    Decimator::lockDecimator();
    const unsigned char* pixels = pyramid.getDecimatedImage(level, width, height);
    const size_t bytes = size_t{width} * height;
    const bool fits = pixels != nullptr && destination != nullptr && bytes <= capacity;
    if (fits) {
        std::memcpy(destination, pixels, bytes);
    } else {
        width = 0;
        height = 0;
    }
    Decimator::unlockDecimator();
    return fits;
}

}  // namespace lmsx
