// The image moves: the transfer move at each imager size and level, the
// simulation image at its own size, the processing and reference moves, and
// the focus runs from two regions, their limits and their extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageServicesTestSupport.h"
#include "RegionTestSupport.h"
#include "acquisition/VideoBufAccess.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::img_move_test {

using region_test_support::regionOf;
using region_test_support::tileOf;
using test::camhal_support::makePicture;
using test::image_services_support::Frame;
using test::image_services_support::ImageServicesTest;

constexpr unsigned char kUntouched = 0xA5;

class ImgMoveTest : public ImageServicesTest {
protected:
    void bringUpCamera(LMSX_IMAGER_TYPE type, int32_t width, int32_t height)
    {
        bringUpFacade(type);
        addOnlyImage("a.bmp", makePicture(width, height, true, 11));
        referenceSettings();
        newFrame();
    }

    // The transfer buffer filled with a marker, so that bytes past a move show.
    static unsigned char* markedTransferBuffer()
    {
        unsigned char* buffer = videoBufInstance()->getXferImagePointer();
        const size_t bytes = size_t{SysStat::Instance()->GetMaxPixelWidth()} * SysStat::Instance()->GetMaxPixelHeight();
        std::memset(buffer, kUntouched, bytes);
        return buffer;
    }

    static size_t transferCapacity()
    {
        return size_t{SysStat::Instance()->GetMaxPixelWidth()} * SysStat::Instance()->GetMaxPixelHeight();
    }
};

struct ImagerCase {
    LMSX_IMAGER_TYPE type;
    int32_t width;
    int32_t height;
};

class TransferMoveTest : public ImgMoveTest, public ::testing::WithParamInterface<ImagerCase> {};

TEST_P(TransferMoveTest, CopiesExactlyTheLevel)
{
    const ImagerCase c = GetParam();
    bringUpCamera(c.type, c.width, c.height);
    ASSERT_EQ(SysStat::Instance()->GetVideoSource(), ImgMove::kVideoSourceCamera);
    for (uint16_t levelIndex : {0, 2}) {
        SCOPED_TRACE(levelIndex);
        const Frame expected = level(levelIndex);
        ASSERT_EQ(expected.width, static_cast<uint32_t>(c.width >> levelIndex));
        unsigned char* buffer = markedTransferBuffer();
        ASSERT_TRUE(ImgMove::Instance()->MoveApex2Xfer(levelIndex));
        EXPECT_EQ(videoBufInstance()->GetXferBufWidth(), c.width >> levelIndex);
        EXPECT_EQ(videoBufInstance()->GetXferBufHeight(), c.height >> levelIndex);
        EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), buffer));
        EXPECT_TRUE(std::all_of(buffer + expected.pixels.size(), buffer + transferCapacity(),
                                [](unsigned char b) { return b == kUntouched; }));
    }
}

INSTANTIATE_TEST_SUITE_P(ImagerSizes, TransferMoveTest,
                         ::testing::Values(ImagerCase{SONY_CCD_640_480_IMAGER, 640, 480},
                                           ImagerCase{MICRON_CMOS_752_480_IMAGER, 752, 480},
                                           ImagerCase{FILLFACTORY_CMOS_1280_1024_IMAGER, 1280, 1024},
                                           ImagerCase{NATIONAL_CMOS_128_100_IMAGER, 128, 100}));

TEST_F(ImgMoveTest, LevelAboveTheTopIsRefused)
{
    bringUpCamera(SONY_CCD_640_480_IMAGER, 640, 480);
    ASSERT_TRUE(ImgMove::Instance()->MoveApex2Xfer(1));
    markedTransferBuffer();
    ConsoleCapture quiet;
    EXPECT_FALSE(ImgMove::Instance()->MoveApex2Xfer(7));
    EXPECT_EQ(videoBufInstance()->GetXferBufWidth(), 320);
}

class SimulationMoveTest : public ImgMoveTest {
protected:
    void SetUp() override
    {
        ImgMoveTest::SetUp();
        bringUpCamera(SONY_CCD_640_480_IMAGER, 640, 480);
        // Any source but the camera: the simulation image.
        LMSXFileIO::Instance()->SetVideoSource(0);
    }

    Frame loadSimulation(int32_t width, int32_t height)
    {
        const auto picture = makePicture(width, height, true, 23);
        test::camhal_support::writeBmp(hostPath("/RamDisk0/sim.bmp"), picture);
        EXPECT_TRUE(FileOps::Instance()->loadSpecifiedImage("/RamDisk0/sim.bmp"));
        Frame frame{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
        for (size_t i = 0; i < picture.rgb.size(); i += 3) {
            frame.pixels.push_back(picture.rgb[i]);
        }
        return frame;
    }
};

TEST_F(SimulationMoveTest, TransferMoveCopiesTheSimulationImageAtItsOwnSize)
{
    ASSERT_NE(SysStat::Instance()->GetVideoSource(), ImgMove::kVideoSourceCamera);
    // Smaller than the largest field of view (read past its end before), then as large.
    for (const auto& size : {std::pair{100, 80}, std::pair{640, 480}}) {
        const Frame expected = loadSimulation(size.first, size.second);
        unsigned char* buffer = markedTransferBuffer();
        ASSERT_TRUE(ImgMove::Instance()->MoveApex2Xfer(0));
        EXPECT_EQ(videoBufInstance()->GetXferBufWidth(), size.first);
        EXPECT_EQ(videoBufInstance()->GetXferBufHeight(), size.second);
        EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), buffer));
        EXPECT_TRUE(std::all_of(buffer + expected.pixels.size(), buffer + transferCapacity(),
                                [](unsigned char b) { return b == kUntouched; }));
    }
}

TEST_F(SimulationMoveTest, TransferMoveAboveLevelZeroTakesThePyramid)
{
    loadSimulation(640, 480);
    const Frame expected = level(2);
    unsigned char* buffer = markedTransferBuffer();
    ASSERT_TRUE(ImgMove::Instance()->MoveApex2Xfer(2));
    EXPECT_EQ(videoBufInstance()->GetXferBufWidth(), 160);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), buffer));
}

TEST_F(SimulationMoveTest, ProcessingAndReferenceMovesCopyTheSimulationImage)
{
    const Frame expected = loadSimulation(100, 80);
    ASSERT_TRUE(ImgMove::Instance()->MoveApex2Proc());
    ASSERT_TRUE(ImgMove::Instance()->MoveApex2Ref());
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame = 0;
    int32_t reserved = 0;
    const unsigned char* proc = videoBufInstance()->getProcImageInfo(width, height, frame, reserved);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), proc));
    videoBufInstance()->GetRefBufSize(width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), videoBufInstance()->getRefImagePointer()));
}

TEST_F(ImgMoveTest, ProcessingAndReferenceMovesCopyTheCameraFrame)
{
    bringUpCamera(SONY_CCD_640_480_IMAGER, 640, 480);
    // A smaller simulation image moved first leaves a smaller processing buffer.
    const Frame expected = level(0);
    ASSERT_TRUE(ImgMove::Instance()->MoveApex2Proc());
    ASSERT_TRUE(ImgMove::Instance()->MoveApex2Ref());
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame = 0;
    int32_t reserved = 0;
    const unsigned char* proc = videoBufInstance()->getProcImageInfo(width, height, frame, reserved);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), proc));
    videoBufInstance()->GetRefBufSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), videoBufInstance()->getRefImagePointer()));
}

// Corners on the pixels' outer edges: tileOf({l, t, r, b}) covers rows t..b+1
// and columns l..r+1, one segment per row, greatest row first.
const PlanarTILE kImageTile = tileOf(tagRECT{1, 1, 639, 479});

class FocusRunTest : public ImgMoveTest {
protected:
    void SetUp() override
    {
        ImgMoveTest::SetUp();
        bringUpCamera(SONY_CCD_640_480_IMAGER, 640, 480);
    }

    // `count` two-pixel runs at column 100 from row 50 down, and a row line of
    // `length` pixels from column 200 at row 302.
    static void buildRegions(SegSpanREGION& rows, SegSpanREGION& line, int32_t count, int32_t length)
    {
        rows.copyFrom(regionOf({tileOf({100, 50, 101, 50 + count - 2})}));
        line.copyFrom(regionOf({tileOf({200, 300, 200 + length - 1, 301})}));
        ASSERT_EQ(rows.createSegments(true, kImageTile), count);
        ASSERT_EQ(line.createSegments(true, kImageTile), 3);
    }
};

TEST_F(FocusRunTest, RunsFromTwoRegions)
{
    SegSpanREGION rows;
    SegSpanREGION line;
    buildRegions(rows, line, 101, 200);
    ImgMove* move = ImgMove::Instance();
    ASSERT_TRUE(move->SetUpFocusSegments(&rows, &line));
    EXPECT_EQ(move->getNumRuns(), 101u);
    EXPECT_EQ(move->getNumColumnSamples(), 100u);
    EXPECT_EQ(move->getRowLength(), 200u);
    EXPECT_EQ(move->getResultWords(), 100u);
}

TEST_F(FocusRunTest, RegionsWithoutRunsOrTooManyAreRefused)
{
    SegSpanREGION rows;
    SegSpanREGION line;
    buildRegions(rows, line, 11, 20);
    ImgMove* move = ImgMove::Instance();
    ASSERT_TRUE(move->SetUpFocusSegments(&rows, &line));

    // More runs than the start lists hold.
    SegSpanREGION tall = regionOf({tileOf({100, 10, 101, 500})});
    ASSERT_GT(tall.createSegments(true, tileOf(tagRECT{1, 1, 1279, 1023})), static_cast<int32_t>(ImgMove::kMaxRuns));
    SegSpanREGION empty;
    ConsoleCapture quiet;
    EXPECT_FALSE(move->SetUpFocusSegments(&tall, &line));
    EXPECT_FALSE(move->SetUpFocusSegments(&empty, &line));
    EXPECT_FALSE(move->SetUpFocusSegments(&rows, &empty));
    EXPECT_EQ(move->getNumRuns(), 11u);
    EXPECT_EQ(move->getRowLength(), 20u);
}

TEST_F(FocusRunTest, ExtractionStoresColumnSamplesAndTheRowLine)
{
    // 3 x 2 + 7 bytes: not a whole number of words.
    for (const auto& shape : {std::pair{101, 200}, std::pair{4, 7}}) {
        SCOPED_TRACE(shape.second);
        SegSpanREGION rows;
        SegSpanREGION line;
        buildRegions(rows, line, shape.first, shape.second);
        ImgMove* move = ImgMove::Instance();
        ASSERT_TRUE(move->SetUpFocusSegments(&rows, &line));
        const Frame image = level(0);

        SysStat::Instance()->setRunFocus(false);
        EXPECT_FALSE(move->MoveFocus2Proc());
        SysStat::Instance()->setRunFocus(true);
        ASSERT_TRUE(move->MoveFocus2Proc());

        const unsigned char* columns = videoBufInstance()->GetFocusColBuf();
        const unsigned char* row = videoBufInstance()->GetFocusRowBuf();
        ASSERT_NE(columns, nullptr);
        ASSERT_NE(row, nullptr);
        const auto samples = static_cast<uint32_t>(shape.first - 1);
        for (uint32_t i = 0; i < samples; ++i) {
            EXPECT_EQ(columns[i], image.at(100, 50 + static_cast<uint32_t>(shape.first) - 1 - i)) << i;
        }
        for (uint32_t k = 0; k < static_cast<uint32_t>(shape.second); ++k) {
            EXPECT_EQ(row[k], image.at(200 + k, 302)) << k;
        }
    }
}

}  // namespace lmsx::img_move_test
