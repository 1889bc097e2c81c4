// RasterBLOCK: set-up limits, borrowing and owning, access, the pixel
// operations on rectangles, resizing, transposition, interpolation, line
// sampling, the minimum and maximum images and the mask of a region.
#include "acquisition/RasterBLOCK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "RegionTestSupport.h"
#include "acquisition/PlanarTILE.h"
#include "acquisition/SegSpanREGION.h"

namespace lmsx::raster_block_test {

using Bytes = std::vector<unsigned char>;

Bytes pixelsOf(const RasterBLOCK& block)
{
    if (!block.isValid())
        return {};
    return Bytes(block.getPixPtr(0, 0), block.getPixPtr(0, 0) + block.getNumPixels());
}

// A block owning a copy of the given rows.
RasterBLOCK owned(int32_t columns, int32_t rows, Bytes pixels)
{
    RasterBLOCK block(pixels.data(), true, 8, columns, rows);
    return block;
}

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(RasterBLOCK, SetUpAcceptsItsLimitsOnly)
{
    Bytes buffer(16000 * 2);
    struct Case {
        int32_t columns, rows, depth;
        bool valid;
    };
    const Case cases[] = {
        {15998, 1, 8, true}, {15999, 1, 8, false}, {0, 1, 8, false},  {1, 0, 8, false},
        {1, 1, 16, false},   {1, -1, 8, false},    {-3, 2, 8, false},
    };
    for (const Case& c : cases) {
        RasterBLOCK block(buffer.data(), false, c.depth, c.columns, c.rows);
        EXPECT_EQ(block.isValid(), c.valid) << c.columns << " x " << c.rows << " depth " << c.depth;
        EXPECT_FALSE(block.isOwner());
    }
    RasterBLOCK deep(buffer.data(), false, 16, 4, 4);
    EXPECT_EQ(deep.getUpperLimitIntensity(), 0);
    RasterBLOCK grey(buffer.data(), false, 8, 4, 4);
    EXPECT_EQ(grey.getUpperLimitIntensity(), 255);
    EXPECT_EQ(grey.getLowerLimitIntensity(), 0);
    EXPECT_FALSE(RasterBLOCK(nullptr, false, 8, 4, 4).isValid());
}

TEST(RasterBLOCK, BorrowsSharesAndOwnsAsAsked)
{
    Bytes source = {1, 2, 3, 4, 5, 6};
    RasterBLOCK lender(source.data(), false, 8, 3, 2);
    RasterBLOCK sharer;
    EXPECT_TRUE(sharer.copyFrom(lender, false));
    RasterBLOCK copier;
    EXPECT_TRUE(copier.copyFrom(lender, true));
    source[0] = 99;
    EXPECT_EQ(sharer.getPixVal(0, 0), 99);
    EXPECT_EQ(copier.getPixVal(0, 0), 1);
    EXPECT_FALSE(sharer.isOwner());
    EXPECT_TRUE(copier.isOwner());

    // An owned copy has one spare byte after its 3 x 2 pixels.
    EXPECT_EQ(copier.getPixPtr(0, 0)[6], 0);

    // The copy constructor follows the source's ownership.
    RasterBLOCK fromOwner(copier);
    EXPECT_TRUE(fromOwner.isOwner());
    EXPECT_NE(fromOwner.getPixPtr(0, 0), copier.getPixPtr(0, 0));
    RasterBLOCK fromBorrower(lender);
    EXPECT_FALSE(fromBorrower.isOwner());
    EXPECT_EQ(fromBorrower.getPixPtr(0, 0), source.data());

    // Copying an owned block onto itself keeps it.
    unsigned char* before = copier.getPixPtr(0, 0);
    EXPECT_TRUE(copier.copyFrom(copier, true));
    EXPECT_EQ(copier.getPixPtr(0, 0), before);

    // initialize forgets without freeing; cleanup keeps the counts.
    sharer.initialize();
    EXPECT_FALSE(sharer.isValid());
    EXPECT_EQ(source[0], 99);
    copier.cleanup();
    EXPECT_FALSE(copier.isValid());
    EXPECT_EQ(copier.getNumCols(), 3);
    EXPECT_EQ(copier.getNumRows(), 2);
}

TEST(RasterBLOCK, AccessAndBoundingBox)
{
    Bytes source(640 * 480);
    source[2 * 640 + 5] = 77;
    RasterBLOCK block(source.data(), false, 8, 640, 480);
    EXPECT_EQ(block.getNumPixels(), 640 * 480);
    EXPECT_EQ(block.getPixOffset(5, 2), 2 * 640 + 5);
    EXPECT_EQ(block.getPixVal(5, 2), 77);
    EXPECT_EQ(block.getRowPtr(2), source.data() + 2 * 640);
    tagRECT box;
    EXPECT_TRUE(block.getBoundingBox(box));
    EXPECT_TRUE(sameRect(box, {0, 0, 639, 479}));
    EXPECT_TRUE(block.isContained(tagRECT{0, 0, 639, 479}));
    EXPECT_FALSE(block.isContained(tagRECT{0, 0, 640, 479}));
    EXPECT_TRUE(block.isContained(tagPOINT{639, 479}));
    EXPECT_FALSE(block.isContained(tagPOINT{-1, 0}));
}

TEST(RasterBLOCK, IntersectAnswersTrueOnlyForAnOverlap)
{
    Bytes source(640 * 480);
    const RasterBLOCK block(source.data(), false, 8, 640, 480);
    struct Case {
        tagRECT in, out;
        bool result;
    };
    const Case cases[] = {
        {{-10, -10, 5, 5}, {0, 0, 5, 5}, true},
        {{700, 10, 800, 20}, {700, 10, 639, 20}, false},  // width -60
        // Beyond the right and bottom: the area (-60) x (-20) is positive, yet
        // nothing overlaps.
        {{700, 500, 800, 600}, {700, 500, 639, 479}, false},
        {{5, 5, 4, 9}, {5, 5, 4, 9}, false},  // not valid: unchanged
    };
    for (const Case& c : cases) {
        tagRECT r = c.in;
        EXPECT_EQ(block.intersect(r), c.result) << c.in.left << ", " << c.in.top;
        EXPECT_TRUE(sameRect(r, c.out)) << c.in.left << ", " << c.in.top;
    }
}

TEST(RasterBLOCK, RectangleOperationsOnOneRow)
{
    using Op = int (*)(RasterBLOCK&, const tagRECT&);
    const Op flipCols = [](RasterBLOCK& b, const tagRECT& r) { return b.flipCols(r); };
    struct Case {
        const char* name;
        Bytes row;
        Op op;
        Bytes want;
    };
    const Case cases[] = {
        {"flipCols odd", {1, 2, 3, 4, 5}, flipCols, {5, 4, 3, 2, 1}},
        {"flipCols even", {1, 2, 3, 4}, flipCols, {4, 3, 2, 1}},
        {"flipRows of one row", {1, 2, 3}, [](RasterBLOCK& b, const tagRECT& r) { return b.flipRows(r); }, {1, 2, 3}},
        {"slide right", {1, 2, 3, 4, 5}, [](RasterBLOCK& b, const tagRECT& r) { return b.slide(r, 2, 0, 0); },
         {0, 0, 1, 2, 3}},
        {"slide left", {1, 2, 3, 4, 5}, [](RasterBLOCK& b, const tagRECT& r) { return b.slide(r, -2, 0, 0); },
         {3, 4, 5, 0, 0}},
        {"slide by the width", {1, 2, 3}, [](RasterBLOCK& b, const tagRECT& r) { return b.slide(r, 3, 0, 9); },
         {9, 9, 9}},
        {"slide beyond the width", {1, 2, 3},
         [](RasterBLOCK& b, const tagRECT& r) { return b.slide(r, -70000, 0, 9); }, {9, 9, 9}},
        {"replace", {99, 100, 150, 200, 201},
         [](RasterBLOCK& b, const tagRECT& r) { return b.replace(r, 100, 200, 0); }, {99, 0, 0, 0, 201}},
    };
    for (const Case& c : cases) {
        Bytes row = c.row;
        RasterBLOCK block(row.data(), false, 8, static_cast<int32_t>(row.size()), 1);
        EXPECT_EQ(c.op(block, tagRECT{-5, -5, 100, 100}), 1) << c.name;
        EXPECT_EQ(row, c.want) << c.name;
    }
}

TEST(RasterBLOCK, RectangleOperationsOnAnInnerRectangle)
{
    // 4 x 4, values 10 y + x; the operations work on columns 1..2, rows 1..3.
    Bytes pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = static_cast<unsigned char>(10 * (i / 4) + i % 4);
    const tagRECT inner{1, 1, 2, 3};

    RasterBLOCK flipped = owned(4, 4, pixels);
    flipped.flipRows(inner);
    EXPECT_EQ(pixelsOf(flipped), (Bytes{0, 1, 2, 3, 10, 31, 32, 13, 20, 21, 22, 23, 30, 11, 12, 33}));

    RasterBLOCK down = owned(4, 4, pixels);
    down.slide(inner, 0, 1, 0);
    EXPECT_EQ(pixelsOf(down), (Bytes{0, 1, 2, 3, 10, 0, 0, 13, 20, 11, 12, 23, 30, 21, 22, 33}));
    RasterBLOCK up = owned(4, 4, pixels);
    up.slide(inner, 0, -2, 7);
    EXPECT_EQ(pixelsOf(up), (Bytes{0, 1, 2, 3, 10, 31, 32, 13, 20, 7, 7, 23, 30, 7, 7, 33}));
    RasterBLOCK both = owned(4, 4, pixels);
    both.slide(inner, 1, 1, 0);  // horizontal first, then vertical
    EXPECT_EQ(pixelsOf(both), (Bytes{0, 1, 2, 3, 10, 0, 0, 13, 20, 0, 11, 23, 30, 0, 21, 33}));

    // An empty clipped rectangle or a block without pixels changes nothing.
    RasterBLOCK untouched = owned(4, 4, pixels);
    EXPECT_EQ(untouched.replace(tagRECT{5, 0, 9, 3}, 0, 255, 1), 0);
    EXPECT_EQ(untouched.flipCols(tagRECT{2, 0, 1, 3}), 0);
    EXPECT_EQ(pixelsOf(untouched), pixels);
    RasterBLOCK empty;
    EXPECT_EQ(empty.flipCols(inner), 0);
}

TEST(RasterBLOCK, SumsAndDifferencesSaturate)
{
    Bytes a = {10, 200, 50};
    Bytes b = {20, 100, 50};
    RasterBLOCK difference = owned(3, 1, a);
    RasterBLOCK sum = owned(3, 1, a);
    const RasterBLOCK other = owned(3, 1, b);
    EXPECT_EQ(difference.subtractOther(tagRECT{0, 0, 2, 0}, other), 1);
    EXPECT_EQ(pixelsOf(difference), (Bytes{0, 100, 0}));
    EXPECT_EQ(sum.addOther(tagRECT{0, 0, 2, 0}, other), 1);
    EXPECT_EQ(pixelsOf(sum), (Bytes{30, 255, 100}));

    // The clipped rectangle must lie inside the other block.
    const RasterBLOCK narrow = owned(2, 1, b);
    RasterBLOCK kept = owned(3, 1, a);
    EXPECT_EQ(kept.addOther(tagRECT{0, 0, 2, 0}, narrow), 0);
    EXPECT_EQ(kept.addOther(tagRECT{0, 0, 1, 0}, RasterBLOCK()), 0);
    EXPECT_EQ(pixelsOf(kept), a);
    EXPECT_EQ(kept.addOther(tagRECT{0, 0, 1, 0}, narrow), 1);
    EXPECT_EQ(pixelsOf(kept), (Bytes{30, 255, 50}));
}

TEST(RasterBLOCK, InterpolationWeightsAreNotBilinear)
{
    // 3 x 3: the four at the top left are 0, 100, 100, 200.
    Bytes pixels = {0, 100, 50, 100, 200, 50, 50, 50, 50};
    const RasterBLOCK block = owned(3, 3, pixels);
    EXPECT_DOUBLE_EQ(block.calcPixValue(0.5, 0.5, 255), 100.0);  // middle: the mean
    // A whole-pixel position averages the pixel and its right and lower neighbours.
    EXPECT_DOUBLE_EQ(block.calcPixValue(1.0, 1.0, 255), (200.0 + 50.0 + 50.0) / 3.0);
    // Fill at x below 1e-12, at the last column or row, and beside a fill-valued pixel.
    EXPECT_EQ(block.calcPixValue(0.0, 0.5, 7), 7.0);
    EXPECT_EQ(block.calcPixValue(2.0, 0.5, 7), 7.0);
    EXPECT_EQ(block.calcPixValue(0.5, 2.0, 7), 7.0);
    EXPECT_EQ(block.calcPixValue(0.5, 0.5, 0), 0.0);
    EXPECT_NE(block.calcPixValue(1.5, 0.5, 0), 0.0);  // columns - 1.5 interpolates
    EXPECT_EQ(block.calcPixValue(1e300, 0.5, 7), 7.0);
    EXPECT_EQ(block.calcPixValue(std::nan(""), 0.5, 7), 7.0);
    EXPECT_EQ(RasterBLOCK().calcPixValue(0.5, 0.5, 7), 7.0);

    // The weights, worked by hand at (0.25, 0.5) of the same four pixels.
    const double a00 = 0.25 * 0.5;
    const double a10 = 0.75 * 0.5;
    const double a01 = 0.25 * 0.5;
    const double a11 = 0.75 * 0.5;
    const double want = ((1 - a00) * 0 + (1 - a10) * 100 + (1 - a01) * 100 + (1 - a11) * 200) / 3;
    EXPECT_NEAR(block.calcPixValue(0.25, 0.5, 255), want, 1e-12);
}

TEST(RasterBLOCK, LineSamplingEndsWithTheFillValue)
{
    Bytes pixels(20 * 5);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(10 + i % 20);
    const RasterBLOCK block = owned(20, 5, pixels);
    unsigned char out[64] = {};
    EXPECT_EQ(block.calcPixels(out, 10.0, 2.0, 2.0, 1.0, 0.0, 0), 11);
    EXPECT_EQ(out[10], 0);
    // A whole-pixel position: (p(x, 2) + p(x + 1, 2) + p(x, 3)) / 3 + 0.5.
    EXPECT_EQ(out[0], static_cast<unsigned char>((12.0 + 13.0 + 12.0) / 3.0 + 0.5));

    // Positions outside append nothing; where the interpolation answers the
    // fill value, fill ^ 1 is appended.
    EXPECT_EQ(block.calcPixels(out, 4.0, -2.0, 2.0, 1.0, 0.0, 5), 3);
    EXPECT_EQ(out[0], 4);  // x = 0: fill 5 becomes 4
    EXPECT_EQ(out[2], 5);
    // A zero step appends only the terminator.
    EXPECT_EQ(block.calcPixels(out, 4.0, 2.0, 2.0, 0.0, 0.0, 5), 1);
}

TEST(RasterBLOCK, ResizeAveragesPadsOrKeeps)
{
    Bytes pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = static_cast<unsigned char>(i * 10);
    RasterBLOCK averaged = owned(4, 4, pixels);
    EXPECT_EQ(averaged.resize(2, 2, true, 0), 1);
    // Rows: (0+10+1)/2 = 5, (20+30+1)/2 = 25, then over two rows.
    const auto mean2 = [](int a, int b) { return static_cast<unsigned char>((a + b + 1) / 2); };
    const Bytes want = {mean2(mean2(0, 10), mean2(40, 50)), mean2(mean2(20, 30), mean2(60, 70)),
                        mean2(mean2(80, 90), mean2(120, 130)), mean2(mean2(100, 110), mean2(140, 150))};
    EXPECT_EQ(pixelsOf(averaged), want);
    EXPECT_TRUE(averaged.isOwner());

    RasterBLOCK kept = owned(4, 4, pixels);
    EXPECT_EQ(kept.resize(2, 2, false, 0), 1);
    EXPECT_EQ(pixelsOf(kept), (Bytes{0, 10, 40, 50}));

    RasterBLOCK padded = owned(4, 4, pixels);
    EXPECT_EQ(padded.resize(6, 6, false, 9), 1);
    const Bytes grown = pixelsOf(padded);
    EXPECT_EQ(grown[0 * 6 + 3], 30);
    EXPECT_EQ(grown[0 * 6 + 4], 9);
    EXPECT_EQ(grown[3 * 6 + 3], 150);
    EXPECT_EQ(grown[4 * 6 + 0], 9);

    RasterBLOCK limits = owned(4, 4, pixels);
    EXPECT_EQ(limits.resize(15999, 1, false, 0), 1);
    EXPECT_EQ(limits.getNumCols(), 15999);
    EXPECT_EQ(limits.resize(16000, 1, false, 0), 0);
    EXPECT_EQ(limits.resize(1, 32000, false, 0), 0);
    EXPECT_EQ(limits.resize(0, 1, false, 0), 0);
    EXPECT_EQ(limits.getNumCols(), 15999);
    EXPECT_EQ(RasterBLOCK().resize(2, 2, false, 0), 0);
}

TEST(RasterBLOCK, TransposeExchangesRowsAndColumns)
{
    Bytes source = {1, 2, 3, 4, 5, 6};  // 3 x 2
    RasterBLOCK block(source.data(), false, 8, 3, 2);
    unsigned char scratch[6];
    EXPECT_EQ(block.transpose(scratch, 6), 1);
    EXPECT_TRUE(block.isOwner());  // the borrowed buffer is left alone
    EXPECT_EQ(source, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(block.getNumCols(), 2);
    EXPECT_EQ(block.getNumRows(), 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(block.getPixVal(x, y), source[x * 3 + y]);
    }
    EXPECT_EQ(block.transpose(nullptr, 0), 1);  // without scratch
    EXPECT_EQ(pixelsOf(block), source);
}

TEST(RasterBLOCK, MinimumAndMaximumImages)
{
    Bytes pixels(5 * 5, 100);
    pixels[2 * 5 + 2] = 200;
    const RasterBLOCK block = owned(5, 5, pixels);
    RasterBLOCK minimum;
    RasterBLOCK maximum;
    ASSERT_EQ(block.copyToMinMax(tagRECT{1, 1, 3, 3}, minimum, maximum), 1);
    EXPECT_EQ(minimum.getNumCols(), 3);
    EXPECT_EQ(minimum.getNumRows(), 3);
    EXPECT_TRUE(minimum.isOwner());
    // At the bright pixel the minimum is the interpolation half a pixel off,
    // (200 + 100 + 100 / 2 + 100 / 2) / 3; beside it the maximum rises.
    EXPECT_EQ(maximum.getPixVal(1, 1), 200);
    EXPECT_EQ(minimum.getPixVal(1, 1), 133);
    EXPECT_GT(maximum.getPixVal(1, 0), 100);
    EXPECT_EQ(minimum.getPixVal(0, 0), 100);

    // The minimum is 0 along the block's borders (the interpolation's fill).
    RasterBLOCK wholeMin;
    RasterBLOCK wholeMax;
    ASSERT_EQ(block.copyToMinMax(tagRECT{0, 0, 4, 4}, wholeMin, wholeMax), 1);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(wholeMin.getPixVal(i, 0), 0);
        EXPECT_EQ(wholeMin.getPixVal(0, i), 0);
        EXPECT_EQ(wholeMin.getPixVal(i, 4), 0);
        EXPECT_EQ(wholeMin.getPixVal(4, i), 0);
    }
    EXPECT_EQ(wholeMax.getPixVal(0, 0), 100);
}

TEST(RasterBLOCK, MaskFromARegion)
{
    // Runs of [15, 25] in a 4 x 3 block: (1, row 0), (0..2, row 1), (3, row 2).
    Bytes pixels = {10, 20, 10, 10, 20, 20, 20, 10, 10, 10, 10, 20};
    const RasterBLOCK image = owned(4, 3, pixels);
    SegSpanREGION region;
    ASSERT_EQ(region.setup(image, tagRECT{0, 0, 3, 2}, 15, 25), 3);

    RasterBLOCK mask(nullptr, false, 8, 0, 0);  // refused, but of depth 8
    ASSERT_EQ(mask.setup_FromSegSpanRgn(region, 255, 0), 1);
    EXPECT_TRUE(mask.isOwner());
    EXPECT_EQ(pixelsOf(mask), (Bytes{0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255}));

    RasterBLOCK neverSetUp;
    EXPECT_EQ(neverSetUp.setup_FromSegSpanRgn(region, 255, 0), 0);
    EXPECT_FALSE(neverSetUp.isValid());
    EXPECT_EQ(mask.setup_FromSegSpanRgn(SegSpanREGION(), 255, 0), 0);

    // A pixmap too tall to resize to: the mask must not keep the 1 x 1
    // start pixel, which lived on the stack of the call.
    Bytes column(40000, 20);
    const RasterBLOCK tall(column.data(), false, 8, 1, 40000);
    SegSpanREGION tallRegion;
    ASSERT_EQ(tallRegion.setup(tall, tagRECT{0, 0, 0, 0}, 15, 25), 1);
    EXPECT_EQ(mask.setup_FromSegSpanRgn(tallRegion, 255, 0), 0);
    EXPECT_FALSE(mask.isValid());
}

// A region built from tiles and associated with a smaller image has
// segments beyond it: only the part inside the image is painted.
TEST(RasterBLOCK, MaskPaintsOnlyInsideTheImage)
{
    SegSpanREGION region = region_test_support::regionOf({region_test_support::tileOf({2, 2, 12, 12})});
    ASSERT_GT(region.createSegments(true, region_test_support::tileOf({1, 1, 99, 99})), 0);
    Bytes small(8 * 8);
    const RasterBLOCK image(small.data(), false, 8, 8, 8);
    region.associateWithImage(&image);

    Bytes start = {0};
    RasterBLOCK mask(start.data(), false, 8, 1, 1);
    ASSERT_EQ(mask.setup_FromSegSpanRgn(region, 1, 0), 1);
    ASSERT_EQ(mask.getNumCols(), 8);
    ASSERT_EQ(mask.getNumRows(), 8);
    int painted = 0;
    for (unsigned char v : pixelsOf(mask))
        painted += v;
    // Segments on y 2..13 become image rows 5..-6; columns 2..13 cut at 7.
    EXPECT_EQ(painted, 6 * 6);
    EXPECT_EQ(mask.getPixVal(2, 0), 1);
    EXPECT_EQ(mask.getPixVal(1, 0), 0);
    EXPECT_EQ(mask.getPixVal(2, 6), 0);
}

}  // namespace lmsx::raster_block_test
