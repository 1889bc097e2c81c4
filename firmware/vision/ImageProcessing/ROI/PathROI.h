#pragma once
// A path region: a bundle of parallel sample paths held as a rectangular grid
// of image positions, one row per path and one column per sample position.
// Profile tools sample the image at these positions; the hardware assists
// load the grid as it is.
//
// The grid is path-major: the point of path p at sample s is element
// p * getWidth() + s. Its memory is either the region's own or comes from an
// owner's allocate callback (buffer pools); either way the region gives it
// back when it is re-dimensioned or destroyed.
#include <cstddef>
#include <cstdint>

#include "vision/ImageProcessing/ROI/ROI.h"
#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

// An owner's memory source: returns byteCount bytes (8-byte aligned) or null.
using ROIAllocateCallback = void* (*)(size_t byteCount);
// Gives memory from the matching allocate callback back; true on success.
using ROIReleaseCallback = bool (*)(void* memory);

class PathROI : public ROI {
public:
    // Bytes an allocate callback is asked for to hold a grid of pointCount
    // points: one point record each plus an 8-byte header.
    static size_t gridByteCount(int64_t pointCount);

    // No grid, all counts 0, identity stored transform.
    PathROI();
    // As above, then setParams(samples, paths).
    PathROI(int samples, int paths);
    ~PathROI() override;
    PathROI(const PathROI&) = delete;
    PathROI& operator=(const PathROI&) = delete;

    void applyTransform(const PointTransform& transform) override = 0;
    // Every grid point within 0 <= x <= maxX - minX and 0 <= y <= maxY - minY
    // (bounds relative to the field of view, inclusive); a region without
    // points fits.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    // |a - b| between two sample positions; a position below 0 or above the
    // samples per path counts as 0.
    virtual float distBetweenPts(int a, int b) const;
    // The primary path's point at sample min(a, b) + |a - b| / 2; (0, 0)
    // without a grid or beyond it.
    virtual FloatCartesianPoint GetCenterPoint(int a, int b) const;
    // GetCenterPoint(a, b) as it is (not moved by the stored transform).
    virtual FloatCartesianPoint GetCenterPointTransformed(int a, int b) const;
    // Moves only the points the hardware reads first; nothing by default.
    virtual void applyTransformSkeleton(const PointTransform& transform);
    // Fills the grid from the shape's geometry.
    virtual void computePaths() = 0;
    // A new region of the same shape; the caller owns it. Null when it cannot be made.
    virtual PathROI* clone() const = 0;

    // Re-dimensions to samples x paths points at (0, 0) (own memory), full
    // sample count = samples, primary path (paths - 1) / 2. Positions are not
    // computed. Non-positive counts, more than kMaxSampleGridPoints points, or a
    // grid that cannot be allocated leave no grid and all counts 0.
    void setParams(int samples, int paths);
    // Sets every grid point to (0, 0).
    void ClearPaths();

    // Grid access; indices are not range-tested.
    const FloatCartesianPoint& GetPoint(int path, int sample) const;
    const FloatCartesianPoint& GetPoint(int index) const;
    void SetPoint(int path, int sample, float x, float y);
    void SetPoint(int index, float x, float y);
    // The grid point moved by the stored transform when that is translated
    // or rotated, else as stored.
    FloatCartesianPoint GetPointTransformed(int path, int sample) const;
    // Copies the transform; the grid is not moved.
    void StoreTform(PointTransform transform);

    int32_t GetPrimaryPathIndex() const { return myPrimaryPath; }
    // Samples per path.
    int32_t getWidth() const { return myWidth; }
    // Number of paths.
    int32_t getHeight() const { return myHeight; }
    // Samples per path before the outline halving of a cubic arc; else getWidth().
    int32_t getFWWidth() const { return myFWWidth; }
    // Whether a grid exists.
    bool hasGrid() const { return myPoints != nullptr; }

    // Console dump of the grid, path by path.
    void printPaths() const;

protected:
    // Replaces the grid by samples x paths points at (0, 0): from allocate when
    // it is given (null result: no grid, false), else the region's own memory.
    // More than kMaxSampleGridPoints points: no grid, false. The counts are not touched.
    bool allocateGrid(int samples, int paths, ROIAllocateCallback allocate,
                      ROIReleaseCallback release);
    // Gives the grid back (to the release callback it came with) and leaves none.
    void releaseGrid();

    FloatCartesianPoint* myPoints = nullptr;
    PointTransform myTform;
    int32_t myPrimaryPath = 0;
    int32_t myWidth = 0;
    int32_t myHeight = 0;
    int32_t myFWWidth = 0;

private:
    size_t myPointCount = 0;
    // Non-null when the grid came from an owner's allocate callback.
    ROIReleaseCallback myGridRelease = nullptr;
    void* myGridMemory = nullptr;
};

}  // namespace lmsx
