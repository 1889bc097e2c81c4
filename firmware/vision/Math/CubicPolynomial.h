#pragma once
// y(x) = a x^3 + b x^2 + c x + d in single precision.
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class CubicPolynomial {
public:
    // All coefficients 0.
    CubicPolynomial() = default;
    CubicPolynomial(float pa, float pb, float pc, float pd) : a(pa), b(pb), c(pc), d(pd) {}
    // The cubic through (0, 0) with slope slopeAtOrigin and through end with
    // slope slopeAtEnd. end.x = 0 gives non-finite coefficients.
    CubicPolynomial(FloatCartesianPoint end, float slopeAtEnd, float slopeAtOrigin);

    // ((a x + b) x + c) x + d.
    float evaluate(float x) const;
    // (3 a x + 2 b) x + c.
    float slope(float x) const;

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

}  // namespace lmsx
