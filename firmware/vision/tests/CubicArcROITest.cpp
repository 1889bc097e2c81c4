/*
 * Checks a region of interest sampled along a cubic arc: how many paths and samples it has, where
 * its grid points lie, where the memory for the grid comes from, and how it moves, clones and is
 * drawn. Except in the plot test, the arc is straight with length 10, so expected points can be
 * read off directly: the sample index gives x and the path index gives the offset in y. GetPoint
 * takes the path first and the sample second. The pool cases share the static state of PoolStub,
 * so they reset it before they build a region.
 */
#include "vision/ImageProcessing/ROI/CubicArcROI.h"

#include <gtest/gtest.h>

#include <memory>

#include "PoolTestSupport.h"
#include "vision/ImageProcessing/ROI/PathROI.h"
#include "PointTestSupport.h"

namespace lmsx {
namespace {

using test::expectPoint;

using test::PoolStub;

// A straight arc of length 10 along +x.
CubicArcSegment2D straightTen()
{
    return CubicArcSegment2D({0, 0}, {10, 0}, 0.0f, 0.0f);
}

TEST(CubicArcROI, Dimensions)
{
    struct Case {
        const char* name;
        float width;
        float rate;
        bool outline;
        int samples;
        int fullSamples;
        int paths;
        int primary;
    };
    // Length 10 at rate 1 gives 10 * 1 + 1 = 11 samples, and rate 2 gives 21. Width times rate
    // gives the path count, raised to the next odd number so that there is a middle path: 3 * 2 =
    // 6 becomes 7, with primary path 7 / 2 = 3. A width of 0.5 still yields one path.
    const Case cases[] = {
        {"width 3", 3, 1, false, 11, 11, 3, 1},
        {"outline halves the samples", 3, 1, true, 6, 11, 3, 1},
        {"even paths are made odd", 4, 1, false, 11, 11, 5, 2},
        {"width 2", 2, 1, false, 11, 11, 3, 1},
        {"rate 2", 3, 2, false, 21, 21, 7, 3},
        {"single path", 1, 1, false, 11, 11, 1, 0},
        {"narrower than a pixel", 0.5f, 1, false, 11, 11, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CubicArcROI region(straightTen(), c.width, c.rate, c.outline);
        EXPECT_TRUE(region.getSuccess());
        EXPECT_EQ(c.samples, region.getWidth());
        EXPECT_EQ(c.fullSamples, region.getFWWidth());
        EXPECT_EQ(c.paths, region.getHeight());
        EXPECT_EQ(c.primary, region.GetPrimaryPathIndex());
        EXPECT_LT(region.GetPrimaryPathIndex(), region.getHeight());
    }
}

TEST(CubicArcROI, GridAcrossAndAlongTheArc)
{
    const CubicArcROI region(straightTen(), 3, 1, false);
    for (int i = 0; i < 11; ++i) {
        const float x = static_cast<float>(i);
        // Path 0 lies opposite the normal (+y for travel along +x).
        expectPoint({x, -1}, region.GetPoint(0, i));
        expectPoint({x, 0}, region.GetPoint(1, i));
        expectPoint({x, 1}, region.GetPoint(2, i));
    }

    // At rate 2 the points lie half a unit apart both ways. Width 2 gives 4 paths, raised to 5, so
    // path 3 lies at -1 + 3 * 0.5 = 0.5.
    const CubicArcROI fine(straightTen(), 2, 2, false);
    ASSERT_EQ(21, fine.getWidth());
    ASSERT_EQ(5, fine.getHeight());
    expectPoint({0, -1}, fine.GetPoint(0, 0));
    expectPoint({0.5f, 0.5f}, fine.GetPoint(3, 1));
    expectPoint({10, 1}, fine.GetPoint(4, 20));
}

TEST(CubicArcROI, OutlineWritesOnlyTheOuterPaths)
{
    const CubicArcROI region(straightTen(), 3, 1, true);
    for (int i = 0; i < 6; ++i) {
        // The outline keeps every second sample, so sample i lies at x = 2 * i. The slots of the
        // middle path exist but stay at (0, 0), so code that reads an outline grid has to skip
        // them.
        const float x = 2.0f * static_cast<float>(i);
        expectPoint({x, -1}, region.GetPoint(0, i));
        EXPECT_EQ(FloatCartesianPoint(0, 0), region.GetPoint(1, i));
        expectPoint({x, 1}, region.GetPoint(2, i));
    }
}

TEST(CubicArcROI, GridFromTheOwnersPool)
{
    PoolStub::reset();
    {
        bool success = false;
        const CubicArcROI region(straightTen(), 3, 1, &PoolStub::allocate, &PoolStub::release,
                                 true, success, false);
        EXPECT_TRUE(success);
        // The whole grid is one request: 3 paths of 11 samples make 33 points, with 8 bytes on top
        // of the points themselves.
        ASSERT_EQ(1u, PoolStub::requests.size());
        EXPECT_EQ(PathROI::gridByteCount(33), PoolStub::requests[0]);
        EXPECT_EQ(8 + 33 * sizeof(FloatCartesianPoint), PoolStub::requests[0]);
        expectPoint({10, 1}, region.GetPoint(2, 10));
        EXPECT_EQ(1, PoolStub::outstanding);
    }
    // The inner scope has ended, so the destructor of the region has handed its block back by now.
    EXPECT_EQ(0, PoolStub::outstanding);
    EXPECT_EQ(1, PoolStub::released);
}

TEST(CubicArcROI, RefusedPoolLeavesNoGrid)
{
    PoolStub::reset();
    PoolStub::refuseFrom = 0;
    // Starts out true, so the false below can only have been written by the constructor.
    bool success = true;
    const CubicArcROI region(straightTen(), 3, 1, &PoolStub::allocate, &PoolStub::release, true,
                             success, false);
    EXPECT_FALSE(success);
    EXPECT_FALSE(region.getSuccess());
    EXPECT_FALSE(region.hasGrid());
    EXPECT_EQ(0, region.getWidth());
    EXPECT_EQ(0, PoolStub::released);
}

TEST(CubicArcROI, PoolIsUsedOnlyWithBothCallbacksAndTheFlag)
{
    struct Case {
        ROIAllocateCallback allocate;
        ROIReleaseCallback release;
        bool use;
    };
    // Each row lacks one of the three things the pool needs. Construction still succeeds, with a
    // grid that neither comes from the pool nor goes back to it.
    const Case cases[] = {
        {&PoolStub::allocate, nullptr, true},
        {nullptr, &PoolStub::release, true},
        {&PoolStub::allocate, &PoolStub::release, false},
    };
    for (const Case& c : cases) {
        PoolStub::reset();
        bool success = false;
        {
            const CubicArcROI region(straightTen(), 3, 1, c.allocate, c.release, c.use, success,
                                     false);
            EXPECT_TRUE(success);
        }
        EXPECT_TRUE(PoolStub::requests.empty());
        EXPECT_EQ(0, PoolStub::released);
    }
}

TEST(CubicArcROI, TransformsAccumulate)
{
    CubicArcROI region(straightTen(), 3, 1, false);
    const PointTransform shift({5, 0}, {0, 0}, 0.0f);
    region.applyTransform(shift);
    // The second shift starts from the moved region, so 5 + 5 = 10 shows up in the grid and in the
    // arc alike.
    region.applyTransform(shift);
    expectPoint({10, -1}, region.GetPoint(0, 0));
    expectPoint({10, 0}, region.getArc().getStartPoint());

    // A quarter turn about the start turns the arc and its normal.
    CubicArcROI turned(straightTen(), 3, 1, false);
    turned.applyTransform(PointTransform({0, 0}, {0, 0}, 1.5707964f));
    EXPECT_NEAR(1.5707964f, turned.getArc().getStartAngle(), 1e-6f);
    // The turn maps (x, y) to (-y, x), which takes (10, -1) on path 0 to (1, 10).
    expectPoint({1, 10}, turned.GetPoint(0, 10));
    expectPoint({-1, 10}, turned.GetPoint(2, 10));
}

TEST(CubicArcROI, NeverFitsAndClonesPlainly)
{
    PoolStub::reset();
    bool success = false;
    const CubicArcROI region(straightTen(), 3, 1, &PoolStub::allocate, &PoolStub::release, true,
                             success, true);
    // Bounds of 1000 each way would easily hold this arc, yet the answer is false.
    EXPECT_FALSE(region.fitsWithinFOV(-1000, 1000, -1000, 1000));
    const std::unique_ptr<PathROI> copy(region.clone());
    ASSERT_NE(nullptr, copy);
    // This is still the one request made for the region itself, so the clone did not draw on the
    // pool. It also has the full 11 samples instead of 6, and its middle path is filled.
    EXPECT_EQ(1u, PoolStub::requests.size());
    EXPECT_EQ(11, copy->getWidth());  // outline cleared
    expectPoint({7, 0}, copy->GetPoint(1, 7));
}

TEST(CubicArcROI, PlotDrawsTheOuterPaths)
{
    const CubicArcROI region(CubicArcSegment2D({2, 5}, {8, 5}, 0.0f, 0.0f), 5, 1, false);
    Image<RGBPixel> image(12, 10);
    const RGBPixel red(255, 0, 0);
    plot(region, image, red);
    int drawn = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            if (!(image.pixels[y * 12 + x] == red))
                continue;
            ++drawn;
            // Outer paths at y 3 and 7, samples from x 2 to 8 (truncation may
            // move a sample just below a whole number one column left).
            EXPECT_TRUE((y == 3 || y == 7) && x >= 1 && x <= 8) << x << "," << y;
        }
    }
    // Two rows of 7 samples make 14 pixels at most. The bound of 12 leaves room for samples that
    // truncation drops onto a neighbour's pixel.
    EXPECT_GE(drawn, 12);
    EXPECT_TRUE(image.pixels[7 * 12 + 5] == red);
}

}  // namespace
}  // namespace lmsx
