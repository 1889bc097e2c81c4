/*
 * Turns a filled, rotated ellipse into horizontal pixel runs, at most one per image row.
 * initialize stores the ellipse and derives the bounding box whose rows computeSegments walks; the
 * constructor and applyTransform both go through it, which keeps box and ellipse in step. Masks
 * are handled separately: they are subtracted after the ellipse's own runs are built, moved with
 * each transform and copied by clone.
 */
#include "vision/ImageProcessing/ROI/EllipticalROI.h"

#include <array>
#include <cmath>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vxworks/console.h"

namespace lmsx {

EllipticalROI::EllipticalROI(const FloatCartesianEllipse& ellipse) { initialize(ellipse); }

void EllipticalROI::initialize(const FloatCartesianEllipse& ellipse)
{
    markSegmentsStale();
    myEllipse = ellipse;
    myEllipse.myTheta = roi::wrapToOneTurn(myEllipse.myTheta);
    // The angle may just have changed, so values cached from it must not be reused.
    myEllipse.myDependentsValid = false;

    const float s = std::sin(myEllipse.myTheta);
    const float c = std::cos(myEllipse.myTheta);
    const float a = myEllipse.myA;
    const float b = myEllipse.myB;
    // Half extents of the rotated ellipse along the image axes. At angle 0 they are a and b, and a
    // quarter turn swaps them.
    const float halfWidth = std::sqrt(b * b * s * s + a * a * c * c);
    const float halfHeight = std::sqrt(a * a * s * s + b * b * c * c);
    const FloatCartesianPoint& center = myEllipse.myCenter;
    // The 0.0001 absorbs float error around whole numbers: a left edge computed as 4.99999 still
    // gives 5 instead of 4.
    myBoundingBox.left = roi::toInt32(std::floor(center.x - halfWidth + 0.0001));
    myBoundingBox.top = roi::toInt32(std::ceil(center.y - halfHeight - 0.0001));
    myBoundingBox.right = roi::toInt32(std::ceil(center.x + halfWidth - 0.0001));
    myBoundingBox.bottom = roi::toInt32(std::floor(center.y + halfHeight + 0.0001));
}

void EllipticalROI::computeSegments(std::vector<ROISegment>& segments,
                                    std::vector<ROISegment>& maskedSegments, uint32_t& area,
                                    uint32_t& maskedArea) const
{
    startSegments(segments, maskedSegments, area, maskedArea);
    const float s = std::sin(myEllipse.myTheta);
    const float c = std::cos(myEllipse.myTheta);
    const float a = myEllipse.myA;
    const float b = myEllipse.myB;
    const float cx = myEllipse.myCenter.x;
    const float cy = myEllipse.myCenter.y;
    const float k1 = s * c * (a * a - b * b);
    const float k2 = a * b;
    // This is the squared half height. A row at distance v from the centre meets the ellipse only
    // while v * v does not exceed it.
    const float d = a * a * s * s + b * b * c * c;
    // The row extents divide by d.
    const bool degenerate = !(d > 0.0f) || !std::isfinite(d) || !std::isfinite(k1) ||
                            !std::isfinite(k2) || !std::isfinite(cx) || !std::isfinite(cy);
    if (!degenerate) {
        reserveBoxRows(segments);
        for (int32_t r = myBoundingBox.top; r < myBoundingBox.bottom; ++r) {
            const float v = static_cast<float>(r) - cy;
            const float q = d - v * v;
            if (q < 0.0f)
                continue;
            const float root = k2 * std::sqrt(q);
            const float leftX = (k1 * v - root) / d + cx;
            const float rightX = (k1 * v + root) / d + cx;
            // For a = 5, b = 3, angle 0 and centre (10, 10), row 10 has edges 5 and 15. They give
            // first = 5 and last = 14, a run of 10 pixels.
            const int32_t first = roi::toInt32(static_cast<double>(leftX) + 0.5);
            // A row that is barely touched still yields one pixel: edges 10.0 and 10.2 give first
            // 10 and last 9, which is raised to 10.
            int32_t last = roi::toInt32(static_cast<double>(rightX) - 0.5);
            if (last < first)
                last = first;
            segments.push_back({r, first, last});
            area += static_cast<uint32_t>(static_cast<int64_t>(last) - first + 1);
        }
    }
    subtractMasks(segments, maskedSegments, area, maskedArea);
}

void EllipticalROI::applyTransform(const PointTransform& transform)
{
    applyTransformToMasks(transform);
    FloatCartesianEllipse moved = myEllipse;
    moved.myCenter = moved.myCenter + roi::truncated(transform.myTrans);
    // The rotation shift is taken from the centre after translation, so these two steps cannot be
    // swapped.
    moved.myCenter = moved.myCenter + roi::truncated(roi::rotationShift(moved.myCenter, transform));
    moved.myTheta = moved.myTheta + transform.myRot;
    moved.myDependentsValid = false;
    // The moved ellipse replaces the stored one, so successive transforms accumulate.
    initialize(moved);
}

bool EllipticalROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    const FloatCartesianPoint& center = myEllipse.myCenter;
    const float a = myEllipse.myA;
    const float b = myEllipse.myB;
    // Tests the corners of the rotated 2a by 2b rectangle around the ellipse, which is stricter
    // than testing the outline itself.
    const PointTransform rotation = roi::rotationAbout(center, myEllipse.myTheta);
    const std::array<FloatCartesianPoint, 4> corners = {
        rotation.apply(center + FloatCartesianPoint(a, b)),
        rotation.apply(center + FloatCartesianPoint(-a, b)),
        rotation.apply(center + FloatCartesianPoint(-a, -b)),
        rotation.apply(center + FloatCartesianPoint(a, -b))};
    return roi::pointsWithinFOV(corners.data(), 4, minX, maxX, minY, maxY);
}

AreaROI* EllipticalROI::clone() const
{
    EllipticalROI* copy = new EllipticalROI(myEllipse);
    // The constructor takes only the ellipse, so the masks have to be carried over separately.
    copyMasksTo(*copy);
    return copy;
}

void EllipticalROI::printSummary() const
{
    conPrintf("EllipticalROI: ");
    myEllipse.printSummary();
}

}  // namespace lmsx
