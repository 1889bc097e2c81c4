/*
 * Exercises the grid of sample points that path-shaped regions share: how it is dimensioned,
 * indexed, bounded, measured, transformed and printed. A minimal subclass supplies empty
 * overrides, so that points are set by hand and no shape computes them. Several results depend on
 * the primary path, the middle one of the grid, so those tests fill only that path and leave the
 * others at (0, 0).
 */
#include "vision/ImageProcessing/ROI/PathROI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vxworks/console.h"

namespace lmsx {
namespace {

// The base class's own operations, reached through the smallest shape.
class Grid : public PathROI {
public:
    Grid() = default;
    Grid(int samples, int paths) : PathROI(samples, paths) {}
    void applyTransform(const PointTransform&) override {}
    void computePaths() override {}
    // Only satisfies the base class. Code that clones this shape gets null.
    PathROI* clone() const override { return nullptr; }
};

TEST(PathROI, DefaultIsEmpty)
{
    const Grid grid;
    EXPECT_FALSE(grid.hasGrid());
    EXPECT_EQ(0, grid.getWidth());
    EXPECT_EQ(0, grid.getHeight());
    EXPECT_EQ(0, grid.getFWWidth());
    EXPECT_EQ(0, grid.GetPrimaryPathIndex());
    // Without points the region fits any field of view and has no centre.
    EXPECT_TRUE(grid.fitsWithinFOV(10, 20, 10, 20));
    EXPECT_EQ(FloatCartesianPoint(0, 0), grid.GetCenterPoint(2, 8));
}

// The primary path is (paths - 1) / 2 in whole numbers, so an even count picks the lower of the
// two middle paths: 4 paths give 1 and 8 give 3.
TEST(PathROI, SetParamsDimensionsTheGrid)
{
    struct Case {
        int samples;
        int paths;
        int primary;
    };
    const Case cases[] = {{5, 1, 0}, {5, 2, 0}, {3, 3, 1}, {4, 4, 1}, {1, 5, 2}, {7, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        Grid grid(9, 9);
        // A point set before the new dimensions must not survive them, as every point is expected
        // to read (0, 0) afterwards.
        grid.SetPoint(0, 4.0f, 4.0f);
        grid.setParams(c.samples, c.paths);
        EXPECT_EQ(c.samples, grid.getWidth());
        EXPECT_EQ(c.paths, grid.getHeight());
        EXPECT_EQ(c.samples, grid.getFWWidth());
        EXPECT_EQ(c.primary, grid.GetPrimaryPathIndex());
        for (int k = 0; k < c.samples * c.paths; ++k)
            EXPECT_EQ(FloatCartesianPoint(0, 0), grid.GetPoint(k));
    }
}

TEST(PathROI, UnusableCountsLeaveNoGrid)
{
    // Beyond the largest grid: what one request from outside could once ask
    // for (32,170 x 16,384 points), one point too many, and counts whose
    // product passes 32 bits.
    const int most = static_cast<int>(PathROI::kMaxSampleGridPoints);
    // The first element names the pair type and the bare braces after it convert to that type. The
    // last entry, 65536 x 65537, would wrap to 65536 in 32-bit arithmetic and so look like a
    // modest grid.
    for (const auto& [samples, paths] :
         {std::pair{0, 3}, {3, 0}, {-2, 3}, {3, -5}, {32170, 16384}, {most + 1, 1}, {1, most + 1}, {65536, 65537}}) {
        SCOPED_TRACE(std::to_string(samples) + " x " + std::to_string(paths));
        Grid grid(samples, paths);
        EXPECT_FALSE(grid.hasGrid());
        EXPECT_EQ(0, grid.getWidth());
        EXPECT_EQ(0, grid.getHeight());
    }
    // The largest grid itself is built, in either shape.
    for (const auto& [samples, paths] : {std::pair{most, 1}, {most / 512, 512}}) {
        const Grid grid(samples, paths);
        EXPECT_TRUE(grid.hasGrid());
        EXPECT_EQ(samples, grid.getWidth());
    }
}

TEST(PathROI, GridIsPathMajor)
{
    Grid grid(4, 3);
    grid.SetPoint(2, 1, 7.0f, 8.0f);
    // The flat index is path * samples + sample, here 2 * 4 + 1 = 9. In the other direction, index
    // 5 is path 1, sample 1.
    EXPECT_EQ(FloatCartesianPoint(7, 8), grid.GetPoint(2 * 4 + 1));
    grid.SetPoint(5, 1.0f, 2.0f);
    EXPECT_EQ(FloatCartesianPoint(1, 2), grid.GetPoint(1, 1));
    grid.ClearPaths();
    EXPECT_EQ(FloatCartesianPoint(0, 0), grid.GetPoint(2, 1));
}

TEST(PathROI, DefaultFieldOfViewIsRelativeAndInclusive)
{
    struct Case {
        FloatCartesianPoint only;
        bool fits;
    };
    const Case cases[] = {
        {{10, 10}, true}, {{11, 11}, false}, {{0, 0}, true},   {{-0.5f, 5}, false},
        {{10, 0}, true},  {{5, 10.5f}, false}, {{10.01f, 2}, false},
    };
    for (const Case& c : cases) {
        Grid grid(1, 1);
        grid.SetPoint(0, c.only.x, c.only.y);
        EXPECT_EQ(c.fits, grid.fitsWithinFOV(10, 20, 10, 20)) << c.only.x << "," << c.only.y;
    }
}

TEST(PathROI, DistanceAndCentreBetweenSamplePositions)
{
    // With three paths the primary one is path 1. Its samples lie one unit apart, so distances and
    // centres can be read directly as sample positions.
    Grid grid(10, 3);
    for (int s = 0; s < 10; ++s)
        grid.SetPoint(1, s, static_cast<float>(s), 100.0f);
    struct Case {
        int a;
        int b;
        float distance;
    };
    // Positions -3 and 11 are both measured as position 0, giving 4 and 2. Position 10, equal to
    // the sample count, is still accepted and gives 8.
    const Case cases[] = {{-3, 4, 4.0f}, {5, 2, 3.0f}, {10, 2, 8.0f}, {11, 2, 2.0f}, {4, 4, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(c.distance, grid.distBetweenPts(c.a, c.b)) << c.a << " " << c.b;

    // Midway between the positions, not |a - b| / 2 counted from the start.
    EXPECT_EQ(FloatCartesianPoint(7, 100), grid.GetCenterPoint(4, 10));
    EXPECT_EQ(FloatCartesianPoint(7, 100), grid.GetCenterPoint(10, 4));
    EXPECT_EQ(FloatCartesianPoint(0, 0), grid.GetCenterPoint(0, 30));   // beyond the grid
    EXPECT_EQ(FloatCartesianPoint(0, 0), grid.GetCenterPoint(-9, -3));  // before it
    grid.StoreTform(PointTransform({5, 5}, {0, 0}, 0.0f));
    // The centre is reported as stored, not moved.
    EXPECT_EQ(FloatCartesianPoint(7, 100), grid.GetCenterPointTransformed(4, 10));
}

TEST(PathROI, StoredTransformMovesOnlyTransformedReads)
{
    Grid grid(2, 1);
    grid.SetPoint(0, 1, 10.0f, 0.0f);
    // Before any transform is stored, the transformed read returns the plain point.
    EXPECT_EQ(FloatCartesianPoint(10, 0), grid.GetPointTransformed(0, 1));
    grid.StoreTform(PointTransform({1, 2}, {0, 0}, 0.0f));
    EXPECT_EQ(FloatCartesianPoint(11, 2), grid.GetPointTransformed(0, 1));
    EXPECT_EQ(FloatCartesianPoint(10, 0), grid.GetPoint(0, 1));
}

TEST(PathROI, PrintPathsMarksThePrimaryPath)
{
    // Six samples are one more than fit on a printed line, so the output shows both the break
    // after five points and the one that ends a path. Path 1 is never set and prints as zeros.
    Grid grid(6, 2);
    for (int s = 0; s < 6; ++s)
        grid.SetPoint(0, s, static_cast<float>(s), 0.5f);
    ConsoleCapture capture;
    grid.printPaths();
    EXPECT_EQ("\nPrimary Path\n"
              "0.00/0.50 1.00/0.50 2.00/0.50 3.00/0.50 4.00/0.50 \n5.00/0.50 \n"
              "\nSecondary Path\n"
              "0.00/0.00 0.00/0.00 0.00/0.00 0.00/0.00 0.00/0.00 \n0.00/0.00 \n",
              capture.text());
}

}  // namespace
}  // namespace lmsx
