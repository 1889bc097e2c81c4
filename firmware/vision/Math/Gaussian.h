#pragma once
// The weighted normal distribution, its fit to a histogram of counts, and
// where two of them cross.
#include <cstdint>

namespace lmsx {

class Gaussian {
public:
    // Mean 0, variance 1, weight 1.
    Gaussian() = default;
    Gaussian(float mean, float variance, float weight);

    bool operator==(const Gaussian& other) const;

    // Console line with mean, variance, standard deviation and weight.
    void printSummary() const;

    float mean = 0.0f;
    float variance = 1.0f;  // sigma squared
    float weight = 1.0f;
};

// The normal density at x for standard deviation sigma and mean mu.
float computeGaussianValue(float x, float sigma, float mu);

// Mean and variance of the histogram (bin index as the value), weight 1.
// An empty histogram gives a NaN mean.
Gaussian computeGaussian(const uint32_t* counts, uint32_t binCount);

// The histogram's variance around the mean rounded to a whole bin (halves
// toward zero). Sums are 32-bit unsigned; an empty histogram divides by 0.
// A mean that is not a bin index (negative, NaN, too large) is taken as the
// nearest end of the unsigned range.
float computeVariance(const uint32_t* counts, uint32_t binCount, float mean);

// Roots of a*x^2 + b*x + c = 0 into r1 (+root) and r2 (-root); a linear
// equation (a = 0, b != 0) gives its root in both. No check of the
// discriminant: complex roots come back as NaN. Returns r2.
float solveQuadraticEquation(float a, float b, float c, float& r1, float& r2);

// Where the two weighted densities cross between their means: the common
// mean when they are equal, the midpoint when the system is nearly linear,
// the lower mean when no root lies between them.
float computeCentralIntersection(const Gaussian& g1, const Gaussian& g2);

}  // namespace lmsx
