/*
 * Gives the point its arithmetic, comparison and console output; the operators leave their
 * operands alone and return new points.
 */
#include "vision/Math/FloatCartesianPoint.h"

#include "vxworks/console.h"

namespace lmsx {

FloatCartesianPoint::~FloatCartesianPoint() = default;

void FloatCartesianPoint::printSummary() const
{
    conPrintf("CARTESIAN POINT: x=%f, y=%f\n", x, y);
}

FloatCartesianPoint operator+(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    return FloatCartesianPoint(a.x + b.x, a.y + b.y);
}

FloatCartesianPoint operator-(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    return FloatCartesianPoint(a.x - b.x, a.y - b.y);
}

FloatCartesianPoint operator*(const FloatCartesianPoint& p, float f)
{
    return FloatCartesianPoint(p.x * f, p.y * f);
}

FloatCartesianPoint operator/(const FloatCartesianPoint& p, float f)
{
    return FloatCartesianPoint(p.x / f, p.y / f);
}

// The comparison is exact, with no tolerance, so points reached by different roundings can differ.
// A NaN coordinate makes a point unequal even to itself, while 0.0 and -0.0 match.
bool operator==(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

bool operator!=(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    return !(a == b);
}

}  // namespace lmsx
