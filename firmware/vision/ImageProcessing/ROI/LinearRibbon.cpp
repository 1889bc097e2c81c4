/*
 * Derives corner locations, fixed-point spine points, a resampled image and pixel segments from
 * two end points, a span and two sample rates. Whatever changes this geometry must then mark the
 * caches stale and rebuild the bounding box, which comes from the corner samples. The spine's
 * direction is the difference of the end points divided by its length, so the points must differ
 * wherever a direction is needed.
 */
#include "vision/ImageProcessing/ROI/LinearRibbon.h"

#include <algorithm>
#include <cmath>

#include "vision/ImageProcessing/ImageResampling.h"
#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace lmsx {

LinearRibbon::LinearRibbon() : Ribbon(RibbonType::LINEAR)
{
    markCachesStale();
    updateBoundingBox();
}

LinearRibbon::LinearRibbon(FloatCartesianPoint start, FloatCartesianPoint end, float span,
                           float spineSampleRate, float spanSampleRate)
    : Ribbon(RibbonType::LINEAR, span, spineSampleRate, spanSampleRate), myStartPoint(start),
      myEndPoint(end)
{
    markCachesStale();
    // The box has to be set up here: a virtual call made in the base constructor would not reach
    // this class's override.
    updateBoundingBox();
}

LinearRibbon::~LinearRibbon() = default;

void LinearRibbon::setStartPoint(const FloatCartesianPoint& p)
{
    myStartPoint = p;
    markCachesStale();
    updateBoundingBox();
}

void LinearRibbon::setEndPoint(const FloatCartesianPoint& p)
{
    myEndPoint = p;
    markCachesStale();
    updateBoundingBox();
}

float LinearRibbon::getSpineLength() const
{
    const float dx = myEndPoint.x - myStartPoint.x;
    const float dy = myEndPoint.y - myStartPoint.y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

int32_t LinearRibbon::getSpineSampleCount() const
{
    return spineSampleCountFor(getSpineLength());
}

int32_t LinearRibbon::getSpanSampleCount() const
{
    return spanSampleCountFor(getSpanLength());
}

void LinearRibbon::getCorners(std::vector<FloatCartesianPoint>& corners) const
{
    // Sample indices start at 0, so the last one is the count less 1. The corners are therefore
    // sampled positions, not the ideal outline of the ribbon.
    const int32_t lastSpine = getSpineSampleCount() - 1;
    const int32_t lastSpan = getSpanSampleCount() - 1;
    corners.push_back(getSampleLocation(0, 0));
    corners.push_back(getSampleLocation(lastSpine, 0));
    corners.push_back(getSampleLocation(0, lastSpan));
    corners.push_back(getSampleLocation(lastSpine, lastSpan));
}

// Walks the spine from the start point in steps of 1 / rate pixels and pairs each position with
// the same step across the span. From (10, 20) towards (20, 20) at spine rate 2, the positions are
// x = 10, 10.5, 11 and so on, with the span step pointing along +y.
void LinearRibbon::computeSpinePoints(std::vector<SpinePoint>& points) const
{
    points.clear();
    const float length = getSpineLength();
    const FloatCartesianPoint u = (myEndPoint - myStartPoint) / length;
    const FloatCartesianPoint n(-u.y, u.x);
    const FloatCartesianPoint spineStep = u / mySpineSampleRate;
    const FloatCartesianPoint spanStep = n / mySpanSampleRate;
    const int32_t count = getSpineSampleCount();
    // A negative count must not reach the cast, where it would become an enormous size.
    points.reserve(static_cast<size_t>(std::max(count, 0)));
    const int32_t stepX = toFixed(spanStep.x);
    const int32_t stepY = toFixed(spanStep.y);
    FloatCartesianPoint q = myStartPoint;
    for (int32_t i = 0; i < count; ++i) {
        points.push_back({toFixed(q.x), toFixed(q.y), stepX, stepY});
        // The walk stays in floating point and each position is converted separately, so the error
        // of one conversion is not carried into the next.
        q = q + spineStep;
    }
}

// sample.x counts steps along the spine and sample.y steps across it. Going back h span steps puts
// row h on the spine: with 5 span samples h is 2, so rows 0 to 4 lie at offsets -2 to +2; with 4
// samples h is also 2 and the offsets are -2 to +1.
FloatCartesianPoint LinearRibbon::getImageCoordinate(const FloatCartesianPoint& sample) const
{
    const float length = getSpineLength();
    const FloatCartesianPoint u = (myEndPoint - myStartPoint) / length;
    const FloatCartesianPoint spineStep = u / mySpineSampleRate;
    const FloatCartesianPoint spanStep = FloatCartesianPoint(-u.y, u.x) / mySpanSampleRate;
    const float h = static_cast<float>(getSpanSampleCount() / 2);
    return myStartPoint - spanStep * h + spanStep * sample.y + spineStep * sample.x;
}

void LinearRibbon::updateBoundingBox()
{
    std::vector<FloatCartesianPoint> corners;
    getCorners(corners);
    setBoundingBoxFromPoints(corners);
}

// Scaling is about the image origin, so the ribbon moves as well as grows: with factor 2 a start
// at (10, 5) goes to (20, 10). The rates per pixel are left as they are.
void LinearRibbon::scaleUp(float factor)
{
    myStartPoint = myStartPoint * factor;
    myEndPoint = myEndPoint * factor;
    mySpan *= factor;
    markCachesStale();
    updateBoundingBox();
}

int32_t LinearRibbon::computeSampledImage(const Image<unsigned char>& source,
                                          Image<unsigned char>& target) const
{
    const int32_t columns = getSpineSampleCount();
    const int32_t rows = getSpanSampleCount();
    // The target is written in place, never resized: it must hold the grid.
    if (columns < 0 || rows < 0 || target.width < columns || target.height < rows ||
        target.pixels == nullptr)
        return 1;

    const float length = getSpineLength();
    const FloatCartesianPoint step = (myEndPoint - myStartPoint) / (length - 1.0f);
    // d is the unit direction stretched by L / (L - 1): for a spine 11 long, step is 1.1 pixels
    // and d is 12.1 / 11 = 1.1 pixels. As m is d turned by a right angle, the span steps are
    // stretched alike.
    const FloatCartesianPoint d = ((myEndPoint + step) - myStartPoint) / length;
    const FloatCartesianPoint m(-d.y, d.x);
    const FloatCartesianPoint spineStep = d / mySpineSampleRate;
    const FloatCartesianPoint spanStep = m / mySpanSampleRate;
    const float h = static_cast<float>(rows / 2);
    FloatCartesianPoint rowStart = myStartPoint - spanStep * h + d * 0.5f + m * 0.5f;

    for (int32_t j = 0; j < rows; ++j) {
        FloatCartesianPoint p = rowStart;
        // Rows are spaced by the target's own width, so a target wider than the grid keeps its
        // layout and its extra columns are not written.
        unsigned char* out = target.pixels + static_cast<size_t>(j) * static_cast<size_t>(target.width);
        for (int32_t i = 0; i < columns; ++i) {
            unsigned char value = 0;
            // A failed sample costs one pixel only: the loop goes on and the call still returns 0.
            if (interpolatePixelValue(source, p, value) != 0)
                value = 0;
            out[i] = value;
            p = p + spineStep;
        }
        rowStart = rowStart + spanStep;
    }
    return 0;
}

void LinearRibbon::applyTransform(const PointTransform& transform)
{
    // The masks take the same transform as the end points, so they keep their place on the ribbon.
    applyTransformToMasks(transform);
    myStartPoint = transform.apply(myStartPoint);
    myEndPoint = transform.apply(myEndPoint);
    markCachesStale();
    updateBoundingBox();
}

bool LinearRibbon::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    return boundingBoxWithin(minX, maxX, minY, maxY);
}

AreaROI* LinearRibbon::clone() const
{
    auto* copy = new LinearRibbon(myStartPoint, myEndPoint, mySpan, mySpineSampleRate,
                                  mySpanSampleRate);
    // The constructor receives geometry only, so the masks have to be handed over separately.
    copyMasksTo(*copy);
    return copy;
}

void LinearRibbon::printSummary() const
{
    conPrintf("LinearRibbon: startPoint={%.2f, %.2f}, endPoint={%.2f, %.2f}, span=%.2f, %.2f "
              "spine samples/px, %.2f span sample/px\n",
              myStartPoint.x, myStartPoint.y, myEndPoint.x, myEndPoint.y, mySpan,
              mySpineSampleRate, mySpanSampleRate);
}

void LinearRibbon::computeSegments(std::vector<ROISegment>& segments,
                                   std::vector<ROISegment>& maskedSegments, uint32_t& area,
                                   uint32_t& maskedArea) const
{
    const float length = getSpineLength();
    const FloatCartesianPoint mid = (myStartPoint + myEndPoint) / 2.0f;
    // The rectangle is described unrotated around the spine's midpoint and then turned. A spine
    // from (0, 0) to (0, 10) with span 4 gives corners (-5, 3) and (5, 7) and a quarter turn,
    // which covers x from -2 to 2 and y from 0 to 10.
    const FloatCartesianPoint half(length * 0.5f, mySpan * 0.5f);
    const float angle =
        std::atan2(myEndPoint.y - myStartPoint.y, myEndPoint.x - myStartPoint.x);
    const RectangularROI rectangle(mid - half, mid + half, angle);
    rectangle.computeSegments(segments, maskedSegments, area, maskedArea);
    // The temporary rectangle has none of the ribbon's masks, so they are taken out once its
    // segments exist.
    subtractMasks(segments, maskedSegments, area, maskedArea);
}

}  // namespace lmsx
