#pragma once
// The bead tool's path region: a band of parallel sample paths along a
// polyline, with rounded joints and, when the polyline comes back near its
// start, a closed loop. It is built as a chain of cubic-arc pieces (one
// straight piece per segment, one curved piece per joint) whose grids are
// joined into one. The pieces' and the joined grid's memory may come from
// the owner's buffer-pool callbacks; getMyFWSize and getMyFWArcSize tell the
// owner how much to reserve.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/PathROI.h"
#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

class ConnectedLineROI : public PathROI {
public:
    // Own memory throughout; takes the points in and computes the grid.
    ConnectedLineROI(const std::vector<FloatCartesianPoint>& points, float width, float rate,
                     bool outlineOnly, bool wideClosing);
    // The joined grid from gridAlloc / gridFree when useAllocators is set and
    // all four callbacks are given; the pieces from pieceAlloc / pieceFree
    // when both are given. success receives whether a grid exists.
    ConnectedLineROI(const std::vector<FloatCartesianPoint>& points, float width, float rate,
                     ROIAllocateCallback pieceAlloc, ROIReleaseCallback pieceFree,
                     ROIAllocateCallback gridAlloc, ROIReleaseCallback gridFree,
                     bool useAllocators, bool& success, bool outlineOnly, bool wideClosing);
    ~ConnectedLineROI() override;

    // Rebuilds the grid from the kept points. Fewer than two points give a
    // 1 x 1 grid (the point, or (0, 0)); a failed piece or grid leaves none.
    void computePaths() override;
    // Moves every kept point by the transform and recomputes (transforms accumulate).
    void applyTransform(const PointTransform& transform) override;
    // The static test with the kept points, the width and the identity.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    // The static test with the kept points, the width and a located part's transform.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                       const PointTransform& transform) const;
    // Same points, width, rate and flags, own memory.
    PathROI* clone() const override;

    // Whether a band of the given width along the points, moved by the
    // transform, keeps clear of the field of view's edges: every inner
    // vertex (all of them on a closed loop) with a margin of width / 2 + 2,
    // and on an open polyline the four end corners of the band with a margin
    // of 2 (strict comparisons after truncation). Fewer than two points never fit.
    static bool fitsWithinFOV(const std::vector<FloatCartesianPoint>& points, float width,
                              int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                              const PointTransform& transform, bool wideClosing);
    static bool fitsWithinFOV(const std::vector<FloatCartesianPoint>& points, float width,
                              int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                              bool wideClosing);
    // More than three given points whose first and last lie closer than 50
    // (wide) or 20 pixels.
    static bool shouldCloseLoop(const FloatCartesianPoint& first, const FloatCartesianPoint& last,
                                uint32_t count, bool wideClosing);

    // The polyline as kept (points closer than 0.5 to their given
    // predecessor are dropped).
    const std::vector<FloatCartesianPoint>& getGeneratingPoints() const
    {
        return myGeneratingPoints;
    }
    bool isClosedLoop() const { return myClosedLoop; }
    float getLineWidth() const { return myLineWidth; }
    float getRate() const { return myRate; }
    bool isOutlineOnly() const { return myOutlineOnly; }
    // Sum of the pieces' memory budgets of the last computation, bytes.
    int32_t getMyFWArcSize() const { return myFWArcSize; }
    // Bytes of a grid of full sample count x paths points (what the grid
    // allocate callback is asked for at full resolution).
    int32_t getMyFWSize() const;

private:
    void takePointsIn(const std::vector<FloatCartesianPoint>& points);

    std::vector<FloatCartesianPoint> myGeneratingPoints;
    float myLineWidth;
    float myRate;
    bool myOutlineOnly;
    bool myClosedLoop = false;
    bool myUseGridAllocator = false;
    bool myUsePieceAllocator = false;
    ROIAllocateCallback myGridAlloc = nullptr;
    ROIReleaseCallback myGridFree = nullptr;
    ROIAllocateCallback myPieceAlloc = nullptr;
    ROIReleaseCallback myPieceFree = nullptr;
    int32_t myFWArcSize = 0;
    bool myWideClosing;
};

// Draws a circle of radius 3 around every kept point and the path with index
// paths / 2 in yellow, then the first and the last path in the colour.
void plot(const ConnectedLineROI& region, Image<RGBPixel>& image, RGBPixel colour);

}  // namespace lmsx
