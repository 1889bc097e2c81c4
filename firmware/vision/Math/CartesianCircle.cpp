/*
 * Builds circles from two or three points, measures how well and how completely points cover a
 * circle, and fits circles to point sets. The plain and weighted fits share fitCircle, which takes
 * the exact circle for three points and solves a least-squares system for more. The RANSAC fit
 * proposes circles through point triples, scores points by their distance from the circle and
 * refits with the weighted fit. fitCircle and circleThrough write their output only after the
 * result passes usable, so a failure leaves the caller's circle as it was.
 */
#include "vision/Math/CartesianCircle.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vision/Math/CartesianGeometry.h"
#include "vision/Math/CartesianLine.h"
#include "vision/Math/RansacConsensus.h"
#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

float circlePointDistance(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// atan2 gives angles from -pi to pi; a negative one is raised by a full turn, so -pi/2 becomes 3
// pi/2. The gap and arc searches depend on this, because they subtract neighbouring angles within
// one increasing turn. A point exactly on the centre gives 0.
float angleAbout(const FloatCartesianPoint& center, const FloatCartesianPoint& p)
{
    const float a = std::atan2(p.y - center.y, p.x - center.x);
    return (a < 0.0f) ? a + TRIG_TWO_PI : a;
}

// Exact for float coordinates: the differences and products fit a double.
bool collinear(const FloatCartesianPoint& a, const FloatCartesianPoint& b,
               const FloatCartesianPoint& c)
{
    const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    return cross == 0.0;
}

// |distance from the centre - radius|, the circle's error for a point.
auto errorFrom(const FloatCartesianCircle& circle)
{
    // The lambda holds a reference, so the circle must outlive it, and a later change to the
    // circle changes the error it returns.
    return [&circle](const FloatCartesianPoint& p) {
        return std::fabs(circlePointDistance(p, circle.myCenter) - circle.myRadius);
    };
}

// Rejects NaN and infinity as well as the zero radius that the three-point constructor leaves for
// equal points.
bool usable(const FloatCartesianCircle& c)
{
    return std::isfinite(c.myCenter.x) && std::isfinite(c.myCenter.y) &&
           std::isfinite(c.myRadius) && c.myRadius > 0.0f;
}

// The circle through three points, refused when they define none.
bool circleThrough(const FloatCartesianPoint& a, const FloatCartesianPoint& b,
                   const FloatCartesianPoint& c, FloatCartesianCircle& circle)
{
    // Tested on the original coordinates before the circle is built, because rounded midpoints and
    // slopes could turn collinear points into a huge but finite circle that usable would accept.
    // Two equal points also give a zero cross product and are refused here.
    if (collinear(a, b, c))
        return false;
    const FloatCartesianCircle result(a, b, c);
    if (!usable(result))
        return false;
    circle = result;
    return true;
}

// Weighted sums of the coordinate powers up to third order, which are all that the fit needs from
// the points. n is the sum of the weights, so it equals the point count only when each weight is
// 1. The sums are kept in double because the fit subtracts large, nearly equal products of them.
struct CircleSums {
    double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0, sxxx = 0, syyy = 0, sxyy = 0,
           sxxy = 0;

    void add(const FloatCartesianPoint& p, double w)
    {
        const double x = p.x;
        const double y = p.y;
        n += w;
        sx += w * x;
        sy += w * y;
        sxy += w * x * y;
        sxx += w * x * x;
        syy += w * y * y;
        sxxx += w * x * x * x;
        syyy += w * y * y * y;
        sxyy += w * x * y * y;
        sxxy += w * x * x * y;
    }
};

bool fitCircle(const std::vector<FloatCartesianPoint>& points, const std::vector<float>* weights,
               FloatCartesianCircle& circle)
{
    if (points.size() < 3)
        return false;
    if (points.size() == 3)
        return circleThrough(points[0], points[1], points[2], circle);

    CircleSums s;
    for (size_t i = 0; i < points.size(); ++i)
        s.add(points[i], weights ? (*weights)[i] : 1.0);

    // Least squares on x^2 + y^2 = 2 cx x + 2 cy y + k, which is linear in cx, cy and k.
    // Eliminating k leaves a cx + b cy = c and b cx + d cy = e, solved below by Cramer's rule. For
    // (1, 0), (0, 1), (-1, 0), (0, -1): n = 4 and sxx = syy = 2, so a = d = -16 and b = c = e = 0;
    // det is 256, the centre (0, 0) and the radius sqrt(4 / 4) = 1.
    const double a = 2.0 * (s.sx * s.sx - s.n * s.sxx);
    const double b = 2.0 * (s.sx * s.sy - s.n * s.sxy);
    const double d = 2.0 * (s.sy * s.sy - s.n * s.syy);
    const double c = s.sxx * s.sx - s.n * s.sxxx + s.sx * s.syy - s.n * s.sxyy;
    const double e = s.sxx * s.sy - s.n * s.syyy + s.sy * s.syy - s.n * s.sxxy;
    const double det = a * d - b * b;
    // Points all on the x axis make b and d zero and end here. So do weights that are all zero,
    // which keeps the later division by n from seeing 0.
    if (det == 0.0)
        return false;
    const double cx = (c * d - e * b) / det;
    const double cy = (a * e - b * c) / det;
    // The root of the weighted mean squared distance from the centre, expanded so that the sums
    // suffice without a second pass over the points. Should rounding make the argument negative,
    // the root is NaN and usable refuses it.
    const double r = std::sqrt((s.sxx - 2.0 * s.sx * cx + s.n * cx * cx + s.syy - 2.0 * s.sy * cy +
                                s.n * cy * cy) /
                               s.n);
    const FloatCartesianCircle result(static_cast<float>(cx), static_cast<float>(cy),
                                      static_cast<float>(r));
    if (!usable(result))
        return false;
    circle = result;
    return true;
}

}  // namespace

FloatCartesianCircle::FloatCartesianCircle(const FloatCartesianPoint& center, float radius)
    : myCenter(center), myRadius(radius)
{
}

FloatCartesianCircle::FloatCartesianCircle(float centerX, float centerY, float radius)
    : myCenter(centerX, centerY), myRadius(radius)
{
}

FloatCartesianCircle::FloatCartesianCircle(const FloatCartesianPoint& p1,
                                           const FloatCartesianPoint& p2)
    : myCenter((p1 + p2) / 2.0f)
{
    myRadius = circlePointDistance(p1, myCenter);
}

FloatCartesianCircle::FloatCartesianCircle(const FloatCartesianPoint& k1,
                                           const FloatCartesianPoint& k2,
                                           const FloatCartesianPoint& k3)
    : myCenter(0.0f, 0.0f), myRadius(0.0f)
{
    // Works on copies because the points may be reordered; the circle does not depend on their
    // order.
    FloatCartesianPoint a = k1;
    FloatCartesianPoint b = k2;
    FloatCartesianPoint c = k3;
    if (a == b || b == c || a == c || (a.y == b.y && b.y == c.y))
        return;
    // Neither chord used below may be horizontal.
    if (a.y == b.y)
        std::swap(b, c);
    else if (b.y == c.y)
        std::swap(a, b);

    // The bisector slope is -1 / chord slope, hence the ban on horizontal chords. Not all three y
    // values are equal here, so one swap is enough. For (0, 0), (4, 0), (1, 2) the order becomes
    // (0, 0), (1, 2), (4, 0): the chord slopes are 2 and -2/3, the bisector slopes -1/2 and 3/2,
    // and they meet at (2, 0.25).
    const FloatCartesianLine chord1(a, b);
    const FloatCartesianLine chord2(b, c);
    const FloatCartesianLine bisector1((a + b) / 2.0f, -1.0f / chord1.getSlope());
    const FloatCartesianLine bisector2((b + c) / 2.0f, -1.0f / chord2.getSlope());
    myCenter = bisector1.intersection(bisector2);
    myRadius = circlePointDistance(a, myCenter);
}

void FloatCartesianCircle::printSummary() const
{
    conPrintf("CIRCLE: x=%f, y=%f, r=%f\n", myCenter.x, myCenter.y, myRadius);
}

float FloatCartesianCircle::computeTotalError(const std::vector<FloatCartesianPoint>& points) const
{
    float total = 0.0f;
    for (const FloatCartesianPoint& p : points)
        total += std::fabs(circlePointDistance(p, myCenter) - myRadius);
    return total;
}

float FloatCartesianCircle::computeRMSError(const std::vector<FloatCartesianPoint>& points) const
{
    float sum = 0.0f;
    for (const FloatCartesianPoint& p : points) {
        const float e = circlePointDistance(p, myCenter) - myRadius;
        sum += e * e;
    }
    return std::sqrt(sum / static_cast<float>(points.size()));
}

float FloatCartesianCircle::computeLargestGapAngle(
    const std::vector<FloatCartesianPoint>& points) const
{
    float start = 0.0f;
    float end = 0.0f;
    return computeLargestGap(points, start, end);
}

float FloatCartesianCircle::computeLargestGap(const std::vector<FloatCartesianPoint>& points,
                                              float& startAngle, float& endAngle) const
{
    if (points.empty()) {
        startAngle = 0.0f;
        endAngle = TRIG_TWO_PI;
        return TRIG_TWO_PI;
    }
    // Moved so that the circle's centre is the origin; the loop below needs the offsets in order
    // of increasing angle.
    std::vector<FloatCartesianPoint> offsets;
    offsets.reserve(points.size());
    for (const FloatCartesianPoint& p : points)
        offsets.push_back(p - myCenter);
    polarSort(offsets);

    const FloatCartesianPoint origin(0.0f, 0.0f);
    float largest = 0.0f;
    for (size_t i = 1; i < offsets.size(); ++i) {
        const float previous = angleAbout(origin, offsets[i - 1]);
        const float next = angleAbout(origin, offsets[i]);
        if (next - previous > largest) {
            largest = next - previous;
            startAngle = previous;
            endAngle = next;
        }
    }
    const float first = angleAbout(origin, offsets.front());
    const float last = angleAbout(origin, offsets.back());
    // The gap from the last angle through 2 pi to the first. Angles 0, pi/2 and pi have inner gaps
    // of pi/2 and a wrap of pi, so the result runs from pi to 0. A single point skips the loop and
    // gets 2 pi here, with equal start and end. On a tie the earlier inner gap stays.
    const float wrap = TRIG_TWO_PI - (last - first);
    if (wrap > largest) {
        largest = wrap;
        startAngle = last;
        endAngle = first;
    }
    return largest;
}

float FloatCartesianCircle::computeLargestArc(const std::vector<FloatCartesianPoint>& points,
                                              float maxGap, float& startAngle,
                                              float& endAngle) const
{
    if (points.empty())
        return 0.0f;
    std::vector<float> angles;
    angles.reserve(points.size());
    for (const FloatCartesianPoint& p : points)
        angles.push_back(angleAbout(myCenter, p));
    std::sort(angles.begin(), angles.end());
    const size_t n = angles.size();

    // If no run has any length, these values stand: an arc of 0 at the smallest angle.
    float best = 0.0f;
    float bestStart = angles[0];
    float bestEnd = angles[0];
    float runStart = angles[0];
    // Set once some inner step exceeds maxGap; while it is false, the points form a single run.
    bool runClosed = false;
    // Keeps the longest run so far; the strict comparison leaves the first of equal runs in place.
    auto offer = [&](float from, float to, float length) {
        if (length > best) {
            best = length;
            bestStart = from;
            bestEnd = to;
        }
    };
    // Each step above maxGap ends a run at the previous angle and starts the next one. The last
    // run is still open after the loop, because whether it ends at the last angle depends on the
    // wrap.
    for (size_t i = 1; i < n; ++i) {
        if (angles[i] - angles[i - 1] > maxGap) {
            offer(runStart, angles[i - 1], angles[i - 1] - runStart);
            runStart = angles[i];
            runClosed = true;
        }
    }

    const float wrap = angles[0] + TRIG_TWO_PI - angles[n - 1];
    if (wrap <= maxGap && !runClosed) {
        startAngle = 0.0f;
        endAngle = TRIG_TWO_PI;
        return TRIG_TWO_PI;
    }
    if (wrap <= maxGap) {
        // The last run goes on through 2 pi into the first one; walk it
        // again one turn up until the first step that exceeds the gap.
        float reached = angles[n - 1] + TRIG_TWO_PI;
        // With angles 0.1, 0.2, 3 and 6.2 and maxGap 0.5, the last run starts at 6.2. The step to
        // 0.1 + 2 pi is about 0.18 and the next is 0.1, but the one to 3 is too wide, so reached
        // is 0.2 + 2 pi. The arc offered runs from 6.2 to 0.2 with length about 0.28, longer than
        // the 0.1 of the first run alone.
        for (size_t i = 0; i < n; ++i) {
            const float previous = (i == 0) ? angles[n - 1] : angles[i - 1] + TRIG_TWO_PI;
            const float current = angles[i] + TRIG_TWO_PI;
            if (current - previous > maxGap) {
                reached = previous;
                break;
            }
        }
        offer(runStart, reached - TRIG_TWO_PI, reached - runStart);
    } else {
        offer(runStart, angles[n - 1], angles[n - 1] - runStart);
    }
    startAngle = bestStart;
    endAngle = bestEnd;
    return best;
}

bool fitCircleToPoints(const std::vector<FloatCartesianPoint>& points,
                       FloatCartesianCircle& circle)
{
    return fitCircle(points, nullptr, circle);
}

bool fitCircleToWeightedPoints(const std::vector<FloatCartesianPoint>& points,
                               const std::vector<float>& weights, FloatCartesianCircle& circle)
{
    // fitCircle reads the weights by point index without a check, so the counts must match before
    // the call.
    if (weights.size() != points.size())
        return false;
    return fitCircle(points, &weights, circle);
}

bool fitCircleToPointsRANSAC(const std::vector<FloatCartesianPoint>& points, int trials,
                             FloatCartesianCircle& circle)
{
    // A triple that defines no circle is no candidate: a zero-radius or
    // non-finite circle would otherwise collect the points near its centre.
    auto circleOf = [&points](const std::array<int32_t, 3>& sample, FloatCartesianCircle& model) {
        // A sample that repeats an index yields two equal points, which circleThrough refuses.
        return circleThrough(points[sample[0]], points[sample[1]], points[sample[2]], model);
    };
    // Unlike the line fit, no trial is added to the limit: the search may end
    // with the trial that improved it.
    return ransac::fitByConsensus<3>(points, trials, 0, 2, circleOf, errorFrom,
                                     fitCircleToWeightedPoints, circle);
}

}  // namespace lmsx
