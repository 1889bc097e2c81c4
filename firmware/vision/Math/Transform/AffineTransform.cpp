/*
 * Builds affine maps, composes them and applies them to points and directions, forwards or
 * backwards. Except for the default identity, new coefficients go through the array constructor,
 * which derives the reverse matrix B from A and so keeps the two in step. A product likewise gets
 * its B from its own A, not from the factors' B. Exact identities take a shortcut in mapping and
 * composition.
 */
#include "vision/Math/Transform/AffineTransform.h"

#include <cmath>

#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr float REVERSIBLE_LIMIT = 1e-9f;
constexpr float TAN_ZERO_LIMIT = 1e-5f;

AffineTransform fromCoefficients(float a0, float a1, float a2, float a3, float a4, float a5)
{
    const float a[6] = {a0, a1, a2, a3, a4, a5};
    return AffineTransform(a);
}

}  // namespace

AffineTransform::AffineTransform() : A{1, 0, 0, 1, 0, 0}, B{1, 0, 0, 1, 0, 0} {}

AffineTransform::AffineTransform(const float* coefficients)
{
    for (int i = 0; i < 6; ++i)
        A[i] = coefficients[i];
    computeB();
}

// The inverse without a guard: a singular A gives infinities or NaN in B,
// which isReversible reports through the determinant of A.
void AffineTransform::computeB()
{
    const float det = A[0] * A[3] - A[1] * A[2];
    B[0] = A[3] / det;
    B[1] = -A[1] / det;
    B[2] = -A[2] / det;
    B[3] = A[0] / det;
    // The reverse translation is the negated forward one sent through the reverse linear part.
    // Scaling by 2 with translation (6, 4) has det 4, so B[4] = (0 * 4 - 2 * 6) / 4 = -3 and B[5]
    // = -2.
    B[4] = (A[2] * A[5] - A[3] * A[4]) / det;
    B[5] = (A[1] * A[4] - A[0] * A[5]) / det;
}

AffineTransform AffineTransform::makeNilTransform()
{
    // Sends finite points to the origin. The determinant is 0, so B fills with NaN and
    // isReversible returns false.
    return fromCoefficients(0, 0, 0, 0, 0, 0);
}

AffineTransform AffineTransform::makeUnityTransform()
{
    return fromCoefficients(1, 0, 0, 1, 0, 0);
}

AffineTransform AffineTransform::makeTranslationTransform(float tx, float ty)
{
    return fromCoefficients(1, 0, 0, 1, tx, ty);
}

AffineTransform AffineTransform::makeScalingTransform(float s)
{
    return fromCoefficients(s, 0, 0, s, 0, 0);
}

AffineTransform AffineTransform::makeScalingTransform(float sx, float sy)
{
    return fromCoefficients(sx, 0, 0, sy, 0, 0);
}

AffineTransform AffineTransform::makeScalingAboutPointTransform(float s, float px, float py)
{
    // The left factor acts first: the point moves to the origin, scaling happens there, and the
    // last factor moves it back. Scaling by 2 about (3, 0) gives x' = 2x - 3, which leaves 3 in
    // place.
    return makeTranslationTransform(-px, -py) * makeScalingTransform(s) * makeTranslationTransform(px, py);
}

AffineTransform AffineTransform::makeReflectionTransform()
{
    return fromCoefficients(1, 0, 0, -1, 0, 0);
}

AffineTransform AffineTransform::makeRotationTransform(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // In this layout x' = c*x - s*y and y' = s*x + c*y, the same sense of turn as
    // PointTransform::apply.
    return fromCoefficients(c, s, -s, c, 0, 0);
}

AffineTransform AffineTransform::makeRotationAboutPointTransform(float angle, float px, float py)
{
    return makeTranslationTransform(-px, -py) * makeRotationTransform(angle) * makeTranslationTransform(px, py);
}

bool AffineTransform::isUnity() const
{
    return A[0] == 1 && A[1] == 0 && A[2] == 0 && A[3] == 1 && A[4] == 0 && A[5] == 0;
}

bool AffineTransform::isReversible() const
{
    // The determinant of a uniform scaling is the square of its factor, so 0.0001 (1e-8) passes
    // and 0.00003 (9e-10) does not.
    return std::fabs(computeForwardDeterminant()) > REVERSIBLE_LIMIT;
}

float AffineTransform::computeForwardDeterminant() const
{
    return A[0] * A[3] - A[1] * A[2];
}

float AffineTransform::computeReverseDeterminant() const
{
    return B[0] * B[3] - B[1] * B[2];
}

FloatCartesianPoint AffineTransform::apply(const FloatCartesianPoint& p) const
{
    if (isUnity())
        return p;
    return FloatCartesianPoint(A[0] * p.x + A[2] * p.y + A[4], A[1] * p.x + A[3] * p.y + A[5]);
}

FloatCartesianPoint AffineTransform::applyReverse(const FloatCartesianPoint& p) const
{
    if (isUnity())
        return p;
    return FloatCartesianPoint(B[0] * p.x + B[2] * p.y + B[4], B[1] * p.x + B[3] * p.y + B[5]);
}

float AffineTransform::apply(float angle) const
{
    return mapAngle(angle, false);
}

float AffineTransform::applyReverse(float angle) const
{
    return mapAngle(angle, true);
}

// Maps a direction by mapping a unit-ish vector along it and measuring the
// image of that vector.
float AffineTransform::mapAngle(float angle, bool reverse) const
{
    if (isUnity())
        return angle;
    const float r = reduceAngle(angle);
    FloatCartesianPoint d;
    // The tangent has no finite value at the vertical directions, so they get exact unit vectors.
    if (r == -TRIG_HALF_PI) {
        d = FloatCartesianPoint(0, -1);
    } else if (r == TRIG_HALF_PI) {
        d = FloatCartesianPoint(0, 1);
    } else {
        // The tangent repeats every half turn, so the quadrant has to restore the lost sign. At
        // three quarters of pi t is about -1 and s is -1, which gives d = (-1, 1).
        float t = std::tan(angle);
        if (t > -TAN_ZERO_LIMIT && t < TAN_ZERO_LIMIT)
            t = 0;
        const int quadrant = getQuadrant(r);
        const float s = (quadrant == 1 || quadrant == 4) ? 1.0f : -1.0f;
        d = FloatCartesianPoint(s, s * t);
    }
    // Subtracting the image of the origin cancels the translation, which must not affect a
    // direction. The length of d does not matter, as atan2 uses only the ratio and signs.
    const FloatCartesianPoint origin(0, 0);
    const FloatCartesianPoint o = reverse ? applyReverse(origin) : apply(origin);
    const FloatCartesianPoint e = reverse ? applyReverse(d) : apply(d);
    return std::atan2(e.y - o.y, e.x - o.x);
}

void AffineTransform::printSummary() const
{
    conPrintf("Affine Transform\n");
    conPrintf("   Forward:                              Reverse (%s):\n", isReversible() ? "VALID" : "INVALID");
    conPrintf("   %11.4f %11.4f     (0.0000)   %11.4f %11.4f     (0.0000)\n", A[0], A[1], B[0], B[1]);
    conPrintf("   %11.4f %11.4f     (0.0000)   %11.4f %11.4f     (0.0000)\n", A[2], A[3], B[2], B[3]);
    conPrintf("   %11.4f %11.4f     (1.0000)   %11.4f %11.4f     (1.0000)\n", A[4], A[5], B[4], B[5]);
    conPrintf("\n");
}

AffineTransform operator*(const AffineTransform& t, const AffineTransform& u)
{
    // Returning the other factor whole keeps its coefficients and its B free of further rounding.
    if (t.isUnity())
        return u;
    if (u.isUnity())
        return t;
    float a[6];
    float b[6];
    for (int i = 0; i < 6; ++i) {
        a[i] = t.getForwardCoefficient(i);
        b[i] = u.getForwardCoefficient(i);
    }
    // The translation of t passes through the linear part of u before u's own is added.
    // Translating by (1, 0) and then scaling by 2 gives c[4] = 1 * 2 + 0 * 0 + 0 = 2; the opposite
    // order gives 1.
    const float c[6] = {
        a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5],
    };
    return AffineTransform(c);
}

}  // namespace lmsx
