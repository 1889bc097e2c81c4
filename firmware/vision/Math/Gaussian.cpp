/*
 * Fits a normal distribution to a histogram and finds where two weighted ones cross.
 * computeGaussian gets the mean and hands it to computeVariance, which works in whole bins with
 * integer sums. computeCentralIntersection reduces the crossing to a quadratic, solves it with
 * solveQuadraticEquation and picks the root between the means.
 */
#include "vision/Math/Gaussian.h"

#include <cmath>

#include "vision/Math/BasicMath.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr float kInverseSqrtTwoPi = 0.3989423f;

// The rounded mean as a bin index; means outside the unsigned range are
// clamped instead of converted (which would be undefined).
uint32_t meanBin(float mean)
{
    const double m = lmsx::round(static_cast<double>(mean));
    // Written as a negated comparison so that NaN also ends up at bin 0.
    if (!(m > 0.0))
        return 0;
    if (m >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(m);
}

float squareRoot(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

}  // namespace

Gaussian::Gaussian(float m, float v, float w) : mean(m), variance(v), weight(w) {}

bool Gaussian::operator==(const Gaussian& other) const
{
    return mean == other.mean && variance == other.variance && weight == other.weight;
}

void Gaussian::printSummary() const
{
    conPrintf("GAUSSIAN: mean=%f, var=%f, std dev=%f, wt=%f\n", mean, variance,
              std::sqrt(static_cast<double>(variance)), weight);
}

float computeGaussianValue(float x, float sigma, float mu)
{
    const float d = x - mu;
    const float exponent = -0.5f * (d * d) / (sigma * sigma);
    return (kInverseSqrtTwoPi / sigma) *
           static_cast<float>(std::exp(static_cast<double>(exponent)));
}

// Counts {0, 2, 2} give 6 / 4 = 1.5 as the mean; computeVariance rounds that to bin 1 and returns
// 2 / 4 = 0.5.
Gaussian computeGaussian(const uint32_t* counts, uint32_t binCount)
{
    uint32_t weighted = 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < binCount; ++i) {
        weighted += i * counts[i];
        total += counts[i];
    }
    const float mean = static_cast<float>(weighted) / static_cast<float>(total);
    return Gaussian(mean, computeVariance(counts, binCount, mean), 1.0f);
}

float computeVariance(const uint32_t* counts, uint32_t binCount, float mean)
{
    const uint32_t m = meanBin(mean);
    uint32_t squares = 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < binCount; ++i) {
        const uint32_t d = m - i;  // wraps below 0; its square is still right mod 2^32
        squares += d * d * counts[i];
        total += counts[i];
    }
    return static_cast<float>(squares) / static_cast<float>(total);
}

float solveQuadraticEquation(float a, float b, float c, float& r1, float& r2)
{
    // A linear equation is handled first because the general formula would divide by 2a = 0.
    if (a == 0.0f && b != 0.0f) {
        r1 = -c / b;
        r2 = r1;
        return r2;
    }
    const float s = squareRoot(b * b - 4.0f * a * c);
    // r1 is the larger root only for positive a; a negative a swaps the order, so callers should
    // not rely on it.
    r1 = (-b + s) / (2.0f * a);
    r2 = (-b - s) / (2.0f * a);
    return r2;
}

float computeCentralIntersection(const Gaussian& g1, const Gaussian& g2)
{
    if (g1.mean == g2.mean)
        return g1.mean;
    // Ordering by mean makes the result independent of the argument order.
    const Gaussian& low = (g2.mean < g1.mean) ? g2 : g1;
    const Gaussian& high = (g2.mean < g1.mean) ? g1 : g2;
    const float vL = low.variance;
    const float vH = high.variance;
    const float muL = low.mean;
    const float muH = high.mean;

    // Setting the weighted densities equal and taking logarithms gives this quadratic. Means 10
    // and 20, variances 4 and 16 and equal weights give a = 0.1875, b = -2.5, c = -1.386, with
    // roots near 13.87 and -0.53; 13.87 is returned.
    const float a = 1.0f / vL - 1.0f / vH;
    const float b = -2.0f * (muL / vL - muH / vH);
    const float ratio = (high.weight * squareRoot(vL)) / (low.weight * squareRoot(vH));
    const float c = (muL * muL / vL - muH * muH / vH) +
                    2.0f * static_cast<float>(std::log(static_cast<double>(ratio)));

    // Equal variances make a zero and take this path, so means 10 and 20 then return 15.
    if (std::fabs(static_cast<double>(a * c)) < 1e-4)
        return (muL + muH) * 0.5f;
    float r1 = 0.0f;
    float r2 = 0.0f;
    solveQuadraticEquation(a, b, c, r1, r2);
    if (muL < r1 && r1 < muH)
        return r1;
    if (muL < r2 && r2 < muH)
        return r2;
    // NaN roots fail both range tests above and also end here.
    return muL;
}

}  // namespace lmsx
