#include "vision/Math/HistogramAnalysis2D.h"

#include <cstdint>

namespace lmsx {

namespace {

// The float product truncated to an unsigned count; a product outside the
// unsigned range (negative, NaN, too large) is clamped, not converted.
uint32_t scaledCount(uint32_t count, float factor)
{
    const float product = static_cast<float>(count) * factor;
    if (!(product > 0.0f))
        return 0;
    if (product >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(product);
}

// Matches the leftover c of A's bin (column k, row j) against B's neighbours;
// returns the matched amount and leaves the rest in c.
uint32_t matchNeighbours(Histogram2D& b, uint32_t k, uint32_t j, uint32_t& c)
{
    uint32_t matched = 0;
    const int64_t width = b.getWidth();
    const int64_t height = b.getHeight();
    for (int64_t row = int64_t{j} - 1; row <= int64_t{j} + 1; ++row) {
        for (int64_t col = int64_t{k} - 1; col <= int64_t{k} + 1; ++col) {
            if (c == 0)
                return matched;
            if ((row == j && col == k) || row < 0 || col < 0 || row >= height || col >= width)
                continue;
            uint32_t& g = b.at(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
            if (c > g) {
                matched += g;
                c -= g;
                g = 0;
            } else {
                matched += c;
                g -= c;
                c = 0;
            }
        }
    }
    return matched;
}

}  // namespace

HistogramIntersectionStatus intersectHistograms(const Histogram2D& h1, const Histogram2D& h2,
                                                float factor, float& similarity)
{
    if (h1.getWidth() != h2.getWidth() || h1.getHeight() != h2.getHeight())
        return HISTOGRAM_DIMENSIONS_DIFFER;
    const uint32_t total = h1.computeTotalValue();
    if (total == 0)
        return HISTOGRAM_REFERENCE_EMPTY;

    Histogram2D a(h1);
    Histogram2D b(h2);
    uint32_t* binsA = a.getBins();
    uint32_t* binsB = b.getBins();
    const uint32_t n = a.getBinCount();
    uint32_t matched = 0;  // counts as a signed 32-bit amount, as the status test shows
    for (uint32_t i = 0; i < n; ++i) {
        if (binsA[i] > binsB[i]) {
            matched += binsB[i];
            binsA[i] -= binsB[i];
            binsB[i] = 0;
        } else {
            matched += binsA[i];
            binsB[i] -= binsA[i];
            binsA[i] = 0;
        }
    }
    if (static_cast<int32_t>(matched) > static_cast<int32_t>(total))
        return HISTOGRAM_MATCH_EXCEEDS_TOTAL;
    if (matched == total) {
        similarity = 1.0f;
        return HISTOGRAM_INTERSECTION_OK;
    }

    for (uint32_t i = 0; i < n; ++i)
        binsB[i] = scaledCount(binsB[i], factor);
    for (uint32_t j = 0; j < a.getHeight(); ++j) {
        for (uint32_t k = 0; k < a.getWidth(); ++k) {
            uint32_t& c = a.at(k, j);
            if (c > 0)
                matched += matchNeighbours(b, k, j, c);
        }
    }

    const float share = static_cast<float>(static_cast<int32_t>(matched)) /
                        static_cast<float>(total);
    similarity = share > 1.0f ? 1.0f : share;
    return HISTOGRAM_INTERSECTION_OK;
}

}  // namespace lmsx
