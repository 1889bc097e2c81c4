/*
 * Compares array statistics over a pointer and a count with reference figures, then covers empty
 * input, sorting, and the comparison and variance helpers. One table of arrays drives all the
 * reference checks. The median reorders the array it is given, so callers that need the original
 * order must pass a copy.
 */
#include "vision/Math/Statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lmsx::statistics_test {
namespace {

using Values = std::vector<float>;

// Variance and deviation are those of a whole population, dividing by n. For 4, 1, 3, 2 the
// squared deviations from 2.5 add up to 5, and 5 / 4 = 1.25; dividing by n - 1 would give 1.67.
struct Expected {
    float min, max, sum, mean, median, variance, stdDev;
};

struct Case {
    const char* name;
    Values values;
    Expected expected;
};

// The two longer arrays' figures come from numpy (median, var with ddof=0,
// std, mean, sum) over the same values.
const Case kCases[] = {
    {"odd count",
     {3.5f, -1.25f, 7.0f, 2.0f, 9.75f, 0.5f, 4.25f, -3.0f, 6.5f, 1.0f, 5.5f},
     {-3.0f, 9.75f, 35.75f, 3.25f, 3.5f, 13.3181818f, 3.64940842f}},
    {"even count",
     {12.125f, -4.5f, 0.75f, 8.0f, 3.25f, 3.25f, -7.5f, 10.0f, 1.5f, 2.875f},
     {-7.5f, 12.125f, 29.75f, 2.975f, 3.0625f, 33.12125f, 5.75510643f}},
    {"three", {3, 1, 2}, {1, 3, 6, 2, 2, 0.6666667f, 0.8164966f}},
    {"four: population variance", {4, 1, 3, 2}, {1, 4, 10, 2.5f, 2.5f, 1.25f, 1.118034f}},
    {"single value", {5}, {5, 5, 5, 5, 5, 0, 0}},
};

TEST(ArrayStatistics, AgreeWithReferenceFigures)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Values& v = c.values;
        const int32_t n = static_cast<int32_t>(v.size());
        // Minimum and maximum are elements of the input and must match exactly. The computed
        // figures are allowed a few units of float rounding.
        EXPECT_EQ(c.expected.min, ArrayMin(v.data(), n));
        EXPECT_EQ(c.expected.max, ArrayMax(v.data(), n));
        EXPECT_FLOAT_EQ(c.expected.sum, ArraySum(v.data(), n));
        EXPECT_EQ(static_cast<float>(n), ArrayCount(v.data(), n));
        EXPECT_FLOAT_EQ(c.expected.mean, ArrayMean(v.data(), n));
        EXPECT_FLOAT_EQ(c.expected.variance, ArrayVariance(v.data(), n));
        EXPECT_FLOAT_EQ(c.expected.stdDev, ArrayStdDev(v.data(), n));

        Values sorted = v;
        // With an even count the median is the mean of the two middle values: (2.875 + 3.25) / 2 =
        // 3.0625.
        EXPECT_FLOAT_EQ(c.expected.median, ArrayMedian(sorted.data(), n));
        Values reference = v;
        std::sort(reference.begin(), reference.end());
        EXPECT_EQ(reference, sorted) << "the median sorts in place";
    }
}

TEST(ArrayStatistics, EmptyArray)
{
    float unused = 7.0f;
    EXPECT_EQ(0.0f, ArrayMin(&unused, 0));
    EXPECT_EQ(0.0f, ArrayMax(&unused, 0));
    EXPECT_EQ(0.0f, ArraySum(&unused, 0));
    EXPECT_EQ(0.0f, ArrayCount(&unused, 0));
    // The mean is the exception for an empty array: it is NaN where the other figures are 0, so a
    // caller has to check the count or the result.
    EXPECT_TRUE(std::isnan(ArrayMean(&unused, 0)));
    EXPECT_EQ(0.0f, ArrayMedian(&unused, 0));
    EXPECT_EQ(0.0f, ArrayVariance(&unused, 0));
    EXPECT_EQ(0.0f, ArrayStdDev(&unused, 0));
    EXPECT_EQ(0.0f, ArrayVariance(&unused, -3));
    EXPECT_EQ(7.0f, unused);
}

TEST(ArrayStatistics, HeapSortOrdersAnyArray)
{
    // Duplicates, negatives, already sorted and reversed runs.
    Values values;
    // A fixed seed makes every run sort the same data. The values are quarters from -12.5 to 12.5,
    // exact in float, and 257 draws from 101 possible values must repeat some.
    uint32_t state = 12345;
    for (int i = 0; i < 257; ++i) {
        state = state * 1103515245u + 12345u;
        values.push_back(static_cast<float>(static_cast<int>((state >> 16) % 101) - 50) / 4.0f);
    }
    for (int i = 0; i < 20; ++i)
        values.push_back(static_cast<float>(i));
    for (int i = 20; i > 0; --i)
        values.push_back(static_cast<float>(i));

    // The short prefixes cover the smallest heaps, with one to five elements; the last size takes
    // all 297 values.
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, values.size()}) {
        Values sorted(values.begin(), values.begin() + static_cast<ptrdiff_t>(n));
        Values reference = sorted;
        std::sort(reference.begin(), reference.end());
        ArraySort(sorted.data(), static_cast<int32_t>(n));
        EXPECT_EQ(reference, sorted) << n << " values";
    }
}

TEST(ArrayStatistics, CompareAndVarianceAroundAGivenMean)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {1.0f, 2.0f, 2.0f, nan};
    struct CompareCase {
        int32_t i, j;
        int expected;
    };
    // The arguments are indices, not values. A NaN compares as equal to whatever it meets, so
    // equality is not transitive once one is present.
    const CompareCase cases[] = {{0, 1, -1}, {1, 0, 1}, {1, 2, 0}, {3, 0, 0}, {0, 3, 0}};
    for (const CompareCase& c : cases)
        EXPECT_EQ(c.expected, ArrayCompare(values, c.i, c.j)) << c.i << " vs " << c.j;

    const float four[] = {1, 2, 3, 4};
    // The mean is taken as given, not recomputed: around 0 the result is the mean square, (1 + 4 +
    // 9 + 16) / 4 = 7.5.
    EXPECT_DOUBLE_EQ(7.5, ArrayGetVariance(four, 4, 0.0));
    EXPECT_DOUBLE_EQ(1.25, ArrayGetVariance(four, 4, 2.5));
}

}  // namespace
}  // namespace lmsx::statistics_test
