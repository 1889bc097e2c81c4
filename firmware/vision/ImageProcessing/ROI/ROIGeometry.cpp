/*
 * Supplies the region shapes with stateless helpers for angle wrapping, saturating integer
 * conversion, rotation about a point and a bounds test.
 */
#include "vision/ImageProcessing/ROI/ROIGeometry.h"

#include <cmath>
#include <limits>

#include "vision/Math/BasicMath.h"
#include "vision/Math/Trigonometry.h"

namespace lmsx::roi {

namespace {
// Beyond this a whole turn is lost in the float's rounding; fmod first.
constexpr float kManyTurns = 1000.0f;
}  // namespace

float wrapToOneTurn(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    angle = foldManyTurns(angle, kManyTurns, TRIG_TWO_PI);
    // A tiny negative angle plus a whole turn can round to exactly TRIG_TWO_PI, so the subtracting
    // loop has to come second to bring it to 0.
    while (angle < 0.0f)
        angle += TRIG_TWO_PI;
    while (angle >= TRIG_TWO_PI)
        angle -= TRIG_TWO_PI;
    return angle;
}

int32_t toInt32(double v)
{
    // Casting a NaN or an out-of-range double to int32_t is undefined, so those values are
    // answered before the cast.
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

PointTransform rotationAbout(const FloatCartesianPoint& origin, float angle)
{
    PointTransform t;
    t.myRotOrig = origin;
    t.myRot = angle;
    t.myCos = static_cast<float>(std::cos(static_cast<double>(angle)));
    t.mySin = static_cast<float>(std::sin(static_cast<double>(angle)));
    return t;
}

FloatCartesianPoint rotationShift(const FloatCartesianPoint& center,
                                  const PointTransform& transform)
{
    const float c = std::cos(transform.myRot);
    const float s = std::sin(transform.myRot);
    const FloatCartesianPoint& o = transform.myRotOrig;
    const float u = center.x - o.x;
    const float v = center.y - o.y;
    // Turning (10, 0) by a quarter turn about (0, 0) gives (0, 10), so the shift is (-10, 10).
    return FloatCartesianPoint(((u * c - v * s) + o.x) - center.x,
                               ((v * c + u * s) + o.y) - center.y);
}

FloatCartesianPoint truncated(const FloatCartesianPoint& p)
{
    return FloatCartesianPoint(std::trunc(p.x), std::trunc(p.y));
}

bool pointsWithinFOV(const FloatCartesianPoint* points, int count, int32_t minX, int32_t maxX,
                     int32_t minY, int32_t maxY)
{
    const float lowX = static_cast<float>(minX);
    // Widened before adding 1, so a maxX of INT32_MAX does not overflow.
    const float highX = static_cast<float>(static_cast<int64_t>(maxX) + 1);
    const float lowY = static_cast<float>(minY);
    const float highY = static_cast<float>(static_cast<int64_t>(maxY) + 1);
    for (int i = 0; i < count; ++i) {
        const FloatCartesianPoint& p = points[i];
        // Written as a negated range test so that a NaN coordinate, which fails these comparisons,
        // counts as outside.
        if (!(p.x >= lowX && p.x <= highX && p.y >= lowY && p.y <= highY))
            return false;
    }
    return true;
}

}  // namespace lmsx::roi
