/*
 * Places a rotated rectangle on the pixel grid and derives pixel runs, sampling grids, point tests
 * and bounds from it. The geometry is set in initialize: the constructors and applyTransform go
 * through it, and it fills the centre, wrapped angle, extreme corners and box that other methods
 * read. computeSegments rasterises from the box near quarter turns and from the corner edges
 * otherwise, then subtracts the masks. The grid and skewed-corner methods start from the stored
 * pixel corners instead, shearing first and rotating about the centre afterwards.
 */
#include "vision/ImageProcessing/ROI/RectangularROI.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Rotations this close to a quarter turn are rasterised as axis-aligned.
constexpr double kAxisTolerance = 0.0001;
constexpr std::array<float, 4> kQuarterTurns = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
// Corners whose y differ by no more than this count as level when sorted.
constexpr double kLevelTolerance = 0.001;
constexpr double kSkewDegreesToRadians = 0.017453292519944444;
constexpr double kSkewDegreesPerRadian = 57.29577951307855;
constexpr double kRightAngle = 1.570796326795;

// The sloped rasteriser divides by the y difference of neighbouring corners, which vanishes at a
// quarter turn, so such angles take the box path. The rotation must already be wrapped, since only
// the quarter turns within one turn are listed.
bool isAxisAligned(float rotation)
{
    return std::any_of(kQuarterTurns.begin(), kQuarterTurns.end(), [&](float quarter) {
        return std::fabs(static_cast<double>(rotation) - quarter) < kAxisTolerance;
    });
}

bool finitePoint(const FloatCartesianPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Horizontal shift of the skewed rectangle's row i of h rows:
// rows shear by tan(skew) per row, centred on the rectangle.
float rowSkewOffset(double beta, double sign, int32_t h, int32_t i)
{
    // sin(beta) / sin(pi/2 - beta) is tan(beta), the shift per row. At 45 degrees with h = 10 and
    // sign 1, row 0 moves by about -5 and row 9 by about 4.
    const float sinBeta = std::sin(static_cast<float>(beta));
    const float sinRest = std::sin(static_cast<float>(kRightAngle - beta));
    const float total = sinBeta * static_cast<float>(h) / sinRest;
    return static_cast<float>((sinBeta * static_cast<float>(i) / sinRest - total * 0.5) * sign);
}

}  // namespace

RectangularROI::RectangularROI(const FloatCartesianPoint& upperLeft,
                               const FloatCartesianPoint& lowerRight)
{
    initialize(upperLeft, lowerRight, 0.0f);
}

RectangularROI::RectangularROI(const FloatCartesianPoint& upperLeft,
                               const FloatCartesianPoint& lowerRight, float rotation)
{
    initialize(upperLeft, lowerRight, rotation);
}

void RectangularROI::initialize(const FloatCartesianPoint& upperLeft,
                                const FloatCartesianPoint& lowerRight, float rotation)
{
    markSegmentsStale();
    myUpperLeft = upperLeft;
    myLowerRight = lowerRight;
    // computeCorners reads the centre and the wrapped angle, and the box reads the corners, so
    // this order is fixed.
    myCenter = (upperLeft + lowerRight) / 2.0f;
    myRotation = roi::wrapToOneTurn(rotation);
    computeCorners();
    // The 0.0001 absorbs rounding noise: a left corner at 4.99995 still gives column 5, a bottom
    // one at 14.99995 gives 15. Beyond that, columns round outward and rows inward.
    myBoundingBox.left = roi::toInt32(std::floor(myLeftCorner.x + 0.0001));
    myBoundingBox.top = roi::toInt32(std::ceil(myTopCorner.y - 0.0001));
    myBoundingBox.right = roi::toInt32(std::ceil(myRightCorner.x - 0.0001));
    myBoundingBox.bottom = roi::toInt32(std::floor(myBottomCorner.y + 0.0001));
}

void RectangularROI::computeCorners()
{
    const FloatCartesianPoint& ul = myUpperLeft;
    const FloatCartesianPoint& lr = myLowerRight;
    // Level sides leave the extreme corners ambiguous. This choice keeps left, top, right and
    // bottom in order around the outline, as isPointInROI needs, and avoids trigonometric
    // rounding.
    if (myRotation == 0.0f) {
        myTopCorner = FloatCartesianPoint(lr.x + 1.0f, ul.y);
        myLeftCorner = FloatCartesianPoint(ul.x, ul.y);
        myRightCorner = FloatCartesianPoint(lr.x + 1.0f, lr.y + 1.0f);
        myBottomCorner = FloatCartesianPoint(ul.x, lr.y + 1.0f);
        return;
    }

    const float c = std::cos(myRotation);
    const float s = std::sin(myRotation);
    std::array<FloatCartesianPoint, 4> corners = {
        FloatCartesianPoint(ul.x, ul.y), FloatCartesianPoint(lr.x + 1.0f, ul.y),
        FloatCartesianPoint(ul.x, lr.y + 1.0f), FloatCartesianPoint(lr.x + 1.0f, lr.y + 1.0f)};
    for (FloatCartesianPoint& p : corners) {
        const float u = p.x - myCenter.x;
        const float v = p.y - myCenter.y;
        p = FloatCartesianPoint((u * c - v * s) + myCenter.x, (v * c + u * s) + myCenter.y);
    }
    // By y ascending, near-level corners by x ascending.
    for (size_t i = 0; i < corners.size(); ++i) {
        // The tolerance keeps rounding noise in y from deciding the order of two corners on a
        // level side; x decides instead.
        for (size_t j = i + 1; j < corners.size(); ++j) {
            const double yi = corners[i].y;
            const double yj = corners[j].y;
            if (yi - yj > kLevelTolerance ||
                (std::fabs(yj - yi) <= kLevelTolerance && corners[i].x > corners[j].x))
                std::swap(corners[i], corners[j]);
        }
    }
    // The two corners in the middle by y are the left and right ones, told apart by x. At a
    // quarter turn this swap also restores the order around the outline.
    if (corners[1].x > corners[2].x)
        std::swap(corners[1], corners[2]);
    myTopCorner = corners[0];
    myLeftCorner = corners[1];
    myRightCorner = corners[2];
    myBottomCorner = corners[3];
}

float RectangularROI::getWidth() const { return myLowerRight.x - myUpperLeft.x + 1.0f; }

float RectangularROI::getHeight() const { return myLowerRight.y - myUpperLeft.y + 1.0f; }

bool RectangularROI::isPointInROI(const FloatCartesianPoint& p) const
{
    // A point is inside when it lies on the same side of all four edges, so the signs must agree.
    // For a 10 x 10 square from (0, 0), the point (5, 5) gives 25 four times, while (12, 5) gives
    // -10 at the right edge and positive areas at the others.
    const std::array<double, 4> areas = {areaOfTriangle(myLeftCorner, myTopCorner, p),
                                         areaOfTriangle(myTopCorner, myRightCorner, p),
                                         areaOfTriangle(myRightCorner, myBottomCorner, p),
                                         areaOfTriangle(myBottomCorner, myLeftCorner, p)};
    const bool allNonNegative =
        std::all_of(areas.begin(), areas.end(), [](double a) { return a >= -0.05; });
    const bool allNonPositive =
        std::all_of(areas.begin(), areas.end(), [](double a) { return a <= 0.05; });
    return allNonNegative || allNonPositive;
}

double RectangularROI::areaOfTriangle(FloatCartesianPoint a, FloatCartesianPoint b,
                                      FloatCartesianPoint c)
{
    // Twice the signed area, the expanded cross product of b - a and c - a: (0, 0), (10, 0), (0,
    // 10) gives 100, so the result is 50. Swapping two corners flips the sign.
    const float e = b.x * c.y - b.y * c.x - a.x * c.y + a.y * c.x + a.x * b.y - a.y * b.x;
    return static_cast<double>(e) * 0.5;
}

BoundingBox RectangularROI::MakeBoundingBox(std::vector<FloatCartesianPoint> points)
{
    if (points.empty())
        return BoundingBox{0, 0, -1, -1};
    double minX = 1e9;
    double minY = 1e9;
    double maxX = -1e9;
    double maxY = -1e9;
    for (const FloatCartesianPoint& p : points) {
        minX = std::min(minX, static_cast<double>(p.x));
        minY = std::min(minY, static_cast<double>(p.y));
        maxX = std::max(maxX, static_cast<double>(p.x));
        maxY = std::max(maxY, static_cast<double>(p.y));
    }
    return BoundingBox{roi::toInt32(std::floor(minX)), roi::toInt32(std::floor(minY)),
                       roi::toInt32(std::ceil(maxX)), roi::toInt32(std::ceil(maxY))};
}

void RectangularROI::computeSkewedCorners(int32_t skewDegrees,
                                          std::vector<FloatCartesianPoint>& corners) const
{
    // Works on pixel positions, without the extra 1 that the outline corners carry, so the
    // vertical span runs from row 0 to row h - 1.
    const int32_t h = roi::toInt32(getHeight());
    float topOffset = 0.0f;
    float bottomOffset = 0.0f;
    if (skewDegrees != 0) {
        const double beta = std::fabs(skewDegrees * kSkewDegreesToRadians);
        const double sign = (skewDegrees < 0) ? -1.0 : 1.0;
        topOffset = rowSkewOffset(beta, sign, h, 0);
        bottomOffset = rowSkewOffset(beta, sign, h, h - 1);
    }
    const PointTransform rotation = roi::rotationAbout(myCenter, myRotation);
    const FloatCartesianPoint& ul = myUpperLeft;
    const FloatCartesianPoint& lr = myLowerRight;
    corners.push_back(rotation.apply(FloatCartesianPoint(ul.x + topOffset, ul.y)));
    corners.push_back(rotation.apply(FloatCartesianPoint(lr.x + topOffset, ul.y)));
    corners.push_back(rotation.apply(FloatCartesianPoint(lr.x + bottomOffset, lr.y)));
    corners.push_back(rotation.apply(FloatCartesianPoint(ul.x + bottomOffset, lr.y)));
}

void RectangularROI::computeRotatedGrid(bool bottomUp, bool rightToLeft, int32_t skewDegrees,
                                        std::vector<FloatCartesianPoint>& grid,
                                        BoundingBox& box) const
{
    const PointTransform t = roi::rotationAbout(myCenter, myRotation);
    const FloatCartesianPoint& ul = myUpperLeft;
    const FloatCartesianPoint& lr = myLowerRight;
    // The difference of two rotated points cancels the centre and leaves the rotated unit step
    // along a row.
    const FloatCartesianPoint columnStep =
        t.apply(FloatCartesianPoint(ul.x + 1.0f, ul.y)) - t.apply(ul);
    const int32_t w = roi::toInt32(getWidth());
    const int32_t h = roi::toInt32(getHeight());
    // Has to precede the offsets: with h = 0, offsets[h - 1] would index outside the vector.
    if (w <= 0 || h <= 0) {
        box = BoundingBox{0, 0, -1, -1};
        return;
    }

    std::vector<float> offsets(static_cast<size_t>(h), 0.0f);
    if (skewDegrees != 0) {
        const double m = skewDegrees / kSkewDegreesPerRadian;
        const double sign = (skewDegrees < 0) ? -1.0 : 1.0;
        for (int32_t i = 0; i < h; ++i)
            offsets[i] = rowSkewOffset(std::fabs(m), sign, h, i);
    }

    const std::array<FloatCartesianPoint, 4> q = {
        t.apply(FloatCartesianPoint(ul.x + offsets[0], ul.y)),
        t.apply(FloatCartesianPoint(lr.x + offsets[0], ul.y)),
        t.apply(FloatCartesianPoint(ul.x + offsets[h - 1], lr.y)),
        t.apply(FloatCartesianPoint(lr.x + offsets[h - 1], lr.y))};

    // Row start points, and the step from each row to the next.
    std::vector<FloatCartesianPoint> rowStep(static_cast<size_t>(h));
    FloatCartesianPoint rowStart = ul;
    FloatCartesianPoint previous;
    for (int32_t i = 0; i < h; ++i) {
        const FloatCartesianPoint start =
            t.apply(FloatCartesianPoint(rowStart.x + offsets[i], rowStart.y));
        if (i > 0)
            rowStep[i] = start - previous;
        previous = start;
        rowStart = rowStart + FloatCartesianPoint(0.0f, 1.0f);
    }
    // Row 0 has no predecessor and can borrow the next step because the rows are evenly spaced.
    // The even spacing also lets the walk below use this table in both directions.
    if (h > 1)
        rowStep[0] = rowStep[1];

    float minX = q[0].x;
    float maxX = q[0].x;
    float minY = q[0].y;
    float maxY = q[0].y;
    for (const FloatCartesianPoint& p : q) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The margin is taken only above 1, so it cannot push the box below 0. Grid columns 4 to 6
    // give left 3 and right 7.
    if (minX > 1.0f)
        minX -= 1.0f;
    if (minY > 1.0f)
        minY -= 1.0f;
    box = BoundingBox{roi::toInt32(minX), roi::toInt32(minY), roi::toInt32(maxX + 1.0f),
                      roi::toInt32(maxY + 1.0f)};

    const size_t wanted = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (grid.capacity() < grid.size() + wanted)
        grid.reserve(grid.size() + wanted);

    // q holds the upper left, upper right, lower left and lower right grid corners.
    FloatCartesianPoint start = q[(bottomUp ? 2 : 0) + (rightToLeft ? 1 : 0)];
    // Unrotated with UL (4, 7), LR (6, 8) and both flags set, the walk starts at q[3] and yields
    // (6, 8), (5, 8), (4, 8), then (6, 7), (5, 7), (4, 7).
    for (int32_t j = 0; j < h; ++j) {
        FloatCartesianPoint p = start;
        for (int32_t i = 0; i < w; ++i) {
            grid.push_back(p);
            p = rightToLeft ? p - columnStep : p + columnStep;
        }
        start = bottomUp ? start - rowStep[j] : start + rowStep[j];
    }
}

void RectangularROI::applyTransform(const PointTransform& transform)
{
    applyTransformToMasks(transform);
    // A translation of (2.7, -1.3) moves the corners by (2, -1).
    const FloatCartesianPoint move = roi::truncated(transform.myTrans);
    FloatCartesianPoint ul = myUpperLeft + move;
    FloatCartesianPoint lr = myLowerRight + move;
    const FloatCartesianPoint center = (ul + lr) / 2.0f;
    // Computed from the already translated centre, as rotationShift expects. initialize then wraps
    // the summed angle and rebuilds the corners and box.
    const FloatCartesianPoint shift = roi::truncated(roi::rotationShift(center, transform));
    ul = ul + shift;
    lr = lr + shift;
    initialize(ul, lr, myRotation + transform.myRot);
}

bool RectangularROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    const std::array<FloatCartesianPoint, 4> corners = {myTopCorner, myLeftCorner, myRightCorner,
                                                        myBottomCorner};
    // The corners are pixel edges, so a rectangle whose last column is 1279 reaches x = 1280 and
    // still fits maxX = 1279.
    return roi::pointsWithinFOV(corners.data(), 4, minX, maxX, minY, maxY);
}

AreaROI* RectangularROI::clone() const
{
    // The caller owns the copy; its corners and box are rebuilt by the constructor, the masks are
    // copied separately.
    RectangularROI* copy = new RectangularROI(myUpperLeft, myLowerRight, myRotation);
    copyMasksTo(*copy);
    return copy;
}

void RectangularROI::printSummary() const
{
    conPrintf("RectangularROI: UL=(%.2f,%.2f), LR=(%.2f,%.2f), angle=(%.2f deg.)\n", myUpperLeft.x,
              myUpperLeft.y, myLowerRight.x, myLowerRight.y, myRotation * 57.29578f);
}

void RectangularROI::computeSegments(std::vector<ROISegment>& segments,
                                     std::vector<ROISegment>& maskedSegments, uint32_t& area,
                                     uint32_t& maskedArea) const
{
    startSegments(segments, maskedSegments, area, maskedArea);
    // The negated comparison also catches a NaN size. Non-finite corners would give meaningless
    // slopes and columns, so such a rectangle gets no runs.
    const bool degenerate = !(getWidth() >= 1.0f && getHeight() >= 1.0f) ||
                            !finitePoint(myTopCorner) || !finitePoint(myLeftCorner) ||
                            !finitePoint(myRightCorner) || !finitePoint(myBottomCorner);
    if (!degenerate) {
        reserveBoxRows(segments);
        if (isAxisAligned(myRotation))
            computeAxisAlignedSegments(segments, area);
        else
            computeSlopedSegments(segments, area);
    }
    subtractMasks(segments, maskedSegments, area, maskedArea);
}

void RectangularROI::computeAxisAlignedSegments(std::vector<ROISegment>& segments,
                                                uint32_t& area) const
{
    const BoundingBox& b = myBoundingBox;
    if (b.right <= b.left)
        return;
    // The box 5, 5, 15, 15 gives rows 5 to 14 with columns 5 to 14 and area 100. The area
    // multiplies by the list's size, so the list must hold nothing but these runs.
    for (int32_t r = b.top; r < b.bottom; ++r)
        segments.push_back({r, b.left, b.right - 1});
    area = static_cast<uint32_t>(static_cast<int64_t>(b.right - b.left) *
                                 static_cast<int64_t>(segments.size()));
}

void RectangularROI::computeSlopedSegments(std::vector<ROISegment>& segments,
                                           uint32_t& area) const
{
    // Edge slopes as dx / dy.
    const FloatCartesianPoint& top = myTopCorner;
    const FloatCartesianPoint& left = myLeftCorner;
    const FloatCartesianPoint& right = myRightCorner;
    const FloatCartesianPoint& bottom = myBottomCorner;
    // Top (5, 0) and left (0, 5) give a slope of -1, so row 2 has its left boundary at x = 3.
    const float topLeft = (top.x - left.x) / (top.y - left.y);
    const float topRight = (top.x - right.x) / (top.y - right.y);
    const float leftBottom = (left.x - bottom.x) / (left.y - bottom.y);
    const float rightBottom = (right.x - bottom.x) / (right.y - bottom.y);

    for (int32_t r = myBoundingBox.top; r < myBoundingBox.bottom; ++r) {
        const float y = static_cast<float>(r);
        // Each side changes edge at its own corner: down to left.y the boundary follows the
        // top-left edge, below it the left-bottom edge.
        const float leftX = (y > left.y) ? leftBottom * (y - bottom.y) + bottom.x
                                         : topLeft * (y - left.y) + left.x;
        const float rightX = (y > right.y) ? rightBottom * (y - bottom.y) + bottom.x
                                           : topRight * (y - right.y) + right.x;
        // For columns from 0 up, a pixel is taken when its centre lies between the boundaries: 3.2
        // and 8.2 give columns 3 to 7.
        const int32_t first = roi::toInt32(leftX + 0.5);
        int32_t last = roi::toInt32(rightX - 0.5);
        // Near a tip, boundaries 5.6 and 6.2 give first 6 and last 5, so last becomes 6.
        if (last < first)
            last = first;  // every row keeps at least one pixel
        segments.push_back({r, first, last});
        area += static_cast<uint32_t>(static_cast<int64_t>(last) - first + 1);
    }
}

}  // namespace lmsx
