/*
 * Checks a filled elliptical region: which pixels it covers, how it moves, and how masks cut
 * pixels out of it. The constructor takes an ellipse, normalises its angle and makes the region
 * available as a bounding box and as runs of pixels, one per row. Expected runs are written out by
 * hand for small ellipses, and the area is recomputed from them. Masks belong to a region, so the
 * transform and clone tests check that they are carried along. Each test builds its own regions.
 */
#include "vision/ImageProcessing/ROI/EllipticalROI.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kPi;

using Runs = std::vector<ROISegment>;

FloatCartesianEllipse ellipse(float cx, float cy, float a, float b, float theta)
{
    return FloatCartesianEllipse(FloatCartesianPoint(cx, cy), a, b, theta);
}

TEST(EllipticalROI, Rasterisation)
{
    struct Case {
        const char* name;
        FloatCartesianEllipse shape;
        BoundingBox box;
        Runs runs;
    };
    // A run is a row with its first and last column, both included; a pixel belongs to it when its
    // centre, at column + 0.5, lies inside the curve. For the circle, row 8 is two above the
    // centre, so the half width is sqrt(9 - 4) = 2.24 and the curve spans 7.76 to 12.24. That
    // takes in the centres 8.5 to 11.5, columns 8 to 11. Row 7 only touches the curve and still
    // yields one pixel.
    const Case cases[] = {
        // Rows are sampled at their top edge, so the disc is not symmetric in y.
        {"circle", ellipse(10, 10, 3, 3, 0), {7, 7, 13, 13},
         {{7, 10, 10}, {8, 8, 11}, {9, 7, 12}, {10, 7, 12}, {11, 7, 12}, {12, 8, 11}}},
        {"wide", ellipse(20, 20, 5, 2, 0), {15, 18, 25, 22},
         {{18, 20, 20}, {19, 16, 23}, {20, 15, 24}, {21, 16, 23}}},
        // Row 10 ends at x = 13.45, short of pixel 13's centre.
        {"centre between columns", ellipse(10.45f, 10, 3, 3, 0), {7, 7, 14, 13},
         {{7, 10, 10}, {8, 8, 12}, {9, 8, 12}, {10, 7, 12}, {11, 8, 12}, {12, 8, 12}}},
        {"upright", ellipse(20, 20, 2, 5, 0), {18, 15, 22, 25},
         {{15, 20, 20}, {16, 19, 20}, {17, 18, 21}, {18, 18, 21}, {19, 18, 21}, {20, 18, 21},
          {21, 18, 21}, {22, 18, 21}, {23, 18, 21}, {24, 19, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EllipticalROI region(c.shape);
        EXPECT_EQ(c.box, region.getBoundingBox());
        EXPECT_EQ(c.runs, region.getSegments());
        uint32_t area = 0;
        // Both ends of a run are covered, hence the + 1. The circle's rows add up to 1 + 4 + 6 + 6
        // + 6 + 4 = 27 pixels.
        for (const ROISegment& s : c.runs)
            area += static_cast<uint32_t>(s.toColumn - s.fromColumn + 1);
        EXPECT_EQ(area, region.getArea());
    }
}

TEST(EllipticalROI, TurnedEllipseMatchesItsTransposedTwin)
{
    // A quarter turn of a wide ellipse covers the pixels of the upright one.
    const EllipticalROI turned(ellipse(20, 20, 5, 2, kPi / 2));
    const EllipticalROI upright(ellipse(20, 20, 2, 5, 0));
    EXPECT_EQ(upright.getBoundingBox(), turned.getBoundingBox());
    EXPECT_EQ(upright.getSegments(), turned.getSegments());
}

TEST(EllipticalROI, ThetaIsKeptInOneTurn)
{
    struct Case {
        float given, stored;
    };
    // A negative angle gains a full turn, so -pi / 2 becomes 3 pi / 2, and 7 loses one to become
    // about 0.717. Not-a-number becomes 0, so it can't spread into later geometry.
    const Case cases[] = {
        {-kPi / 2, 4.712389f}, {7.0f, 7.0f - 6.2831855f}, {0.5f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const EllipticalROI region(ellipse(0, 0, 4, 2, c.given));
        EXPECT_NEAR(c.stored, region.getEllipse().myTheta, 1e-5);
        EXPECT_FALSE(region.getEllipse().myDependentsValid);
    }
}

TEST(EllipticalROI, ApplyTransform)
{
    struct Case {
        const char* name;
        PointTransform transform;
        FloatCartesianPoint center;
        float theta;
    };
    // The offset is truncated, not the resulting centre: 2.7 and -1.2 become 2 and -1, moving (10,
    // 10) to (12, 9). Truncating the sum 8.8 would have given 8. A turn adds its angle to theta
    // and swings the centre about the pivot, so a pivot on the centre leaves it in place.
    const Case cases[] = {
        {"translation truncated toward zero", PointTransform({2.7f, -1.2f}, {0, 0}, 0), {12, 9}, 0.2f},
        {"quarter turn about the origin", PointTransform({0, 0}, {0, 0}, kPi / 2), {-10, 10},
         0.2f + kPi / 2},
        {"turn about the centre", PointTransform({0, 0}, {10, 10}, 1.0f), {10, 10}, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipticalROI region(ellipse(10, 10, 6, 3, 0.2f));
        // The mask lies wholly inside the region and has to move with it. After the quarter turn
        // the region is around (-10, 10); a mask left at (10, 10) would no longer overlap it, and
        // the area check below would fail.
        region.addMask(EllipticalROI(ellipse(10, 10, 1, 1, 0)));
        region.applyTransform(c.transform);
        EXPECT_EQ(c.center, region.getEllipse().myCenter);
        EXPECT_NEAR(c.theta, region.getEllipse().myTheta, 1e-6);
        ASSERT_EQ(1u, region.getMasks().size());
        EXPECT_EQ(region.getArea() - region.getMasks()[0]->getArea(), region.getMaskedArea());
    }
}

TEST(EllipticalROI, FitsWithinFOV)
{
    struct Case {
        FloatCartesianEllipse shape;
        int32_t minX, maxX, minY, maxY;
        bool fits;
    };
    // The limits are the first and last pixel allowed, both included. The circle covers columns 7
    // to 12, so 7 to 12 fits and tightening a limit by one does not. For the turned ellipse the
    // rectangle's corners reach (3 + 1) / sqrt(2) = 2.83 from the centre, from 7.17 to 12.83,
    // which still falls in pixels 7 to 12.
    const Case cases[] = {
        {ellipse(10, 10, 3, 3, 0), 7, 12, 7, 12, true},
        {ellipse(10, 10, 3, 3, 0), 8, 12, 7, 12, false},
        {ellipse(10, 10, 3, 3, 0), 7, 11, 7, 12, false},
        {ellipse(10, 10, 3, 3, 0), 7, 12, 7, 11, false},
        // The test uses the turned bounding rectangle's corners, not the curve.
        {ellipse(10, 10, 3, 1, kPi / 4), 7, 12, 7, 12, true},
        {ellipse(10, 10, 3, 1, kPi / 4), 8, 12, 7, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minX << ".." << c.maxX << ", " << c.minY << ".."
                                        << c.maxY);
        EXPECT_EQ(c.fits, EllipticalROI(c.shape).fitsWithinFOV(c.minX, c.maxX, c.minY, c.maxY));
    }
}

TEST(EllipticalROI, FlatEllipsesHaveNoPixels)
{
    struct Case {
        const char* name;
        FloatCartesianEllipse shape;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"no height", ellipse(10, 10, 4, 0, 0)},
        {"no width, turned upright", ellipse(10, 10, 0, 4, kPi / 2)},
        {"infinite axis", ellipse(10, 10, inf, 2, 0.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipticalROI region(c.shape);
        // The mask is far larger than the empty region. The masked area must stay 0, where
        // subtracting the mask's whole area from an unsigned 0 would wrap round.
        region.addMask(RectangularROI({0, 0}, {20, 20}));
        EXPECT_TRUE(region.getSegments().empty());
        EXPECT_EQ(0u, region.getMaskedArea());
    }
}

TEST(EllipticalROI, CloneAndSummary)
{
    EllipticalROI region(ellipse(10, 10, 5, 3, 0));
    region.addMask(RectangularROI({9, 9}, {10, 10}));
    // Held through the base class, so the summary below also shows that the copy is still an
    // elliptical region. The c it prints is sqrt(25 - 9) = 4, the distance from the centre to a
    // focus.
    std::unique_ptr<AreaROI> copy(region.clone());
    EXPECT_EQ(region.getMaskedSegments(), copy->getMaskedSegments());
    EXPECT_EQ(region.getMaskedArea(), copy->getMaskedArea());

    ConsoleCapture capture;
    copy->printSummary();
    EXPECT_EQ("EllipticalROI: ELLIPSE: xc=10.00, yc=10.00, a=5.00 b=3.00, c=4.00, theta=0.0000\n",
              capture.text());
}

}  // namespace
}  // namespace lmsx
