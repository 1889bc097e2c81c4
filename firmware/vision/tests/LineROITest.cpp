/*
 * Checks how a line becomes a grid of sample points, with parallel paths as rows and samples along
 * the line as columns. The size of the grid is known from construction, but the points are placed
 * only by computePaths or applyTransform, one of which must run before they are read. Both start
 * from the stored end points, which stay unchanged, so placing again replaces the earlier result.
 */
#include "vision/ImageProcessing/ROI/LineROI.h"

#include <gtest/gtest.h>

#include <memory>
#include "PointTestSupport.h"

namespace lmsx {
namespace {

using test::expectPoint;

// The count is (width + 1) / 2 in integer division, so 5 and 6 both give 3. Paths have not been
// computed for either object, so the counts must be there from construction and cloning alone.
TEST(LineROI, WidthGivesPathsAndCloneKeepsThem)
{
    struct Case {
        int width;
        int paths;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const LineROI line({0, 0}, {10, 0}, c.width, 1);
        EXPECT_EQ(c.paths, line.getHeight());
        const std::unique_ptr<PathROI> copy(line.clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(c.paths, copy->getHeight());
        EXPECT_EQ(line.getWidth(), copy->getWidth());
    }
}

// There are length * rate + 1 samples, and the step is the line divided by that number. Length 10
// at rate 1 gives 11 samples 10/11 apart, so the last lies at 9.09 and not on the end point. A
// line without length gets one sample and a step of 0.
TEST(LineROI, SamplesAlongTheLine)
{
    struct Case {
        const char* name;
        FloatCartesianPoint start;
        FloatCartesianPoint end;
        int rate;
        int samples;
        FloatCartesianPoint lastSample;  // of the primary path, one step short of the end
    };
    const Case cases[] = {
        {"along x", {0, 0}, {10, 0}, 1, 11, {100.0f / 11, 0}},
        {"twice the rate", {0, 0}, {10, 0}, 2, 21, {200.0f / 21, 0}},
        {"diagonal", {2, 3}, {5, 7}, 1, 6, {2 + 3.0f * 5 / 6, 3 + 4.0f * 5 / 6}},
        {"zero length", {4, 4}, {4, 4}, 3, 1, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineROI line(c.start, c.end, 1, c.rate);
        line.computePaths();
        EXPECT_EQ(c.samples, line.getWidth());
        EXPECT_EQ(c.start, line.GetPoint(0, 0));
        expectPoint(c.lastSample, line.GetPoint(0, c.samples - 1));
        EXPECT_NEAR((c.end.x - c.start.x) / c.samples, line.getDx(), 1e-6);
        EXPECT_NEAR((c.end.y - c.start.y) / c.samples, line.getDy(), 1e-6);
        // The stored line is what it was.
        EXPECT_EQ(c.start, line.getStartPoint());
        EXPECT_EQ(c.end, line.getEndPoint());
    }
}

// Path p lies (p - primary) * 2 pixels from the line, with primary = (paths - 1) / 2. Four paths
// have primary 1 and so offsets of -2, 0, 2 and 4. Positive offsets point along (-dy, dx), which
// is +y for a line along +x and -x for one along +y.
TEST(LineROI, PathsLieTwoPixelsApartAcrossTheLine)
{
    struct Case {
        const char* name;
        FloatCartesianPoint end;
        int width;
        // Offset of the first sample of each path from the start.
        std::vector<FloatCartesianPoint> offsets;
    };
    const Case cases[] = {
        {"horizontal, odd", {10, 0}, 5, {{0, -2}, {0, 0}, {0, 2}}},
        {"vertical", {0, 10}, 5, {{2, 0}, {0, 0}, {-2, 0}}},
        // An even count: the last path continues the spacing beyond primary + 1.
        {"horizontal, two paths", {10, 0}, 3, {{0, 0}, {0, 2}}},
        {"horizontal, four paths", {10, 0}, 7, {{0, -2}, {0, 0}, {0, 2}, {0, 4}}},
        // No length: the line counts as horizontal, so the paths stack in y.
        {"zero length", {0, 0}, 5, {{0, -2}, {0, 0}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineROI line({0, 0}, c.end, c.width, 1);
        line.computePaths();
        // ASSERT keeps the loop from reading beyond the end of the offsets.
        ASSERT_EQ(static_cast<int>(c.offsets.size()), line.getHeight());
        for (int p = 0; p < line.getHeight(); ++p) {
            expectPoint(c.offsets[p], line.GetPoint(p, 0));
            // Every path runs parallel to the line.
            const FloatCartesianPoint last = line.GetPoint(p, line.getWidth() - 1);
            // The tolerance is looser than for the first sample, because the rounding of the step
            // is multiplied by up to ten here.
            expectPoint(c.offsets[p] + FloatCartesianPoint(static_cast<float>(line.getWidth() - 1) *
                                                               static_cast<float>(line.getDx()),
                                                           static_cast<float>(line.getWidth() - 1) *
                                                               static_cast<float>(line.getDy())),
                        last, 1e-3f);
        }
    }
}

TEST(LineROI, SpanHoldsTheLastOffset)
{
    // Width 9 gives five paths with index 2 as primary, so the last lies (4 - 2) * 2 = 4 pixels
    // away in y.
    LineROI line({0, 0}, {10, 0}, 9, 1);
    line.computePaths();
    EXPECT_NEAR(0.0, line.getSpanX(), 1e-6);
    EXPECT_NEAR(4.0, line.getSpanY(), 1e-6);
}

TEST(LineROI, TransformsDoNotAccumulate)
{
    LineROI line({0, 0}, {10, 0}, 3, 1);
    // Translation, centre of rotation and angle in radians.
    const PointTransform shift({5, 1}, {0, 0}, 0.0f);
    line.applyTransform(shift);
    line.applyTransform(shift);
    // If the second shift had started from the result of the first, this would be (10, 2).
    EXPECT_EQ(FloatCartesianPoint(5, 1), line.GetPoint(0, 0));
    EXPECT_EQ(FloatCartesianPoint(0, 0), line.getStartPoint());

    const PointTransform quarter({0, 0}, {0, 0}, 1.5707964f);
    line.applyTransform(quarter);
    expectPoint({0, 0}, line.GetPoint(0, 0));
    // The earlier shift is gone as well, and the second sample, 10/11 along x, has turned onto y.
    expectPoint({0, 10.0f / 11}, line.GetPoint(0, 1));
}

// The corners are the first and last samples of the outer paths, not the ends of the line: the
// last sample at 10 + 100/11 = 19.09 fails a limit of 19 and passes 20. The limits count as
// inside, as y 8 and 12 show.
TEST(LineROI, FieldOfViewTestsTheFourCornersAbsolutely)
{
    LineROI line({10, 10}, {20, 10}, 5, 1);
    line.computePaths();  // paths at y 8, 10 and 12; last sample x 19.09
    struct Case {
        int32_t minX, maxX, minY, maxY;
        bool fits;
    };
    const Case cases[] = {
        {10, 20, 8, 12, true},   {10, 19, 8, 12, false}, {11, 20, 8, 12, false},
        {10, 20, 9, 12, false}, {10, 20, 8, 11, false},
        {0, 640, 0, 480, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fits, line.fitsWithinFOV(c.minX, c.maxX, c.minY, c.maxY))
            << c.minX << " " << c.maxX << " " << c.minY << " " << c.maxY;
}

TEST(LineROI, CloneIsDimensionedButNotPlaced)
{
    LineROI line({3, 4}, {13, 4}, 5, 2);
    line.computePaths();
    const std::unique_ptr<PathROI> copy(line.clone());
    ASSERT_NE(nullptr, copy);
    // Path 2, sample 5 exists in the clone's grid of 3 x 21 but reads as (0, 0) until the paths
    // are computed.
    EXPECT_EQ(FloatCartesianPoint(0, 0), copy->GetPoint(2, 5));
    copy->computePaths();
    // The single index runs over the whole grid, here 3 * 21 = 63 points.
    for (int k = 0; k < line.getWidth() * line.getHeight(); ++k)
        EXPECT_EQ(line.GetPoint(k), copy->GetPoint(k));
}

}  // namespace
}  // namespace lmsx
