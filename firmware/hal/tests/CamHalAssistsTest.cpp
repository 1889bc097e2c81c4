// The facade's pyramid, sampling, filter, distance-map and Bayer assists:
// the engine path against the software path on the same pixels, and the
// refusals that keep the engine inside its buffers, and the sampling
// lines' FIFO batches.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CamHalAssistsFixture.h"
#include "vxworks/console.h"

namespace lmsx::test::camhal_assists_test {

using assists_fixture::DmaBuffer;
using assists_fixture::noise;
using CamHalAssistsTest = assists_fixture::AssistFixture;

// Level 1 of a picture, written out here: each pixel the truncated mean of its 2x2 block.
std::vector<uint8_t> halvedPicture(const std::vector<uint8_t>& picture, uint32_t width, uint32_t halfWidth,
                                   uint32_t halfHeight)
{
    // The 2x2 block for output pixel (r, c) starts at row 2r, column 2c. The four bytes add up as
    // ints, so the sum can reach 1020 without wrapping, and the division drops the fraction: 10,
    // 11, 12 and 14 sum to 47 and give 11. The picture must hold at least 2 * halfHeight rows of 2
    // * halfWidth pixels.
    std::vector<uint8_t> half;
    for (uint32_t r = 0; r < halfHeight; ++r) {
        for (uint32_t c = 0; c < halfWidth; ++c) {
            const size_t at = size_t{2 * r} * width + 2 * c;
            half.push_back(static_cast<uint8_t>(
                (picture[at] + picture[at + 1] + picture[at + width] + picture[at + width + 1]) / 4));
        }
    }
    return half;
}

TEST_F(CamHalAssistsTest, EngineAndSoftwarePyramidsAgreeAtEveryLevel)
{
    // The literal 320 x 240 sizes below hold only for a level 0 that is 640 wide, so any other
    // width ends the test here.
    ASSERT_EQ(w0, 640u);
    const std::vector<uint8_t> picture = noise(w0 * h0, 1);
    fillLevel0(picture);
    ASSERT_TRUE(hal->decimate(6, false));
    // Both paths share the engine's arithmetic, so level 1 is held against
    // the mean worked out here too.
    EXPECT_EQ(sdramLevel(1, 320 * 240), halvedPicture(picture, w0, 320, 240));
    // Starts as true, so the false expected below can only have been written by the call.
    bool mustWait = true;
    EXPECT_TRUE(hal->decimateHw(1, false, mustWait));
    EXPECT_FALSE(mustWait) << "level 1 is built already";
    EXPECT_FALSE(hal->decimate(7, false));
    // decimate() has already left all six levels in SDRAM. Each level is now built again in
    // software and the CPU copy is compared with the SDRAM one. The levels go upwards, so level n
    // - 1 has had its software pass before level n is asked for.
    for (int level = 1; level <= 6; ++level) {
        hal->decimateSw(level);
        uint32_t w = 0, h = 0;
        hal->getDecimatedFov(static_cast<uint32_t>(level), w, h);
        const size_t bytes = static_cast<size_t>(w) * h;
        const unsigned char* cpu = hal->getCpuImagePtr(level);
        EXPECT_EQ(sdramLevel(level, bytes), std::vector<uint8_t>(cpu, cpu + bytes)) << "level " << level;
    }
    DmaBuffer fetched(320 * 240);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(hal->getDecimateImage(1, fetched.as<uint8_t>(), w, h), 0);
    EXPECT_EQ(w * h, 320u * 240u);
    EXPECT_EQ(fetched.bytes(0, 320 * 240), sdramLevel(1, 320 * 240));
    // w and h still hold 320 and 240 from the successful fetch, so this also shows that a refused
    // level clears the caller's dimensions as well as returning 2.
    EXPECT_EQ(hal->getDecimateImage(7, fetched.as<uint8_t>(), w, h), 2);
    EXPECT_EQ(w + h, 0u);
}

TEST_F(CamHalAssistsTest, RotatedSamplingByEngineEqualsSoftwareAndCountsItsWords)
{
    fillLevel0(noise(w0 * h0, 2));
    // 300 lines: fed as 255, then 45 once the FIFO has room.
    const int lines = 300;
    // Every line has its own fractional start and one of seven lengths, 30 to 36 samples, so most
    // lines begin in the middle of an output word. The starts run from (20.3, 400.8) to about
    // (130.9, 71.9), and with steps of 0.93 and 0.41 the samples stay well inside 640x480. A line
    // that left the level would be refused instead of compared.
    std::vector<double> xs(lines), ys(lines);
    std::vector<unsigned int> counts(lines);
    for (int i = 0; i < lines; ++i) {
        xs[i] = 20.3 + 0.37 * i;
        ys[i] = 400.8 - 1.1 * i;
        counts[i] = 30 + i % 7;
    }
    size_t total = 0;
    for (unsigned int c : counts) {
        total += c;
    }
    // The buffer is rounded up to whole words, while the reported count is rounded down. Here the
    // lengths sum to 9897 bytes: the buffer needs 2475 words, but both paths must report 2474,
    // since the last byte does not fill a word.
    const uint32_t size = static_cast<uint32_t>((total + 3) / 4);
    for (const bool pattern : {false, true}) {
        DmaBuffer hw(size * 4);
        DmaBuffer sw(size * 4);
        uint32_t hwWords = 0, swWords = 0;
        ASSERT_EQ(hal->getRotatedImageHw(xs.data(), ys.data(), counts.data(), 0.93, 0.41, lines, hw.as<uint32_t>(),
                                         size, hwWords, 0, pattern),
                  0);
        ASSERT_EQ(hal->getRotatedImageSw(xs.data(), ys.data(), counts.data(), 0.93, 0.41, lines, sw.as<uint32_t>(),
                                         size, swWords, 0, pattern),
                  0);
        // Only the sampled bytes are compared. The three bytes that pad the last word are left
        // out, as the two paths need not agree on them.
        EXPECT_EQ(hw.bytes(0, total), sw.bytes(0, total));
        EXPECT_EQ(hwWords, total / 4) << "the engine path reports its words too";
        EXPECT_EQ(swWords, total / 4);
    }
}

// With the engine stalled the FIFO keeps every word fed: 255 lines, then
// 127 (510 + 254 words, which reach half full), and the end marker only on
// the request's last line.
TEST_F(CamHalAssistsTest, RotatedSamplingFeedsTheFifoInBatches)
{
    fillLevel0(noise(w0 * h0, 4));
    // The two line counts sit on either side of what the stalled FIFO accepts. With 382 lines
    // everything is fed, so the call hangs waiting for completion. With 383 one line is left over,
    // so it hangs waiting for room, and the marker, which belongs to that last line, is never
    // written. The differing messages show which wait gave up.
    const struct {
        int lines;
        const char* message;
        int markedLine;  // -1: no line carries the end marker
    } cases[] = {
        {382, "CamHal::getRotatedImageHw(0) - INT_IMAGE_PROCESSING_COMPLETE hung up.\n", 381},
        {383, "getRotatedImageHw() hung up.\n", -1},
    };
    device().setEngineStalled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::vector<double> xs(c.lines, 10.0);
        const std::vector<double> ys(c.lines, 10.0);
        const std::vector<unsigned int> counts(c.lines, 4);
        DmaBuffer out(static_cast<size_t>(c.lines) * 4);
        uint32_t words = 0;
        // The stalled engine takes nothing out of the FIFO, so without this reset the second case
        // would find the first case's 764 words still queued and the size check below would fail.
        hal->getCpApex()->resetInputFifo();
        ConsoleCapture console;
        EXPECT_EQ(hal->getRotatedImageHw(xs.data(), ys.data(), counts.data(), 1.0, 0.0, c.lines, out.as<uint32_t>(),
                                         static_cast<uint32_t>(c.lines), words, 0, false),
                  2);
        // rfind() with position 0 matches only at the very start, so this checks that the output
        // begins with the message and lets other text follow it.
        EXPECT_EQ(console.text().rfind(c.message, 0), 0u) << console.text();
        const std::vector<uint32_t> fifo = device().fifoWords();
        ASSERT_EQ(fifo.size(), 2u * (255 + 127));
        // A line takes two FIFO words, and the end marker is bit 31 of the first one. With
        // markedLine at -1 the comparison is false for every line, so any marker at all fails the
        // case.
        for (size_t line = 0; line < fifo.size() / 2; ++line) {
            EXPECT_EQ((fifo[2 * line] & 0x80000000u) != 0, static_cast<int>(line) == c.markedLine) << line;
        }
    }
}

TEST_F(CamHalAssistsTest, RotatedSamplingOfALongLineRoundsBetweenColumns)
{
    // Columns alternate 10 and 52. A line from column 1 in steps of an eighth
    // of a pixel snaps to quarters 0, 1, 1, 2, 2, 3, 3 and 4 of the way to the
    // next column; between 52 and 10 that is 52, 41.5, 31 and 20.5, rounded
    // half up. 4100 samples: the count needs the FIFO words' 13th bit.
    std::vector<uint8_t> picture(w0 * h0);
    // All rows are alike, so the result depends on the horizontal position alone and the choice of
    // row 100 does not matter.
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = (i % w0) % 2 == 0 ? 10 : 52;
    }
    fillLevel0(picture);
    // Sixteen samples of an eighth of a pixel cover two columns, after which the pattern repeats.
    // Sample 2 lies at 1.25, a quarter of the way from 52 to 10: 41.5, rounded to 42. Sample 9 at
    // 2.125 snaps to a quarter of the way back from 10 to 52: 20.5, rounded to 21. Sample 15 at
    // 2.875 snaps to the whole of column 3, so it is 52 again.
    const uint8_t period[16] = {52, 42, 42, 31, 31, 21, 21, 10, 10, 21, 21, 31, 31, 42, 42, 52};
    // The last sample lies at 1 + 4099 * 0.125 = 513.375, still inside the row. 4100 is also a
    // multiple of four, so here the buffer size and the reported count are both 1025 words.
    const unsigned int count = 4100;
    std::vector<uint8_t> expected(count);
    for (size_t i = 0; i < count; ++i) {
        expected[i] = period[i % 16];
    }
    const double x = 1.0;
    const double y = 100.0;
    const uint32_t size = (count + 3) / 4;
    for (const bool engine : {true, false}) {
        SCOPED_TRACE(engine ? "engine" : "software");
        DmaBuffer out(size * 4);
        uint32_t words = 0;
        const int result = engine ? hal->getRotatedImageHw(&x, &y, &count, 0.125, 0.0, 1, out.as<uint32_t>(), size,
                                                            words, 0, false)
                                  : hal->getRotatedImageSw(&x, &y, &count, 0.125, 0.0, 1, out.as<uint32_t>(), size,
                                                            words, 0, false);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(out.bytes(0, count), expected);
        EXPECT_EQ(words, count / 4);
    }
}

TEST_F(CamHalAssistsTest, RotatedSamplingRefusesLinesThatLeaveTheOutputOrTheLevel)
{
    fillLevel0(noise(w0 * h0, 3));
    struct Case {
        const char* name;
        double x, y, dx, dy;
        unsigned int count;
        uint32_t size;
    };
    // Each case breaks one limit. 41 samples need 11 words where 10 are offered. From column 600,
    // 40 samples end on 639, the last column, which has no neighbour on its right to interpolate
    // with. Going up from row 5, eight samples end at row -2. Row 479 is inside the picture but
    // has no row below it, so it is refused too.
    const Case cases[] = {
        {"output too small", 10, 10, 1, 0, 41, 10},
        {"negative start", -0.5, 10, 1, 0, 8, 10},
        {"runs off the right", 600, 10, 1, 0, 40, 10},
        {"runs off the top", 100, 5, 0, -1, 8, 10},
        {"last row has no row below", 100, 479, 1, 0, 4, 10},
    };
    for (const Case& c : cases) {
        DmaBuffer hw(64), sw(64);
        // 99 is a value no refused call should leave behind, so the zero expected below must have
        // been stored by the engine path itself.
        uint32_t hwWords = 99, swWords = 99;
        EXPECT_EQ(hal->getRotatedImageHw(&c.x, &c.y, &c.count, c.dx, c.dy, 1, hw.as<uint32_t>(), c.size, hwWords, 0,
                                         false),
                  2)
            << c.name;
        EXPECT_EQ(hal->getRotatedImageSw(&c.x, &c.y, &c.count, c.dx, c.dy, 1, sw.as<uint32_t>(), c.size, swWords, 0,
                                         false),
                  2)
            << c.name;
        EXPECT_EQ(hw.bytes(0, 64), std::vector<uint8_t>(64, 0xEE)) << c.name << ": the engine wrote nothing";
        EXPECT_EQ(hwWords, 0u) << c.name;
    }
}

TEST_F(CamHalAssistsTest, GradientFiltersByEngineEqualSoftwareWithTheirSums)
{
    fillLevel0(noise(w0 * h0, 4));
    const int x = 33, y = 17, w = 64, h = 40;
    // One 16-bit result per pixel, then the 32-bit sum: 64 * 40 * 2 + 4 = 5124 bytes. Comparing
    // all of them checks the sum along with the pixels.
    const size_t bytes = static_cast<size_t>(w) * h * 2 + 4;
    for (const uint32_t code : {CamHal::kHorizontalGradientFilter, CamHal::kVerticalGradientFilter}) {
        DmaBuffer hw(bytes), sw(bytes);
        ASSERT_EQ(hal->applyImageFilterHw(code, 0, x, y, w, h, hw.as<int16_t>()), 0);
        ASSERT_EQ(hal->applyImageFilterSw(code, 0, x, y, w, h, sw.as<int16_t>()), 0);
        EXPECT_EQ(hw.bytes(0, bytes), sw.bytes(0, bytes));
    }
    DmaBuffer out(bytes);
    EXPECT_EQ(hal->applyImageFilterSw(0, 0, x, y, w, h, out.as<int16_t>()), 2);
    EXPECT_EQ(hal->applyImageFilterHw(CamHal::kHorizontalGradientFilter, 0, 600, 0, 64, 4, out.as<int16_t>()), 2)
        << "a window past the level's edge";
}

// The engine's Sobel pair is the software pair's two outputs one after the
// other (each with its sum), for the window alone; nothing past its
// width * height + 2 words is written.
TEST_F(CamHalAssistsTest, SobelPairByEngineEqualsSoftwareForWindowsOfSeveralLevels)
{
    fillLevel0(noise(w0 * h0, 8));
    // The table below takes windows from levels 1 to 3, so these must be in SDRAM before either
    // path reads them.
    ASSERT_TRUE(hal->decimate(3, false));
    const struct {
        int level, x, y, w, h;
    } cases[] = {
        {0, 33, 17, 64, 40},   // inside level 0
        {0, 0, 0, 640, 480},   // the whole level
        {1, 5, 9, 30, 21},     // an odd height
        {2, 100, 60, 60, 60},  // against the right and bottom edges of 160x120
        {3, 10, 4, 2, 1},      // all border
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.x << "," << c.y << " " << c.w << "x"
                                        << c.h);
        uint32_t levelWidth = 0, levelHeight = 0;
        hal->getDecimatedFov(static_cast<uint32_t>(c.level), levelWidth, levelHeight);
        // The software filter gets a copy of the window and nothing around it, so it cannot see
        // neighbouring pixels. The engine reads from the full level in SDRAM and matches only if
        // it also treats the window's edge as a border.
        const std::vector<uint8_t> level = sdramLevel(c.level, size_t{levelWidth} * levelHeight);
        std::vector<uint8_t> window;
        for (int row = c.y; row < c.y + c.h; ++row) {
            const auto at = level.begin() + static_cast<ptrdiff_t>(size_t{levelWidth} * row + c.x);
            window.insert(window.end(), at, at + c.w);
        }
        const size_t pixels = static_cast<size_t>(c.w) * c.h;
        std::vector<int16_t> horizontal(pixels + 2), vertical(pixels + 2);  // + 2: the 32-bit sum
        ASSERT_EQ(CamHal::applySobelFilterSw11(window.data(), c.w, c.h, horizontal.data(), vertical.data()), 0);
        // Two outputs of pixels + 2 half-words make 4 * (pixels + 2) bytes. For the 64x40 window
        // that is 10248 bytes, split in the middle: horizontal results and their sum first, then
        // the vertical ones.
        std::vector<uint8_t> expected(4 * (pixels + 2));
        std::memcpy(expected.data(), horizontal.data(), expected.size() / 2);
        std::memcpy(expected.data() + expected.size() / 2, vertical.data(), expected.size() / 2);

        // The four extra bytes are a guard: they must still hold the buffer's 0xEE fill after the
        // run.
        DmaBuffer hw(expected.size() + 4);
        ASSERT_EQ(hal->applySobelFilterHw(c.level, c.x, c.y, c.w, c.h, hw.as<uint32_t>()), 0);
        EXPECT_EQ(hw.bytes(0, expected.size()), expected);
        EXPECT_EQ(hw.bytes(expected.size(), 4), std::vector<uint8_t>(4, 0xEE)) << "written past the output";
    }
    DmaBuffer out(4 * (64 * 4 + 2));
    EXPECT_EQ(hal->applySobelFilterHw(0, 600, 0, 64, 4, out.as<uint32_t>()), 2) << "a window past the level's edge";
    EXPECT_EQ(hal->applySobelFilterHw(0, 0, 0, 63, 4, out.as<uint32_t>()), 2) << "an odd width";
    EXPECT_EQ(hal->applySobelFilterHw(7, 0, 0, 2, 2, out.as<uint32_t>()), 2) << "no such level";
}

// The assists that wait for the board's "FPGA running" flag to fall give up
// on a stalled engine with their message and the register dump, though an
// earlier run left the engine's completion source latched.
TEST_F(CamHalAssistsTest, AssistsWaitingOnTheRunningFlagTimeOutOnAStalledEngine)
{
    const size_t size = static_cast<size_t>(w0) * h0;
    fillLevel0(noise(size, 9));
    DmaBuffer out(4 * (8 * 8 + 2)), planes(3 * size), grey(size);
    const struct {
        const char* message;
        std::function<int()> call;
    } cases[] = {
        {"applySobelFilterHw() hung up.\n", [&] { return hal->applySobelFilterHw(0, 8, 8, 8, 8, out.as<uint32_t>()); }},
        {"bayer2RgbHw() RGB hung up.\n", [&] { return hal->bayer2RgbgHw(planes.as<uint8_t>(), grey.as<uint8_t>()); }},
    };
    // This run has to succeed before the engine is stalled, because it is what leaves the
    // completion source latched. A wait that looked at that source would then return at once
    // instead of timing out.
    ASSERT_EQ(cases[0].call(), 0);
    device().setEngineStalled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ConsoleCapture console;
        EXPECT_EQ(c.call(), 2);
        const std::string message = c.message;
        EXPECT_EQ(console.text().rfind(message, 0), 0u) << console.text();
        // The search starts right behind the message and must succeed at that same position, so
        // the register dump has to follow the message with nothing in between.
        EXPECT_EQ(console.text().find("status_1", message.size()), message.size()) << console.text();
    }
}

TEST_F(CamHalAssistsTest, DistanceMapsByEngineEqualSoftwareForSdramAndSramTargets)
{
    const int w = 150, h = 90;
    std::vector<int16_t> edges(static_cast<size_t>(w) * h);
    const std::vector<uint8_t> random = noise(edges.size(), 5);
    for (size_t i = 0; i < edges.size(); ++i) {
        // Only random values 0 to 3 become the positive 7, about one pixel in 64 or some 210 of
        // the 13500. All others turn negative, from -4 to -255, so both paths must also agree on
        // how they treat negative input.
        edges[i] = random[i] < 4 ? 7 : static_cast<int16_t>(-random[i]);
    }
    DmaBuffer expected(edges.size());
    ASSERT_EQ(hal->calcDistanceMapSw(edges.data(), w, h, expected.as<uint8_t>()), 0);
    for (const bool sram : {false, true}) {
        const uint32_t address = sram ? g_memmap_fpga_sram_start + 0x100 : hal->getToolAreaStart();
        DmaBuffer out(edges.size());
        ASSERT_EQ(hal->calcDistanceMapHw(edges.data(), w, h, address, out.as<uint8_t>()), 0);
        EXPECT_EQ(out.bytes(0, edges.size()), expected.bytes(0, edges.size())) << (sram ? "SRAM" : "SDRAM");
        // The map is checked twice: in the caller's buffer and at the bus address the engine was
        // given, so a correct copy cannot hide a wrong target.
        const auto* target = static_cast<const uint8_t*>(sysBusToHost(address, edges.size()));
        EXPECT_EQ(std::vector<uint8_t>(target, target + edges.size()), expected.bytes(0, edges.size()))
            << (sram ? "SRAM" : "SDRAM");
    }
    DmaBuffer out(edges.size());
    EXPECT_EQ(hal->calcDistanceMapHw(edges.data(), w - 1, h, hal->getToolAreaStart(), out.as<uint8_t>()), 2)
        << "an odd padded width cannot be described to the engine";
}

TEST_F(CamHalAssistsTest, BayerConversionByEngineEqualsSoftwareAndRefillsLevelZero)
{
    const size_t size = static_cast<size_t>(w0) * h0;
    const std::vector<uint8_t> mosaic = noise(size, 6);
    // The same mosaic goes into the engine's Bayer buffer and into the CPU's level 0, so that both
    // conversions start from equal pixels. The software conversion runs first, while level 0 still
    // holds the mosaic.
    std::memcpy(sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaBayerAddr(), size), mosaic.data(), size);
    std::memcpy(hal->getCpuImagePtr(0), mosaic.data(), size);
    DmaBuffer hwPlanes(3 * size), hwGrey(size), swPlanes(3 * size), swGrey(size);
    ASSERT_EQ(hal->bayer2RgbgSw(swPlanes.as<uint8_t>(), swGrey.as<uint8_t>()), 0);
    ASSERT_EQ(hal->bayer2RgbgHw(hwPlanes.as<uint8_t>(), hwGrey.as<uint8_t>()), 0);
    EXPECT_EQ(hwPlanes.bytes(0, 3 * size), swPlanes.bytes(0, 3 * size));
    EXPECT_EQ(hwGrey.bytes(0, size), swGrey.bytes(0, size));
    EXPECT_EQ(sdramLevel(0, size), swGrey.bytes(0, size));
}

TEST_F(CamHalAssistsTest, RectangleCopiesClipAtTheImageAndRefuseOutsideCoordinates)
{
    fillLevel0(noise(w0 * h0, 7));
    std::vector<uint8_t> out(64 * 64);
    uint32_t copied = 0;
    // The rectangle's right and bottom edges are inclusive. Column 640 does not exist, so columns
    // 630 to 639 and rows 10 to 12 remain, 30 bytes, and the result is 1 for a clipped copy.
    EXPECT_EQ(hal->getRectImage(tagRECT{630, 10, 640, 12}, out.data(), 64 * 64, copied), 1);
    EXPECT_EQ(copied, 10u * 3u);
    // Rows are packed at the clipped width of 10, so byte 10 is the first pixel of row 11.
    EXPECT_EQ(out[10], hal->getCpuImagePtr(0)[11 * 640 + 630]);
    EXPECT_EQ(hal->getRectImage(tagRECT{-1, 10, 5, 12}, out.data(), 64 * 64, copied), 2);
    EXPECT_EQ(hal->getRectImage(tagRECT{10, 10, 20, 20}, out.data(), 100, copied), 2) << "121 bytes do not fit";

    // The three arrays describe lines by start and length, and the flag picks the direction. With
    // true, the first line runs along row 6 from column 5, so its fourth byte is column 8.
    const int xs[] = {5, 639, -2};
    const int ys[] = {6, 470, 0};
    const int counts[] = {4, 11, 3};
    EXPECT_EQ(hal->getRectImage(xs, ys, counts, 1, true, out.data(), 64, copied), 0);
    EXPECT_EQ(copied, 4u);
    EXPECT_EQ(out[3], hal->getCpuImagePtr(0)[6 * 640 + 8]);
    // With false the lines run downwards. The second one covers rows 470 to 480, one more than the
    // image has, and unlike the rectangle above it is refused, not clipped.
    EXPECT_EQ(hal->getRectImage(xs, ys, counts, 2, false, out.data(), 64, copied), 2) << "past the bottom";
    EXPECT_EQ(hal->getRectImage(xs + 2, ys + 2, counts + 2, 1, true, out.data(), 64, copied), 2) << "negative x";
}

}  // namespace lmsx::test::camhal_assists_test
