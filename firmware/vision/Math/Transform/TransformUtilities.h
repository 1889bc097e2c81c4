#pragma once
// Fits of an affine transform to corresponding point pairs. Each returns a
// status code and, on failure, leaves the output as the function says.
#include <vector>

#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/Transform/AffineTransform.h"

namespace lmsx {

enum TransformFitStatus : int {
    FIT_OK = 0,
    FIT_LENGTH_MISMATCH = 1,  // source and target vectors differ in length
    FIT_NO_POINTS = 2,
    FIT_NO_SOLUTION = 3,      // the least-squares system is singular (e.g. collinear points)
    FIT_DEGENERATE_PAIR = 4,  // the two source points (or the two target points) coincide
};

// Maps source onto target: one pair a translation, two pairs a similarity
// without reflection, three or more the least-squares affine map. *out is set
// to the unity transform first and stays so on failure.
int fitTransformToPoints(const std::vector<FloatCartesianPoint>& source,
                         const std::vector<FloatCartesianPoint>& target, AffineTransform* out);

// Maps p0 onto q0 and the direction and length of p0p1 onto q0q1 (translation,
// rotation, uniform scaling), mirroring y first when reflect is true. out is
// the unity transform on failure (4: p0 = p1, or q0 = q1).
int fitAffineToTwoPoints(const FloatCartesianPoint& p0, const FloatCartesianPoint& p1,
                         const FloatCartesianPoint& q0, const FloatCartesianPoint& q1, bool reflect,
                         AffineTransform& out);

// Uniform scaling about the origin by |q1 - q0| / |p1 - p0|; where the points
// lie does not matter. out is unchanged on failure (4: p0 = p1, or q0 = q1).
int fitScaleTransformToTwoPoints(const FloatCartesianPoint& p0, const FloatCartesianPoint& p1,
                                 const FloatCartesianPoint& q0, const FloatCartesianPoint& q1,
                                 AffineTransform& out);

}  // namespace lmsx
