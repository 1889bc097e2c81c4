#pragma once
// A path region along a cubic arc segment: an odd number of parallel paths
// 1 / rate pixel apart, path 0 on the side opposite to the curve's normal
// (its direction of travel plus a quarter turn). The connected-line region
// chains these pieces; a piece's grid may come from the owner's callbacks.
#include <cstdint>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/PathROI.h"
#include "vision/Math/CubicArcSegment2D.h"

namespace lmsx {

class CubicArcROI : public PathROI {
public:
    // Copies the arc and computes the grid in the region's own memory.
    CubicArcROI(const CubicArcSegment2D& arc, float width, float rate, bool outlineOnly);
    // As above with the grid from allocate / back to release when
    // useAllocators is set and both callbacks are given; success receives
    // whether the grid exists (false: allocate returned null).
    CubicArcROI(const CubicArcSegment2D& arc, float width, float rate,
                ROIAllocateCallback allocate, ROIReleaseCallback release, bool useAllocators,
                bool& success, bool outlineOnly);
    ~CubicArcROI() override;

    // Samples per path = round(length * rate + 1) (halved, (n + 1) / 2, in
    // outline mode; at least 1); paths = width * rate truncated, made odd;
    // primary path the middle one, (paths - 1) / 2.
    // Outline mode writes only the first and the last path.
    void computePaths() override;
    // Rebuilds the arc from the transformed end points and the angles turned
    // by the transform's rotation, then recomputes (transforms accumulate).
    void applyTransform(const PointTransform& transform) override;
    // Always false: a cubic arc is not tested against the field of view.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    // Same arc, width and rate, outline clear, own memory.
    PathROI* clone() const override;

    const CubicArcSegment2D& getArc() const { return myArc; }
    float getLineWidth() const { return myLineWidth; }
    float getRate() const { return myRate; }
    bool isOutlineOnly() const { return myOutlineOnly; }
    // Whether the last computation produced a grid.
    bool getSuccess() const { return mySuccess; }

private:
    CubicArcSegment2D myArc;
    float myLineWidth;
    float myRate;
    bool myOutlineOnly;
    bool myUseAllocator = false;
    ROIAllocateCallback myAlloc = nullptr;
    ROIReleaseCallback myFree = nullptr;
    bool mySuccess = false;
};

// Draws every point of the first and of the last path; points outside the
// image are skipped.
void plot(const CubicArcROI& region, Image<RGBPixel>& image, RGBPixel colour);

}  // namespace lmsx
