/*
 * Checks a weighted Gaussian and the functions around it: density, fitting to a histogram,
 * quadratic roots, and the point where two curves cross. A Gaussian is written as mean, variance
 * and weight, whereas the density function takes the standard deviation. Expected values are
 * worked out by hand.
 */
#include "vision/Math/Gaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vxworks/console.h"

namespace lmsx {
namespace {

TEST(Gaussian, ConstructionEqualityAndSummary)
{
    EXPECT_EQ(Gaussian(0.0f, 1.0f, 1.0f), Gaussian());
    EXPECT_FALSE(Gaussian(0.0f, 1.0f, 2.0f) == Gaussian());
    EXPECT_FALSE(Gaussian(0.0f, 2.0f, 1.0f) == Gaussian());
    EXPECT_FALSE(Gaussian(1.0f, 1.0f, 1.0f) == Gaussian());

    ConsoleCapture capture;
    Gaussian(1.0f, 4.0f, 0.5f).printSummary();
    EXPECT_EQ("GAUSSIAN: mean=1.000000, var=4.000000, std dev=2.000000, wt=0.500000\n",
              capture.text());
}

TEST(Gaussian, DensityValues)
{
    struct Case {
        float x, sigma, mu, expected;
    };
    // The peak is 1 / sqrt(2 pi) = 0.3989, and a sigma of 2 halves it. At x = 9 the distance is
    // two sigmas, so 0.1995 is scaled by exp(-2) to 0.0270.
    const Case cases[] = {
        {0, 1, 0, 0.3989423f},
        {1, 1, 0, 0.24197073f},
        {-1, 1, 0, 0.24197073f},
        {5, 2, 5, 0.19947115f},
        {9, 2, 5, 0.02699548f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, computeGaussianValue(c.x, c.sigma, c.mu)) << c.x;
}

TEST(Gaussian, FitToHistogram)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        float mean, variance;
    };
    // The variance divides by the total count. In the third case the mean 0.667 rounds to bin 1,
    // so the sum is 5 x 1 + 1 x 9 = 14 over 6 samples.
    const Case cases[] = {
        {"one filled bin", {0, 2, 0}, 1, 0},
        {"symmetric", {1, 2, 1}, 1, 0.5f},
        // The variance is taken around the mean rounded to a bin (1, not 0.667).
        {"rounded mean", {5, 0, 0, 0, 1}, 0.6666667f, 14.0f / 6.0f},
        // Bins above the rounded mean: the unsigned difference wraps, its square does not.
        {"bins above the mean", {1, 0, 0, 0, 1, 0, 1}, 10.0f / 3.0f, (9.0f + 1.0f + 9.0f) / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gaussian g = computeGaussian(c.counts.data(), static_cast<uint32_t>(c.counts.size()));
        EXPECT_FLOAT_EQ(c.mean, g.mean);
        EXPECT_FLOAT_EQ(c.variance, g.variance);
        EXPECT_EQ(1.0f, g.weight);
    }
}

TEST(Gaussian, VarianceAroundAMeanOutsideTheBins)
{
    const uint32_t counts[] = {1, 0, 1};
    EXPECT_FLOAT_EQ(2.0f, computeVariance(counts, 3, -5.0f));  // taken as bin 0
    EXPECT_FLOAT_EQ(2.0f, computeVariance(counts, 3, std::nanf("")));
    const uint32_t empty[] = {0, 0};
    // With no samples the division is 0 / 0, so the caller gets not-a-number.
    EXPECT_TRUE(std::isnan(computeVariance(empty, 2, 0.0f)));
}

TEST(Gaussian, QuadraticRoots)
{
    struct Case {
        float a, b, c, r1, r2;
    };
    const Case cases[] = {
        {0, 2, -4, 2, 2},  // linear
        {1, -3, 2, 2, 1},
        {2, 0, -8, 2, -2},
        {1, 2, 1, -1, -1},
    };
    for (const Case& c : cases) {
        // The starting value 99 is no root in the table, so it shows that both outputs are
        // written, even in the linear case. The function also returns the second root, the one
        // with the minus sign before the square root.
        float r1 = 99.0f;
        float r2 = 99.0f;
        EXPECT_FLOAT_EQ(c.r2, solveQuadraticEquation(c.a, c.b, c.c, r1, r2));
        EXPECT_FLOAT_EQ(c.r1, r1);
        EXPECT_FLOAT_EQ(c.r2, r2);
    }
    float r1 = 0.0f;
    float r2 = 0.0f;
    solveQuadraticEquation(1, 0, 1, r1, r2);  // complex roots are not reported as such
    EXPECT_TRUE(std::isnan(r1));
    EXPECT_TRUE(std::isnan(r2));
}

TEST(Gaussian, CentralIntersection)
{
    struct Case {
        const char* name;
        Gaussian g1, g2;
        float expected;
    };
    // Of the two roots in the wider case, 1.66 and about -4.33, only the first lies between the
    // means 0 and 4. Swapping the arguments must not change the answer. A weight of 1000 lifts the
    // second curve above the first all the way between the means, so the lower mean is returned.
    const Case cases[] = {
        {"equal variances: the midpoint", {0, 1, 1}, {10, 1, 1}, 5},
        {"equal means", {3, 1, 1}, {3, 4, 2}, 3},
        // N(0, 1) and N(4, 2^2) cross where 0.75x^2 + 2x + 2 ln(1/2) - 4 = 0.
        {"wider upper", {0, 1, 1}, {4, 4, 1}, 1.6599097f},
        {"wider upper, given second", {4, 4, 1}, {0, 1, 1}, 1.6599097f},
        {"no crossing between: the lower mean", {0, 1, 1}, {4, 4, 1000}, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, computeCentralIntersection(c.g1, c.g2), 1e-5f) << c.name;
}

}  // namespace
}  // namespace lmsx
