/*
 * Owns the point grid and the memory beneath it. allocateGrid and releaseGrid work as a pair over
 * two kinds of memory, and myGridMemory records which kind is in use: null for an array of the
 * region's own, otherwise the block an owner's callback returned. setParams takes the first route
 * and keeps the counts in step with the grid, since the index arithmetic and the loops over paths
 * rely on them.
 */
#include "vision/ImageProcessing/ROI/PathROI.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "vxworks/console.h"

namespace lmsx {

namespace {

// The header in front of a callback grid, where the point count is kept.
constexpr size_t kGridHeaderBytes = 8;

}  // namespace

// allocateGrid puts the first point right behind the header, so both must use the same header
// size.
size_t PathROI::gridByteCount(int64_t pointCount)
{
    return kGridHeaderBytes + static_cast<size_t>(pointCount) * sizeof(FloatCartesianPoint);
}

PathROI::PathROI() = default;

PathROI::PathROI(int samples, int paths)
{
    setParams(samples, paths);
}

PathROI::~PathROI()
{
    releaseGrid();
}

bool PathROI::allocateGrid(int samples, int paths, ROIAllocateCallback allocate,
                           ROIReleaseCallback release)
{
    // The old grid goes first, so a call that fails leaves no grid rather than the previous one.
    releaseGrid();
    if (samples <= 0 || paths <= 0)
        return false;
    // The product is formed in 64 bits: 70000 x 70000 would overflow an int before the limit could
    // be tested.
    const int64_t count = int64_t{samples} * paths;
    if (count > kMaxSampleGridPoints)
        return false;
    if (allocate == nullptr) {
        // An absurd size from script parameters leaves no grid instead of ending the task.
        myPoints = new (std::nothrow) FloatCartesianPoint[static_cast<size_t>(count)];
        if (myPoints == nullptr)
            return false;
        myPointCount = static_cast<size_t>(count);
        return true;
    }
    void* memory = allocate(gridByteCount(count));
    if (memory == nullptr)
        return false;
    *static_cast<int64_t*>(memory) = count;
    auto* first = reinterpret_cast<FloatCartesianPoint*>(static_cast<char*>(memory) +
                                                         kGridHeaderBytes);
    // The callback returns raw bytes, so each point is constructed in place; releaseGrid destroys
    // them one by one in return.
    for (int64_t i = 0; i < count; ++i)
        new (first + i) FloatCartesianPoint();
    myPoints = first;
    myPointCount = static_cast<size_t>(count);
    // The release callback needs the address the allocation returned, which lies 8 bytes before
    // myPoints.
    myGridMemory = memory;
    myGridRelease = release;
    return true;
}

void PathROI::releaseGrid()
{
    if (myPoints == nullptr)
        return;
    if (myGridMemory == nullptr) {
        delete[] myPoints;
    } else {
        for (size_t i = 0; i < myPointCount; ++i)
            myPoints[i].~FloatCartesianPoint();
        if (myGridRelease != nullptr)
            myGridRelease(myGridMemory);
    }
    // Clearing these fields makes a second release do nothing.
    myPoints = nullptr;
    myPointCount = 0;
    myGridMemory = nullptr;
    myGridRelease = nullptr;
}

void PathROI::setParams(int samples, int paths)
{
    myWidth = samples;
    myHeight = paths;
    myFWWidth = samples;
    if (!allocateGrid(samples, paths, nullptr, nullptr)) {
        // Counts always describe the grid, so that no reader walks a missing one.
        myWidth = 0;
        myHeight = 0;
        myFWWidth = 0;
    }
    // 5 paths give index 2 and 4 give 1. Without a grid, -1 / 2 truncates to 0.
    myPrimaryPath = (myHeight - 1) / 2;
}

void PathROI::ClearPaths()
{
    for (size_t i = 0; i < myPointCount; ++i)
        myPoints[i] = FloatCartesianPoint(0.0f, 0.0f);
}

const FloatCartesianPoint& PathROI::GetPoint(int path, int sample) const
{
    // With 100 samples per path, sample 5 of path 2 is element 205.
    return myPoints[static_cast<ptrdiff_t>(path) * myWidth + sample];
}

const FloatCartesianPoint& PathROI::GetPoint(int index) const
{
    return myPoints[index];
}

void PathROI::SetPoint(int path, int sample, float x, float y)
{
    myPoints[static_cast<ptrdiff_t>(path) * myWidth + sample] = FloatCartesianPoint(x, y);
}

void PathROI::SetPoint(int index, float x, float y)
{
    myPoints[index] = FloatCartesianPoint(x, y);
}

FloatCartesianPoint PathROI::GetPointTransformed(int path, int sample) const
{
    const FloatCartesianPoint& p = GetPoint(path, sample);
    return myTform.isTranslatedOrRotated() ? myTform.apply(p) : p;
}

void PathROI::StoreTform(PointTransform transform)
{
    myTform = transform;
}

bool PathROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    // Widening before the subtraction keeps bounds far apart from overflowing 32 bits.
    const float width = static_cast<float>(int64_t{maxX} - minX);
    const float height = static_cast<float>(int64_t{maxY} - minY);
    for (size_t i = 0; i < myPointCount; ++i) {
        const FloatCartesianPoint& p = myPoints[i];
        // Written as a negated test so that a NaN coordinate also counts as outside.
        if (!(p.x >= 0.0f && p.x <= width && p.y >= 0.0f && p.y <= height))
            return false;
    }
    return true;
}

// With 100 samples per path, positions -3 and 40 are 40 apart. Position 100 is still taken as it
// is, while 101 becomes 0.
float PathROI::distBetweenPts(int a, int b) const
{
    if (a < 0 || a > myWidth)
        a = 0;
    if (b < 0 || b > myWidth)
        b = 0;
    return static_cast<float>(std::abs(a - b));
}

// Positions 10 and 15 give 10 + 5 / 2 = 12, in either order.
FloatCartesianPoint PathROI::GetCenterPoint(int a, int b) const
{
    // Midway between the two positions: counting from the smaller one, as the
    // elliptical arc does, so that an object's centre lies between its edges.
    const int64_t sample = std::min<int64_t>(a, b) + std::abs(int64_t(a) - b) / 2;
    // A region whose grid could not be had, or positions beyond it, have no centre.
    if (!hasGrid() || sample < 0 || sample >= myWidth || myPrimaryPath >= myHeight)
        return FloatCartesianPoint(0.0f, 0.0f);
    return GetPoint(myPrimaryPath, static_cast<int32_t>(sample));
}

FloatCartesianPoint PathROI::GetCenterPointTransformed(int a, int b) const
{
    return GetCenterPoint(a, b);
}

void PathROI::applyTransformSkeleton(const PointTransform&) {}

void PathROI::printPaths() const
{
    // The pointer is tested along with the count, so a region without a grid prints nothing.
    for (int32_t path = 0; path < myHeight && myPoints != nullptr; ++path) {
        conPrintf(path == myPrimaryPath ? "\nPrimary Path\n" : "\nSecondary Path\n");
        for (int32_t s = 0; s < myWidth; ++s) {
            const FloatCartesianPoint& p = GetPoint(path, s);
            conPrintf("%.2f/%.2f ", p.x, p.y);
            if ((s + 1) % 5 == 0)
                conPrintf("\n");
        }
        conPrintf("\n");
    }
}

}  // namespace lmsx
