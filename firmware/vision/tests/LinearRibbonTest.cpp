/*
 * Checks a straight ribbon, that is a spine between two points sampled along its length and across
 * its span. End points and rates yield a list of spine points in 16.16 fixed point, and positions,
 * corners, bounding box and row segments are compared with values worked out by hand. Setters and
 * transforms must bring this derived data up to date, though the box does not follow a change of
 * rate. Further tests resample an image through the grid and take masks out of the area. The
 * sample counts link these parts, since they set the smallest target image allowed.
 */
#include "vision/ImageProcessing/ROI/LinearRibbon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "vision/ImageProcessing/ImageResampling.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"
#include "PointTestSupport.h"

namespace lmsx {
namespace {

using test::expectPoint;

using Runs = std::vector<ROISegment>;

// The ribbon of the worked example: a spine from (10, 10) to (20, 10), span 5.
LinearRibbon example()
{
    // Returned by value, so a test may change its ribbon without affecting another. The grid has
    // 11 samples along the spine and 5 across, one pixel apart.
    return LinearRibbon({10, 10}, {20, 10}, 5, 1, 1);
}

// Along the spine the count is length * rate cut to an integer, plus 1: 10.9 gives 11. Across,
// span * rate is cut and an even result raised by 1, so that one sample lies on the spine: 4 gives
// 5, 0.9 gives 0 and then 1, and 3 * 0.5 = 1.5 gives 1.
TEST(Ribbon, SampleCounts)
{
    struct Case {
        float length;
        float span;
        float spineRate;
        float spanRate;
        int32_t spine;
        int32_t across;
    };
    const Case cases[] = {
        {10, 5, 1, 1, 11, 5},     {10, 4, 1, 1, 11, 5},  {10, 0.9f, 1, 1, 11, 1},
        {10, 5, 0.5f, 1, 6, 5},   {10, 2.5f, 1, 2, 11, 5}, {10.9f, 6, 1, 1, 11, 7},
        {10, 3, 2, 0.5f, 21, 1},
    };
    for (const Case& c : cases) {
        const LinearRibbon r({0, 0}, {c.length, 0}, c.span, c.spineRate, c.spanRate);
        EXPECT_EQ(c.spine, r.getSpineSampleCount()) << c.length << " " << c.spineRate;
        EXPECT_EQ(c.across, r.getSpanSampleCount()) << c.span << " " << c.spanRate;
    }
}

TEST(Ribbon, SampleLocationsFromFixedPoint)
{
    // Spine point 0 is (65536, 131072) with step (0, 65536).
    const LinearRibbon r({1, 2}, {11, 2}, 5, 1, 1);
    ASSERT_EQ((SpinePoint{65536, 131072, 0, 65536}), r.getSpinePoints()[0]);
    // Span index 2 of 5 is the spine itself, so index 0 lies two steps before it, at y = 2 - 2 =
    // 0.
    EXPECT_EQ(FloatCartesianPoint(1, 0), r.getSampleLocation(0, 0));
    EXPECT_EQ(FloatCartesianPoint(1, 2), r.getSampleLocation(0, 2));
    EXPECT_EQ(FloatCartesianPoint(1, 4), r.getSampleLocation(0, 4));
    EXPECT_EQ(FloatCartesianPoint(0, 1), r.getSpanSampleStep(0));

    int32_t x = 0;
    int32_t y = 0;
    // Spine index 3 is at x = 1 + 3 = 4, and span index 1 is one step before the centre, at y = 2
    // - 1 = 1.
    r.getFixedSampleLocation(3, 1, x, y);
    EXPECT_EQ(4 * 65536, x);
    EXPECT_EQ(65536, y);
    // Beyond the spine points: (0, 0) with step (1.0, 1.0).
    const int32_t h = r.getSpanSampleCount() / 2;
    // An index outside the spine gets this substitute point instead of a read beyond the vector.
    // One step past the centre gives 1.0 and two steps before it give -2.0, on both axes.
    r.getFixedSampleLocation(r.getSpineSampleCount(), h + 1, x, y);
    EXPECT_EQ(65536, x);
    EXPECT_EQ(65536, y);
    r.getFixedSampleLocation(-1, h - 2, x, y);
    EXPECT_EQ(-131072, x);
    EXPECT_EQ(-131072, y);
}

// Rates from outside: the counts saturate instead of wrapping, and a grid
// larger than any image needs does not fit, even where its product passes 32 bits.
TEST(Ribbon, SampleGridIsBounded)
{
    // The ribbon is 400 long with a span of 20, so rate 4 gives 1600 + 1 by 80 + 1 samples. A
    // spine rate of 0 still leaves one sample, while a negative rate must not pass as a small
    // grid.
    struct Case {
        float spineRate;
        float spanRate;
        bool fits;
    };
    const Case cases[] = {
        {4, 4, true},                      // 1,601 x 81
        {1e9f, 1, false},                  // the spine count saturates
        {65536.0f / 400, 65537.0f / 20, false},  // 65,537 x 65,537 wraps to 131,073 in 32 bits
        {0, 1, true},                      // one spine sample
        {-1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spineRate) + " " + std::to_string(c.spanRate));
        const LinearRibbon r({100, 240}, {500, 240}, 20, c.spineRate, c.spanRate);
        // INT32_MIN is what x86 yields for a float too large for the integer, so it would betray a
        // conversion without a limit.
        EXPECT_GT(r.getSpineSampleCount(), INT32_MIN);
        EXPECT_EQ(c.fits, r.sampleGridFits());
    }
    const LinearRibbon saturated({100, 240}, {500, 240}, 20, 1e9f, 1);
    // 400 * 1e9 is far out of range, and the extra sample must not push the saturated count past
    // the maximum.
    EXPECT_EQ(INT32_MAX, saturated.getSpineSampleCount());
}

TEST(LinearRibbon, WorkedExample)
{
    const LinearRibbon r = example();
    EXPECT_EQ(RibbonType::LINEAR, r.getType());
    EXPECT_EQ(11, r.getSpineSampleCount());
    EXPECT_EQ(5, r.getSpanSampleCount());
    const std::vector<SpinePoint>& spine = r.getSpinePoints();
    ASSERT_EQ(11u, spine.size());
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ((SpinePoint{(10 + i) * 65536, 10 * 65536, 0, 65536}), spine[i]) << i;

    std::vector<FloatCartesianPoint> corners;
    // The order matters: start and end on the side of span index 0, then start and end on the
    // other side.
    r.getCorners(corners);
    const std::vector<FloatCartesianPoint> expected = {{10, 8}, {20, 8}, {10, 12}, {20, 12}};
    EXPECT_EQ(expected, corners);
    EXPECT_EQ((BoundingBox{10, 8, 20, 12}), r.getBoundingBox());

    Runs runs;
    // One segment per row with both ends included: 5 rows of 11 pixels make the area of 55.
    // Without a mask the masked results are the same.
    for (int row = 8; row <= 12; ++row)
        runs.push_back({row, 10, 20});
    EXPECT_EQ(runs, r.getSegments());
    EXPECT_EQ(55u, r.getArea());
    EXPECT_EQ(runs, r.getMaskedSegments());
    EXPECT_EQ(55u, r.getMaskedArea());

    EXPECT_EQ(FloatCartesianPoint(10, 8), r.getImageCoordinate({0, 0}));
    EXPECT_EQ(FloatCartesianPoint(20, 12), r.getImageCoordinate({10, 4}));
    // Ribbon coordinates may be fractions: 10 + 5.5 along the spine and 8 + 2.5 across it.
    expectPoint({15.5f, 10.5f}, r.getImageCoordinate({5.5f, 2.5f}));
}

// The span step is the unit vector along (-dy, dx) of the spine. For (30, 40) it is (-0.8, 0.6),
// where 0.6 * 65536 = 39321.6 is stored as 39321. For a spine along -x it is (0, -1), so index 0
// lies at y = 10 + 1 = 11.
TEST(LinearRibbon, SpanIsCentredOnTheSpine)
{
    struct Case {
        const char* name;
        FloatCartesianPoint start;
        FloatCartesianPoint end;
        float span;
        SpinePoint first;
        FloatCartesianPoint firstSample;  // span index 0 at spine index 0
    };
    const Case cases[] = {
        // A span of 4 is sampled 5 times, still symmetric about the spine.
        {"even span", {10, 10}, {20, 10}, 4, {655360, 655360, 0, 65536}, {10, 8}},
        // Running in -x the span points up.
        {"backwards", {20, 10}, {10, 10}, 3, {1310720, 655360, 0, -65536}, {20, 11}},
        // Truncation toward zero: -0.8 * 65536 = -52428.8.
        {"diagonal", {0, 0}, {30, 40}, 1, {0, 0, -52428, 39321}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinearRibbon r(c.start, c.end, c.span, 1, 1);
        EXPECT_EQ(c.first, r.getSpinePoints()[0]);
        expectPoint(c.firstSample, r.getSampleLocation(0, 0));
        const int32_t last = r.getSpanSampleCount() - 1;
        const FloatCartesianPoint a = r.getSampleLocation(0, 0);
        const FloatCartesianPoint b = r.getSampleLocation(0, last);
        // The two outermost samples must lie equally far from the spine, whatever the span.
        expectPoint(c.start, (a + b) / 2.0f);
    }
}

TEST(LinearRibbon, SetterCachesAndBox)
{
    LinearRibbon r = example();
    // Nine samples reach four pixels to each side of y = 10, hence 6 to 14, and 11 * 9 = 99.
    r.setSpan(9);
    EXPECT_EQ((BoundingBox{10, 6, 20, 14}), r.getBoundingBox());
    EXPECT_EQ(9, r.getSpanSampleCount());
    EXPECT_EQ(99u, r.getArea());

    // A rate changes the grid at once but not the box.
    r.setSpineSampleRate(2);
    EXPECT_EQ(21u, r.getSpinePoints().size());
    EXPECT_EQ((BoundingBox{10, 6, 20, 14}), r.getBoundingBox());
    // 9 * 0.5 = 4.5 is cut to 4 and raised to 5 samples, and at half the rate each step covers two
    // pixels.
    r.setSpanSampleRate(0.5f);
    EXPECT_EQ(5, r.getSpanSampleCount());
    EXPECT_EQ(FloatCartesianPoint(0, 2), r.getSpanSampleStep(0));

    // Moving an end point does rebuild the box. The spine now runs along y, so the four pixels to
    // each side lie in x.
    r.setEndPoint({10, 20});
    EXPECT_EQ((BoundingBox{6, 10, 14, 20}), r.getBoundingBox());
    r.setStartPoint({10, 0});
    // The spine rate of 2 set above still holds: length 20 gives 40 + 1 points.
    EXPECT_EQ(41u, r.getSpinePoints().size());
}

TEST(LinearRibbon, MovesAndScales)
{
    LinearRibbon moved = example();
    moved.applyTransform(PointTransform({0.5f, 0.25f}, {0, 0}, 0.0f));
    EXPECT_EQ(FloatCartesianPoint(10.5f, 10.25f), moved.getStartPoint());
    EXPECT_EQ(FloatCartesianPoint(20.5f, 10.25f), moved.getEndPoint());
    // Fixed point keeps the half pixel: 10.5 * 65536 = 688128.
    EXPECT_EQ(static_cast<int32_t>(10.5f * 65536), moved.getSpinePoints()[0].x);

    LinearRibbon turned = example();
    // A quarter turn about the start point, which stays in place while the spine turns onto +y.
    turned.applyTransform(PointTransform({0, 0}, {10, 10}, 1.5707964f));
    expectPoint({10, 20}, turned.getEndPoint());
    EXPECT_EQ((BoundingBox{8, 10, 12, 20}), turned.getBoundingBox());

    LinearRibbon scaled = example();
    // Points and span are doubled but the rates are not, so the larger ribbon gets more samples.
    // Span 10 is raised to 11 samples, five to each side of y = 20.
    scaled.scaleUp(2);
    EXPECT_EQ(FloatCartesianPoint(20, 20), scaled.getStartPoint());
    EXPECT_EQ(FloatCartesianPoint(40, 20), scaled.getEndPoint());
    EXPECT_EQ(10.0f, scaled.getSpan());
    EXPECT_EQ(1.0f, scaled.getSpineSampleRate());
    EXPECT_EQ((BoundingBox{20, 15, 40, 25}), scaled.getBoundingBox());
}

// The limits are inclusive, so the box itself fits; each refused case pulls in one side by a
// pixel.
TEST(LinearRibbon, FieldOfViewUsesTheBox)
{
    const LinearRibbon r = example();
    EXPECT_TRUE(r.fitsWithinFOV(10, 20, 8, 12));
    EXPECT_FALSE(r.fitsWithinFOV(10, 19, 8, 12));
    EXPECT_FALSE(r.fitsWithinFOV(11, 20, 8, 12));
    EXPECT_FALSE(r.fitsWithinFOV(10, 20, 9, 12));
    EXPECT_FALSE(r.fitsWithinFOV(10, 20, 8, 11));
}

// The source slopes in x and y, so a sample taken one pixel off in either direction gives another
// value.
TEST(LinearRibbon, SoftwareSampledImage)
{
    Image<unsigned char> source(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.pixels[y * 40 + x] = static_cast<unsigned char>(3 * x + 5 * y);
    const LinearRibbon r = example();
    // A wider target keeps its width: the grid lands in its top-left corner.
    Image<unsigned char> target(13, 6, static_cast<unsigned char>(77));
    ASSERT_EQ(0, r.computeSampledImage(source, target));
    EXPECT_EQ(13, target.width);
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 11; ++i) {
            // The resampling uses a grid of its own, starting at (10.5556, 8.3333) in steps of
            // 1.1111, and not the (10, 8) and step 1 of getSampleLocation. The expected values are
            // therefore interpolated at these positions.
            const FloatCartesianPoint p(10.5556f + 1.1111f * i, 8.3333f + 1.1111f * j);
            unsigned char expected = 0;
            ASSERT_EQ(0, interpolatePixelValue(source, p, expected));
            EXPECT_EQ(expected, target.pixels[j * 13 + i]) << i << "," << j;
        }
        EXPECT_EQ(77, target.pixels[j * 13 + 11]);
    }
    EXPECT_EQ(77, target.pixels[5 * 13]);
}

TEST(LinearRibbon, SampledImageAtTheBorderAndTooSmallTargets)
{
    Image<unsigned char> source(12, 12, static_cast<unsigned char>(200));
    // Starting on the image's left edge: the first samples cannot be taken.
    const LinearRibbon r({0, 6}, {10, 6}, 3, 1, 1);
    Image<unsigned char> target(11, 3, static_cast<unsigned char>(9));
    // Samples that cannot be interpolated are written as 0 and do not make the call fail.
    ASSERT_EQ(0, r.computeSampledImage(source, target));
    EXPECT_EQ(200, target.pixels[1 * 11 + 0]);  // x = 0.55: still inside
    EXPECT_EQ(0, target.pixels[1 * 11 + 10]);   // x = 11.6: too close to the right border
    EXPECT_EQ(200, target.pixels[1 * 11 + 9]);

    Image<unsigned char> narrow(10, 3, static_cast<unsigned char>(9));
    // The grid needs 11 columns and 3 rows. A target short of either is refused before anything is
    // written, as the 22 values of 9 show.
    EXPECT_NE(0, r.computeSampledImage(source, narrow));
    Image<unsigned char> low(11, 2, static_cast<unsigned char>(9));
    EXPECT_NE(0, r.computeSampledImage(source, low));
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(9, low.pixels[k]);
}

TEST(LinearRibbon, MasksAreHonouredAndMoved)
{
    LinearRibbon r = example();
    // Both corners belong to the mask, so it takes away 2 * 2 = 4 pixels: 55 - 4 = 51. The plain
    // area ignores masks.
    r.addMask(RectangularROI({12, 9}, {13, 10}));
    EXPECT_EQ(55u, r.getArea());
    EXPECT_EQ(51u, r.getMaskedArea());
    const std::unique_ptr<AreaROI> copy(r.clone());
    EXPECT_EQ(51u, copy->getMaskedArea());
    EXPECT_EQ(r.getSegments(), copy->getSegments());

    // The mask must travel along: left at x 12 to 13, it would take only two pixels from a ribbon
    // that now starts at 13.
    r.applyTransform(PointTransform({3, 0}, {0, 0}, 0.0f));
    EXPECT_EQ(51u, r.getMaskedArea());
    ASSERT_EQ(1u, r.getMasks().size());
    EXPECT_EQ(15, r.getMasks()[0]->getBoundingBox().left);
}

TEST(LinearRibbon, Summary)
{
    ConsoleCapture capture;
    LinearRibbon({1, 2}, {3.5f, 4}, 5, 2, 0.5f).printSummary();
    EXPECT_EQ("LinearRibbon: startPoint={1.00, 2.00}, endPoint={3.50, 4.00}, span=5.00, 2.00 "
              "spine samples/px, 0.50 span sample/px\n",
              capture.text());
}

TEST(LinearRibbon, DefaultIsUsable)
{
    const LinearRibbon r;
    EXPECT_EQ(FloatCartesianPoint(0, 0), r.getStartPoint());
    // Two equal end points still give one spine sample, and a span of 1 reaches no further to
    // either side, so the box is the single point (0, 0).
    EXPECT_EQ(1.0f, r.getSpan());
    EXPECT_EQ(1, r.getSpineSampleCount());
    EXPECT_EQ((BoundingBox{0, 0, 0, 0}), r.getBoundingBox());
}

}  // namespace
}  // namespace lmsx
