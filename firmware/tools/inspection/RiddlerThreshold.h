#pragma once
// The iterative intermeans threshold (Ridler and Calvard) over a grey
// histogram, as the blob and bead tools choose their adaptive threshold.
#include <cstdint>

#include "vision/ImageProcessing/Histogram.h"

namespace lmsx {

// Outcomes of computeRiddlerThreshold.
enum RiddlerOutcome : int32_t {
    RIDDLER_CONVERGED = 0,
    RIDDLER_CLASSES_CLOSE = 1,   // the class means lie 10 grey levels or less apart
    RIDDLER_NO_CONVERGENCE = 2,  // ten rounds without settling
    RIDDLER_EMPTY = 3,           // no count in buckets 0..last; threshold untouched
};

// Splits buckets 0..T-1 from T..last and moves T to the midpoint of the two
// class means, clamped to [lower, upper], for at most ten rounds; all
// arithmetic on unsigned integers. -1 gives the defaults: start (buckets -
// 1) / 2, upper and last bucket buckets - 1, lower 0 (any negative lower).
// A last bucket beyond the histogram is taken as its last bucket.
int32_t computeRiddlerThreshold(const Histogram<uint32_t>& histogram, uint32_t& threshold, int32_t start,
                                int32_t upper, int32_t lower, int32_t lastBucket);

}  // namespace lmsx
