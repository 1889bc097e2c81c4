#pragma once
// Sums over two rows of bytes at the same positions, for the raster
// blocks' correlation (internal to RasterBLOCK).
#include <cstdint>

namespace lmsx::raster {

struct PairMoments {
    uint64_t a = 0;   // sum of a
    uint64_t b = 0;   // sum of b
    uint64_t aa = 0;  // sum of a * a
    uint64_t bb = 0;  // sum of b * b
    uint64_t ab = 0;  // sum of a * b
};

// Adds the n pairs (a[i], b[i]) to the sums. Whole numbers: the same result
// whatever the order or the processor's vector width.
void addPairMoments(const unsigned char* a, const unsigned char* b, int32_t n, PairMoments& sums);

}  // namespace lmsx::raster
