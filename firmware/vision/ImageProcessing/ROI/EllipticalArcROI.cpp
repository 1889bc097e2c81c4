/*
 * Builds a grid of concentric elliptical arcs and measures distances along its primary path.
 * setParams checks the input and allocates the grid and its side arrays, but computePaths or
 * computePathsShell must run afterwards to fill points, corners, base points and arc lengths.
 * Sampling is done in the ellipse's own axes, and the pose then carries the points into the image.
 * Later transforms start from the base points, while the corners stay as computed and are moved by
 * myTform when they are queried.
 */
#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/TrigLookupTable.h"
#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr double kPi = 3.14159265359;
// Micro-radians of one turn, for wrapping the quantised angle.
constexpr int64_t kTurnMicro = 6283184;

// Maps points given in the ellipse's own axes, with the centre as origin, to image coordinates.
PointTransform poseOf(const FloatCartesianEllipse& e)
{
    return PointTransform(e.myCenter, e.myCenter, e.myTheta);
}

// Index into the shared table for an angle in micro-radians, wrapped into
// one turn either side of 0 and quantised to whole milliradians.
int tableIndex(int64_t micro)
{
    // One correction is enough, because a path starts within half a turn of 0 and spans at most
    // one turn. For example 7000000 wraps to 716816, which is 716 entries past ZERO_INDEX.
    int64_t w = micro > kTurnMicro ? micro - kTurnMicro : micro;
    if (w < -kTurnMicro)
        w += kTurnMicro;
    const int64_t index = w / 1000 + TrigLookupTable::ZERO_INDEX;
    // Only non-finite geometry reaches beyond the table.
    return static_cast<int>(std::clamp<int64_t>(index, 0, TrigLookupTable::TABLE_SIZE - 1));
}

int64_t toMicro(float radians)
{
    const double v = static_cast<double>(radians) * 1000000.0;
    // The negated test also catches NaN. Converting NaN or a value beyond the integer's range
    // would be undefined, so both become 0.
    if (!(std::fabs(v) < 1e15))
        return 0;
    return static_cast<int64_t>(v);
}

}  // namespace

EllipticalArcROI::EllipticalArcROI() = default;

EllipticalArcROI::EllipticalArcROI(FloatCartesianEllipse ellipse, float start, float stop,
                                   int direction, int width, int rate)
{
    setParams(ellipse, start, stop, direction, width, rate);
}

EllipticalArcROI::~EllipticalArcROI() = default;

void EllipticalArcROI::setParams(FloatCartesianEllipse ellipse, float start, float stop,
                                 int direction, int width, int rate)
{
    myEllipse = ellipse;
    myStartAngle = start;
    myStopAngle = stop;
    myDirection = direction;

    const float a = myEllipse.myA;
    const float b = myEllipse.myB;
    // The checks are written as negated ranges so that NaN fails them too. Zeroed semi-axes make a
    // / b NaN further down, which the span check turns into a span of 0 and so a single sample per
    // path.
    if (!(a > 0.0f && b > 0.0f && a <= 30000.0f && b <= 30000.0f)) {
        conPrintf("EllipticalArcROI ERROR - Invalid params a: %.2f b: %.2f \n", a, b);
        myEllipse.myA = 0.0f;
        myEllipse.myB = 0.0f;
        myEllipse.myDependentsValid = false;
    }
    if (!(myStartAngle <= kPi && myStartAngle >= -kPi)) {
        conPrintf("EllipticalArcROI() ERROR - Invalid start angle: %f \n", myStartAngle);
        // Both angles are cleared together. Equal angles mean a full turn, so one bad angle turns
        // the region into a whole ellipse.
        myStartAngle = 0.0f;
        myStopAngle = 0.0f;
    }
    if (!(myStopAngle <= kPi && myStopAngle >= -kPi)) {
        conPrintf("EllipticalArcROI() ERROR - Invalid stop angle: %f \n", myStopAngle);
        myStartAngle = 0.0f;
        myStopAngle = 0.0f;
    }
    if (!(myEllipse.myTheta <= kPi && myEllipse.myTheta >= -kPi)) {
        conPrintf("EllipticalArcROI() ERROR - Invalid ellipse theta: %f \n", myEllipse.myTheta);
        myEllipse.myTheta = 0.0f;
        myEllipse.myDependentsValid = false;
    }
    if (rate > 4) {
        conPrintf("EllipticalArcROI() ERROR - Invalid sample rate: %d \n", rate);
        rate = 1;
    }
    mySampleRate = rate;

    // The span is measured in the ellipse parameter t, not in polar angle, since t is what the
    // samples step through. The upper limit tested below is one turn plus the 0.000174 tolerance
    // of GetArclen.
    float span = GetArclen(GetTParam(myStartAngle, myEllipse.myA, myEllipse.myB),
                           GetTParam(myStopAngle, myEllipse.myA, myEllipse.myB));
    // NaN (from zeroed semi-axes) is as invalid as a span out of range.
    if (!(span >= 0.0f && span <= 6.283359307180698)) {
        conPrintf("EllipticalArcROI() ERROR - Invalid arclen: %f \n", span);
        span = 0.0f;
        myStartAngle = 0.0f;
        myStopAngle = 0.0f;
    }

    // The larger semi-axis bounds how fast a point moves per unit of t, so neighbours on the
    // nominal ellipse are at most about 1 / rate pixel apart. With a = 50, b = 30, rate 1 and a
    // span of 1.57, the product 78.5 truncates to 78 and gives 79 samples.
    const float radius = std::max(myEllipse.myA, myEllipse.myB);
    const int samples = roi::toInt32(span * radius * static_cast<float>(rate)) + 1;
    // Paths lie 2 pixels apart, so a width of 9 needs (9 - 1) / 2 + 1 = 5 of them.
    PathROI::setParams(samples, (width - 1) / 2 + 1);

    myBasePoints.reset();
    myArcLengths.reset();
    if (hasGrid()) {
        myBasePoints.reset(new (std::nothrow)
                               FloatCartesianPoint[static_cast<size_t>(myWidth) * myHeight]);
        // The trailing parentheses zero the table, so distances read as 0 until computeArcWidth
        // fills it.
        myArcLengths.reset(new (std::nothrow) float[static_cast<size_t>(myWidth)]());
        // The two arrays exist together or not at all. Without them computeGrid returns early and
        // the transforms report an error.
        if (myBasePoints == nullptr || myArcLengths == nullptr) {
            myBasePoints.reset();
            myArcLengths.reset();
            PathROI::setParams(0, 0);
        }
    }
}

// With x = a cos t and y = b sin t, tan(t) is (a / b) tan(angle). atan only covers the right half
// of the ellipse, so angles beyond a quarter turn are shifted by pi to stay in their quadrant. For
// a = 2, b = 1 and angle 2.356, atan(-2) = -1.107 becomes 2.034.
float EllipticalArcROI::GetTParam(float angle, float a, float b)
{
    float t = std::atan((a / b) * std::tan(angle));
    if (static_cast<double>(angle) > 1.570796326795)
        t = static_cast<float>(t + kPi);
    else if (static_cast<double>(angle) < -1.570796326795)
        t = static_cast<float>(t - kPi);
    return t;
}

float EllipticalArcROI::GetArclen(float t1, float t2) const
{
    if (std::fabs(t1 - t2) < 0.000174f)
        return TRIG_TWO_PI;
    // When the stop lies behind the start, the way leads across the seam at +-pi: from 3 to -3
    // with increasing angle is 0.142 + 0.142, about 0.283. For parameters within +-pi the result
    // is not negative; computeGrid adds the sign of the direction.
    if (myDirection != 0)
        return t2 > t1 ? t2 - t1 : static_cast<float>((kPi - t1) + (t2 + kPi));
    return t2 <= t1 ? t1 - t2 : static_cast<float>((kPi - t2) + (t1 + kPi));
}

void EllipticalArcROI::computePaths()
{
    computeGrid(false);
}

void EllipticalArcROI::computePathsShell()
{
    computeGrid(true);
}

// Works in two stages: sample the paths around the origin and take their extent, then move
// everything by the pose and save it as the base grid.
void EllipticalArcROI::computeGrid(bool shellOnly)
{
    if (!hasGrid() || myBasePoints == nullptr)
        return;
    const PointTransform pose = poseOf(myEllipse);
    const TrigLookupTable* table = TrigLookupTable::getInstance();
    const float a = myEllipse.myA;
    const float b = myEllipse.myB;

    // These starting values matter when even path 0 falls below 5 pixels: each path then repeats
    // the nominal semi-axes.
    float previousA = a;
    float previousB = b;
    for (int32_t i = 0; i < myHeight; ++i) {
        // Semi-axes shrink as the path index grows: with a = 50 and primary path 2, path 0 gets 54
        // and path 4 gets 46. If either axis becomes too small, both are taken from the previous
        // path so that they stay a matching pair.
        float ai = a + static_cast<float>(2 * (myPrimaryPath - i));
        float bi = b + static_cast<float>(2 * (myPrimaryPath - i));
        // Inner paths never shrink below 5 pixels of semi-axis.
        if (ai < 5.0f || bi < 5.0f) {
            ai = previousA;
            bi = previousB;
        } else {
            previousA = ai;
            previousB = bi;
        }
        const bool sampled = !shellOnly || i == 0 || i == myPrimaryPath || i == myHeight - 1;
        // Skipped paths are zeroed in the ellipse's own axes, which the pose below turns into the
        // centre.
        if (!sampled) {
            for (int32_t j = 0; j < myWidth; ++j)
                SetPoint(i, j, 0.0f, 0.0f);
            continue;
        }
        // The ratio ai / bi differs from path to path, so the parameters are recomputed to keep
        // the same polar start and stop angles on each one.
        const float t0 = GetTParam(myStartAngle, ai, bi);
        const float span = GetArclen(t0, GetTParam(myStopAngle, ai, bi));
        // A single sample sits at the start angle.
        float step = myWidth > 1 ? span / static_cast<float>(myWidth - 1) : 0.0f;
        if (myDirection == 0)
            step = -step;
        // Stepping in whole micro-radians adds no floating-point drift. The step is truncated, so
        // the last sample can stop short of the end by less than one micro-radian per step.
        int64_t u = toMicro(t0);
        const int64_t v = toMicro(step);
        for (int32_t j = 0; j < myWidth; ++j) {
            const int k = tableIndex(u);
            SetPoint(i, j, ai * table->myCosTable[k], bi * table->mySinTable[k]);
            u += v;
        }
    }

    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    // Must run before the pose is applied. The extent is then aligned with the ellipse's axes, and
    // the corners form a box turned with the ellipse.
    getMinMax(minX, maxX, minY, maxY);
    myCorners[0] = pose.apply(FloatCartesianPoint(minX, minY));
    myCorners[1] = pose.apply(FloatCartesianPoint(maxX, minY));
    myCorners[2] = pose.apply(FloatCartesianPoint(minX, maxY));
    myCorners[3] = pose.apply(FloatCartesianPoint(maxX, maxY));

    const int32_t count = myWidth * myHeight;
    for (int32_t k = 0; k < count; ++k) {
        const FloatCartesianPoint p = pose.apply(GetPoint(k));
        SetPoint(k, p.x, p.y);
        myBasePoints[k] = p;
    }
    computeArcWidth();
}

void EllipticalArcROI::computeArcWidth()
{
    if (!hasGrid() || myArcLengths == nullptr)
        return;
    // Entry k holds the summed chord lengths from sample 0 to sample k, so the table never
    // decreases; GetCenterPoint's search depends on that order.
    myArcLengths[0] = 0.0f;
    for (int32_t k = 1; k < myWidth; ++k) {
        const FloatCartesianPoint& p = GetPoint(myPrimaryPath, k - 1);
        const FloatCartesianPoint& q = GetPoint(myPrimaryPath, k);
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        myArcLengths[k] =
            myArcLengths[k - 1] + static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    }
}

// Needs computed base points, since setParams only allocates them. The corners and the arc-length
// table are not updated here.
void EllipticalArcROI::applyTransform(const PointTransform& transform)
{
    if (myBasePoints == nullptr) {
        conPrintf("EllipticalArcROI::applyTransform() ERROR - NULL base path \n");
        return;
    }
    const int32_t count = myWidth * myHeight;
    for (int32_t k = 0; k < count; ++k) {
        const FloatCartesianPoint p = transform.apply(myBasePoints[k]);
        SetPoint(k, p.x, p.y);
    }
}

void EllipticalArcROI::applyTransformSkeleton(const PointTransform& transform)
{
    if (myBasePoints == nullptr) {
        conPrintf("EllipticalArcROI::applyTransformSkeleton() ERROR - NULL base path \n");
        return;
    }
    auto move = [&](int32_t path, int32_t sample) {
        const int32_t k = path * myWidth + sample;
        const FloatCartesianPoint p = transform.apply(myBasePoints[k]);
        SetPoint(k, p.x, p.y);
    };
    // Points not moved here keep their earlier positions, so the inner paths may not match the
    // transform. A point moved twice, when the primary path is also path 0, comes out the same
    // because it is read from the base.
    for (int32_t j = 0; j < myWidth; ++j) {
        move(myPrimaryPath, j);
        move(0, j);
    }
    move(myHeight - 1, 0);
    move(myHeight - 1, myWidth - 1);
}

bool EllipticalArcROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY,
                                     int32_t maxY) const
{
    // The subtraction is done in 64 bits, so extreme limits cannot overflow. Limits of 0 and 640
    // give a highest coordinate of 639.
    const float highX = static_cast<float>(int64_t{maxX} - minX - 1);
    const float highY = static_cast<float>(int64_t{maxY} - minY - 1);
    const bool moved = myTform.isTranslatedOrRotated();
    for (const FloatCartesianPoint& corner : myCorners) {
        const FloatCartesianPoint p = moved ? myTform.apply(corner) : corner;
        // Negated so that a NaN coordinate counts as outside.
        if (!(p.x >= 1.0f && p.x <= highX && p.y >= 1.0f && p.y <= highY))
            return false;
    }
    return true;
}

PathROI* EllipticalArcROI::clone() const
{
    // height * 2 - 1 undoes the path formula in setParams: 5 paths give width 9, which gives 5
    // paths again.
    auto* copy = new (std::nothrow) EllipticalArcROI(myEllipse, myStartAngle, myStopAngle,
                                                     myDirection, myHeight * 2 - 1, mySampleRate);
    if (copy == nullptr) {
        conPrintf("EllipticalArcROI::clone() ERROR - Unable to clone the object \n");
        return nullptr;
    }
    // With the corners copied, the copy can answer field-of-view and bounding-box queries before
    // its grid is computed.
    for (int k = 0; k < 4; ++k)
        copy->myCorners[k] = myCorners[k];
    return copy;
}

float EllipticalArcROI::distBetweenPts(int a, int b) const
{
    if (myArcLengths == nullptr)
        return 0.0f;
    if (a < 0 || a > myWidth - 1)
        a = 0;
    if (b < 0 || b > myWidth - 1)
        b = 0;
    return std::fabs(myArcLengths[a] - myArcLengths[b]);
}

FloatCartesianPoint EllipticalArcROI::GetCenterPoint(int a, int b) const
{
    if (myArcLengths == nullptr)
        return FloatCartesianPoint(0.0f, 0.0f);
    // Positions outside the grid count as 0, as in distBetweenPts.
    if (a < 0 || a > myWidth - 1)
        a = 0;
    if (b < 0 || b > myWidth - 1)
        b = 0;
    // The target is the distance midway between both positions, and the search takes the first
    // sample strictly beyond it. With lengths 0, 1, 2, 3, 4 and positions 1 and 3, the target is 2
    // and sample 3 is returned.
    const float m = std::min(myArcLengths[a], myArcLengths[b]) + distBetweenPts(a, b) / 2.0f;
    for (int32_t k = 0; k < myWidth; ++k) {
        if (myArcLengths[k] > m)
            return GetPoint(myPrimaryPath, k);
    }
    // Reached when no sample lies beyond the target, for example when both positions are the last
    // sample.
    return FloatCartesianPoint(0.0f, 0.0f);
}

FloatCartesianPoint EllipticalArcROI::GetCenterPointTransformed(int a, int b) const
{
    const FloatCartesianPoint p = GetCenterPoint(a, b);
    return myTform.isTranslatedOrRotated() ? myTform.apply(p) : p;
}

FloatCartesianPoint EllipticalArcROI::GetCenterPoint() const
{
    return myEllipse.myCenter;
}

FloatCartesianPoint EllipticalArcROI::GetPointFromAngle(float angle) const
{
    // The limit leaves 0.001 radian beyond pi, so an angle rounded slightly past a half turn is
    // still accepted.
    if (!(angle <= 3.14259265359 && angle >= -3.14259265359)) {
        conPrintf("EllipticalArcROI::GetPointFromAngle() ERROR - Invalid Angle (%.2f) \n", angle);
        return FloatCartesianPoint(0.0f, 0.0f);
    }
    const float t = GetTParam(angle, myEllipse.myA, myEllipse.myB);
    // Calculated directly from the stored ellipse, so it needs no grid, is not quantised by the
    // table and ignores later transforms.
    const FloatCartesianPoint local(myEllipse.myA * std::cos(t), myEllipse.myB * std::sin(t));
    return poseOf(myEllipse).apply(local);
}

void EllipticalArcROI::getBoundingBox(EllipseBoundingBox& box) const
{
    // The box starts inverted so that the first corner replaces both limits, which holds for
    // coordinates within +-5000.
    box.minX = 5000.0f;
    box.maxX = -5000.0f;
    box.minY = 5000.0f;
    box.maxY = -5000.0f;
    const bool moved = myTform.isTranslatedOrRotated();
    for (const FloatCartesianPoint& corner : myCorners) {
        const FloatCartesianPoint p = moved ? myTform.apply(corner) : corner;
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
    }
}

void EllipticalArcROI::getMinMax(float& minX, float& maxX, float& minY, float& maxY) const
{
    minX = 5000.0f;
    maxX = -5000.0f;
    minY = 5000.0f;
    maxY = -5000.0f;
    // Without a grid the caller receives the inverted box, with minimum 5000 and maximum -5000.
    if (!hasGrid())
        return;
    auto extend = [&](int32_t path) {
        for (int32_t j = 0; j < myWidth; ++j) {
            const FloatCartesianPoint& p = GetPoint(path, j);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    };
    // Both border paths count: on a short arc the inner path can lie closer to the centre than any
    // point of the outer one.
    extend(0);
    if (myHeight > 1)
        extend(myHeight - 1);
}

bool EllipticalArcROI::IsRoi360Degrees() const
{
    // Compares the polar angles with the tolerance that GetArclen applies to parameters.
    return std::fabs(static_cast<double>(myStartAngle) - myStopAngle) < 0.000174;
}

}  // namespace lmsx
