/*
 * Measurements reduce to a few steps: pick an array point or find the foot of a perpendicular,
 * then build a record from one point to another. Overloads with swapped arguments reverse the
 * finished record. With a transform, picking and projecting still happen in image coordinates, and
 * only afterwards are offsets and angle recomputed from the transformed points. Records carry
 * flags for a missing distance or direction, and these must be read before the numbers.
 */
#include "vision/Math/Measurement.h"

#include <cfloat>
#include <cmath>

#include "vision/Math/CartesianLine.h"
#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// A point nearer than this to a line lies on it.
constexpr float kMeasureOnLineDistance = 0.01f;
// In radians, tested around both 0 and pi.
constexpr float kParallelTolerance = 0.00001f;
// In coordinate units, applied to the difference of two axis intercepts.
constexpr float kOverlapTolerance = 0.001f;
// Starting values of the array-to-segment search.
constexpr float kNoNearestYet = 10000000.0f;

// Root in double of the single-precision sum of squares.
float length(float dx, float dy)
{
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

float direction(float dy, float dx)
{
    // atan2 takes dy first, hence this function's parameter order.
    return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// The record of a measurement that cannot be made: both flags set, so that no
// caller mistakes it for a distance of 0.
PointMeasurement unmeasurable()
{
    PointMeasurement m;
    m.distanceUnmeasurable = 1;
    m.angleUndefined = 1;
    return m;
}

bool validStrategy(ArrayMeasurementStrategy strategy)
{
    // Has to run before pickIndex, which treats whatever is not NEAREST_POINT as a request for the
    // farthest point.
    return strategy == NEAREST_POINT || strategy == FARTHEST_POINT;
}

// The foot of the perpendicular from p on s's line. A horizontal line gives a
// vertical perpendicular (slope -1/0) and a vertical one a horizontal (-1/inf).
FloatCartesianPoint footOn(const CartesianLineSegment& s, const FloatCartesianPoint& p)
{
    // A line of slope 2 gets a perpendicular of slope -0.5. On the line y = x, the point (0, 2)
    // has its foot at (1, 1).
    const FloatCartesianLine perpendicular(p, -1.0f / s.getSlope());
    return s.intersection(perpendicular);
}

// The index of the point the strategy takes by distanceOf. The searches start
// from the given bounds and only a strictly nearer or farther point replaces
// the one found, so ties go to the lowest index and a point no distance
// beats leaves index 0.
template <class Distance>
size_t pickIndex(const std::vector<FloatCartesianPoint>& points, ArrayMeasurementStrategy strategy,
                 float nearestBound, float farthestBound, Distance distanceOf)
{
    float nearest = nearestBound;
    float farthest = farthestBound;
    size_t nearestIndex = 0;
    size_t farthestIndex = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Both searches run in the same pass and the strategy only chooses between their results.
        // A NaN distance fails both tests, so that point is passed over.
        const float d = distanceOf(points[i]);
        if (d < nearest) {
            nearest = d;
            nearestIndex = i;
        }
        if (d > farthest) {
            farthest = d;
            farthestIndex = i;
        }
    }
    return strategy == NEAREST_POINT ? nearestIndex : farthestIndex;
}

// Offsets and angle from a to b, the rest of m kept.
void redirect(PointMeasurement& m, const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    // The distance is among the fields kept: after a redirect it is still the image distance,
    // while dX, dY and angle belong to the transformed points.
    m.dX = b.x - a.x;
    m.dY = b.y - a.y;
    m.angle = direction(m.dY, m.dX);
}

PointMeasurement reversed(PointMeasurement m)
{
    m.reverse();
    return m;
}

float angleBetween(const CartesianLineSegment& s1, const CartesianLineSegment& s2)
{
    // The segment's method answers in degrees; the records hold radians.
    return s1.getAngleBetweenLines(s2) * TRIG_DEGREES_TO_RADIANS;
}

bool parallel(float a)
{
    const double magnitude = std::fabs(static_cast<double>(a));
    const double tolerance = kParallelTolerance;
    // Segments drawn in opposite directions are parallel too, which is why an angle close to pi
    // counts as well as one close to 0.
    return magnitude < tolerance || std::fabs(magnitude - static_cast<double>(TRIG_PI)) < tolerance;
}

// Distance between two parallel lines' offsets. A vertical line's y intercept
// is infinite (NaN only at x = 0), so the x intercepts decide whenever a y
// intercept is not finite.
float interceptDifference(const CartesianLineSegment& s1, const CartesianLineSegment& s2)
{
    if (!std::isfinite(s1.getYIntercept()) || !std::isfinite(s2.getYIntercept()))
        return s1.getXIntercept() - s2.getXIntercept();
    // Signed, so the caller takes the absolute value.
    return s1.getYIntercept() - s2.getYIntercept();
}

const char* intersectionLabel(int32_t type)
{
    switch (type) {
    case LINES_INTERSECT:
        return "  LINES INTERSECT\n";
    case LINES_PARALLEL_OVERLAPPING:
        return "  LINES ARE PARALLEL AND OVERLAPPING\n";
    case LINES_PARALLEL:
        return "  LINES ARE PARALLEL\n";
    default:
        return "  INTERSECTION TYPE INVALID\n";
    }
}

void printAngle(float angle)
{
    conPrintf("  angle: %f (rads) %f (deg)\n", angle, angle * TRIG_RADIANS_TO_DEGREES);
}

}  // namespace

void PointMeasurement::reverse()
{
    dX = -dX;
    dY = -dY;
    angle = angle + TRIG_PI;
    // Brings the sum back into range: pi/2 becomes 3pi/2 and then -pi/2, while 0 becomes pi and
    // stays. A record without a direction has its angle turned from 0 to pi as well, so
    // angleUndefined decides whether the angle means anything.
    if (angle > TRIG_PI)
        angle -= TRIG_TWO_PI;
    const FloatCartesianPoint oldFrom = from;
    from = to;
    to = oldFrom;
}

void PointMeasurement::printSummary() const
{
    conPrintf("PointMeasurement:\n");
    if (distanceUnmeasurable == 1)
        conPrintf("  DISTANCE UNMEASURABLE\n");
    if (angleUndefined == 1)
        conPrintf("  ANGLE UNDEFINED\n");
    conPrintf("  from: (%f, %f)\n", from.x, from.y);
    conPrintf("    to: (%f, %f)\n", to.x, to.y);
    conPrintf("   mid: (%f, %f)\n", mid.x, mid.y);
    conPrintf("  dist: %f\n", distance);
    conPrintf("  dX: %f\n", dX);
    conPrintf("  dY: %f\n", dY);
    printAngle(angle);
}

void LineMeasurement::printSummary() const
{
    conPrintf("LineMeasurement:\n");
    conPrintf("%s", intersectionLabel(intersectionType));
    conPrintf("  intersection: (%f, %f)\n", intersection.x, intersection.y);
    printAngle(angle);
}

PointMeasurement measure(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    PointMeasurement m;
    m.from = a;
    m.to = b;
    m.mid = (a + b) / 2.0f;
    // Points that compare equal keep the default zeros for distance, offsets and angle. Otherwise
    // (1, 2) to (4, 6) gives dX 3, dY 4, distance 5 and an angle of about 0.927.
    if (a == b) {
        m.angleUndefined = 1;
        return m;
    }
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    m.distance = length(dx, dy);
    m.dX = dx;
    m.dY = dy;
    m.angle = direction(dy, dx);
    return m;
}

PointMeasurement measure(const FloatCartesianPoint& a, const FloatCartesianPoint& b,
                         const PointTransform& t)
{
    // Here the distance is also taken after the transform, unlike in the line and array overloads.
    // The image points are then put back into the record.
    PointMeasurement m = measure(t.apply(a), t.apply(b));
    m.from = a;
    m.to = b;
    m.mid = (a + b) / 2.0f;
    return m;
}

PointMeasurement measure(const CartesianLineSegment& s, const FloatCartesianPoint& p)
{
    const FloatCartesianPoint foot = footOn(s, p);
    // So close to the line, the direction from foot to point would be mostly rounding noise. The
    // record collapses to p itself with distance 0 and no direction.
    if (static_cast<double>(length(p.x - foot.x, p.y - foot.y)) <
        static_cast<double>(kMeasureOnLineDistance)) {
        PointMeasurement m;
        m.angleUndefined = 1;
        m.from = p;
        m.to = p;
        m.mid = p;
        return m;
    }
    return measure(foot, p);
}

PointMeasurement measure(const FloatCartesianPoint& p, const CartesianLineSegment& s)
{
    return reversed(measure(s, p));
}

PointMeasurement measure(const CartesianLineSegment& s, const FloatCartesianPoint& p,
                         const PointTransform& t)
{
    PointMeasurement m = measure(s, p);
    // A point on the line has no direction to transform, so the record goes back unchanged.
    if (m.angleUndefined == 1)
        return m;
    // m.from is the foot found in image coordinates. It is transformed as a point, not projected
    // again on a transformed line.
    redirect(m, t.apply(m.from), t.apply(p));
    return m;
}

PointMeasurement measure(const FloatCartesianPoint& p, const CartesianLineSegment& s,
                         const PointTransform& t)
{
    return reversed(measure(s, p, t));
}

PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const FloatCartesianPoint& q, ArrayMeasurementStrategy strategy)
{
    if (points.empty() || !validStrategy(strategy))
        return unmeasurable();
    // Squares order the points as their roots would, so no root is needed for picking. From q =
    // (0, 0), the points (3, 4), (1, 1) and (5, 0) give 25, 2 and 25: nearest is index 1, farthest
    // is index 0 by the tie rule.
    auto squaredDistance = [&q](const FloatCartesianPoint& p) {
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        return dx * dx + dy * dy;
    };
    const size_t k = pickIndex(points, strategy, FLT_MAX, -FLT_MAX, squaredDistance);
    return measure(points[k], q);
}

PointMeasurement measure(const FloatCartesianPoint& q,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy)
{
    return reversed(measure(points, q, strategy));
}

PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const FloatCartesianPoint& q, ArrayMeasurementStrategy strategy,
                         const PointTransform& t)
{
    // The strategy is judged in image coordinates, so the point taken need not be the nearest or
    // farthest one after the transform.
    PointMeasurement m = measure(points, q, strategy);
    if (m.distanceUnmeasurable == 1 || m.angleUndefined == 1)
        return m;
    redirect(m, t.apply(m.from), t.apply(m.to));
    return m;
}

PointMeasurement measure(const FloatCartesianPoint& q,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy, const PointTransform& t)
{
    return reversed(measure(points, q, strategy, t));
}

PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const CartesianLineSegment& s, ArrayMeasurementStrategy strategy)
{
    if (points.empty() || !validStrategy(strategy))
        return unmeasurable();
    auto distanceFromLine = [&s](const FloatCartesianPoint& p) {
        const FloatCartesianPoint foot = footOn(s, p);
        return length(p.x - foot.x, p.y - foot.y);
    };
    // The farthest search starts at 0, so points exactly on the line replace nothing. If they all
    // lie on it, index 0 is taken, which is as far as the others.
    const size_t k = pickIndex(points, strategy, kNoNearestYet, 0.0f, distanceFromLine);
    return measure(points[k], s);
}

PointMeasurement measure(const CartesianLineSegment& s,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy)
{
    return reversed(measure(points, s, strategy));
}

PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const CartesianLineSegment& s, ArrayMeasurementStrategy strategy,
                         const PointTransform& t)
{
    const PointMeasurement m = measure(points, s, strategy);
    if (m.distanceUnmeasurable == 1 || m.angleUndefined == 1)
        return m;
    // Only the picked array point is reused from m; the foot is computed again by the segment
    // overload, whose record starts at the foot.
    return measure(s, m.from, t);
}

PointMeasurement measure(const CartesianLineSegment& s,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy, const PointTransform& t)
{
    // Since the call inside runs from foot to array point, this record runs from the array point
    // to the foot, despite the segment coming first in the arguments.
    return reversed(measure(points, s, strategy, t));
}

LineMeasurement measure(const CartesianLineSegment& s1, const CartesianLineSegment& s2)
{
    LineMeasurement m;
    const float a = angleBetween(s1, s2);
    // Tested before intersecting, since parallel lines have no single crossing point; the
    // intersection then keeps its default.
    if (parallel(a)) {
        m.angle = a;
        // Compares the infinite lines, so two collinear segments with a gap between them count as
        // overlapping. Y intercepts of 2.0 and 2.0005 overlap, 2.0 and 2.01 do not. The offset
        // runs along an axis, so on steep lines it exceeds the perpendicular distance.
        m.intersectionType = std::fabs(interceptDifference(s1, s2)) < kOverlapTolerance
                                 ? LINES_PARALLEL_OVERLAPPING
                                 : LINES_PARALLEL;
        return m;
    }
    m.intersectionType = LINES_INTERSECT;
    m.intersection = s1.intersection(s2);
    m.angle = angleBetween(s1, s2);
    return m;
}

}  // namespace lmsx
