/*
 * Builds lines from points, slopes or regressions and measures points against them. The
 * constructors with arguments derive the intercepts along with the slope, and the queries pick
 * their special cases by these values, so all three have to agree. The plain and weighted fits
 * share fitLine, which gathers sums and lets solveLine choose a regression direction; the RANSAC
 * fit takes its candidates from point pairs and passes the weighted fit along for the refit.
 * Distances to sloped lines use a sine that is computed on first need and kept in the object, so
 * even const queries may write to it.
 */
#include "vision/Math/CartesianLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "vision/Math/RansacConsensus.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Both limits count as inside. A NaN fails the comparisons and so counts as outside.
bool within(float v, float low, float high) { return v >= low && v <= high; }

// Weighted sums of the least-squares fit; unit weights give the plain fit.
struct LineSums {
    // Kept in double because solveLine subtracts products of these sums, which can be large and
    // nearly equal.
    double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;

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
    }
};

bool allCoincide(const std::vector<FloatCartesianPoint>& points)
{
    return std::all_of(points.begin(), points.end(),
                       [&](const FloatCartesianPoint& p) { return p == points.front(); });
}

// Both regressions from the sums, the one with the smaller unweighted
// residual taken. A direction whose coefficients are not finite is never
// taken, so degenerate sums fail instead of giving a NaN line.
bool solveLine(const std::vector<FloatCartesianPoint>& points, const LineSums& s,
               FloatCartesianLine& line)
{
    // d1 is 0 when all x are equal, d2 when all y are equal. For (2,0), (2,1), (2,3) with unit
    // weights, d1 = 3*12 - 6*6 = 0 and m is NaN, while d2 = 3*10 - 4*4 = 14 gives j = 0 and k =
    // (6*10 - 4*8) / 14 = 2, the vertical line x = 2.
    const double d1 = s.n * s.sxx - s.sx * s.sx;
    const double m = (s.n * s.sxy - s.sx * s.sy) / d1;
    const double b = (s.sy * s.sxx - s.sx * s.sxy) / d1;
    const double d2 = s.n * s.syy - s.sy * s.sy;
    const double j = (s.n * s.sxy - s.sx * s.sy) / d2;
    const double k = (s.sx * s.syy - s.sy * s.sxy) / d2;

    double ey = 0.0;
    double ex = 0.0;
    for (const FloatCartesianPoint& p : points) {
        const double ry = p.y - (m * p.x + b);
        const double rx = p.x - (j * p.y + k);
        ey += ry * ry;
        ex += rx * rx;
    }

    const bool yOnXUsable = std::isfinite(m) && std::isfinite(b);
    const bool xOnYUsable = std::isfinite(j) && std::isfinite(k);
    // Equal residuals favour y-on-x. A NaN residual loses to a number, and if both are NaN, y-on-x
    // is tried first; the swap below then replaces a choice whose coefficients are not finite.
    bool takeYOnX = std::isnan(ex) || (!std::isnan(ey) && ey <= ex);
    if (takeYOnX && !yOnXUsable)
        takeYOnX = false;
    else if (!takeYOnX && !xOnYUsable)
        takeYOnX = true;
    // A choice that is still unusable after the swap means that neither direction works; line
    // keeps its old value.
    if (takeYOnX ? !yOnXUsable : !xOnYUsable)
        return false;

    // The x-on-y fit reads x = j * y + k, so the slope is 1 / j and k is the x intercept. With j =
    // 0 the slope becomes infinite, which is how a vertical line is stored.
    if (takeYOnX)
        line = FloatCartesianLine(static_cast<float>(m), static_cast<float>(b), true);
    else
        line = FloatCartesianLine(static_cast<float>(1.0 / j), static_cast<float>(k), false);
    return true;
}

// Null weights stand for weight 1 at each point. Otherwise there must be an entry for each point,
// which fitLineToWeightedPoints checks beforehand.
bool fitLine(const std::vector<FloatCartesianPoint>& points, const std::vector<float>* weights,
             FloatCartesianLine& line)
{
    if (points.size() < 2 || allCoincide(points))
        return false;
    // Two distinct points fix the line exactly, so weights have no influence here.
    if (points.size() == 2) {
        line = FloatCartesianLine(points[0], points[1]);
        return true;
    }
    LineSums sums;
    for (size_t i = 0; i < points.size(); ++i)
        sums.add(points[i], weights ? (*weights)[i] : 1.0);
    return solveLine(points, sums, line);
}

// The returned function holds a reference, so line has to outlive it.
auto distanceFrom(const FloatCartesianLine& line)
{
    return [&line](const FloatCartesianPoint& p) {
        return static_cast<float>(line.distanceToPoint(p));
    };
}

}  // namespace

FloatCartesianLine::FloatCartesianLine(const FloatCartesianPoint& p1, const FloatCartesianPoint& p2)
{
    // Without this branch 0 / 0 would make the slope NaN. The division by zero gives a non-finite
    // x intercept, which marks the line as horizontal for intersection.
    if (p1 == p2) {
        mySlope = 0.0f;
        myYIntercept = p1.y;
        myXIntercept = -(p1.y / 0.0f);
        return;
    }
    const double dy = p2.y - p1.y;
    const double dx = p2.x - p1.x;
    mySlope = static_cast<float>(dy / dx);
    // With dx = 0 the slope is infinite and this result is infinite or NaN, the mark of a vertical
    // line. The two conditionals take the coordinate directly where the formula would not give a
    // finite intercept.
    myYIntercept = (dy == 0.0) ? p2.y : p2.y - mySlope * p2.x;
    myXIntercept = (dx == 0.0) ? p2.x : -(myYIntercept / mySlope);
}

FloatCartesianLine::FloatCartesianLine(const FloatCartesianPoint& p, float m) : mySlope(m)
{
    // An infinite or zero slope leaves one intercept finite, copied from p; the other comes out
    // non-finite on purpose, since intersection tests for that.
    if (std::isinf(m)) {
        myXIntercept = p.x;
        myYIntercept = -(p.x * m);
    } else if (m == 0.0f) {
        myYIntercept = p.y;
        myXIntercept = -(p.y / m);
    } else {
        myYIntercept = p.y - p.x * m;
        myXIntercept = p.x - p.y / m;
    }
}

FloatCartesianLine::FloatCartesianLine(float m, float intercept, bool isYIntercept) : mySlope(m)
{
    // The missing intercept follows from y = m * x + b. Slope 2 with y intercept 4 gives x
    // intercept -2. Slope 0 with a y intercept, or an infinite slope with an x intercept, gives
    // the non-finite mark.
    if (isYIntercept) {
        myYIntercept = intercept;
        myXIntercept = -(intercept / m);
    } else {
        myXIntercept = intercept;
        myYIntercept = -(intercept * m);
    }
}

void FloatCartesianLine::setSlope(float slope)
{
    // The cached sine belongs to the old slope; clearing its flag makes distanceToPoint and
    // printSummary compute it anew.
    mySlope = slope;
    mySinOfSlopeValid = false;
}

float FloatCartesianLine::computeSinOfSlope() const
{
    // The second argument 1 keeps the angle within a quarter turn of the x axis, so the sine has
    // the sign of the slope and an infinite slope gives 1 or -1.
    mySinOfSlope = static_cast<float>(std::sin(std::atan2(static_cast<double>(mySlope), 1.0)));
    mySinOfSlopeValid = true;
    return mySinOfSlope;
}

float FloatCartesianLine::computeCosOfSlope() const
{
    myCosOfSlope = static_cast<float>(std::cos(std::atan2(static_cast<double>(mySlope), 1.0)));
    myCosOfSlopeValid = true;
    return myCosOfSlope;
}

float FloatCartesianLine::getAngleRadians() const
{
    return static_cast<float>(std::atan2(static_cast<double>(mySlope), 1.0));
}

float FloatCartesianLine::getAngleDegrees() const
{
    const float radians = static_cast<float>(std::atan2(static_cast<double>(mySlope), 1.0));
    return static_cast<float>(static_cast<double>(radians) * 57.295827908797776);
}

float FloatCartesianLine::getAngleBetweenLines(const FloatCartesianLine& other) const
{
    // The angles come through the virtual getAngleDegrees, so a derived class brings in its own
    // direction.
    return other.getAngleDegrees() - getAngleDegrees();
}

FloatCartesianPoint FloatCartesianLine::intersection(const FloatCartesianLine& other) const
{
    const FloatCartesianPoint nowhere(kInfinity, kInfinity);
    const bool thisVertical = !std::isfinite(myYIntercept);
    const bool otherVertical = !std::isfinite(other.myYIntercept);
    if (thisVertical && otherVertical)
        return nowhere;
    // The vertical line fixes x, and the other line is evaluated there. The general formula below
    // would work with infinite slopes and intercepts and give no usable point.
    if (thisVertical || otherVertical) {
        const FloatCartesianLine& vertical = thisVertical ? *this : other;
        const FloatCartesianLine& sloped = thisVertical ? other : *this;
        const float x = vertical.myXIntercept;
        const double y = static_cast<double>(sloped.mySlope) * x + sloped.myYIntercept;
        return FloatCartesianPoint(x, static_cast<float>(y));
    }

    const bool thisHorizontal = !std::isfinite(myXIntercept);
    const bool otherHorizontal = !std::isfinite(other.myXIntercept);
    if (thisHorizontal && otherHorizontal)
        return nowhere;
    if (thisHorizontal || otherHorizontal) {
        const FloatCartesianLine& horizontal = thisHorizontal ? *this : other;
        const FloatCartesianLine& sloped = thisHorizontal ? other : *this;
        const float y = horizontal.myYIntercept;
        return FloatCartesianPoint((y - sloped.myYIntercept) / sloped.mySlope, y);
    }

    // Equating both lines gives x. For y = x + 1 and y = -x + 3, x = (3 - 1) / (1 + 1) = 1 and y =
    // 2. Equal slopes divide by zero, so parallel sloped lines yield non-finite coordinates.
    const float x = (other.myYIntercept - myYIntercept) / (mySlope - other.mySlope);
    const double y = static_cast<double>(mySlope) * x + myYIntercept;
    return FloatCartesianPoint(x, static_cast<float>(y));
}

double FloatCartesianLine::distanceToPoint(const FloatCartesianPoint& p) const
{
    if (std::isinf(mySlope))
        return std::fabs(p.x - myXIntercept);
    if (mySlope == 0.0f)
        return std::fabs(p.y - myYIntercept);
    if (!mySinOfSlopeValid)
        computeSinOfSlope();
    // The bracket is the horizontal offset of p from the line, and the sine turns it into the
    // perpendicular one. For y = x and p = (2, 0) the offset is 2 and the distance 2 * 0.7071 =
    // 1.414. Slope 0 must be handled before, as it would divide by zero.
    return std::fabs(mySinOfSlope * (p.x - (p.y - myYIntercept) / mySlope));
}

FloatCartesianPoint FloatCartesianLine::computeClosestPoint(const FloatCartesianPoint& p) const
{
    if (std::isinf(mySlope))
        return FloatCartesianPoint(myXIntercept, p.y);
    if (mySlope == 0.0f)
        return FloatCartesianPoint(p.x, myYIntercept);
    // For y = x and p = (2, 0) the perpendicular is y = -x + 2, and the two meet at (1, 1).
    const FloatCartesianLine perpendicular(p, static_cast<float>(-1.0 / mySlope));
    return perpendicular.intersection(*this);
}

bool FloatCartesianLine::getBoundedBoxEndpoints(FloatCartesianPoint& p1, FloatCartesianPoint& p2,
                                                float width, float height) const
{
    const float s = mySlope;
    const float c = myYIntercept;
    const float xi = myXIntercept;
    auto set = [&](FloatCartesianPoint a, FloatCartesianPoint b) {
        p1 = a;
        p2 = b;
        return true;
    };

    if (!std::isfinite(s)) {
        if (!within(xi, 0.0f, width))
            return false;
        return set({xi, 0.0f}, {xi, height});
    }
    if (s == 0.0f) {
        if (!within(c, 0.0f, height))
            return false;
        return set({0.0f, c}, {width, c});
    }

    // The line meets the four box sides at c (left), h (right), xi (y = 0) and l (y = height); the
    // branches below pick two of them that lie on the box. With width 10, height 5, s = 1 and c =
    // 2, h = 12 and xi = -2 are outside and l = 3 is inside, giving (0, 2) and (3, 5).
    const float h = s * width + c;     // y at the right edge
    const float l = (height - c) / s;  // x at the bottom edge
    const bool hIn = within(h, 0.0f, height);
    const bool lIn = within(l, 0.0f, width);
    const bool xiIn = within(xi, 0.0f, width);

    // Corners come before the general cases because two sides share the crossing there. Here the
    // left-edge branch would accept xi = 0 and could return the origin twice.
    if (c == 0.0f && xi == 0.0f) {  // through the corner at the origin
        if (hIn)
            return set({0.0f, 0.0f}, {width, h});
        if (lIn)
            return set({0.0f, 0.0f}, {l, height});
        return false;
    }
    // Here l is 0, so the left-edge branch could return (0, height) as both ends; l is therefore
    // not tried.
    if (c == height) {
        if (hIn)
            return set({0.0f, c}, {width, h});
        if (xiIn)
            return set({0.0f, c}, {xi, 0.0f});
        return false;
    }
    if (within(c, 0.0f, height)) {  // enters through the left edge
        if (hIn)
            return set({0.0f, c}, {width, h});
        if (xiIn)
            return set({0.0f, c}, {xi, 0.0f});
        if (lIn)
            return set({0.0f, c}, {l, height});
        return false;
    }
    if (xi == width) {  // through the corner (width, 0)
        if (lIn)
            return set({xi, 0.0f}, {l, height});
        return false;
    }
    if (xi >= 0.0f && xi < width) {  // enters through the top edge
        if (lIn)
            return set({xi, 0.0f}, {l, height});
        if (hIn)
            return set({xi, 0.0f}, {width, h});
        return false;
    }
    if (h == height)  // only touches the corner (width, height)
        return false;
    // What remains cuts off the corner (width, height). In a 10 x 10 box, y = -x + 15 gives (10,
    // 5) and (5, 10).
    if (hIn && lIn)
        return set({width, h}, {l, height});
    return false;
}

float FloatCartesianLine::computeTotalError(const std::vector<FloatCartesianPoint>& points) const
{
    float total = 0.0f;
    for (const FloatCartesianPoint& p : points)
        total = static_cast<float>(total + distanceToPoint(p));
    return total;
}

float FloatCartesianLine::computeRMSError(const std::vector<FloatCartesianPoint>& points) const
{
    float sum = 0.0f;
    for (const FloatCartesianPoint& p : points) {
        const float d = static_cast<float>(distanceToPoint(p));
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<float>(points.size()));
}

void FloatCartesianLine::printSummary() const
{
    if (!mySinOfSlopeValid)
        computeSinOfSlope();
    conPrintf("Line: slope=%f, sin(slope)=%f, y-intercept=%f, x-intercept=%f\n", mySlope,
              mySinOfSlope, myYIntercept, myXIntercept);
}

bool fitLineToPoints(const std::vector<FloatCartesianPoint>& points, FloatCartesianLine& line)
{
    return fitLine(points, nullptr, line);
}

bool fitLineToWeightedPoints(const std::vector<FloatCartesianPoint>& points,
                             const std::vector<float>& weights, FloatCartesianLine& line)
{
    // fitLine reads the weights by point index, so the counts have to match before it is called.
    if (weights.size() != points.size())
        return false;
    return fitLine(points, &weights, line);
}

bool fitLineToPointsRANSAC(const std::vector<FloatCartesianPoint>& points, int trials,
                           FloatCartesianLine& line)
{
    // Two equal sample points still give a model, the horizontal line through them, so no sample
    // is turned down here.
    auto lineThrough = [&points](const std::array<int32_t, 2>& sample, FloatCartesianLine& model) {
        model = FloatCartesianLine(points[sample[0]], points[sample[1]]);
        return true;
    };
    return ransac::fitByConsensus<2>(points, trials, 1, 1, lineThrough, distanceFrom,
                                     fitLineToWeightedPoints, line);
}

void filterPointsNearLine(const FloatCartesianLine& line,
                          const std::vector<FloatCartesianPoint>& points, float maxDistance,
                          std::vector<FloatCartesianPoint>& near,
                          std::vector<FloatCartesianPoint>& far)
{
    for (const FloatCartesianPoint& p : points) {
        // A NaN distance fails the comparison, so such a point goes to far.
        if (static_cast<float>(line.distanceToPoint(p)) <= maxDistance)
            near.push_back(p);
        else
            far.push_back(p);
    }
}

}  // namespace lmsx
