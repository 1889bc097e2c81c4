/*
 * Cuts an infinite line down to the stretch its points cover, and gives segments a direction that
 * the slope alone cannot hold. The trimming functions build a frame with lineFrame, reduce points
 * to abscissae, choose a low and a high one and map them back with onLine. trimLineToBestSegment
 * chains these steps: longest run, weighted re-fit, run on the new line, then handleSegmentEnds.
 * Abscissae are comparable only within one frame, so a new line needs a new frame and window.
 */
#include "vision/Math/CartesianLineSegment.h"

#include <algorithm>
#include <cmath>

#include "vision/Math/PointTransform.h"
#include "vision/Math/Trigonometry.h"

namespace lmsx {

namespace {

constexpr double kDegreesToRadians = 0.017453292519944444;
// Slack around a segment's abscissae when points near it are collected.
constexpr float kWindowSlack = 0.1f;
// Points closer to the line than this count as lying on it.
constexpr float kOnLineDistance = 2.0f;

// Maps the line onto the x axis. A horizontal line is only shifted; any other
// line is rotated about its x intercept by minus its direction, taken through
// the virtual slot so that a segment brings its own direction.
PointTransform lineFrame(const FloatCartesianLine& line)
{
    // The x intercept serves as the pivot, so a line without a finite one is shifted instead; y =
    // 3 is moved by -3 in y. The cosine and sine are set here together with myRot and have to
    // match it.
    PointTransform t;
    const float xIntercept = line.getXIntercept();
    if (!std::isfinite(xIntercept)) {
        t.myTrans = FloatCartesianPoint(0.0f, -line.getYIntercept());
        return t;
    }
    t.myRotOrig = FloatCartesianPoint(xIntercept, 0.0f);
    t.myRot = -line.getAngleRadians();
    t.myCos = static_cast<float>(std::cos(static_cast<double>(t.myRot)));
    t.mySin = static_cast<float>(std::sin(static_cast<double>(t.myRot)));
    return t;
}

// With ordinate 0 the mapped-back point lies on the line itself, so this drops a point's distance
// from it.
FloatCartesianPoint onLine(const PointTransform& frame, float abscissa)
{
    return frame.applyReverse(FloatCartesianPoint(abscissa, 0.0f));
}

std::vector<float> sortedAbscissae(const PointTransform& frame,
                                   const std::vector<FloatCartesianPoint>& points)
{
    std::vector<float> values;
    values.reserve(points.size());
    for (const FloatCartesianPoint& p : points)
        values.push_back(frame.apply(p).x);
    std::sort(values.begin(), values.end());
    return values;
}

// The abscissa window around a segment's two ends in the given frame.
struct Window {
    float low;
    float high;

    bool contains(float v) const { return v >= low && v <= high; }
};

// Expects the start to have the lower abscissa in this frame. Segments computed from the same line
// meet this, as their start comes from the lower end of the sorted values.
Window windowAround(const PointTransform& frame, const CartesianLineSegment& segment)
{
    return {frame.apply(segment.myStartPoint).x - kWindowSlack,
            frame.apply(segment.myEndPoint).x + kWindowSlack};
}

// Returns the points in their original coordinates and order; the frame only serves the test.
std::vector<FloatCartesianPoint> pointsInWindow(const PointTransform& frame, const Window& window,
                                                const std::vector<FloatCartesianPoint>& points)
{
    std::vector<FloatCartesianPoint> inside;
    for (const FloatCartesianPoint& p : points) {
        if (window.contains(frame.apply(p).x))
            inside.push_back(p);
    }
    return inside;
}

}  // namespace

CartesianLineSegment::CartesianLineSegment(const FloatCartesianPoint& p1,
                                           const FloatCartesianPoint& p2)
    : FloatCartesianLine(p1, p2), myStartPoint(p1), myEndPoint(p2)
{
}

// Both ends are equal, so no direction could be derived from them; the fixed angle supplies it.
CartesianLineSegment::CartesianLineSegment(const FloatCartesianPoint& p, float slope,
                                           float angleDegrees)
    : FloatCartesianLine(p, slope), myStartPoint(p), myEndPoint(p), myHasFixedAngle(true),
      myFixedAngleDegrees(angleDegrees)
{
}

float CartesianLineSegment::getAngleRadians() const
{
    if (myHasFixedAngle)
        return static_cast<float>(static_cast<double>(myFixedAngleDegrees) * kDegreesToRadians);
    // Using both differences keeps the direction: from (0, 0) to (-1, -1) this gives -135 degrees,
    // while the slope alone would give 45.
    return std::atan2(myEndPoint.y - myStartPoint.y, myEndPoint.x - myStartPoint.x);
}

float CartesianLineSegment::getAngleDegrees() const
{
    if (myHasFixedAngle)
        return myFixedAngleDegrees;
    return getAngleRadians() * TRIG_RADIANS_TO_DEGREES;
}

float CartesianLineSegment::getAngleBetweenLines(const CartesianLineSegment& other) const
{
    // From 170 to -170 the difference is -340, which wraps to 20. One correction is enough as long
    // as both angles lie within [-180, 180].
    float d = other.getAngleDegrees() - getAngleDegrees();
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

FloatCartesianPoint CartesianLineSegment::computeClosestPoint(const FloatCartesianPoint& p) const
{
    // The foot is not limited to the segment and may lie beyond either end.
    return FloatCartesianLine::computeClosestPoint(p);
}

void CartesianLineSegment::getBoundedBoxEndpoints(FloatCartesianPoint& first,
                                                  FloatCartesianPoint& second, int width,
                                                  int height) const
{
    FloatCartesianPoint a;
    FloatCartesianPoint b;
    // The return value is not needed: on a miss a and b keep their initial values and are handed
    // out as they are.
    FloatCartesianLine::getBoundedBoxEndpoints(a, b, static_cast<float>(width),
                                               static_cast<float>(height));
    bool aFirst;
    if (myStartPoint == myEndPoint) {
        // No extent to order by: the direction decides (downwards on the image first).
        aFirst = (getAngleDegrees() > 0.0f) ? (a.y < b.y) : (b.y < a.y);
    } else if (myStartPoint.x != myEndPoint.x) {
        // The product is positive when a and b are ordered like start and end. With a.x = 10, b.x
        // = 0, start x 8 and end x 2, 10 * 6 > 0 puts a first. A vertical segment has no
        // difference in x, so y decides below.
        aFirst = (a.x - b.x) * (myStartPoint.x - myEndPoint.x) > 0.0f;
    } else {
        aFirst = (a.y - b.y) * (myStartPoint.y - myEndPoint.y) > 0.0f;
    }
    first = aFirst ? a : b;
    second = aFirst ? b : a;
}

bool trimLineToLongestSegment(const FloatCartesianLine& line,
                              const std::vector<FloatCartesianPoint>& points,
                              CartesianLineSegment& result)
{
    if (points.empty())
        return true;
    // The frame is complete before result is written, and line is not read afterwards.
    const PointTransform frame = lineFrame(line);
    const std::vector<float> s = sortedAbscissae(frame, points);
    result = CartesianLineSegment(onLine(frame, s.front()), onLine(frame, s.back()));
    return true;
}

bool computeLongestSegmentWithoutGaps(const FloatCartesianLine& line,
                                      const std::vector<FloatCartesianPoint>& points,
                                      float maxGap, CartesianLineSegment& result)
{
    if (points.empty())
        return true;
    const PointTransform frame = lineFrame(line);
    const std::vector<float> s = sortedAbscissae(frame, points);

    // Starting with a zero-length run at the lowest abscissa covers a single point and points that
    // are all isolated, where no run is longer than 0.
    float bestStart = s[0];
    float bestEnd = s[0];
    float bestLength = 0.0f;
    float runStart = s[0];
    // Reads runStart by reference, so a run has to be offered before runStart moves on. The strict
    // comparison keeps the earlier of two equal runs.
    auto offer = [&](float end) {
        const float length = std::fabs(end - runStart);
        if (length > bestLength) {
            bestStart = runStart;
            bestEnd = end;
            bestLength = length;
        }
    };
    // With abscissae 0, 1, 2, 10, 11, 12, 13 and maxGap 3, the gap of 8 closes the run 0 to 2 with
    // length 2, and the next run starts at 10.
    for (size_t i = 1; i < s.size(); ++i) {
        if (std::fabs(s[i] - s[i - 1]) > maxGap) {
            offer(s[i - 1]);
            runStart = s[i];
        }
    }
    // No gap follows the last run, so it is offered here; in the example 10 to 13 wins with length
    // 3.
    offer(s.back());

    result = CartesianLineSegment(onLine(frame, bestStart), onLine(frame, bestEnd));
    return true;
}

bool trimLineToBestSegment(const FloatCartesianLine& line,
                           const std::vector<FloatCartesianPoint>& points, float maxGap,
                           CartesianLineSegment& result)
{
    // With no points result stays as it was, and the re-fit below fails on the empty set.
    computeLongestSegmentWithoutGaps(line, points, maxGap, result);

    // Points near the run, weighted down by the square of their distance
    // from the line so that stragglers barely pull the re-fit.
    const PointTransform frame = lineFrame(line);
    const Window window = windowAround(frame, result);
    std::vector<FloatCartesianPoint> inliers;
    std::vector<float> weights;
    for (const FloatCartesianPoint& p : points) {
        const FloatCartesianPoint q = frame.apply(p);
        if (!window.contains(q.x))
            continue;
        inliers.push_back(p);
        // Weight 1 within one pixel avoids a division by zero and keeps near points from
        // dominating. Farther out, a distance of 2 gives 0.25 and 5 gives 0.04.
        weights.push_back(std::fabs(static_cast<double>(q.y)) < 1.0 ? 1.0f : 1.0f / (q.y * q.y));
    }

    FloatCartesianLine refit;
    if (!fitLineToWeightedPoints(inliers, weights, refit))
        return false;
    // The run uses only the inliers, but the window below is applied to all points again, so those
    // the first window left out can return.
    computeLongestSegmentWithoutGaps(refit, inliers, maxGap, result);

    const PointTransform refitFrame = lineFrame(refit);
    std::vector<FloatCartesianPoint> collected =
        pointsInWindow(refitFrame, windowAround(refitFrame, result), points);
    if (collected.size() < 2)
        return false;
    // The trimmed list is local and dropped; the call matters for the moved ends of result.
    handleSegmentEnds(collected, result);
    return true;
}

// A result of 0 can also mean that no point is near. handleSegmentEnds then finds 0 from both
// sides and keeps all points.
int findBreakPoint(std::vector<FloatCartesianPoint>& points, CartesianLineSegment& segment)
{
    for (size_t i = 0; i < points.size(); ++i) {
        if (static_cast<float>(segment.distanceToPoint(points[i])) <= kOnLineDistance)
            return static_cast<int>(i);
    }
    return 0;
}

void handleSegmentEnds(std::vector<FloatCartesianPoint>& points, CartesianLineSegment& segment)
{
    const int n = static_cast<int>(points.size());
    if (n < 3)
        return;
    const PointTransform frame = lineFrame(segment);

    std::vector<IndexedValue> order;
    order.reserve(points.size());
    for (int i = 0; i < n; ++i)
        order.push_back({frame.apply(points[i]).x, i});
    // Stable, so points with equal abscissae keep the caller's order.
    std::stable_sort(order.begin(), order.end(), indexedValueIsLesser);
    std::vector<FloatCartesianPoint> ordered;
    ordered.reserve(points.size());
    for (const IndexedValue& v : order)
        ordered.push_back(points[v.index]);

    // Searching the reversed list counts from the far end, and m turns that count back into an
    // index. For distances 5, 1, 1, 3, 1, 4, g = 1, h = 1 and m = 6 - 1 - 1 = 4, so points 1 to 4
    // stay, including the inner one at distance 3.
    int g = findBreakPoint(ordered, segment);
    std::reverse(ordered.begin(), ordered.end());
    const int h = findBreakPoint(ordered, segment);
    std::reverse(ordered.begin(), ordered.end());
    int m = n - 1 - h;

    // When the ends meet or cross, keep a pair of neighbours.
    if (g >= m) {
        // A single near point gives g == m. With five points and only index 3 near, g becomes 2
        // and points 2 and 3 stay; at index 0 the following point is added instead.
        if (m > 0) {
            g = m - 1;
        } else if (g < n - 1) {
            m = g + 1;
        } else {
            g = 0;
            m = n - 1;
        }
    }

    // The caller's vector is replaced by the kept points in order along the segment. The frame was
    // taken before the ends move, so both projections refer to the same line.
    points.assign(ordered.begin() + g, ordered.begin() + m + 1);
    segment.myStartPoint = onLine(frame, frame.apply(points.front()).x);
    segment.myEndPoint = onLine(frame, frame.apply(points.back()).x);
}

bool indexedValueIsLesser(const IndexedValue& a, const IndexedValue& b)
{
    // The index takes no part, so ties are left to the sort.
    return a.value < b.value;
}

}  // namespace lmsx
