/*
 * Fits a cubic to two end slopes and an end point, and evaluates it and its derivative.
 */
#include "vision/Math/CubicPolynomial.h"

namespace lmsx {

CubicPolynomial::CubicPolynomial(FloatCartesianPoint end, float slopeAtEnd, float slopeAtOrigin)
{
    const float x = end.x;
    const float x2 = x * x;
    const float x3 = x2 * x;
    // For end (2, 0) with slopes -1 and 1, a is 0 and b is -0.5. The formula for b uses a, so a
    // must be computed first.
    a = (slopeAtEnd + slopeAtOrigin) / x2 - (end.y + end.y) / x3;
    b = (slopeAtEnd - slopeAtOrigin - 3.0f * a * x2) / (x + x);
    c = slopeAtOrigin;
    d = 0.0f;
}

float CubicPolynomial::evaluate(float x) const
{
    return ((a * x + b) * x + c) * x + d;
}

float CubicPolynomial::slope(float x) const
{
    return (3.0f * a * x + (b + b)) * x + c;
}

}  // namespace lmsx
