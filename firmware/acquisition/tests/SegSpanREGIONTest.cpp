// SegSpanREGION: segments from tiles (clipping, holes, turned tiles) and
// from pixel values, whole-pixel and turned queries, and the pixel
// extractions, with the bounds that keep every read and write inside the
// image, the output and the scratch.
#include "acquisition/SegSpanREGION.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RegionTestSupport.h"
#include "vxworks/console.h"

namespace lmsx::seg_span_region_test {

using region_test_support::regionOf;
using region_test_support::tileOf;

using Bytes = std::vector<unsigned char>;

struct Seg {
    int32_t x0, x1, y;
    bool operator==(const Seg& o) const { return x0 == o.x0 && x1 == o.x1 && y == o.y; }
};
using Segs = std::vector<Seg>;

std::ostream& operator<<(std::ostream& os, const Seg& s)
{
    return os << "{" << s.x0 << ".." << s.x1 << " y " << s.y << "}";
}

// The stored segments (whole numbers) as they are.
Segs segmentsOf(const SegSpanREGION& region)
{
    Segs segs;
    for (int32_t i = 0; i < region.getNumSegs(); ++i) {
        double l = 0.0;
        double r = 0.0;
        double y = 0.0;
        EXPECT_EQ(region.getSegInfo(i, l, r, y), 1);
        segs.push_back({static_cast<int32_t>(l), static_cast<int32_t>(r), static_cast<int32_t>(y)});
    }
    return segs;
}

// Rows top..bottom, one segment x0..x1 each, greatest y first.
Segs rows(int32_t top, int32_t bottom, int32_t x0, int32_t x1)
{
    Segs segs;
    for (int32_t y = bottom; y >= top; --y)
        segs.push_back({x0, x1, y});
    return segs;
}

// The image tile the idle task clips its regions to.
const PlanarTILE kImage = tileOf(tagRECT{1, 1, 639, 479});

// The records getSegPixels documents: the first len - 2 pixels and the separator.
void appendRecord(Bytes& out, const Bytes& row, int32_t x0, int32_t x1, unsigned char separator)
{
    if (x1 - x0 + 1 < 2)
        return;
    out.insert(out.end(), row.begin() + x0, row.begin() + x1 - 1);
    out.push_back(separator);
}

TEST(SegSpanREGION, TilesMakeRowSpansClippedToTheBound)
{
    // The tile's corners lie on half pixels: rows 50..60, columns 100..110.
    SegSpanREGION region = regionOf({tileOf({100, 50, 109, 59})});
    ASSERT_EQ(region.createSegments(true, kImage), 11);
    EXPECT_EQ(segmentsOf(region), rows(50, 60, 100, 110));

    // Reaching above the bound: cut at the bound's top row, or refused.
    SegSpanREGION above = regionOf({tileOf({100, -5, 109, 4})});
    ASSERT_EQ(above.createSegments(true, kImage), 5);
    EXPECT_EQ(segmentsOf(above), rows(1, 5, 100, 110));
    EXPECT_EQ(above.createSegments(false, kImage), 0);
    EXPECT_EQ(above.getNumSegs(), 0);

    // Beyond the bound's right edge, clipped to it.
    SegSpanREGION right = regionOf({tileOf({630, 10, 659, 11})});
    ASSERT_EQ(right.createSegments(true, kImage), 3);
    EXPECT_EQ(segmentsOf(right), rows(10, 12, 630, 640));
    EXPECT_EQ(right.createSegments(false, kImage), 0);
}

TEST(SegSpanREGION, HolesCutTheirRows)
{
    struct Case {
        const char* name;
        tagRECT hole;
        Segs perRow;  // the segments of each row, y left as 0
    };
    const Case cases[] = {
        {"inside", {103, 50, 105, 59}, {{100, 102, 0}, {107, 110, 0}}},  // the hole covers 103..106
        {"past the right end", {105, 50, 120, 59}, {{100, 104, 0}}},
        {"outside the row", {200, 50, 210, 59}, {{100, 110, 0}}},
        {"on other rows", {100, 80, 109, 89}, {{100, 110, 0}}},
    };
    for (const Case& c : cases) {
        SegSpanREGION region = regionOf({tileOf({100, 50, 109, 59}), tileOf(c.hole)});
        region.createSegments(true, kImage);
        Segs want;
        for (int32_t y = 60; y >= 50; --y) {
            for (Seg s : c.perRow)
                want.push_back({s.x0, s.x1, y});
        }
        EXPECT_EQ(segmentsOf(region), want) << c.name;
    }
}

// A region reaching beyond column 999 keeps columns up to 999 only; a hole
// there must not be cut outside the row mask.
TEST(SegSpanREGION, HolesBeyondTheRowMaskCutNothingOutsideIt)
{
    const PlanarTILE wide = tileOf({1, 1, 1279, 1023});
    SegSpanREGION region = regionOf({tileOf({500, 10, 1199, 19}), tileOf({1100, 10, 1149, 19})});
    ASSERT_EQ(region.createSegments(true, wide), 11);
    EXPECT_EQ(segmentsOf(region), rows(10, 20, 500, 999));

    SegSpanREGION straddling = regionOf({tileOf({500, 10, 1199, 19}), tileOf({990, 10, 1149, 19})});
    ASSERT_EQ(straddling.createSegments(true, wide), 11);
    EXPECT_EQ(segmentsOf(straddling), rows(10, 20, 500, 989));
}

TEST(SegSpanREGION, BuildFailures)
{
    // A tile half a pixel high has one row.
    SegSpanREGION flat = regionOf({PlanarTILE(300, 200, 10, 0.5, 0)});
    EXPECT_EQ(flat.createSegments(true, kImage), 0);
    // No tile 0.
    SegSpanREGION none;
    EXPECT_EQ(none.createSegments(true, kImage), 0);
    // A tilted bound, or one left of column 0.
    SegSpanREGION region = regionOf({tileOf({100, 50, 109, 59})});
    EXPECT_EQ(region.createSegments(true, PlanarTILE(320, 240, 639, 479, 0.1)), 0);
    EXPECT_EQ(region.createSegments(true, tileOf({0, 0, 639, 479})), 0);  // its least x rounds to -1
    // More than 650 rows.
    SegSpanREGION tall = regionOf({tileOf({10, 10, 20, 700})});
    EXPECT_EQ(tall.createSegments(true, tileOf({1, 1, 1279, 1023})), 0);
    // A row longer than 1000 pixels: cut to 1000 with clip, refused without.
    SegSpanREGION wide = regionOf({tileOf({10, 10, 1100, 20})});
    ASSERT_EQ(wide.createSegments(true, tileOf({1, 1, 1279, 1023})), 12);
    EXPECT_EQ(segmentsOf(wide), rows(10, 21, 10, 999));
    EXPECT_EQ(wide.createSegments(false, tileOf({1, 1, 1279, 1023})), 0);
}

int32_t pixelCount(const Segs& segs)
{
    int32_t n = 0;
    for (const Seg& s : segs)
        n += s.x1 - s.x0 + 1;
    return n;
}

// A rectangle is the same after half a turn: a tile turned beyond it is cut
// along its sides as the same tile half a turn back, not into its bounding box.
TEST(SegSpanREGION, TilesTurnedBeyondAHalfTurnFollowTheirSides)
{
    SegSpanREGION beyond = regionOf({PlanarTILE(300, 200, 60, 20, 4.0)});
    SegSpanREGION back = regionOf({PlanarTILE(300, 200, 60, 20, 4.0 - PlanarTILE::kHalfTurn)});
    ASSERT_GT(beyond.createSegments(true, kImage), 0);
    ASSERT_GT(back.createSegments(true, kImage), 0);
    EXPECT_EQ(segmentsOf(beyond), segmentsOf(back));
    // Close to the tile's 1200 pixels; its bounding box holds about 3100.
    EXPECT_GT(pixelCount(segmentsOf(beyond)), 1100);
    EXPECT_LT(pixelCount(segmentsOf(beyond)), 1400);

    // Quarter and half turns stay upright.
    for (double angle : {PlanarTILE::kHalfTurn, 1.5707963267948966, 4.71238898038469}) {
        SegSpanREGION upright = regionOf({PlanarTILE(300, 200, 60, 20, angle)});
        SegSpanREGION unturned = regionOf({PlanarTILE(300, 200, angle < 2 || angle > 4 ? 20 : 60,
                                                      angle < 2 || angle > 4 ? 60 : 20, 0)});
        upright.createSegments(true, kImage);
        unturned.createSegments(true, kImage);
        EXPECT_EQ(segmentsOf(upright), segmentsOf(unturned)) << angle;
    }
}

TEST(SegSpanREGION, RowSpansOfATile)
{
    const SegSpanREGION region;
    PlanarPOINT left[20];
    PlanarPOINT right[20];
    const PlanarTILE tile(10, 10, 6, 4, 0);
    ASSERT_EQ(region.calcSegmentsForTile(&tile, left, right, 20), 5);  // y 12..8
    EXPECT_EQ(left[0].get_Y(), 12.0);
    EXPECT_EQ(left[0].get_X(), 7.0);
    EXPECT_EQ(right[0].get_X(), 13.0);
    EXPECT_EQ(left[4].get_Y(), 8.0);
    EXPECT_EQ(region.calcSegmentsForTile(&tile, left, right, 4), 0);
    EXPECT_EQ(region.calcSegmentsForTile(nullptr, left, right, 20), 0);
    EXPECT_EQ(region.calcSegmentsForTile(&tile, nullptr, right, 20), 0);
}

TEST(SegSpanREGION, SegmentsFromPixelValues)
{
    Bytes pixels = {10, 20, 10, 10, 20, 20, 20, 10, 10, 10, 10, 20};  // 4 x 3
    const RasterBLOCK image(pixels.data(), false, 8, 4, 3);
    SegSpanREGION region;
    ASSERT_EQ(region.setup(image, tagRECT{0, 0, 3, 2}, 15, 25), 3);
    EXPECT_EQ(segmentsOf(region), (Segs{{1, 1, 2}, {0, 2, 1}, {3, 3, 0}}));
    int32_t x0 = -1;
    int32_t x1 = -1;
    int32_t row = -1;
    EXPECT_EQ(region.getSegInfo(0, true, x0, x1, row), 1);
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(row, 0);
    tagRECT extents;
    int32_t rowsOut = 0;
    int32_t columns = 0;
    EXPECT_EQ(region.getPixmapExtents(extents, rowsOut, columns), 12);
    EXPECT_EQ(rowsOut, 3);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(region.getTile(0)->get_Width(), 4.0);
    EXPECT_EQ(region.getTile(1)->get_Area(), 0.0);

    // A rectangle reaching out of the image is clipped to it.
    EXPECT_EQ(region.setup(image, tagRECT{2, -4, 9, 1}, 15, 25), 1);
    EXPECT_EQ(segmentsOf(region), (Segs{{2, 2, 1}}));
}

// A rectangle that does not meet the image has nothing to walk: reading it
// would leave the image.
TEST(SegSpanREGION, PixelValueBuildsStayInsideTheImage)
{
    Bytes pixels(8 * 8, 20);
    const RasterBLOCK image(pixels.data(), false, 8, 8, 8);
    SegSpanREGION region;
    EXPECT_EQ(region.setup(image, tagRECT{20, 20, 30, 30}, 0, 255), 0);
    EXPECT_EQ(region.setup(image, tagRECT{-30, -30, -20, -20}, 0, 255), 0);
    EXPECT_EQ(region.setup(image, tagRECT{5, 5, 4, 6}, 0, 255), 0);
    EXPECT_EQ(region.setup(RasterBLOCK(), tagRECT{0, 0, 3, 3}, 0, 255), 0);
    EXPECT_EQ(region.getNumSegs(), 0);
}

TEST(SegSpanREGION, AtMost649RunsFromPixelValues)
{
    Bytes alternating(1300);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 == 0 ? 20 : 10;
    const RasterBLOCK image(alternating.data(), false, 8, 1300, 1);
    SegSpanREGION region;
    EXPECT_EQ(region.setup(image, tagRECT{0, 0, 1297, 0}, 15, 25), 649);
    EXPECT_EQ(region.setup(image, tagRECT{0, 0, 1299, 0}, 15, 25), 0);  // a 650th run
    EXPECT_EQ(region.getNumSegs(), 0);
}

TEST(SegSpanREGION, IndexQueries)
{
    SegSpanREGION region = regionOf({tileOf({100, 50, 109, 59})});
    region.createSegments(true, kImage);
    EXPECT_EQ(region.getMaxNumTiles(), 11);
    EXPECT_TRUE(region.isValidTileIndex(10));
    EXPECT_FALSE(region.isValidTileIndex(11));
    EXPECT_FALSE(region.isValidSegIndex(-1));
    EXPECT_FALSE(region.isValidSegIndex(11));
    EXPECT_EQ(region.getTile(11), nullptr);
    EXPECT_EQ(region.getTile(-1), nullptr);
    double l = 1.0;
    EXPECT_EQ(region.getSegInfo(11, l, l, l), 0);
    int32_t x0 = 7;
    EXPECT_EQ(region.getSegInfo(11, true, x0, x0, x0), 0);
    EXPECT_EQ(x0, 7);

    const SegSpanREGION copy(region);
    EXPECT_EQ(segmentsOf(copy), segmentsOf(region));
    EXPECT_EQ(copy.getNumSegs(), 11);
    region.cleanup();
    EXPECT_EQ(region.getNumSegs(), 0);
    EXPECT_EQ(region.getTile(0)->get_MidX(), 104.5);  // tiles stay
}

TEST(SegSpanREGION, TransformingTilesLeavesTheSegmentsUntilRebuilt)
{
    SegSpanREGION region = regionOf({tileOf({100, 50, 109, 59}), tileOf({103, 50, 105, 59})});
    region.createSegments(true, kImage);
    const Segs before = segmentsOf(region);
    EXPECT_EQ(region.transformTiles(5, 0, 0), 11);
    EXPECT_EQ(region.getTile(0)->get_MidX(), 109.5);
    EXPECT_EQ(region.getTile(1)->get_MidX(), 109.0);
    EXPECT_EQ(region.getTile(2)->get_MidX(), 0.0);  // empty slots stay
    EXPECT_EQ(segmentsOf(region), before);
    region.createSegments(true, kImage);
    Segs moved = before;
    for (Seg& s : moved) {
        s.x0 += 5;
        s.x1 += 5;
    }
    EXPECT_EQ(segmentsOf(region), moved);
}

TEST(SegSpanREGION, TurnedSegmentEnds)
{
    SegSpanREGION region = regionOf({tileOf({100, 50, 109, 59})});  // centre (104.5, 54.5)
    region.createSegments(true, kImage);
    double lx[11];
    double rx[11];
    double ly[11];
    double ry[11];
    EXPECT_EQ(region.getSegments(0, 11, 1, 0, 0, 0, lx, rx, ly, ry), 110.0);
    EXPECT_EQ(lx[0], 100.0);
    EXPECT_EQ(rx[0], 110.0);
    EXPECT_EQ(ly[0], 60.0);
    EXPECT_EQ(ry[10], 50.0);
    // A quarter turn about the centre, then a shift.
    EXPECT_EQ(region.getSegments(0, 1, 0, 1, 2, 3, lx, rx, ly, ry), 10.0);
    EXPECT_DOUBLE_EQ(lx[0], 104.5 - (60 - 54.5) + 2);
    EXPECT_DOUBLE_EQ(ly[0], 54.5 + (100 - 104.5) + 3);
    EXPECT_DOUBLE_EQ(rx[0], 104.5 - (60 - 54.5) + 2);
    EXPECT_DOUBLE_EQ(ry[0], 54.5 + (110 - 104.5) + 3);
    // Stops at the first invalid index.
    EXPECT_EQ(region.getSegments(9, 5, 1, 0, 0, 0, lx, rx, ly, ry), 20.0);

    // With a pixmap, y becomes the image row and the ends are kept in
    // ascending y.
    Bytes pixels(200 * 100);
    const RasterBLOCK image(pixels.data(), false, 8, 200, 100);
    region.associateWithImage(&image);
    region.getSegments(0, 1, 0, 1, 0, 0, lx, rx, ly, ry);
    EXPECT_DOUBLE_EQ(ly[0], 99 - (54.5 + (110 - 104.5)));
    EXPECT_DOUBLE_EQ(ry[0], 99 - (54.5 + (100 - 104.5)));
    EXPECT_LT(ly[0], ry[0]);
}

// 12 x 4; runs of non-zero pixels:
//   row 0: 0..4, 6..8    row 1: 1..2, 4..10    row 2: 0..1    row 3: 5
const Bytes kRows[] = {
    {10, 11, 12, 13, 14, 0, 16, 17, 18, 0, 0, 0},
    {0, 21, 22, 0, 24, 25, 26, 27, 28, 29, 30, 0},
    {31, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 45, 0, 0, 0, 0, 0, 0},
};

class SegSpanExtraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const Bytes& row : kRows)
            pixels_.insert(pixels_.end(), row.begin(), row.end());
        image_.setup(pixels_.data(), false, 8, 12, 4);
        ASSERT_EQ(region_.setup(image_, tagRECT{0, 0, 11, 3}, 1, 255), 6);
    }

    Bytes pixels_;
    RasterBLOCK image_;
    SegSpanREGION region_;
};

TEST_F(SegSpanExtraction, PixelsUnderSegments)
{
    unsigned char out[64] = {};
    // Segments of 5 and 3 pixels: three pixels, the separator, one pixel, the separator.
    EXPECT_EQ(region_.getSegPixels(image_, 0, 2, out, 0), 6);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{10, 11, 12, 0, 16, 0}));

    Bytes want;
    appendRecord(want, kRows[1], 1, 2, 9);
    appendRecord(want, kRows[1], 4, 10, 9);
    appendRecord(want, kRows[2], 0, 1, 9);
    appendRecord(want, kRows[3], 5, 5, 9);
    EXPECT_EQ(region_.getSegPixels(image_, 2, 100, out, 9), static_cast<int32_t>(want.size()));
    EXPECT_EQ(Bytes(out, out + want.size()), want);
    EXPECT_EQ(region_.getSegPixels(image_, 6, 1, out, 9), 0);
    EXPECT_EQ(region_.getSegPixels(image_, -1, 3, out, 9), 0);
}

// A one-pixel segment first would put its separator one byte before the
// output.
TEST_F(SegSpanExtraction, NothingIsWrittenBeforeTheOutput)
{
    unsigned char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    unsigned char* out = buffer + 1;
    EXPECT_EQ(region_.getSegPixels(image_, 5, 1, out, 0), 0);  // row 3's single pixel
    EXPECT_EQ(buffer[0], 0xEE);

    SegSpanREGION single;
    Bytes one = {0, 7, 8, 0, 9, 0};  // 3 x 2: a run of two pixels, then one of one
    const RasterBLOCK image(one.data(), false, 8, 3, 2);
    ASSERT_EQ(single.setup(image, tagRECT{0, 0, 2, 1}, 1, 255), 2);
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(single.getSegPixels(image, 1, 1, out, 0), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(single.getSegPixels2(image, 0, 1, out, 0), 0);  // visits the one-pixel segment only
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(SegSpanExtraction, BackwardExtractionPutsEachRowLeftToRight)
{
    ConsoleCapture console;
    unsigned char out[64] = {};
    // Visits 5, 4, 3, 2, 1: rows 3, 2, 1 (two segments) and 0 (the last, left as visited).
    Bytes want;
    appendRecord(want, kRows[3], 5, 5, 0);
    appendRecord(want, kRows[2], 0, 1, 0);
    appendRecord(want, kRows[1], 1, 2, 0);
    appendRecord(want, kRows[1], 4, 10, 0);
    appendRecord(want, kRows[0], 6, 8, 0);
    EXPECT_EQ(region_.getSegPixels2(image_, 0, 5, out, 0), static_cast<int32_t>(want.size()));
    EXPECT_EQ(Bytes(out, out + want.size()), want);
    EXPECT_EQ(console.text(), "allocating 1\ndellocating 1\n");
}

// Segments longer than the 640-byte group buffer are kept whole.
TEST(SegSpanREGION, BackwardExtractionOfLongSegments)
{
    // 800 x 4: row 0 one run; row 1 one run; row 2 runs 0..98 and 100..799; row 3 0..9.
    std::vector<Bytes> rowsOfImage(4, Bytes(800, 0));
    for (int32_t x = 0; x < 800; ++x) {
        rowsOfImage[0][x] = static_cast<unsigned char>(1 + x % 250);
        rowsOfImage[1][x] = static_cast<unsigned char>(1 + (x * 3) % 250);
        rowsOfImage[2][x] = x == 99 ? 0 : static_cast<unsigned char>(1 + (x * 7) % 250);
        rowsOfImage[3][x] = x < 10 ? static_cast<unsigned char>(100 + x) : 0;
    }
    Bytes pixels;
    for (const Bytes& row : rowsOfImage)
        pixels.insert(pixels.end(), row.begin(), row.end());
    const RasterBLOCK image(pixels.data(), false, 8, 800, 4);
    SegSpanREGION region;
    ASSERT_EQ(region.setup(image, tagRECT{0, 0, 799, 3}, 1, 255), 5);

    ConsoleCapture console;
    Bytes out(4000, 0xEE);
    Bytes want;
    appendRecord(want, rowsOfImage[3], 0, 9, 0);
    appendRecord(want, rowsOfImage[2], 0, 98, 0);
    appendRecord(want, rowsOfImage[2], 100, 799, 0);
    appendRecord(want, rowsOfImage[1], 0, 799, 0);
    EXPECT_EQ(region.getSegPixels2(image, 0, 4, out.data(), 0), static_cast<int32_t>(want.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    EXPECT_EQ(console.text(), "allocating 1\ndellocating 1\n");
}

// Segments of a region that do not lie in the image end the walk instead
// of being read from outside it.
TEST(SegSpanREGION, ExtractionStopsAtSegmentsOutsideTheImage)
{
    SegSpanREGION region = regionOf({tileOf({2, 2, 12, 12})});
    ASSERT_EQ(region.createSegments(true, kImage), 12);  // rows 13..2, columns 2..13
    Bytes pixels(8 * 8, 50);
    const RasterBLOCK image(pixels.data(), false, 8, 8, 8);
    Bytes out(12 * 12);
    EXPECT_EQ(region.getSegPixels(image, 0, 12, out.data(), 0), 0);
    EXPECT_EQ(region.getSegPixels2(image, 0, 11, out.data(), 0), 0);

    Bytes wide(20 * 20, 50);
    const RasterBLOCK big(wide.data(), false, 8, 20, 20);
    EXPECT_EQ(region.getSegPixels(big, 0, 12, out.data(), 0), 12 * 11);
}

TEST_F(SegSpanExtraction, SamplesAlongSegments)
{
    unsigned char out[64] = {};
    // Row 1's 7-pixel segment (4..10): 7 samples at whole pixels, then the fill.
    const int32_t n = region_.getSegPixels(image_, 3, 1, 1.0, 0.0, 0.0, 0.0, out, 255);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(out[0], static_cast<unsigned char>((24 + 25 + 0) / 3.0 + 0.5));
    EXPECT_EQ(out[6], static_cast<unsigned char>(30 / 3.0 + 0.5));
    EXPECT_EQ(out[7], 255);
    // A one-pixel segment gives one sample (on the last row: the fill,
    // changed to 254) and the fill.
    EXPECT_EQ(region_.getSegPixels(image_, 5, 1, 1.0, 0.0, 0.0, 0.0, out, 255), 2);
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(out[1], 255);
}

}  // namespace lmsx::seg_span_region_test
