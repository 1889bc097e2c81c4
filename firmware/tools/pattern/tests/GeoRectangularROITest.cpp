// The search rectangle: moving by a transform, aligning, clamping and halving.
#include <gtest/gtest.h>

#include "tools/pattern/GeoSearchRecords.h"

namespace lmsx {
namespace geo_rectangular_roi_test {

// Checks the arithmetic of the search rectangle on plain numbers, without camera or image. A
// transform moves the rectangle, its columns are aligned to an even left and an odd right, and the
// result is clamped to the view or refused. Halving for the next smaller image keeps the same
// column alignment. Corners are inclusive, so width is right - left + 1.
TY_TRANS_ROT_DATA shift(double dx, double dy)
{
    TY_TRANS_ROT_DATA t;
    t.translation_x = dx;
    t.translation_y = dy;
    return t;
}

TEST(GeoRectangularROITest, ARectangleRecordGivesTheCornersAndTheirSizes)
{
    const GeoRectangularROI roi(RECT_ROI{10, 20, 109, 69});
    EXPECT_EQ(roi.left, 10u);
    EXPECT_EQ(roi.top, 20u);
    EXPECT_EQ(roi.right, 109u);
    EXPECT_EQ(roi.bottom, 69u);
    EXPECT_EQ(roi.width, 100u);
    EXPECT_EQ(roi.height, 50u);
    EXPECT_EQ(roi.pixels, 5000u);
}

TEST(GeoRectangularROITest, MovingAlignsClampsOrRefuses)
{
    struct Case {
        uint32_t l, t, r, b;
        double dx, dy;
        GeoRectangularROI::TransformMode mode;
        uint32_t w;
        bool ok;
        uint32_t el, er;
    };
    // Row by row: 10..21 moved by 3 is 13..24, widened to 12..25. Moved by 10, 620..640 becomes
    // 630..650, which CLAMP cuts to 639 and REJECT refuses. Moved by 20 it starts at 640, past the
    // last column, so even CLAMP refuses. A refusal leaves the rectangle as it was.
    const Case cases[] = {
        {10, 5, 21, 9, 3, 0, GeoRectangularROI::CLAMP, 640, true, 12, 25},
        {620, 5, 640, 9, 10, 0, GeoRectangularROI::CLAMP, 640, true, 630, 639},
        {620, 5, 640, 9, 10, 0, GeoRectangularROI::REJECT, 640, false, 620, 640},
        {620, 5, 640, 9, 20, 0, GeoRectangularROI::CLAMP, 640, false, 620, 640},
        // An odd width: the last column (even) cannot grow and gives one up.
        {10, 5, 20, 9, 0, 0, GeoRectangularROI::CLAMP, 21, true, 10, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << ".." << c.r << " by " << c.dx);
        GeoRectangularROI roi(c.l, c.t, c.r, c.b);
        const TY_TRANS_ROT_DATA t = shift(c.dx, c.dy);
        EXPECT_EQ(roi.applyRotationAndTranslation(&t, c.mode, c.w, 480), c.ok);
        EXPECT_EQ(roi.left, c.el);
        EXPECT_EQ(roi.right, c.er);
        EXPECT_EQ(roi.width, c.er - c.el + 1);
    }
}

TEST(GeoRectangularROITest, ARotationMovesTheCentreAboutTheOriginAndKeepsTheSize)
{
    // Centre (150, 125), origin 50 to its left: a quarter turn (x toward y)
    // takes the centre to (100, 175).
    GeoRectangularROI roi(100, 100, 199, 149);
    TY_TRANS_ROT_DATA t;
    t.rotation_origin_x = 100;
    t.rotation_origin_y = 125;
    t.rotation_in_degrees = 90.0f;
    ASSERT_TRUE(roi.applyRotationAndTranslation(&t, GeoRectangularROI::REJECT, 640, 480));
    // Half the width and height are taken off the new centre: 100 - 50 = 50 and 175 - 25 = 150.
    // The sides are not swapped by the quarter turn.
    EXPECT_EQ(roi.left, 50u);
    EXPECT_EQ(roi.right, 149u);
    EXPECT_EQ(roi.top, 150u);
    EXPECT_EQ(roi.bottom, 199u);
}

TEST(GeoRectangularROITest, HalvingGivesAnEvenLeftAndAnOddRight)
{
    GeoRectangularROI a;
    a.decimateFrom(GeoRectangularROI(10, 5, 21, 9), 320, 240);
    // 10 / 2 = 5 goes down to 4, and 21 / 2 = 10 goes up to 11. The second rectangle, 11..20,
    // halves to 5 and 10 and so ends on the same columns.
    EXPECT_EQ(a.left, 4u);
    EXPECT_EQ(a.right, 11u);
    EXPECT_EQ(a.top, 2u);
    EXPECT_EQ(a.bottom, 5u);
    GeoRectangularROI b;
    b.decimateFrom(GeoRectangularROI(11, 5, 20, 9), 320, 240);
    EXPECT_EQ(b.left, 4u);
    EXPECT_EQ(b.right, 11u);
    GeoRectangularROI c;
    c.decimateFrom(GeoRectangularROI(0, 0, 639, 479), 320, 240);
    EXPECT_EQ(c.right, 319u);
    EXPECT_EQ(c.bottom, 239u);
}

}  // namespace geo_rectangular_roi_test
}  // namespace lmsx
