// RasterFRAME: the clip box from the block and the clip rectangle, copies,
// and intersection (disjoint rectangles do not intersect).
#include "acquisition/RasterFRAME.h"

#include <gtest/gtest.h>

#include <vector>

namespace lmsx::raster_frame_test {

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class RasterFRAMETest : public ::testing::Test {
protected:
    std::vector<unsigned char> pixels_ = std::vector<unsigned char>(640 * 480);
    // The block is given the address of the storage in pixels_, so pixels_ must stay declared
    // first: members are initialised in declaration order.
    RasterBLOCK block_{pixels_.data(), false, 8, 640, 480};
};

TEST_F(RasterFRAMETest, ClipBoxComesFromTheBlockAndTheClip)
{
    const RasterFRAME whole(&block_);
    EXPECT_TRUE(whole.isValid());
    EXPECT_EQ(whole.getRasterBlock(), &block_);
    // Edges are inclusive, so 640 columns and 480 rows end at 639 and 479.
    EXPECT_TRUE(sameRect(*whole.getClipBox(), {0, 0, 639, 479}));

    const tagRECT clip{-5, 10, 700, 20};
    // Left -5 is raised to 0 and right 700 lowered to 639; rows 10 to 20 already lie in the block
    // and stay.
    const RasterFRAME clipped(&block_, &clip);
    EXPECT_TRUE(sameRect(*clipped.getClipBox(), {0, 10, 639, 20}));

    // Without a block there is no image to clip against, so the rectangle is kept as given, -5 and
    // 700 included.
    const RasterFRAME unattached(nullptr, &clip);
    EXPECT_FALSE(unattached.isValid());
    EXPECT_TRUE(sameRect(*unattached.getClipBox(), clip));

    RasterFRAME copy(clipped);
    EXPECT_EQ(copy.getRasterBlock(), &block_);
    EXPECT_TRUE(sameRect(*copy.getClipBox(), {0, 10, 639, 20}));
    EXPECT_TRUE(copy.copyFrom(copy));  // onto itself: unchanged
    EXPECT_TRUE(sameRect(*copy.getClipBox(), {0, 10, 639, 20}));
    copy.cleanup();
    EXPECT_FALSE(copy.isValid());
    EXPECT_TRUE(sameRect(*copy.getClipBox(), {0, 0, 0, 0}));
}

TEST_F(RasterFRAMETest, IntersectAndContainment)
{
    const tagRECT clip{100, 100, 199, 149};
    const RasterFRAME frame(&block_, &clip);
    struct Case {
        tagRECT in, out;
        bool result;
    };
    // The rectangle is overwritten even when the answer is false. In the second case the clipped
    // width and height are both 10 - 100 + 1 = -89, whose product 7921 is positive, so the sign of
    // the area alone cannot tell that the rectangles are disjoint.
    const Case cases[] = {
        {{150, 120, 300, 300}, {150, 120, 199, 149}, true},
        {{0, 0, 10, 10}, {100, 100, 10, 10}, false},     // disjoint: positive wrapped area
        {{300, 0, 400, 99}, {300, 100, 199, 99}, false},
        {{150, 120, 140, 130}, {150, 120, 140, 130}, false},  // not valid: unchanged
    };
    for (const Case& c : cases) {
        tagRECT r = c.in;
        EXPECT_EQ(frame.intersect(r), c.result) << c.in.left << ", " << c.in.top;
        EXPECT_TRUE(sameRect(r, c.out)) << c.in.left << ", " << c.in.top;
    }
    EXPECT_TRUE(frame.isContained(tagRECT{100, 100, 199, 149}));
    EXPECT_FALSE(frame.isContained(tagRECT{99, 100, 199, 149}));
    EXPECT_TRUE(frame.isContained(tagPOINT{199, 149}));
    EXPECT_FALSE(frame.isContained(tagPOINT{200, 149}));
}

TEST_F(RasterFRAMETest, DetachedFrameHasAOnePixelBox)
{
    RasterFRAME detached;
    EXPECT_FALSE(detached.isValid());
    tagRECT r{0, 0, 9, 9};
    // The box {0, 0, 0, 0} has inclusive edges and so covers pixel (0, 0), which is why the
    // intersection succeeds although the frame is not valid.
    EXPECT_TRUE(detached.intersect(r));
    EXPECT_TRUE(sameRect(r, {0, 0, 0, 0}));
}

}  // namespace lmsx::raster_frame_test
