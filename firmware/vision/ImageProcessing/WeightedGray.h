#pragma once
// Internal: the weighted grey value of packed three-byte pixels, in
// versions for the instruction sets of the processor, the fastest the
// running processor supports chosen once at the first call. All versions
// give the same bytes for every pixel and every set of weights.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vision/Utility/KernelVersions.h"

namespace lmsx::detail {

// Weights of a pixel's bytes 0, 1 and 2 with 16 fraction bits.
struct ByteWeights {
    int32_t first;
    int32_t middle;
    int32_t last;
};

// out[i] = low 8 bits of (b0 * first + b1 * middle + b2 * last + 32768) >> 16
// for the bytes b0, b1, b2 of pixel i, the sum wrapping at 2^32.
void weightedGray(const unsigned char* in, unsigned char* out, size_t count, const ByteWeights& weights);

using WeightedGrayKernel = void (*)(const unsigned char* in, unsigned char* out, size_t count,
                                    const ByteWeights& weights);

using WeightedGrayVersion = KernelVersion<WeightedGrayKernel>;

// Every compiled version, the plain one first; for tests.
std::vector<WeightedGrayVersion> weightedGrayVersions();

}  // namespace lmsx::detail
