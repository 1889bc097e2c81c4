#pragma once
// The rotated ellipse with its lazily computed focal distance and foci.
#include "vision/Math/CartesianCircle.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class FloatCartesianEllipse {
public:
    // Centre (0, 0), a = b = 1, theta 0.
    FloatCartesianEllipse() = default;
    // Centre, semi-axes and rotation (radians), each narrowed to float.
    FloatCartesianEllipse(const FloatCartesianPoint& center, double a, double b, double theta);
    // The circle as an ellipse: a = b = radius, theta 0.
    explicit FloatCartesianEllipse(const FloatCartesianCircle& circle);

    // Centre, a, b and theta compared exactly.
    bool operator==(const FloatCartesianEllipse& other) const;

    // Fills myC (sqrt(a^2 - b^2), NaN when b > a) and the foci and marks them current.
    void calculateDependents() const;
    // Console line with centre, a, b, c and theta; fills the dependents when stale.
    void printSummary() const;

    FloatCartesianPoint myCenter;
    float myA = 1.0f;      // semi-axis along the rotated x direction
    float myB = 1.0f;      // the other semi-axis
    float myTheta = 0.0f;  // rotation of the a axis from +x, radians
    // Cache of the values below; whoever changes a, b, theta or the centre clears it.
    mutable bool myDependentsValid = false;
    mutable float myC = 0.0f;
    mutable FloatCartesianPoint myFocus1;
    mutable FloatCartesianPoint myFocus2;
};

}  // namespace lmsx
