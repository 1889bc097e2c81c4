#pragma once
// A six-coefficient affine map that keeps its own inverse. The forward map is
// x' = a0*x + a2*y + a4, y' = a1*x + a3*y + a5; B holds the reverse map in the
// same layout. Single precision throughout. The real-world-coordinate
// converter holds one as its calibration.
#include "vision/Math/Transform/Transform.h"

namespace lmsx {

class AffineTransform : public Transform {
public:
    // Identity (A and B set directly).
    AffineTransform();
    // A = the six values in order; B is computed as A's inverse (a singular A
    // gives non-finite B: isReversible tells).
    explicit AffineTransform(const float* coefficients);
    AffineTransform(const AffineTransform&) = default;
    AffineTransform& operator=(const AffineTransform&) = default;
    ~AffineTransform() override = default;

    static AffineTransform makeNilTransform();
    static AffineTransform makeUnityTransform();
    static AffineTransform makeTranslationTransform(float tx, float ty);
    static AffineTransform makeScalingTransform(float s);
    static AffineTransform makeScalingTransform(float sx, float sy);
    static AffineTransform makeScalingAboutPointTransform(float s, float px, float py);
    // Mirrors y.
    static AffineTransform makeReflectionTransform();
    static AffineTransform makeRotationTransform(float angle);
    static AffineTransform makeRotationAboutPointTransform(float angle, float px, float py);

    // True when A is exactly the identity (B is not looked at).
    bool isUnity() const override;
    // |det A| > 1e-9.
    bool isReversible() const override;
    float computeForwardDeterminant() const;
    float computeReverseDeterminant() const;

    FloatCartesianPoint apply(const FloatCartesianPoint& p) const override;
    FloatCartesianPoint applyReverse(const FloatCartesianPoint& p) const override;
    // Direction angles (radians): the direction mapped through A (or B),
    // returned in (-pi, pi]; a unity transform returns the angle unchanged.
    float apply(float angle) const;
    float applyReverse(float angle) const;

    // Console dump of both matrices and whether B is valid.
    void printSummary() const override;

    // Read access to the coefficients (index 0..5).
    float getForwardCoefficient(int i) const { return A[i]; }
    float getReverseCoefficient(int i) const { return B[i]; }

protected:
    float A[6];
    float B[6];

private:
    void computeB();
    float mapAngle(float angle, bool reverse) const;
};

// Composition: (t * u) maps p to u(t(p)).
AffineTransform operator*(const AffineTransform& t, const AffineTransform& u);

}  // namespace lmsx
