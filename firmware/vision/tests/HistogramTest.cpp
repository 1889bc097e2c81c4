/*
 * Checks a one-dimensional histogram whose bucket index serves as the value being counted. The
 * load helper replaces the contents of a histogram, and the tests then compare its statistics and
 * its searches from either end with values worked out by hand. Most results depend on the total
 * count, so an empty total and an empty bucket array have cases of their own.
 */
#include "vision/ImageProcessing/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lmsx {
namespace {

using CountHistogram = Histogram<uint32_t>;

// The resize must come first: it makes room for the counts and discards the previous size, which
// is why callers can start with a single bucket.
void load(CountHistogram& h, const std::vector<uint32_t>& counts)
{
    h.resize(static_cast<uint32_t>(counts.size()));
    for (size_t i = 0; i < counts.size(); ++i)
        h.buckets[i] = counts[i];
}

TEST(Histogram, StartsCleared)
{
    const CountHistogram h(256);
    EXPECT_EQ(h.bucketCount, 256u);
    EXPECT_EQ(h.getTotalCount(), 0u);
}

TEST(Histogram, ResizeAlwaysClears)
{
    CountHistogram h(4);
    h.buckets[2] = 5;
    h.resize(4);
    EXPECT_EQ(h.buckets[2], 0u);
    h.buckets[3] = 1;
    h.resize(10);
    EXPECT_EQ(h.bucketCount, 10u);
    EXPECT_EQ(h.getTotalCount(), 0u);
}

TEST(Histogram, MeanVarianceDeviation)
{
    struct Case {
        std::vector<uint32_t> counts;
        float mean;
        float variance;
    };
    // The variance divides by the count itself, not by one less. For three counts in bucket 0 and
    // one in bucket 9 the mean is 9/4 = 2.25 and the variance (3 * 5.0625 + 45.5625) / 4 =
    // 15.1875.
    const Case cases[] = {
        {{0, 2, 0, 2}, 2.0f, 1.0f},
        {{1, 1, 1, 1, 1}, 2.0f, 2.0f},
        {{0, 0, 0, 7}, 3.0f, 0.0f},
        {{3, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2.25f, 15.1875f},
        {{0, 0, 0}, 0.0f, 0.0f},  // no counts: 0 rather than 0/0
    };
    for (const Case& c : cases) {
        CountHistogram h(1);
        load(h, c.counts);
        EXPECT_FLOAT_EQ(h.computeMean(), c.mean);
        EXPECT_FLOAT_EQ(h.computeVariance(), c.variance);
        EXPECT_FLOAT_EQ(h.computeStandardDeviation(), std::sqrt(c.variance));
    }
}

TEST(Histogram, FirstAndLastBucket)
{
    struct Case {
        std::vector<uint32_t> counts;
        float fraction;
        uint32_t first;
        uint32_t last;
    };
    // A search stops where its running count exceeds fraction * total; equality is not enough.
    // With 100 counts and 0.25 the limit is 25: from below 10, 30 stops at bucket 1, from above
    // 10, 20, 40 stops at bucket 3. If nothing exceeds the limit, each search ends at its far end.
    const Case cases[] = {
        {{0, 0, 3, 0, 5, 0}, 0.0f, 2, 4},
        {{4, 0, 0, 0}, 0.0f, 0, 0},      // only bucket 0: the last search never adds it
        {{0, 0, 0, 0}, 0.0f, 3, 0},      // nothing qualifies
        {{1, 2, 3}, 1.0f, 2, 0},         // the limit equals the total
        {{5}, 0.0f, 0, 0},               // one bucket
        {{10, 20, 30, 20, 10, 10}, 0.05f, 0, 5},
        {{10, 20, 30, 20, 10, 10}, 0.25f, 1, 3},
        {{10, 20, 30, 20, 10, 10}, -3.0f, 0, 5},  // a negative fraction counts as 0
    };
    for (const Case& c : cases) {
        CountHistogram h(1);
        load(h, c.counts);
        EXPECT_EQ(h.getFirstBucket(c.fraction), c.first) << c.fraction;
        EXPECT_EQ(h.getLastBucket(c.fraction), c.last) << c.fraction;
    }
}

TEST(Histogram, FivePercentOfHundredCountsIsTheSixthCount)
{
    // 100 counts, one per bucket: the sixth from each end.
    CountHistogram h(100);
    for (uint32_t i = 0; i < 100; ++i)
        h.buckets[i] = 1;
    EXPECT_EQ(h.getFirstBucket(0.05f), 5u);
    EXPECT_EQ(h.getLastBucket(0.05f), 94u);
}

TEST(Histogram, NoBucketsIsSafe)
{
    // With no buckets, bucketCount - 1 would wrap to a huge index, so these calls have to return 0
    // without reading a bucket.
    CountHistogram h(0);
    EXPECT_EQ(h.getTotalCount(), 0u);
    EXPECT_EQ(h.getFirstBucket(0.5f), 0u);
    EXPECT_EQ(h.getLastBucket(0.5f), 0u);
    EXPECT_EQ(h.computeMean(), 0.0f);
}

}  // namespace
}  // namespace lmsx
