// The decimation pyramid: software and FPGA levels against an independent
// truncating 2 x 2 average, lazy levels made once per frame and reset at a
// new one, the Bayer pyramid's kept mosaic cells, and the failures: a level
// above 6, an FPGA that does not finish, a request left pending by the
// previous frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcquisitionTestSupport.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"

namespace lmsx::decimator_test {

using test::acquisition_support::AcquisitionTest;
using test::camhal_support::makePicture;

// Checks the levels of an image pyramid byte by byte against levels computed here. A test brings
// up an imager with or without hardware assists, takes a frame, copies level 0 from the facade,
// and applies averaged() or keptCells() once per level to get the expected bytes. fetch() then
// asks the pyramid for the same level. Level 0 has to be read after newFrame(), since it belongs
// to the current frame. Rows in a Level follow each other without padding, so the index is y *
// width + x.
struct Level {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> pixels;
};

// Each pixel the sum of its 2 x 2 block shifted right by 2; an odd last row or column is left out.
Level averaged(const Level& source)
{
    // Integer division drops the odd column or row: a width of 47 gives 23.
    Level out{source.width / 2, source.height / 2, {}};
    out.pixels.resize(size_t{out.width} * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // `p` is the block's top-left pixel and p[source.width] the one below it. In a source
            // 8 wide, output pixel (3, 1) starts at 2 * 8 + 6 = 22 and sums 22, 23, 30 and 31.
            const unsigned char* p = &source.pixels[size_t{2 * y} * source.width + 2 * x];
            // The bytes are added as int, so a sum of up to 1020 does not overflow. The shift
            // truncates: 1 + 2 + 2 + 2 = 7 gives 1, where rounding would give 2.
            out.pixels[size_t{y} * out.width + x] =
                static_cast<unsigned char>((p[0] + p[1] + p[source.width] + p[source.width + 1]) >> 2);
        }
    }
    return out;
}

// One 2 x 2 mosaic cell of every 4 x 4 block.
Level keptCells(const Level& source)
{
    // Dividing by 4 before doubling keeps whole cells only, so the size stays even: 94 gives 23 *
    // 2 = 46, not 47.
    Level out{source.width / 4 * 2, source.height / 4 * 2, {}};
    out.pixels.resize(size_t{out.width} * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // Output indexes 0, 1, 2, 3 read source indexes 0, 1, 4, 5 in both directions. Even
            // positions come from even ones and odd from odd, so each pixel keeps its place in the
            // mosaic pattern.
            out.pixels[size_t{y} * out.width + x] = source.pixels[size_t{y / 2 * 4 + y % 2} * source.width + x / 2 * 4 + x % 2];
        }
    }
    return out;
}

class DecimatorTest : public AcquisitionTest {
protected:
    void bringUpWith(LMSX_IMAGER_TYPE type, uint32_t width, uint32_t height, bool assists)
    {
        // The assists are set on the device before the facade comes up, so that the facade starts
        // with them.
        test::device().setHardwareAssists(assists);
        bringUpFacade(type);
        addImage("a.bmp", makePicture(static_cast<int32_t>(width), static_cast<int32_t>(height), true, 4));
        addImage("b.bmp", makePicture(static_cast<int32_t>(width), static_cast<int32_t>(height), true, 5));
    }

    Level level0() const
    {
        uint32_t width = 0;
        uint32_t height = 0;
        hal->getDecimatedFov(0, width, height);
        const unsigned char* p = hal->getCpuImagePtr(0);
        // The bytes are copied, so the expected values do not change with later requests or
        // frames.
        return Level{width, height, std::vector<unsigned char>(p, p + size_t{width} * height)};
    }

    static Level fetch(Decimator* pyramid, uint32_t level)
    {
        Level out;
        const unsigned char* p = pyramid->getDecimatedImage(level, out.width, out.height);
        // A refused or timed-out level returns null and leaves `pixels` empty, so a comparison
        // with expected bytes fails instead of reading through null.
        if (p != nullptr) {
            out.pixels.assign(p, p + size_t{out.width} * out.height);
        }
        return out;
    }
};

TEST_F(DecimatorTest, SoftwareLevelsAreTruncatingAverages)
{
    bringUpWith(MICRON_CMOS_752_480_IMAGER, 752, 480, false);
    newFrame();
    Decimator* pyramid = Decimator::getNativeInstance();
    // On a monochrome imager the native pyramid is the grey one.
    ASSERT_EQ(pyramid, Decimator::getGrayInstance());
    EXPECT_FALSE(pyramid->isHwAssisted());

    Level expected = level0();
    Level base = fetch(pyramid, 0);
    EXPECT_EQ(base.width, 752u);
    EXPECT_EQ(base.pixels, expected.pixels);
    // Asking for level 0 makes no further level; it is the image itself.
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 0u);
    // The 752-wide imager reaches an odd width at level 4 (47), which exercises the dropped column
    // at level 5.
    const uint32_t widths[] = {376, 188, 94, 47, 23, 11};
    for (uint32_t level = 1; level <= 6; ++level) {
        // Each level is averaged from the one before it, not from level 0, because the truncation
        // at every step adds up.
        expected = averaged(expected);
        const Level made = fetch(pyramid, level);
        EXPECT_EQ(made.width, widths[level - 1]) << level;
        EXPECT_EQ(made.height, expected.height) << level;
        EXPECT_EQ(made.pixels, expected.pixels) << level;
    }
}

TEST_F(DecimatorTest, LevelsAreMadeOncePerFrame)
{
    bringUpWith(SONY_CCD_640_480_IMAGER, 640, 480, false);
    newFrame();
    Decimator* pyramid = Decimator::getGrayInstance();
    uint32_t width = 0;
    uint32_t height = 0;
    // A single request for level 3 also has to make levels 1 and 2, and goes no further.
    ASSERT_NE(pyramid->getDecimatedImage(3, width, height), nullptr);
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 3u);
    for (uint32_t level = 1; level <= 3; ++level) {
        EXPECT_TRUE(pyramid->level(level).localCopy) << level;
    }
    EXPECT_FALSE(pyramid->level(4).localCopy);

    // A mark in level 2 survives a second request in the same frame.
    auto* level2 = const_cast<unsigned char*>(pyramid->getDecimatedImage(2, width, height));
    // Flipping all bits guarantees a value different from the original, so a level made again
    // would show.
    level2[0] = static_cast<unsigned char>(level2[0] ^ 0xFF);
    const unsigned char marked = level2[0];
    EXPECT_EQ(pyramid->getDecimatedImage(2, width, height)[0], marked);
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 3u);

    // A new frame empties every level above 0; the next request remakes them.
    newFrame();
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 0u);
    for (uint32_t level = 1; level <= 6; ++level) {
        EXPECT_FALSE(pyramid->level(level).localCopy) << level;
        EXPECT_EQ(pyramid->level(level).populatedWidth, 0u) << level;
    }
    // The expected level is computed afresh from the new frame's level 0, so the byte marked above
    // must be gone too.
    const Level expected = averaged(averaged(level0()));
    EXPECT_EQ(fetch(pyramid, 2).pixels, expected.pixels);
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 2u);
}

TEST_F(DecimatorTest, LevelAboveSixIsRefused)
{
    bringUpWith(SONY_CCD_640_480_IMAGER, 640, 480, false);
    newFrame();
    Decimator* pyramid = Decimator::getGrayInstance();
    ConsoleCapture console;
    // The sizes start at a nonzero value so that the 0 checked below must have been written by the
    // refusal.
    uint32_t width = 9;
    uint32_t height = 9;
    EXPECT_EQ(pyramid->getDecimatedImage(7, width, height), nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 0u);
    EXPECT_NE(console.text().find("\targLevel (7) is greater than max (6)\n"), std::string::npos);
    pyramid->saveDebugImage(9, "/RamDisk0/level9.bmp");
    EXPECT_NE(console.text().find("at an invalid level.\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(hostPath("/RamDisk0/level9.bmp")));
    // After both refusals the pyramid still makes a valid level.
    EXPECT_NE(fetch(pyramid, 1).pixels.size(), 0u);
}

TEST_F(DecimatorTest, FpgaLevelsFetchOnlyWhatIsAsked)
{
    bringUpWith(SONY_CCD_640_480_IMAGER, 640, 480, true);
    ASSERT_TRUE(hal->isHwDecimationAvailable());
    newFrame();
    Decimator* pyramid = Decimator::getGrayInstance();
    ASSERT_TRUE(pyramid->isHwAssisted());
    Level expected = level0();
    // Four averagings take 640 x 480 down to 40 x 30, the size of level 4.
    for (int i = 0; i < 4; ++i) {
        expected = averaged(expected);
    }
    const Level made = fetch(pyramid, 4);
    EXPECT_EQ(made.width, 40u);
    EXPECT_EQ(made.height, 30u);
    EXPECT_EQ(made.pixels, expected.pixels);
    for (uint32_t level = 1; level <= 3; ++level) {
        // The FPGA makes the lower levels on its way to level 4, but only the requested level is
        // copied to local memory.
        EXPECT_TRUE(pyramid->level(level).hwFinished) << level;
        EXPECT_FALSE(pyramid->level(level).localCopy) << level;
    }
    EXPECT_FALSE(pyramid->isRequestPending());
    // An intermediate level comes from the FPGA when it is asked for.
    EXPECT_EQ(fetch(pyramid, 2).pixels, averaged(averaged(level0())).pixels);
}

TEST_F(DecimatorTest, FpgaTimeOutIsReportedAndNotFinished)
{
    bringUpWith(SONY_CCD_640_480_IMAGER, 640, 480, true);
    newFrame();
    Decimator* pyramid = Decimator::getGrayInstance();
    test::device().setEngineStalled(true);
    {
        ConsoleCapture console;
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(pyramid->getDecimatedImage(1, width, height), nullptr);
        EXPECT_NE(console.text().find("level 1 timed out"), std::string::npos);
    }
    // A timed-out level counts as neither finished nor copied, and the highest level stays 0, so
    // nothing later takes it for a valid image.
    EXPECT_FALSE(pyramid->level(1).hwFinished);
    EXPECT_FALSE(pyramid->level(1).localCopy);
    EXPECT_EQ(pyramid->getHighestCurrentLevel(), 0u);
    // The request is dropped on time-out; were it left pending, it could stand in the way of the
    // next one.
    EXPECT_FALSE(pyramid->isRequestPending());

    test::device().setEngineStalled(false);
    newFrame();
    EXPECT_EQ(fetch(pyramid, 1).pixels, averaged(level0()).pixels);
}

// A request the previous frame started and never waited for does not keep
// the FPGA from making the new frame's levels.
TEST_F(DecimatorTest, PendingRequestEndsWithTheFrame)
{
    bringUpWith(SONY_CCD_640_480_IMAGER, 640, 480, true);
    newFrame();
    Decimator* pyramid = Decimator::getGrayInstance();
    // This starts the levels without waiting for them, so the request is still pending when the
    // next frame arrives.
    pyramid->initiateDecimation(3);
    EXPECT_TRUE(pyramid->isRequestPending());
    EXPECT_TRUE(pyramid->level(1).hwStarted);

    newFrame();
    ConsoleCapture console;
    EXPECT_EQ(fetch(pyramid, 2).pixels, averaged(averaged(level0())).pixels);
    // Correct pixels alone would not show a time-out message on the way, so the console must stay
    // empty as well.
    EXPECT_EQ(console.text(), "");
}

TEST_F(DecimatorTest, BayerPyramidKeepsMosaicCells)
{
    bringUpWith(MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480, false);
    newFrame();
    ConsoleCapture console;
    Decimator* pyramid = Decimator::getNativeInstance();
    // On a colour imager the native pyramid is the Bayer one.
    ASSERT_EQ(pyramid, Decimator::getBayerInstance());
    // Grey images exist on a colour camera too: no complaint.
    Decimator::getGrayInstance();
    EXPECT_EQ(console.text(), "");

    Level expected = level0();
    // From level 4 on the widths differ from the averaged pyramid's 47, 23 and 11, because only
    // whole 4 x 4 blocks count: 94 gives 46, 46 gives 22 and 22 gives 10.
    const uint32_t widths[] = {376, 188, 94, 46, 22, 10};
    for (uint32_t level = 1; level <= 6; ++level) {
        expected = keptCells(expected);
        const Level made = fetch(pyramid, level);
        EXPECT_EQ(made.width, widths[level - 1]) << level;
        EXPECT_EQ(made.pixels, expected.pixels) << level;
        uint32_t width = 0;
        uint32_t height = 0;
        // The size reported without fetching an image must match that of the level actually made.
        pyramid->getDecimatedFOV(level, width, height);
        EXPECT_EQ(width, widths[level - 1]) << level;
        EXPECT_EQ(height, made.height) << level;
    }
}

TEST_F(DecimatorTest, DebugImageAndSummary)
{
    bringUpWith(SONY_CCD_640_480_IMAGER, 640, 480, false);
    newFrame();
    Decimator* pyramid = Decimator::getGrayInstance();
    const Level made = fetch(pyramid, 1);
    pyramid->saveDebugImage(1, "/RamDisk0/level1.bmp");
    Image<unsigned char> saved;
    ASSERT_EQ(readImageFromFile(saved, "/RamDisk0/level1.bmp", IMAGE_FILE_BMP), 0);
    ASSERT_EQ(saved.width, 320);
    // Reading the file back compares the pixels themselves, so a flipped or padded row in the
    // saved image would fail here.
    EXPECT_EQ(std::vector<unsigned char>(saved.pixels, saved.pixels + made.pixels.size()), made.pixels);

    ConsoleCapture console;
    pyramid->printSummary();
    EXPECT_NE(console.text().find("Image type             : Grayscale\n"), std::string::npos);
    EXPECT_NE(console.text().find("Highest level decimated: 1\n"), std::string::npos);
    // The first pair is the 320 x 240 size of level 1, padded to four digits; the second is one
    // larger in each direction.
    EXPECT_NE(console.text().find(" 1   0320/0240  0321/0241"), std::string::npos);
    EXPECT_NE(console.text().find("<-- Highest\n"), std::string::npos);
}

}  // namespace lmsx::decimator_test
