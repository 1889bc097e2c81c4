#pragma once
// Arithmetic shared by the area shapes (internal to the region classes).
#include <cstdint>

#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx::roi {

// The angle brought into [0, 2 pi) by whole turns of the float 6.2831855; a
// non-finite angle becomes 0 (it would never come into range).
float wrapToOneTurn(float angle);

// Truncation toward zero that saturates at the 32-bit range (NaN gives 0),
// for box and column values of shapes with extreme or degenerate geometry.
int32_t toInt32(double v);

// A rotation by `angle` about `origin`, no translation, with cosine and sine
// computed in double precision and stored as floats.
PointTransform rotationAbout(const FloatCartesianPoint& origin, float angle);

// How far a region whose reference point `center` has already received the
// transform's translation moves when it turns about the transform's origin
// (cosine and sine of the angle in single precision).
FloatCartesianPoint rotationShift(const FloatCartesianPoint& center,
                                  const PointTransform& transform);

// x and y truncated toward zero to whole numbers.
FloatCartesianPoint truncated(const FloatCartesianPoint& p);

// Whether every point has minX <= x <= maxX + 1 and minY <= y <= maxY + 1.
bool pointsWithinFOV(const FloatCartesianPoint* points, int count, int32_t minX, int32_t maxX,
                     int32_t minY, int32_t maxY);

}  // namespace lmsx::roi
