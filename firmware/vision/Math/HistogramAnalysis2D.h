#pragma once
// How much of one two-dimensional histogram another one matches.
#include "vision/Math/Histogram2D.h"

namespace lmsx {

enum HistogramIntersectionStatus : int32_t {
    HISTOGRAM_INTERSECTION_OK = 0,
    HISTOGRAM_DIMENSIONS_DIFFER = 1,
    HISTOGRAM_REFERENCE_EMPTY = 2,
    HISTOGRAM_MATCH_EXCEEDS_TOTAL = 3,
};

// The share of h1's counts that h2 matches, in [0, 1]: first bin by bin, then
// h2's leftovers scaled by factor and matched greedily from the eight
// neighbouring bins of each of h1's leftovers (row-major order). The
// similarity is written only on HISTOGRAM_INTERSECTION_OK. A factor that is
// negative or NaN scales the leftovers to 0.
HistogramIntersectionStatus intersectHistograms(const Histogram2D& h1, const Histogram2D& h2,
                                                float factor, float& similarity);

}  // namespace lmsx
