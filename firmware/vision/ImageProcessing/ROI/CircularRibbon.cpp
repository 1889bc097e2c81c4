/*
 * Implements an annular-sector region that is scanned along a circular arc, with span samples laid
 * out radially across it. Methods that change the geometry store the new values, mark the caches
 * stale and rebuild the bounding box, so later queries see matching state. Sample positions and
 * display arcs walk from the start angle by a signed step, while the containment test and the
 * pixel segments compare radius and angle directly. Both kinds rely on the stored angles lying
 * within one turn and on the direction flag to choose which way round the arc goes.
 */
#include "vision/ImageProcessing/ROI/CircularRibbon.h"

#include <algorithm>
#include <cmath>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Directions in which a circle reaches its largest and smallest y; updateBoundingBox compares the
// arc's end angles with them.
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;

}  // namespace

CircularRibbon::CircularRibbon() : Ribbon(RibbonType::CIRCULAR)
{
    markCachesStale();
    updateBoundingBox();
}

CircularRibbon::CircularRibbon(float centerX, float centerY, float spineRadius, float startAngle,
                               float endAngle, bool scanPositiveDirection, bool scanOutwards)
    : Ribbon(RibbonType::CIRCULAR)
{
    initialize(centerX, centerY, spineRadius, startAngle, endAngle, scanPositiveDirection,
               scanOutwards);
}

CircularRibbon::~CircularRibbon() = default;

void CircularRibbon::initialize(float centerX, float centerY, float spineRadius,
                                float startAngle, float endAngle, bool scanPositiveDirection,
                                bool scanOutwards)
{
    markCachesStale();
    myCenterX = centerX;
    myCenterY = centerY;
    mySpineRadius = std::fabs(spineRadius);
    // Both angles must land in [0, 2 pi), because angleInRange and updateBoundingBox compare them
    // directly with each other and with values in that range.
    myStartAngle = roi::wrapToOneTurn(startAngle);
    myEndAngle = roi::wrapToOneTurn(endAngle);
    myScanPositiveDirection = scanPositiveDirection ? 1 : 0;
    myScanOutwards = scanOutwards ? 1 : 0;
    // Comes last because the box is computed from the centre, radius, angles and direction stored
    // above.
    updateBoundingBox();
}

void CircularRibbon::setCenter(const FloatCartesianPoint& center)
{
    myCenterX = center.x;
    myCenterY = center.y;
    markCachesStale();
    updateBoundingBox();
}

void CircularRibbon::setSpineRadius(float radius)
{
    mySpineRadius = radius;
    markCachesStale();
    updateBoundingBox();
}

// The result depends on the radius at the time of the call, so the radius has to be set first and
// must not be 0. A later radius change keeps the rate per pixel and thereby alters the samples per
// degree.
void CircularRibbon::setSpineSampleRateInSamplesPerDegree(float samplesPerDegree)
{
    // One degree of arc is 2 pi r / 360 pixels of spine.
    setSpineSampleRate(360.0f * samplesPerDegree / (TRIG_TWO_PI * mySpineRadius));
}

void CircularRibbon::setSpineSampleRateInDegreesPerSample(float degreesPerSample)
{
    // Reciprocal form of the conversion above: 0.5 degrees per sample gives the same rate as 2
    // samples per degree.
    setSpineSampleRate(360.0f / (degreesPerSample * TRIG_TWO_PI * mySpineRadius));
}

FloatCartesianPoint CircularRibbon::getStartPoint() const
{
    return FloatCartesianPoint(mySpineRadius * std::cos(myStartAngle) + myCenterX,
                               mySpineRadius * std::sin(myStartAngle) + myCenterY);
}

FloatCartesianPoint CircularRibbon::getEndPoint() const
{
    return FloatCartesianPoint(mySpineRadius * std::cos(myEndAngle) + myCenterX,
                               mySpineRadius * std::sin(myEndAngle) + myCenterY);
}

// Returns the sweep in radians, irrespective of sign. The plain difference of the angles is the
// arc that does not cross 0; if the scan direction leads through 0, the rest of the turn is taken.
// Start 5.5 and end 0.5 give a difference of 5: scan-negative the extent is 5, scan-positive it is
// 2 pi - 5, about 1.28.
float CircularRibbon::angularExtent() const
{
    if (isClosedLoop())
        return TRIG_TWO_PI;
    const float extent = std::fabs(myEndAngle - myStartAngle);
    const bool positive = myScanPositiveDirection != 0;
    if ((myEndAngle <= myStartAngle && positive) || (myStartAngle <= myEndAngle && !positive))
        return TRIG_TWO_PI - extent;
    return extent;
}

// Expects an angle in [0, 2 pi) and counts both ends as inside. A range that passes through 0
// falls into two parts, so the two comparisons are joined by "or". Scan-positive from 5.5 to 0.5,
// the angle 6.0 passes the first, 0.2 passes the second and 3.0 fails both.
bool CircularRibbon::angleInRange(float angle) const
{
    const float s = myStartAngle;
    const float e = myEndAngle;
    if (s == e)
        return true;
    if (myScanPositiveDirection != 0)
        return e > s ? (angle >= s && angle <= e) : (angle >= s || angle <= e);
    // Counting down, the ends swap roles: from 0.5 to 5.5 the arc runs down through 0, so it holds
    // angles up to 0.5 and from 5.5 on.
    return e < s ? (angle >= e && angle <= s) : (angle >= e || angle <= s);
}

float CircularRibbon::spineAngleStep() const
{
    // The inverse rate is the pixel distance between samples; divided by the radius it becomes
    // radians. Rate 2 and radius 50 give 0.5 / 50 = 0.01.
    const float step = (1.0f / mySpineSampleRate) / mySpineRadius;
    return myScanPositiveDirection != 0 ? step : -step;
}

float CircularRibbon::getSpineLength() const
{
    return angularExtent() * mySpineRadius;
}

int32_t CircularRibbon::getSpineSampleCount() const
{
    return spineSampleCountFor(getSpineLength());
}

int32_t CircularRibbon::getSpanSampleCount() const
{
    return spanSampleCountFor(getSpanLength());
}

bool CircularRibbon::isPointInROI(const FloatCartesianPoint& p) const
{
    const float outer = mySpineRadius + mySpan * 0.5f;
    // A span wider than twice the radius would make this negative; at 0 the region reaches the
    // centre and becomes a sector of a disc.
    const float inner = std::max(mySpineRadius - mySpan * 0.5f, 0.0f);
    const float dx = myCenterX - p.x;
    const float dy = myCenterY - p.y;
    const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    // Written as a negated range test so that a NaN distance is rejected too.
    if (!(d >= inner && d <= outer))
        return false;
    float angle = std::atan2(p.y - myCenterY, p.x - myCenterX);
    // atan2 yields -pi to pi, whereas angleInRange needs [0, 2 pi): -pi / 2 becomes 3 pi / 2.
    if (angle < 0.0f)
        angle += TRIG_TWO_PI;
    return angleInRange(angle);
}

void CircularRibbon::getInnerArcDisplayPoints(std::vector<FloatCartesianPoint>& points) const
{
    // Not clamped at 0: once the span reaches the centre, the radius is no longer positive and the
    // list comes back empty.
    getArcDisplayPoints(mySpineRadius - mySpan * 0.5f, points);
}

void CircularRibbon::getSpineArcDisplayPoints(std::vector<FloatCartesianPoint>& points) const
{
    getArcDisplayPoints(mySpineRadius, points);
}

void CircularRibbon::getOuterArcDisplayPoints(std::vector<FloatCartesianPoint>& points) const
{
    getArcDisplayPoints(mySpineRadius + mySpan * 0.5f, points);
}

void CircularRibbon::getArcDisplayPoints(float radius,
                                         std::vector<FloatCartesianPoint>& points) const
{
    points.clear();
    // Also turns away NaN. A zero radius would make the step infinite, and a negative one would
    // reverse the walk.
    if (!(radius > 0.0f))
        return;
    const bool positive = myScanPositiveDirection != 0;
    // Turning by 1 / radius moves one pixel along the arc, so larger radii give more points:
    // radius 100 over a quarter turn from angle 0 gives 158.
    const float step = positive ? 1.0f / radius : -1.0f / radius;
    const float extent = angularExtent();
    // The limit may lie above 2 pi or below 0. Leaving it unwrapped lets the angle run one way
    // across 0 with a single comparison, and sine and cosine accept such angles.
    const float limit = positive ? myStartAngle + extent : myStartAngle - extent;
    for (float g = myStartAngle; positive ? g <= limit : g >= limit;) {
        points.emplace_back(radius * std::cos(g) + myCenterX, radius * std::sin(g) + myCenterY);
        const float next = g + step;
        // A radius so large that a step no longer moves the angle ends the walk.
        if (next == g)
            break;
        g = next;
    }
}

// Maps a sample position, x along the spine and y across the span, to image pixels. It uses the
// same step and span direction as computeSpinePoints, so the two must be changed together.
FloatCartesianPoint CircularRibbon::getImageCoordinate(const FloatCartesianPoint& sample) const
{
    const float g = myStartAngle + spineAngleStep() * sample.x;
    FloatCartesianPoint spanStep(std::cos(g) / mySpanSampleRate, std::sin(g) / mySpanSampleRate);
    if (myScanOutwards == 0)
        spanStep = spanStep * -1.0f;
    // Integer halving puts the spine on a whole sample: 7 span samples give 3, and 8 give 4, which
    // leaves four samples before the spine and three after it.
    const float h = static_cast<float>(getSpanSampleCount() / 2);
    const FloatCartesianPoint onSpine(mySpineRadius * std::cos(g) + myCenterX,
                                      mySpineRadius * std::sin(g) + myCenterY);
    return onSpine + spanStep * (sample.y - h);
}

void CircularRibbon::computeSpinePoints(std::vector<SpinePoint>& points) const
{
    points.clear();
    const float step = spineAngleStep();
    const int32_t count = getSpineSampleCount();
    // A negative count would turn into a huge size in the cast; clamped to 0 it reserves nothing,
    // and the loop adds no points.
    points.reserve(static_cast<size_t>(std::max(count, 0)));
    float g = myStartAngle;
    for (int32_t i = 0; static_cast<float>(i) < static_cast<float>(count); ++i) {
        const float c = std::cos(g);
        const float s = std::sin(g);
        FloatCartesianPoint spanStep(c / mySpanSampleRate, s / mySpanSampleRate);
        if (myScanOutwards == 0)
            spanStep = spanStep * -1.0f;
        points.push_back({toFixed(mySpineRadius * c + myCenterX),
                          toFixed(mySpineRadius * s + myCenterY), toFixed(spanStep.x),
                          toFixed(spanStep.y)});
        // The angle is accumulated, so rounding can build up along the arc and differ slightly
        // from getImageCoordinate, which multiplies the step by the sample index.
        g += step;
    }
}

void CircularRibbon::scaleUp(float factor)
{
    myCenterX *= factor;
    myCenterY *= factor;
    mySpineRadius *= factor;
    mySpan *= factor;
    markCachesStale();
    updateBoundingBox();
}

// Gathers the points that can be extreme: the corners at both ends of the sector and those axis
// points of the outer circle that the sweep passes. Between two neighbouring axis points a circle
// only rises or falls in x and y, so no other arc points are needed.
void CircularRibbon::updateBoundingBox()
{
    const float outer = mySpineRadius + mySpan * 0.5f + 0.5f;
    const float inner = mySpineRadius - mySpan * 0.5f - 0.5f;
    // From here on the sweep runs from o to t with increasing angle. A scan-negative arc from 1.0
    // to 5.0 becomes o = 5.0 and t = 1.0, which wraps through 0.
    float o = myStartAngle;
    float t = myEndAngle;
    if (myScanPositiveDirection == 0)
        std::swap(o, t);

    std::vector<FloatCartesianPoint> points;
    auto onCircle = [&](float radius, float angle) {
        points.emplace_back(myCenterX + radius * std::cos(angle),
                            myCenterY + radius * std::sin(angle));
    };
    const FloatCartesianPoint axis[] = {{myCenterX + outer, myCenterY},
                                        {myCenterX, myCenterY + outer},
                                        {myCenterX - outer, myCenterY},
                                        {myCenterX, myCenterY - outer}};
    if (myStartAngle == myEndAngle) {
        points.assign(std::begin(axis), std::end(axis));
    } else {
        if (t > o) {
            // Without a wrap the sweep can touch angle 0 only where it begins.
            if (o == 0.0f)
                points.push_back(axis[0]);
            if (o <= kHalfPi && kHalfPi <= t)
                points.push_back(axis[1]);
            if (o <= TRIG_PI && TRIG_PI <= t)
                points.push_back(axis[2]);
            if (o <= kThreeHalfPi && kThreeHalfPi <= t)
                points.push_back(axis[3]);
        } else {
            // A wrapping sweep contains angle 0, and another axis is inside if it lies after o or
            // before t. With o = 4 and t = 2 that adds pi / 2 and 3 pi / 2 but not pi.
            points.push_back(axis[0]);
            if (o <= kHalfPi || t >= kHalfPi)
                points.push_back(axis[1]);
            if (o <= TRIG_PI || t >= TRIG_PI)
                points.push_back(axis[2]);
            if (o <= kThreeHalfPi || t >= kThreeHalfPi)
                points.push_back(axis[3]);
        }
        // The inner corners count as well: on a short arc away from the axes, the side facing the
        // centre is bounded by them.
        onCircle(outer, o);
        onCircle(inner, o);
        onCircle(outer, t);
        onCircle(inner, t);
    }

    setBoundingBoxFromPoints(points);
}

int32_t CircularRibbon::computeSampledImage(const Image<unsigned char>&,
                                            Image<unsigned char>&) const
{
    return 0;
}

void CircularRibbon::applyTransform(const PointTransform& transform)
{
    applyTransformToMasks(transform);
    const FloatCartesianPoint center =
        transform.apply(FloatCartesianPoint(myCenterX, myCenterY));
    // Going through initialize brings the turned angles back into one turn: 6.0 turned by 0.5 is
    // stored as about 0.217.
    initialize(center.x, center.y, mySpineRadius, myStartAngle + transform.myRot,
               myEndAngle + transform.myRot, myScanPositiveDirection != 0, myScanOutwards != 0);
}

bool CircularRibbon::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    return boundingBoxWithin(minX, maxX, minY, maxY);
}

AreaROI* CircularRibbon::clone() const
{
    auto* copy = new CircularRibbon(myCenterX, myCenterY, mySpineRadius, myStartAngle,
                                    myEndAngle, myScanPositiveDirection != 0, myScanOutwards != 0);
    // The constructor takes neither span nor rates, so they are carried over here. The caller owns
    // the returned copy.
    copy->setSpan(mySpan);
    copy->setSpineSampleRate(mySpineSampleRate);
    copy->setSpanSampleRate(mySpanSampleRate);
    copyMasksTo(*copy);
    return copy;
}

void CircularRibbon::printSummary() const
{
    conPrintf("CircularRibbon: Center=(%.2f,%.2f), Radius=(%.2f), Range=(%.2f,%.2f deg [%s, %s])\n",
              myCenterX, myCenterY, mySpineRadius, myStartAngle * 57.29578f,
              myEndAngle * 57.29578f, myScanPositiveDirection != 0 ? "pos" : "neg",
              myScanOutwards != 0 ? "out" : "int");
}

// Tests pixel centres row by row within the square around the outer circle and joins neighbouring
// hits into runs.
void CircularRibbon::computeSegments(std::vector<ROISegment>& segments,
                                     std::vector<ROISegment>& maskedSegments, uint32_t& area,
                                     uint32_t& maskedArea) const
{
    startSegments(segments, maskedSegments, area, maskedArea);
    const float outer = mySpineRadius + mySpan * 0.5f;
    const float inner = std::max(mySpineRadius - mySpan * 0.5f, 0.0f);
    const float outer2 = outer * outer;
    const float inner2 = inner * inner;
    // The extra pixel on each side makes up for the conversion to whole numbers; x1 and y1 are
    // exclusive.
    const int32_t x0 = roi::toInt32(myCenterX - outer - 1.0f);
    const int32_t x1 = roi::toInt32(myCenterX + outer + 1.0f);
    const int32_t y0 = roi::toInt32(myCenterY - outer - 1.0f);
    const int32_t y1 = roi::toInt32(myCenterY + outer + 1.0f);
    // A row that crosses the hole gives two runs, hence twice the row count. The test keeps a
    // negative difference from becoming a huge size.
    if (y1 > y0)
        segments.reserve(2 * static_cast<size_t>(int64_t{y1} - y0));

    // The 64-bit counters keep increments and differences from overflowing even with bounds at the
    // ends of the int32 range.
    for (int64_t y = y0; y < y1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        int64_t runStart = 0;
        bool inRun = false;
        for (int64_t x = x0; x < x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float dx = myCenterX - px;
            const float dy = myCenterY - py;
            const float d2 = dx * dx + dy * dy;
            bool member = d2 >= inner2 && d2 <= outer2;
            // The costly atan2 is computed only for pixels already inside the annulus.
            if (member) {
                float angle = std::atan2(py - myCenterY, px - myCenterX);
                if (angle < 0.0f)
                    angle += TRIG_TWO_PI;
                member = angleInRange(angle);
            }
            if (member && !inRun) {
                runStart = x;
                inRun = true;
            } else if (!member && inRun) {
                // Segment ends are inclusive: a run starting at 4 with the first miss at 10 is
                // stored as 4 to 9 and adds 6 to the area.
                segments.push_back({static_cast<int32_t>(y), static_cast<int32_t>(runStart),
                                    static_cast<int32_t>(x - 1)});
                area += static_cast<uint32_t>(x - runStart);
                inRun = false;
            }
        }
        // A run that reaches the last column meets no miss to end it, so it is closed here.
        if (inRun) {
            segments.push_back({static_cast<int32_t>(y), static_cast<int32_t>(runStart),
                                static_cast<int32_t>(x1 - 1)});
            area += static_cast<uint32_t>(x1 - runStart);
        }
    }
    // Needs the finished runs and their total area, so it follows the scan.
    subtractMasks(segments, maskedSegments, area, maskedArea);
}

}  // namespace lmsx
