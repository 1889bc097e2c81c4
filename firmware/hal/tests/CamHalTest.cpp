// The facade: driver choice, the FPGA memory map, capture of image files
// into level 0 at every imager size, photometry, double buffering, the field
// of view and the DAC calibration of the FillFactory head.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "CamHalTestSupport.h"
#include "hal/R8Imagers.h"
#include "hal/SimImagerLink.h"

namespace lmsx::test::camhal_test {

using namespace lmsx::test::camhal_support;

namespace fpga = sensorhw::fpga;

// The filter colour of a mosaic site for each start colour, written as the
// 2 x 2 cell it starts: row 0 then row 1.
char siteColour(int start, uint32_t x, uint32_t y)
{
    static const char* const kCells[] = {"GBRG", "BGGR", "RGGB", "GRBG"};
    return kCells[start][(y % 2) * 2 + x % 2];
}

// The calibration's short exposure would hide the scene: show it as it is.
void showSceneAsItIs(Imager* imager)
{
    sensorhw::ImagerHead::instance().setViewSource([imager] {
        sensorhw::ImagerView view = simulatedViewOf(imager);
        view.exposureUs = 1000;
        view.gainPercent = 0;
        return view;
    });
}

// While it lives, the device's captures wait before the head takes its
// image, so that a capture is still running whatever the machine's load;
// once it ends they go on as usual.
class HeldCaptures {
public:
    HeldCaptures() : gate_(std::make_shared<Gate>())
    {
        device().setCaptureHandler([gate = gate_](const sensorhw::CaptureRequest& request) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            lock.unlock();
            return sensorhw::ImagerHead::instance().capture(request);
        });
    }
    ~HeldCaptures()
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->open = true;
        gate_->opened.notify_all();
    }
    HeldCaptures(const HeldCaptures&) = delete;
    HeldCaptures& operator=(const HeldCaptures&) = delete;

private:
    // Shared with the handler, which may still be waking when the holder ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_;
};

// What the head delivers at an exposure and gain: value * E * (100 + g) / 100000, rounded, saturated.
uint8_t exposed(uint8_t value, uint32_t exposureUs, uint32_t gain)
{
    const uint64_t scaled = (uint64_t{value} * exposureUs * (100 + gain) + 50000) / 100000;
    return static_cast<uint8_t>(std::min<uint64_t>(scaled, 255));
}

TEST_F(CamHalTest, EachImagerTypeGetsItsDriverAndTheHeadReportsItsId)
{
    const struct {
        LMSX_IMAGER_TYPE type;
        Imager::Kind kind;
        ImagePattern pattern;
        uint32_t width;
        uint32_t height;
        uint32_t fpgaId;
    } cases[] = {
        {SONY_CCD_640_480_IMAGER, Imager::KIND_SONY_MONO, IMAGE_PATTERN_GREY, 640, 480, 1},
        {NATIONAL_CMOS_128_100_IMAGER, Imager::KIND_NATIONAL_MONO, IMAGE_PATTERN_GREY, 128, 100, 2},
        {FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, Imager::KIND_IBIS_COLOR_A, IMAGE_PATTERN_BAYER, 1280, 1024, 4},
        {MICRON_CMOS_752_480_IMAGER, Imager::KIND_MICRON_MONO, IMAGE_PATTERN_GREY, 752, 480, 6},
        {MICRON_CMOS_752_480_COLOR_IMAGER, Imager::KIND_MICRON_COLOR, IMAGE_PATTERN_BAYER, 752, 480, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bringUp(c.type);
        EXPECT_EQ(hal->getImager()->getKind(), c.kind);
        EXPECT_EQ(hal->getNativeImagePattern(), c.pattern);
        uint32_t width = 0;
        uint32_t height = 0;
        hal->getMaxFov(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ((hw(fpga::kStatus1) >> 16) & 7, c.fpgaId);
        EXPECT_EQ(hal->getFpgaBayerAddr() != 0, c.pattern == IMAGE_PATTERN_BAYER);
        delete hal;
        hal = nullptr;
    }
}

TEST_F(CamHalTest, ATypeWithoutDriverGetsTheInertImagerAndError913)
{
    const int32_t before = systemErrorCount();
    bringUp(Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER);
    EXPECT_EQ(systemErrorCount(), before + 1);
    Imager* imager = hal->getImager();
    ASSERT_NE(imager, nullptr);
    EXPECT_EQ(imager->getKind(), Imager::KIND_UNKNOWN);
    EXPECT_EQ(imager->setGain(10), 1);
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getDecimatedFov(0, width, height);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_TRUE(hal->waitForNewImage());
}

TEST_F(CamHalTest, TheGreyCcdMemoryMapIsTheWorkedExample)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    const uint32_t levels[] = {0x0, 0x4B000, 0x5DC00, 0x62700, 0x63A00, 0x63F00, 0x64080};
    for (int level = 0; level < CamHal::kLevels; ++level) {
        EXPECT_EQ(hal->getFpgaImageBasic(level), levels[level]) << level;
    }
    EXPECT_EQ(hal->getFpgaImageBackup(), 0x64100u);
    EXPECT_EQ(hal->getNtscZeroZone(), 0xAF100u);
    EXPECT_EQ(hal->getNtscOverlayAddr(), 0xFA100u);
    EXPECT_EQ(hal->getFpgaBayerAddr(), 0u);
    EXPECT_EQ(hal->getToolAreaStart() - g_memmap_fpga_sdram_start, 0x102100u);
    EXPECT_EQ(hal->getCpuImageSize(), 409544u);
    const uint32_t sizes[][2] = {{640, 480}, {320, 240}, {160, 120}, {80, 60}, {40, 30}, {20, 14}, {10, 6}};
    for (uint32_t level = 0; level < 7; ++level) {
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(hal->getDecimatedFov(level, width, height), 0);
        EXPECT_EQ(width, sizes[level][0]);
        EXPECT_EQ(height, sizes[level][1]);
    }
    uint32_t width = 1;
    uint32_t height = 1;
    EXPECT_EQ(hal->getDecimatedFov(7, width, height), 2);
    EXPECT_EQ(width + height, 0u);
}

TEST_F(CamHalTest, WideImagersKeepALevelOneBackupAndTheSmallOneAnEmptyLevelSix)
{
    bringUp(FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER);
    EXPECT_EQ(hal->getFpgaImageBackup(), 0x1AAA80u);
    EXPECT_EQ(hal->getNtscZeroZone() - hal->getFpgaImageBackup(), 0x50000u);
    EXPECT_EQ(hal->getFpgaBayerAddr(), 0x1AAA80u + 2 * 0x50000 + 0x8000);
    delete hal;
    hal = nullptr;
    bringUp(NATIONAL_CMOS_128_100_IMAGER);
    uint32_t width = 1;
    uint32_t height = 1;
    hal->getDecimatedFov(6, width, height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_EQ(hal->getFpgaImageBasic(6), hal->getFpgaImageBackup());
}

// A picture larger than every imager, cropped to each field of view; the
// colour heads' mosaic against one computed here.
TEST_F(CamHalTest, CaptureWritesTheNextImageFileIntoLevelZeroAtEveryImagerSize)
{
    const LMSX_IMAGER_TYPE types[] = {SONY_CCD_640_480_IMAGER, NATIONAL_CMOS_128_100_IMAGER,
                                      FILLFACTORY_CMOS_1280_1024_IMAGER, FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER,
                                      MICRON_CMOS_752_480_IMAGER, MICRON_CMOS_752_480_COLOR_IMAGER};
    for (LMSX_IMAGER_TYPE type : types) {
        SCOPED_TRACE(type);
        bringUp(type);
        const bool colour = hal->getNativeImagePattern() == IMAGE_PATTERN_BAYER;
        const TestPicture picture = makePicture(1300, 1050, !colour, 7 + type);
        addOnlyImage("picture.bmp", picture);
        ASSERT_EQ(hal->setGain(0), 0);
        hal->setExposureTime(1000);
        const uint32_t exposure = hal->getImager()->getExposureTime();
        const int start = hal->getBayerStartColorForCurrentFOV();
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> image = capture(width, height);
        uint32_t maxWidth = 0;
        uint32_t maxHeight = 0;
        hal->getMaxFov(maxWidth, maxHeight);
        ASSERT_EQ(width, maxWidth);
        ASSERT_EQ(height, maxHeight);
        size_t mismatches = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const char site = colour ? siteColour(start, x, y) : 'R';
                const int channel = site == 'R' ? 0 : site == 'G' ? 1 : 2;
                const uint8_t expected = exposed(picture.channel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                                                 channel), exposure, 0);
                mismatches += image[y * width + x] != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0u);
        std::filesystem::remove(imagesFolder() + "/picture.bmp");
        delete hal;
        hal = nullptr;
    }
}

TEST_F(CamHalTest, FilesAreTakenInNameOrderAndASmallOneIsPadded)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    hal->setExposureTime(1000);
    addImage("b.bmp", uniformPicture(700, 500, 90));
    addImage("a.bmp", makePicture(100, 80, true, 3));
    addImage("c.txt", uniformPicture(10, 10, 1));
    std::ofstream(imagesFolder() + "/a0.bmp") << "BM not a bitmap";
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> first = capture(width, height);
    EXPECT_EQ(first[0], makePicture(100, 80, true, 3).rgb[0]);
    EXPECT_EQ(first[100], 0);           // right of the file
    EXPECT_EQ(first[80 * 640 + 5], 0);  // below it
    std::vector<uint8_t> second = capture(width, height);
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](uint8_t v) { return v == 90; }));
    std::vector<uint8_t> third = capture(width, height);
    EXPECT_EQ(third, first);
}

TEST_F(CamHalTest, AnEmptyFolderGivesTheTestPattern)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    hal->setExposureTime(1000);
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> image = capture(width, height);
    const sensorhw::ImagerFrame pattern = sensorhw::ImagerHead::testPattern(*sensorhw::ImagerHead::headByType(1));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), pattern.pixels.begin()));
}

TEST_F(CamHalTest, DoublingTheExposureDoublesTheMeanUntilSaturation)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    addImage("grey.bmp", uniformPicture(640, 480, 40));
    const struct {
        unsigned int exposure;
        unsigned int gain;
        uint32_t mean;
    } cases[] = {{1000, 0, 40}, {2000, 0, 80}, {4000, 0, 160}, {8000, 0, 255}, {1000, 100, 80}, {2000, 50, 120}};
    for (const auto& c : cases) {
        hal->setExposureTime(c.exposure);
        hal->setGain(c.gain);
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> image = capture(width, height);
        const uint64_t sum = std::accumulate(image.begin(), image.end(), uint64_t{0});
        EXPECT_EQ(sum / image.size(), c.mean) << c.exposure << " us, gain " << c.gain;
    }
}

TEST_F(CamHalTest, CapturesAlternateBuffersSoTheShownOneStays)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    hal->setExposureTime(1000);
    const uint32_t home = hal->getFpgaImageBasic(0);
    const uint32_t backup = hal->getFpgaImageBackup();
    auto pixelAt = [](uint32_t offset) {
        return *static_cast<uint8_t*>(sysBusToHost(g_memmap_fpga_sdram_start + offset, 1));
    };
    addImage("a.bmp", uniformPicture(640, 480, 11));
    addImage("b.bmp", uniformPicture(640, 480, 22));
    addImage("c.bmp", uniformPicture(640, 480, 33));

    // Without keeping the shown buffer every capture switches.
    ASSERT_TRUE(hal->waitForNewImage());
    EXPECT_EQ(hal->getFpgaImageAddr(0), backup);
    ASSERT_TRUE(hal->waitForNewImage());
    EXPECT_EQ(hal->getFpgaImageAddr(0), home);
    EXPECT_EQ(pixelAt(backup), 11);
    EXPECT_EQ(pixelAt(home), 22);

    // Shown on the video output, home is kept while the next capture goes to the backup.
    hal->ToggleFpgaNtscPtr();
    hal->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
    {
        // The capture is held until the second command has been refused.
        const HeldCaptures held;
        ASSERT_EQ(hal->takeImage(true), 0);
        EXPECT_EQ(hal->takeImage(true), 2);  // busy while the capture runs
    }
    ASSERT_TRUE(eventually([&] { return hal->FpgaIsIdle(); }));
    EXPECT_EQ(hal->getFpgaImageAddr(0), backup);
    EXPECT_EQ(pixelAt(home), 22);
    EXPECT_EQ(pixelAt(backup), 33);
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> image(640 * 480);
    EXPECT_EQ(hal->getFpgaImage(0, image.data(), width, height), 640u * 480u);
    EXPECT_EQ(image[1000], 33);
    // Not shown yet, so the next capture with the flag stays in the backup.
    ASSERT_EQ(hal->takeImage(true), 0);
    ASSERT_TRUE(eventually([&] { return hal->FpgaIsIdle(); }));
    EXPECT_EQ(hal->getFpgaImageAddr(0), backup);
    EXPECT_EQ(pixelAt(home), 22);
}

// A capture in flight as the facade goes: once the destructor has returned,
// the capture writes nothing into the processor memory the facade gave back,
// where the memory pool keeps its records. The capture is held on the device
// until the destructor has returned, whatever the machine's load.
TEST_F(CamHalTest, ACaptureInFlightWritesNothingOnceTheFacadeIsGone)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    uint8_t* const block = hal->getCpuImagePtr(0);
    const size_t blockBytes = hal->getCpuImageSize();
    // Unlike any image: a capture's bytes would show.
    std::fill(block, block + 640 * 480, uint8_t{0x5A});
    const uint64_t captured = device().captures();
    std::vector<uint8_t> afterward;
    {
        const HeldCaptures held;
        ASSERT_EQ(hal->takeImage(false), 0);
        delete hal;
        hal = nullptr;
        afterward.assign(block, block + blockBytes);
    }
    ASSERT_TRUE(eventually([&] { return device().captures() > captured; }));
    EXPECT_TRUE(std::equal(afterward.begin(), afterward.end(), block)) << "the capture wrote into memory given back";
}

// Whether any of the processor memory that is free now lies in [block,
// block + bytes): the free memory is taken in pieces, largest first, and
// given back.
bool freeMemoryMeets(const uint8_t* block, size_t bytes)
{
    sensorhw::BusMemory& memory = device().memory();
    std::vector<void*> taken;
    bool meets = false;
    for (size_t piece = size_t{1} << 26; piece >= 32; piece /= 2) {
        while (void* p = memory.allocate(piece)) {
            taken.push_back(p);
            const auto* start = static_cast<const uint8_t*>(p);
            meets = meets || (start < block + bytes && block < start + piece);
        }
    }
    for (void* p : taken) {
        memory.release(p);
    }
    return meets;
}

// The facade unplugs the head before it gives back the buffer captures
// write into: the head then waits for a capture that delivers, and later
// ones deliver nothing, so none writes into memory given back. The head
// lets go of the facade's frame source as it is unplugged: none of the
// memory free at that moment may be the facade's image buffer, which is
// free once the facade is gone.
TEST_F(CamHalTest, TheFacadeUnplugsTheHeadBeforeItGivesBackTheImageBuffer)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    const uint8_t* const block = hal->getCpuImagePtr(0);
    const size_t blockBytes = hal->getCpuImageSize();
    bool unplugged = false;
    bool givenBackFirst = false;
    {
        // Its deleter runs when the source's last copy goes.
        const std::shared_ptr<void> watch(nullptr, [&](void*) {
            unplugged = true;
            givenBackFirst = freeMemoryMeets(block, blockBytes);
        });
        sensorhw::ImagerHead::instance().setSharedFrameSource(
            [watch]() -> std::shared_ptr<const sensorhw::ImagerFrame> { return nullptr; });
    }
    delete hal;
    hal = nullptr;
    ASSERT_TRUE(unplugged) << "the facade went without unplugging the head";
    EXPECT_FALSE(givenBackFirst) << "the image buffer was given back while a capture could still write into it";
    EXPECT_TRUE(freeMemoryMeets(block, blockBytes)) << "the facade kept its image buffer";
}

TEST_F(CamHalTest, PutImageDirectlyCropsOrPads)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    const struct {
        uint32_t width;
        uint32_t height;
        int result;
    } cases[] = {{640, 480, 0}, {700, 500, 1}, {600, 400, 1}};
    for (const auto& c : cases) {
        const TestPicture picture = makePicture(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), true, 5);
        std::vector<uint8_t> grey(size_t{c.width} * c.height);
        for (size_t i = 0; i < grey.size(); ++i) {
            grey[i] = picture.rgb[i * 3];
        }
        EXPECT_EQ(hal->putImageDirectly(grey.data(), c.width, c.height, false), c.result);
        std::vector<uint8_t> level0(640 * 480);
        uint32_t width = 0;
        uint32_t height = 0;
        hal->getFpgaImage(0, level0.data(), width, height);
        for (uint32_t y = 0; y < 480; y += 7) {
            for (uint32_t x = 0; x < 640; x += 3) {
                const uint8_t expected = x < c.width && y < c.height ? grey[y * c.width + x] : 0;
                ASSERT_EQ(level0[y * 640 + x], expected) << c.width << " at " << x << "," << y;
            }
        }
    }
}

// A stalled transfer fails the put; once the DMA runs again, the next put
// goes through. With the assists, the stalled transfer's words reach the
// engine's input FIFO late, after another engine operation has ended the
// copy they were meant for.
TEST_F(CamHalTest, AStalledDmaFailsThePutAndTheNextPutGoesThrough)
{
    for (const bool assists : {false, true}) {
        SCOPED_TRACE(assists ? "assists" : "no assists");
        delete hal;
        device().setHardwareAssists(assists);
        bringUp(SONY_CCD_640_480_IMAGER);
        std::vector<uint8_t> grey(640 * 480, 7);
        device().setDmaStalled(true);
        {
            ConsoleCapture quiet;
            EXPECT_EQ(hal->putImageDirectly(grey.data(), 640, 480, false), 2);
            EXPECT_EQ(hal->putFpgaImageDirectly(1, grey.data(), 320, 240), 2);
            hal->decimate(1, false);
        }
        device().setDmaStalled(false);
        const TestPicture picture = makePicture(640, 480, true, 12);
        for (size_t i = 0; i < grey.size(); ++i) {
            grey[i] = picture.rgb[i * 3];
        }
        ConsoleCapture console;
        EXPECT_EQ(hal->putImageDirectly(grey.data(), 640, 480, false), 0) << console.text();
        std::vector<uint8_t> level0(640 * 480);
        uint32_t width = 0;
        uint32_t height = 0;
        hal->getFpgaImage(0, level0.data(), width, height);
        EXPECT_EQ(level0, grey);
    }
}

TEST_F(CamHalTest, AGreyImagerHasNoMosaicBufferToPutInto)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    std::vector<uint8_t> grey(640 * 480, 7);
    EXPECT_EQ(hal->putBayerImageDirectly(grey.data(), 640, 480), 2);
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> level0(640 * 480, 1);
    hal->getFpgaImage(0, level0.data(), width, height);
    EXPECT_EQ(level0[0], 0);
}

// The field of view and its video window on the wide imager; the caller's
// rectangle is never replaced by the video window.
TEST_F(CamHalTest, AWideFieldOfViewShowsLevelOneAndLeavesTheCallersRectangle)
{
    bringUp(FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER);
    tagRECT small{0, 0, 639, 479};
    EXPECT_EQ(hal->setCurrentFov(small), 0);
    EXPECT_EQ(hal->GetNtscLevel(), 0);
    EXPECT_EQ(hw(0x170), 0u + 117);  // centred 640 x 480 window at (0, 0)
    tagRECT full{0, 0, 1279, 1023};
    EXPECT_EQ(hal->setCurrentFov(full), 0);
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.right, 1279);
    EXPECT_EQ(full.bottom, 1023);
    EXPECT_EQ(hal->GetNtscLevel(), 1);
    EXPECT_EQ(hal->getNtscRowOffset(), 10240u);
    EXPECT_FALSE(hal->getDecimateOnCapture());  // colour: no decimation during capture
    EXPECT_EQ(hw(0x164), 320u);
    EXPECT_EQ(hw(0x168), 240u);
    EXPECT_EQ(hw(0x16C), 0u);
    EXPECT_EQ(hw(0x160), hal->getNtscZeroZone());  // parked
    tagRECT same = full;
    EXPECT_EQ(hal->setCurrentFov(same), 0);
}

TEST_F(CamHalTest, ARefusedFieldOfViewChangesNothing)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    tagRECT fov{100, 50, 99, 60};
    EXPECT_EQ(hal->setCurrentFov(fov), 2);
    EXPECT_EQ(fov.right, 639);
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getDecimatedFov(0, width, height);
    EXPECT_EQ(width, 640u);
    tagRECT odd{1, 1, 100, 100};
    EXPECT_EQ(hal->setCurrentFov(odd), 1);
    hal->getDecimatedFov(0, width, height);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 100u);
    EXPECT_EQ(hw(0x48), 138u);  // the CCD's window register: left + 138
}

TEST_F(CamHalTest, DacCalibrationOfTheGreyFillFactoryHeadConverges)
{
    const int32_t before = systemErrorCount();
    bringUp(FILLFACTORY_CMOS_1280_1024_IMAGER);
    EXPECT_EQ(systemErrorCount(), before);
    EXPECT_EQ(hal->getImager()->getDacFine(), sensorhw::ImagerHead::kFillFactoryFineOptimum);
    EXPECT_EQ(hal->getImager()->getDacRaw(), 53u);
    int32_t stored = 0;
    LMSXFileIO::Instance()->get_dac_fine(stored);
    EXPECT_EQ(stored, 0x100 | 70);
    tagRECT fov;
    hal->getImager()->getCurrentFov(fov);
    EXPECT_EQ(fov.right, 1279);
    EXPECT_EQ(fov.bottom, 1023);
}

// Windows that cannot reach the black level drop out; the trimmed mean is
// taken over the windows that succeeded only.
TEST_F(CamHalTest, DacCalibrationTrimsWithinTheSuccessfulWindows)
{
    bringUp(FILLFACTORY_CMOS_1280_1024_IMAGER);
    // Shifts of the optimum per window (odd column brighter by s moves it to 70 - s);
    // three windows saturate.
    const int shift[3][3] = {{10, 8, 255}, {0, 0, 255}, {-2, -10, 255}};
    TestPicture picture = uniformPicture(1280, 1024, 20);
    const int xs[] = {80, 636, 1192};
    const int ys[] = {80, 502, 924};
    for (int wy = 0; wy < 3; ++wy) {
        for (int wx = 0; wx < 3; ++wx) {
            for (int y = ys[wy]; y < ys[wy] + 20; ++y) {
                for (int x = xs[wx]; x < xs[wx] + 8; ++x) {
                    const int s = shift[wy][wx];
                    const int value = s == 255 ? 255 : ((x & 1) != 0 ? 40 + s : 40);
                    for (int c = 0; c < 3; ++c) {
                        picture.rgb[(static_cast<size_t>(y) * 1280 + x) * 3 + c] = static_cast<uint8_t>(value);
                    }
                }
            }
        }
    }
    addOnlyImage("windows.bmp", picture);
    showSceneAsItIs(hal->getImager());
    const int32_t before = systemErrorCount();
    ConsoleCapture console;
    EXPECT_EQ(hal->calibrateDacFine(), 0);
    // Six windows: 60, 62, 70, 70, 72, 80; without the two smallest and largest: 70.
    EXPECT_EQ(hal->getImager()->getDacFine(), 70u);
    EXPECT_EQ(systemErrorCount(), before);
    EXPECT_NE(console.text().find("dac_fine_result = 0x46, error = 0x00"), std::string::npos) << console.text();
}

TEST_F(CamHalTest, TooFewWindowsFallBackToTheStoredValueOrRaiseAnError)
{
    bringUp(FILLFACTORY_CMOS_1280_1024_IMAGER);
    addOnlyImage("white.bmp", uniformPicture(1280, 1024, 255));
    showSceneAsItIs(hal->getImager());
    ConsoleCapture console;
    // The stored value carries bit 8: it is used, without an error.
    LMSXFileIO::Instance()->set_dac_fine(0x100 | 0x33);
    int32_t before = systemErrorCount();
    EXPECT_EQ(hal->calibrateDacFine(), 3);
    EXPECT_EQ(hal->getImager()->getDacFine(), 0x33u);
    EXPECT_EQ(systemErrorCount(), before);
    // Nothing stored: the saved value and error 912 (too bright).
    LMSXFileIO::Instance()->set_dac_fine(0x22);
    before = systemErrorCount();
    EXPECT_EQ(hal->calibrateDacFine(), 0x13);
    EXPECT_EQ(hal->getImager()->getDacFine(), 0x33u);
    EXPECT_EQ(systemErrorCount(), before + 1);
}

}  // namespace lmsx::test::camhal_test

namespace lmsx::test::camhal_test {

TEST_F(CamHalTest, InstanceRetriesTheBringUpUntilTheFpgaTakesItsImage)
{
    CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
    ConsoleCapture console;
    EXPECT_EQ(CamHal::Instance(), nullptr);
    EXPECT_EQ(printImagerType(), 0);
    std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
    CamHal* made = CamHal::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CamHal::Instance(), made);
    EXPECT_EQ(printImagerType(), 0);
    EXPECT_NE(console.text().find("IMAGER_SONY_MONO\n"), std::string::npos);
    delete CamHal::mInstance_;
    CamHal::mInstance_ = nullptr;
}

}  // namespace lmsx::test::camhal_test

namespace lmsx::test::camhal_test {

// With the assists present the copies go through the engine and its FIFO.
TEST_F(CamHalTest, TransfersThroughTheEngineMatchThePlainCopies)
{
    device().setHardwareAssists(true);
    bringUp(SONY_CCD_640_480_IMAGER);
    ASSERT_TRUE(hal->isHwFilterAvailable());
    const TestPicture picture = makePicture(640, 480, true, 11);
    std::vector<uint8_t> grey(640 * 480);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = picture.rgb[i * 3];
    }
    EXPECT_EQ(hal->putImageDirectly(grey.data(), 640, 480, false), 0);
    // Into bus memory the engine copies; into any other buffer the processor does.
    auto* busBuffer = static_cast<uint8_t*>(cacheDmaMalloc(640 * 480));
    std::vector<uint8_t> hostBuffer(640 * 480);
    for (uint8_t* destination : {busBuffer, hostBuffer.data()}) {
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(hal->getFpgaImage(0, destination, width, height), 640u * 480u);
        EXPECT_TRUE(std::equal(grey.begin(), grey.end(), destination));
    }
    cacheDmaFree(busBuffer);
}

}  // namespace lmsx::test::camhal_test
