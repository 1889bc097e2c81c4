/*
 * Samples a cubic arc into a grid of parallel paths, where samples with the same index on
 * different paths lie on one normal of the curve. Both constructors and applyTransform end in
 * computePaths, which drops the old grid, sizes and allocates a new one and fills it, with
 * mySuccess recording the outcome. The stored arc is the only source of the geometry, so a
 * transform replaces it and then rebuilds the grid.
 */
#include "vision/ImageProcessing/ROI/CubicArcROI.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vision/ImageProcessing/DrawingTemplates.h"
#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/BasicMath.h"
#include "vision/Math/Trigonometry.h"

namespace lmsx {

CubicArcROI::CubicArcROI(const CubicArcSegment2D& arc, float width, float rate, bool outlineOnly)
    : myArc(arc), myLineWidth(width), myRate(rate), myOutlineOnly(outlineOnly)
{
    computePaths();
}

CubicArcROI::CubicArcROI(const CubicArcSegment2D& arc, float width, float rate,
                         ROIAllocateCallback allocate, ROIReleaseCallback release,
                         bool useAllocators, bool& success, bool outlineOnly)
    : myArc(arc), myLineWidth(width), myRate(rate), myOutlineOnly(outlineOnly),
      myUseAllocator(useAllocators && allocate != nullptr && release != nullptr),
      myAlloc(allocate), myFree(release)
{
    computePaths();
    success = mySuccess;
}

CubicArcROI::~CubicArcROI() = default;

void CubicArcROI::computePaths()
{
    releaseGrid();
    // Stays false through the early return below and turns true only once the grid is filled.
    mySuccess = false;

    const float length = myArc.getArcLength();
    const int32_t full = roi::toInt32(lmsx::round(static_cast<double>(length) * myRate + 1.0));
    // A length of 10 at rate 2 gives full = 21, and outline mode then takes (21 + 1) / 2 = 11
    // samples while myFWWidth keeps 21.
    const int32_t samples = std::max(myOutlineOnly ? (full + 1) / 2 : full, 1);
    int32_t paths = roi::toInt32(myLineWidth * myRate);
    if (paths % 2 == 0)
        ++paths;

    const bool allocated = myUseAllocator ? allocateGrid(samples, paths, myAlloc, myFree)
                                          : allocateGrid(samples, paths, nullptr, nullptr);
    if (!allocated) {
        myWidth = 0;
        myHeight = 0;
        myFWWidth = 0;
        myPrimaryPath = 0;
        return;
    }
    myWidth = samples;
    myHeight = paths;
    myFWWidth = full;
    const int32_t half = paths / 2;
    // Positions are reported on the middle path (paths is odd).
    myPrimaryPath = (paths - 1) / 2;

    // The samples bound samples - 1 intervals: length 10 with 21 samples gives a step of 0.5.
    const float step = length / static_cast<float>(samples - 1);
    const float halfWidth = static_cast<float>(half);
    float s = 0.0f;
    for (int32_t i = 0; i < samples; ++i) {
        const FloatCartesianPoint p = myArc.evaluateAt(s);
        const float g = myArc.getGradientAngleAt(s) + 1.5707963705062866f;
        // The normal is scaled to 1 / rate, so adding n once moves exactly one path sideways.
        const FloatCartesianPoint n(std::cos(g) / myRate, std::sin(g) / myRate);
        if (myOutlineOnly) {
            const FloatCartesianPoint first = p - n * halfWidth;
            const FloatCartesianPoint last = p + n * halfWidth;
            SetPoint(0, i, first.x, first.y);
            SetPoint(paths - 1, i, last.x, last.y);
        } else {
            // Starts half the paths before the curve, so that j == half lands on the curve itself.
            FloatCartesianPoint q = p - n * halfWidth;
            for (int32_t j = 0; j < paths; ++j) {
                SetPoint(j, i, q.x, q.y);
                q = q + n;
            }
        }
        s += step;
    }
    mySuccess = true;
}

void CubicArcROI::applyTransform(const PointTransform& transform)
{
    myArc = CubicArcSegment2D(transform.apply(myArc.getStartPoint()),
                              transform.apply(myArc.getEndPoint()),
                              reduceAngle(myArc.getStartAngle() + transform.myRot),
                              reduceAngle(myArc.getEndAngle() + transform.myRot));
    // The arc length may have changed, so the sample count has to be derived again.
    computePaths();
}

bool CubicArcROI::fitsWithinFOV(int32_t, int32_t, int32_t, int32_t) const
{
    return false;
}

PathROI* CubicArcROI::clone() const
{
    return new (std::nothrow) CubicArcROI(myArc, myLineWidth, myRate, false);
}

void plot(const CubicArcROI& region, Image<RGBPixel>& image, RGBPixel colour)
{
    const int32_t paths = region.getHeight();
    if (!region.hasGrid())
        return;
    for (int32_t s = 0; s < region.getWidth(); ++s) {
        plot(region.GetPoint(0, s), image, colour);
        plot(region.GetPoint(paths - 1, s), image, colour);
    }
}

}  // namespace lmsx
