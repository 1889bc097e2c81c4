/*
 * Describes part of a circle by a start angle and a signed extent, and cuts a fitted circle down
 * to the stretch its edge points support. The trimming functions take the longest gap-free run
 * from computeLargestArc, collect the points in that angular window, and let handleArcEnds drop
 * doubtful points at both ends before it resets the angles. VersionOne wraps the same path in two
 * weighted re-fits. The break-point searches look only at the front of a list, so the points must
 * be in order around the circle first.
 */
#include "vision/Math/CircularArc.h"

#include <algorithm>
#include <cmath>

#include "vision/Math/BasicMath.h"
#include "vision/Math/CartesianLine.h"
#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Just below 2 pi: a largest arc this long covers the whole circle.
constexpr float kFullCircle = 6.2831845f;
constexpr float kArcWindowSlack = 0.000001f;
constexpr float kOnCircleDistance = 2.0f;
constexpr float kMinTangentGainPerPoint = 2.0f;

// Extents beyond this many turns are folded first: stepping by 2 pi in single
// precision would take too long, or never change the value at all.
constexpr float kLargeExtent = 64.0f * TRIG_TWO_PI;

float reduceExtent(float a)
{
    // An infinite value would keep the loops below running forever, because subtracting 2 pi
    // leaves it infinite; it is stored as it came.
    if (!std::isfinite(a))
        return a;
    a = foldManyTurns(a, kLargeExtent, TRIG_TWO_PI);
    // Both bounds are inclusive, so an extent of exactly one turn stays a whole circle instead of
    // collapsing to 0. An extent of 7.0 becomes about 0.717.
    while (a < -TRIG_TWO_PI)
        a += TRIG_TWO_PI;
    while (a > TRIG_TWO_PI)
        a -= TRIG_TWO_PI;
    return a;
}

float arcPointDistance(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Unsigned distance from the circle line: a point 3 pixels inside and one 3 pixels outside both
// give 3.
float radialError(const FloatCartesianCircle& circle, const FloatCartesianPoint& p)
{
    return std::fabs(arcPointDistance(p, circle.myCenter) - circle.myRadius);
}

float directionFromCenter(const FloatCartesianCircle& circle, const FloatCartesianPoint& p)
{
    return std::atan2(p.y - circle.myCenter.y, p.x - circle.myCenter.x);
}

float positiveAngle(float a) { return (a < 0.0f) ? a + TRIG_TWO_PI : a; }

float pointAngle(const FloatCartesianCircle& circle, const FloatCartesianPoint& p)
{
    return positiveAngle(directionFromCenter(circle, p));
}

// The points whose angle lies from start to end (radians, widened a little);
// an end below the start means the window wraps through angle 0.
std::vector<FloatCartesianPoint> pointsInAngularWindow(
    const FloatCartesianCircle& circle, float start, float end,
    const std::vector<FloatCartesianPoint>& points)
{
    // The slack is applied after both ends are brought to non-negative angles, so the points that
    // define the run are not lost to rounding.
    const float s = positiveAngle(start) - kArcWindowSlack;
    const float e = positiveAngle(end) + kArcWindowSlack;
    std::vector<FloatCartesianPoint> inside;
    for (const FloatCartesianPoint& p : points) {
        const float a = pointAngle(circle, p);
        // A window from -0.5 to 0.5 becomes 5.78 to 0.5; as the end is then the smaller, a point
        // passes if it lies above the start or below the end. Equal ends still give e > s thanks
        // to the slack, so they select a narrow window and not the whole circle.
        const bool in = (e > s) ? (a >= s && a <= e) : (a >= s || a <= e);
        if (in)
            inside.push_back(p);
    }
    return inside;
}

// 1 for points within a pixel of the circle, else 1 / error squared.
float fitWeight(const FloatCartesianCircle& circle, const FloatCartesianPoint& p)
{
    const float error = radialError(circle, p);
    // The cap at 1 avoids dividing by a tiny error and joins the falling branch without a jump: an
    // error of 2 weighs 0.25, an error of 4 weighs 0.0625.
    return (error <= 1.0f) ? 1.0f : 1.0f / (error * error);
}

std::vector<float> fitWeights(const FloatCartesianCircle& circle,
                              const std::vector<FloatCartesianPoint>& points)
{
    std::vector<float> weights;
    weights.reserve(points.size());
    for (const FloatCartesianPoint& p : points)
        weights.push_back(fitWeight(circle, p));
    return weights;
}

int largerBreakPoint(std::vector<FloatCartesianPoint>& points, CircularArc& arc)
{
    // Each search returns 0 for no cut, so the larger index satisfies both, and it stays inside
    // the first third.
    return std::max(findTangentBreakPoint(points, arc), findErrorBreakPoint(points, arc));
}

// result = the largest gap-free arc of the points on the circle, its run
// from start to end; true when it covers the whole circle.
bool largestArc(const FloatCartesianCircle& circle, float maxGap,
                const std::vector<FloatCartesianPoint>& points, CircularArc& result, float& start,
                float& end)
{
    const float extent = circle.computeLargestArc(points, maxGap, start, end);
    // The arc is assigned even when the run is the whole circle, so callers can return at once
    // with a complete result.
    result = CircularArc(circle, start, extent);
    return extent >= kFullCircle;
}

void traceStage(char stage, size_t count, const FloatCartesianCircle& circle,
                const CircularArc& arc)
{
    conPrintf("trimCircleToArc(%c): %d points\n", stage, static_cast<int>(count));
    circle.printSummary();
    conPrintf("arc start=%f, arc end=%f\n", arc.getStartAngleRads() * TRIG_RADIANS_TO_DEGREES,
              arc.getEndAngleRads() * TRIG_RADIANS_TO_DEGREES);
    conPrintf("\n");
}

}  // namespace

CircularArc::CircularArc(const FloatCartesianPoint& center, float radius)
    : FloatCartesianCircle(center, radius)
{
}

CircularArc::CircularArc(const FloatCartesianCircle& circle) : FloatCartesianCircle(circle) {}

CircularArc::CircularArc(const FloatCartesianPoint& center, float radius, float startAngle,
                         float arcAngle)
    : FloatCartesianCircle(center, radius)
{
    // Going through the setters keeps both angles in their reduced ranges whatever the caller
    // passes.
    setStartAngleRads(startAngle);
    setArcAngleRads(arcAngle);
}

CircularArc::CircularArc(const FloatCartesianCircle& circle, float startAngle, float arcAngle)
    : FloatCartesianCircle(circle)
{
    setStartAngleRads(startAngle);
    setArcAngleRads(arcAngle);
}

void CircularArc::setStartAngleRads(float angle) { myStartAngleRads = reduceAngle(angle); }

void CircularArc::setArcAngleRads(float angle) { myArcAngleRads = reduceExtent(angle); }

float CircularArc::getEndAngleRads() const
{
    return reduceAngle(myStartAngleRads + myArcAngleRads);
}

float CircularArc::getArcLength() const { return myArcAngleRads * myRadius; }

FloatCartesianPoint CircularArc::getStartPoint() const
{
    return FloatCartesianPoint(myCenter.x + myRadius * std::cos(myStartAngleRads),
                               myCenter.y + myRadius * std::sin(myStartAngleRads));
}

FloatCartesianPoint CircularArc::getEndPoint() const
{
    const float end = getEndAngleRads();
    return FloatCartesianPoint(myCenter.x + myRadius * std::cos(end),
                               myCenter.y + myRadius * std::sin(end));
}

// Compares the angle alone; the order of equal angles is left to the stable sort in handleArcEnds.
bool indexedAngleIsLesser(const IndexedAngle& a, const IndexedAngle& b)
{
    return a.angle < b.angle;
}

int findErrorBreakPoint(std::vector<FloatCartesianPoint>& points, CircularArc& arc)
{
    const int third = static_cast<int>(points.size() / 3);
    for (int i = 0; i < third; ++i) {
        // A return of 0 means either that the first point already fits or that no point in the
        // first third does; in both cases nothing is cut.
        if (radialError(arc, points[i]) <= kOnCircleDistance)
            return i;
    }
    return 0;
}

// Tries each cut i in the first third. The points before i are measured against the tangent at
// point i, the rest against the circle, and the cheapest split wins.
int findTangentBreakPoint(std::vector<FloatCartesianPoint>& points, CircularArc& arc)
{
    const float total = arc.computeTotalError(points);
    float best = total;
    float remaining = total;
    int result = 0;
    const int third = static_cast<int>(points.size() / 3);
    for (int i = 1; i < third; ++i) {
        const FloatCartesianPoint& p = points[i];
        // The tangent is perpendicular to the radius through p, so its slope is the negative
        // reciprocal of the radius slope.
        const FloatCartesianLine tangent(
            p, -(p.x - arc.myCenter.x) / (p.y - arc.myCenter.y));
        float lineError = 0.0f;
        for (int j = 0; j < i; ++j)
            lineError = static_cast<float>(lineError + tangent.distanceToPoint(points[j]));
        // Moves one more point out of the circle's share, so remaining covers the points from i
        // onwards when the candidate is formed.
        remaining = remaining - radialError(arc, points[i - 1]);
        const float candidate = remaining + lineError;
        if (candidate < best) {
            best = candidate;
            result = i;
        }
    }
    // The gain must pay for every point given up: lowering the error from 30 to 18 by cutting 4
    // points gains 3 per point and is accepted, while cutting 8 points for the same gain yields
    // 1.5 and is refused. Testing result first also avoids dividing by 0.
    if (result != 0 && (total - best) / static_cast<float>(result) >= kMinTangentGainPerPoint)
        return result;
    return 0;
}

void handleArcEnds(std::vector<FloatCartesianPoint>& points, CircularArc& arc)
{
    const int n = static_cast<int>(points.size());
    if (n < 7)
        return;
    const float start = positiveAngle(arc.myStartAngleRads);

    std::vector<IndexedAngle> order;
    order.reserve(points.size());
    // Angles are measured from the arc's start so that a run through angle 0 stays in one piece:
    // with a start of 6.0, a point at 0.2 gets 0.483 and sorts after the start.
    for (int i = 0; i < n; ++i)
        order.push_back({positiveAngle(pointAngle(arc, points[i]) - start), i});
    std::stable_sort(order.begin(), order.end(), indexedAngleIsLesser);
    std::vector<FloatCartesianPoint> ordered;
    ordered.reserve(points.size());
    for (const IndexedAngle& a : order)
        ordered.push_back(points[a.index]);

    const int first = largerBreakPoint(ordered, arc);
    // The searches examine only the front, so the list is reversed to examine the far end, then
    // restored so that first and last index the same order.
    std::reverse(ordered.begin(), ordered.end());
    const int k = largerBreakPoint(ordered, arc);
    std::reverse(ordered.begin(), ordered.end());
    // k counts from the far end. With 12 points each cut is at most 3, so at least indices 3 to 8
    // remain and front and back below are valid.
    const int last = n - 1 - k;

    points.assign(ordered.begin() + first, ordered.begin() + last + 1);
    arc.setStartAngleRads(directionFromCenter(arc, points.front()));
    // Read back after the setter because the stored angle is the reduced one, and the extent must
    // be measured from that.
    const float newStart = arc.myStartAngleRads;
    const float b = directionFromCenter(arc, points.back());
    // An end angle below the start means the arc crosses the pi boundary: from 3.0 to -3.0 the
    // extent is 2 pi - 6, about 0.283.
    arc.setArcAngleRads(b >= newStart ? b - newStart : TRIG_TWO_PI - (newStart - b));
}

bool trimCircleToArc(const FloatCartesianCircle& circle, float maxGap,
                     const std::vector<FloatCartesianPoint>& points, CircularArc& result)
{
    // Tested before result is touched, which is what leaves it unchanged on failure.
    if (!std::isfinite(circle.myRadius))
        return false;
    float s = 0.0f;
    float e = 0.0f;
    if (largestArc(circle, maxGap, points, result, s, e))
        return true;
    std::vector<FloatCartesianPoint> run = pointsInAngularWindow(circle, s, e, points);
    // Works on the local copy of the run; the caller's points stay as they are and only the arc
    // carries the outcome.
    handleArcEnds(run, result);
    return true;
}

bool trimCircleToArcVersionOne(const FloatCartesianCircle& circle, float maxGap,
                               const std::vector<FloatCartesianPoint>& points,
                               CircularArc& result)
{
    if (!std::isfinite(circle.myRadius))
        return false;
    float s = 0.0f;
    float e = 0.0f;
    if (largestArc(circle, maxGap, points, result, s, e))
        return true;
    traceStage('A', points.size(), circle, result);

    std::vector<FloatCartesianPoint> kept = pointsInAngularWindow(circle, s, e, points);
    FloatCartesianCircle refit;
    // The weights come from the distance to the incoming circle, so outlying points pull less on
    // the re-fit. On failure result keeps the arc found on the incoming circle.
    if (!fitCircleToWeightedPoints(kept, fitWeights(circle, kept), refit))
        return false;
    const bool wholeCircle = largestArc(refit, maxGap, kept, result, s, e);
    traceStage('B', kept.size(), refit, result);
    if (wholeCircle)
        return true;

    // Selects from the full input again, not from kept, so points excluded by the first window can
    // return if they fall inside the run on the re-fitted circle.
    kept = pointsInAngularWindow(refit, s, e, points);
    traceStage('C', kept.size(), result, result);
    handleArcEnds(kept, result);
    traceStage('D', kept.size(), result, result);

    std::vector<float> weights;
    weights.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // Weights are taken against the re-fitted circle that result now holds, for the points
        // that survived the end handling.
        weights.push_back(fitWeight(result, kept[i]));
        conPrintf("%d, %f", static_cast<int>(i), weights.back());
        kept[i].printSummary();
    }
    FloatCartesianCircle finalCircle;
    if (!fitCircleToWeightedPoints(kept, weights, finalCircle))
        return false;
    // Only centre and radius are replaced; start and extent stay as handleArcEnds set them.
    result.myCenter = finalCircle.myCenter;
    result.myRadius = finalCircle.myRadius;
    traceStage('E', kept.size(), finalCircle, result);
    return true;
}

}  // namespace lmsx
