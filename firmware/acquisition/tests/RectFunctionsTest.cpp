// The rectangle, point and size functions: validity, containment, clipping
// (with the wrapped 32-bit area of disjoint rectangles) and the set-up and
// movement helpers.
#include "acquisition/RectFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace lmsx::rect_functions_test {

// Returns an AssertionResult rather than a bool so that a failing EXPECT_TRUE prints both
// rectangles.
testing::AssertionResult sameRect(const tagRECT& got, const tagRECT& want)
{
    if (got.left == want.left && got.top == want.top && got.right == want.right && got.bottom == want.bottom)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "{" << got.left << ", " << got.top << ", " << got.right << ", "
                                       << got.bottom << "}, want {" << want.left << ", " << want.top << ", "
                                       << want.right << ", " << want.bottom << "}";
}

TEST(RectFunctions, ExtentsAreInclusiveAndValidityNeedsBothPositive)
{
    struct Case {
        tagRECT r;
        int32_t width, height, area;
        bool valid;
    };
    // An extent is the far edge minus the near edge plus 1: {10, 20, 13, 22} gives 4 x 3 = 12. In
    // the fourth case -4 times -2 gives 8, so validity has to look at both extents and not at the
    // area.
    const Case cases[] = {
        {{0, 0, 0, 0}, 1, 1, 1, true},         // one pixel
        {{5, 5, 4, 9}, 0, 5, 0, false},        // width 0
        {{10, 20, 13, 22}, 4, 3, 12, true},
        {{0, 0, -5, -3}, -4, -2, 8, false},    // two negative extents: positive area
        {{0, 0, 9, -1}, 10, 0, 0, false},
    };
    for (const Case& c : cases) {
        tagRECT r = c.r;
        EXPECT_EQ(GET_RECT_WDT(r), c.width);
        EXPECT_EQ(GET_RECT_HGT(r), c.height);
        EXPECT_EQ(GET_RECT_AREA(r), c.area);
        EXPECT_EQ(IS_RECT_VALID(r), c.valid);
        // SETUP_RECT answers the validity of the rectangle it has just filled, so it must agree
        // with IS_RECT_VALID on the same edges.
        EXPECT_EQ(SETUP_RECT(r, c.r.left, c.r.top, c.r.right, c.r.bottom), c.valid);
    }
}

TEST(RectFunctions, ExtremeEdgesWrapAsOnTheSensorInsteadOfOverflowing)
{
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    tagRECT r{lo, 0, hi, 0};
    EXPECT_EQ(GET_RECT_WDT(r), 0);  // 2^32 wraps to 0
    EXPECT_FALSE(IS_RECT_VALID(r));
    // The right edge wraps from the greatest value to the least while the left becomes lo + 1, so
    // the width is still 0 and the moved rectangle is still not valid.
    EXPECT_FALSE(MOVE_RECT(r, 1, 0));
    EXPECT_EQ(r.right, lo);
}

TEST(RectFunctions, IntersectClipsInPlaceAndAnswersTheWrappedArea)
{
    struct Case {
        tagRECT a, b, clipped;
        int32_t area;
    };
    // Clipping takes the greater left and top and the lesser right and bottom. The disjoint second
    // case ends with both extents at 4 - 10 + 1 = -5 and answers 25, the same as the real 5 x 5
    // overlap above it. The third is 10 wide and -5 high, hence -50. A positive answer therefore
    // does not prove an overlap.
    const Case cases[] = {
        {{0, 0, 9, 9}, {5, 5, 20, 20}, {5, 5, 9, 9}, 25},
        {{0, 0, 4, 4}, {10, 10, 20, 20}, {10, 10, 4, 4}, 25},  // disjoint, yet a positive area
        {{0, 0, 9, 4}, {0, 10, 9, 20}, {0, 10, 9, 4}, -50},
        {{3, 3, 6, 6}, {0, 0, 9, 9}, {3, 3, 6, 6}, 16},
    };
    for (const Case& c : cases) {
        tagRECT a = c.a;
        const tagRECT b = c.b;
        EXPECT_EQ(INTERSECT_RECT(a, b), c.area);
        EXPECT_TRUE(sameRect(a, c.clipped));
        EXPECT_TRUE(sameRect(b, c.b));
    }
}

TEST(RectFunctions, ContainmentIncludesTheEdgesAndNeedsValidRectangles)
{
    const tagRECT outer{10, 20, 30, 40};
    EXPECT_TRUE(IS_RECT_CONTAINED(outer, outer));
    EXPECT_TRUE(IS_RECT_CONTAINED(tagRECT{10, 20, 10, 20}, outer));
    EXPECT_FALSE(IS_RECT_CONTAINED(tagRECT{9, 20, 30, 40}, outer));
    EXPECT_FALSE(IS_RECT_CONTAINED(tagRECT{15, 25, 14, 30}, outer));  // inner not valid
    // Here the inner rectangle is valid and the outer one has its edges reversed, which is refused
    // as well.
    EXPECT_FALSE(IS_RECT_CONTAINED(tagRECT{15, 25, 16, 30}, tagRECT{30, 40, 10, 20}));

    const tagPOINT onEdges[] = {{10, 30}, {30, 30}, {20, 20}, {20, 40}, {10, 20}, {30, 40}};
    for (const tagPOINT& p : onEdges)
        EXPECT_TRUE(IS_POINT_CONTAINED(p, outer)) << p.x << ", " << p.y;
    EXPECT_FALSE(IS_POINT_CONTAINED(tagPOINT{31, 30}, outer));
    EXPECT_FALSE(IS_POINT_CONTAINED(tagPOINT{20, 19}, outer));
    // Width 9 - 10 + 1 = 0, so not even points on its left edge count as contained.
    const tagRECT invalid{10, 20, 9, 40};
    for (const tagPOINT& p : onEdges)
        EXPECT_FALSE(IS_POINT_CONTAINED(p, invalid));
    EXPECT_FALSE(IS_POINT_CONTAINED(tagPOINT{10, 20}, invalid));
}

TEST(RectFunctions, SetUpMoveInflateAndDeflate)
{
    tagRECT r;
    // The size form places the far edges at start + extent - 1: 10 + 4 - 1 = 13 and 20 + 3 - 1 =
    // 22. A width of 0 puts right at 9, one before left, and the answer is false.
    EXPECT_TRUE(SETUP_RECT(r, tagPOINT{10, 20}, 4, 3));
    EXPECT_TRUE(sameRect(r, {10, 20, 13, 22}));
    EXPECT_FALSE(SETUP_RECT(r, tagPOINT{10, 20}, 0, 3));

    r = {10, 20, 13, 22};
    EXPECT_TRUE(MOVE_RECT(r, -10, 5));
    EXPECT_TRUE(sameRect(r, {0, 25, 3, 27}));

    r = {0, 0, 4, 4};  // width 5
    // Each amount applies to both opposite sides, so -3 changes the width by -6, from 5 to -1. The
    // edges are stored even though the result is not valid.
    EXPECT_FALSE(INFLATE_RECT(r, -3, 0));
    EXPECT_EQ(GET_RECT_WDT(r), -1);
    r = {0, 0, 4, 4};
    EXPECT_TRUE(INFLATE_RECT(r, 1, 2));
    EXPECT_TRUE(sameRect(r, {-1, -2, 5, 6}));
    EXPECT_TRUE(DEFLATE_RECT(r, 1, 2));
    EXPECT_TRUE(sameRect(r, {0, 0, 4, 4}));
    // Deflating by 3 takes 6 from the width of 5, the same result as inflating by -3.
    EXPECT_FALSE(DEFLATE_RECT(r, 3, 0));

    tagPOINT p;
    EXPECT_EQ(SETUP_POINT(p, 3, 4), 1);
    EXPECT_EQ(MOVE_POINT(p, -5, 6), 1);
    EXPECT_EQ(p.x, -2);
    EXPECT_EQ(p.y, 10);
    tagSIZE s;
    EXPECT_EQ(SETUP_SIZE(s, 7, 8), 1);
    EXPECT_EQ(s.cx, 7);
    EXPECT_EQ(s.cy, 8);
}

}  // namespace lmsx::rect_functions_test
