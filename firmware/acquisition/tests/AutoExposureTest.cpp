// Auto exposure: the bright-pixel limits of a region, the gain and exposure
// bisection step by step, the iteration cap, the colour measure's saturation
// rule and channels, a field of view that grew during a search, and whole
// searches that converge through the simulated photometry on static image
// files, from too dark and from too bright.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageServicesTestSupport.h"
#include "storage/LMSXFileIO.h"
#include "storage/tests/StorageTestSupport.h"

namespace lmsx::auto_exposure_test {

using test::camhal_support::TestPicture;
using test::camhal_support::uniformPicture;
using test::image_services_support::Frame;
using test::image_services_support::ImageServicesTest;

constexpr int32_t kDone = AutoExposure::AE_DONE;
constexpr int32_t kBrighter = AutoExposure::AE_MADE_BRIGHTER;
constexpr int32_t kDarker = AutoExposure::AE_MADE_DARKER;

// Grey values rising from 0 to `top` along the rows, row after row.
TestPicture ramp(int32_t width, int32_t height, int top)
{
    TestPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        const auto v = static_cast<uint8_t>(static_cast<size_t>(top) * i / pixels);
        picture.rgb[3 * i] = picture.rgb[3 * i + 1] = picture.rgb[3 * i + 2] = v;
    }
    return picture;
}

// The camera file's defaults with gains 10 to 100 and exposures 50 to 1000 us,
// so that a search starts near the photometry's reference setting.
void writeCameraFile()
{
    std::string text = storagetest::readHostFile(LMSX_SOURCE_DIR "/firmware/storage/tests/data/lmsx_defaults.cam");
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("HwMaxExposureTime\t\t12000", "HwMaxExposureTime\t\t1000");
    replace("HwMinGainPercentage\t20", "HwMinGainPercentage\t10");
    storagetest::writeHostFile(storagetest::hostPath(LMSXFileIO::FILE_PATH), text);
}

class AutoExposureTest : public ImageServicesTest {
protected:
    void bringUp(LMSX_IMAGER_TYPE type)
    {
        writeCameraFile();
        bringUpFacade(type);
        ASSERT_EQ(LMSXFileIO::Instance()->Load(), 1);
        ae = AutoExposure::Instance();
        ASSERT_EQ(ae->get_min_gain(), 10);
        ASSERT_EQ(ae->get_max_exposure(), 1000u);
    }

    void startOver(tagRECT region, ImagePattern pattern)
    {
        ae->set_autoexp_roi(region);
        ae->start_autoexp(pattern);
        ASSERT_EQ(ae->get_status(), AutoExposure::AE_STARTED);
    }

    // Captures the next image file at the settings and hands it over as the camera task does.
    void snap(unsigned int gain, unsigned int exposure)
    {
        hal->getImager()->setGain(gain);
        hal->getImager()->setExposureTime(exposure);
        newFrame();
        ASSERT_EQ(ae->TakeAvailable(), 0);
        ae->move_2_autoexp_buffer(test::acquisition_support::frameNumber.load());
        ae->Give();
    }

    // Evaluates a frame captured at the reference setting (whatever the search proposes).
    int32_t evaluateAtReference()
    {
        snap(0, 1000);
        return ae->run_autoexp();
    }

    std::pair<int, unsigned int> proposal()
    {
        char gain = 0;
        unsigned int exposure = 0;
        ae->get_gain_and_exp(gain, exposure);
        return {static_cast<unsigned char>(gain), exposure};
    }

    AutoExposure* ae = nullptr;
};

TEST_F(AutoExposureTest, BrightPixelLimitsFromTheRegionArea)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    struct Case {
        unsigned int minSetting;
        unsigned int maxSetting;
        tagRECT region;
        uint32_t minimum;
        uint32_t maximum;
    };
    const Case cases[] = {
        {10, 50, {0, 0, 99, 99}, 100, 500},
        {0, 0, {0, 0, 99, 99}, 10, 20},       // both raised to their floors
        {10, 10, {0, 0, 99, 99}, 100, 110},   // no gap: 10 more than the minimum
        {10, 10, {5, 5, 104, 104}, 100, 110},
        {1, 20, {0, 0, 639, 479}, 307, 6144},  // the camera file's settings
    };
    for (const Case& c : cases) {
        ae->debugAutoExp(false, c.minSetting, c.maxSetting, static_cast<char>(240));
        tagRECT region = c.region;
        ae->set_autoexp_roi(region);
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        ae->get_bright_pixel_limits(minimum, maximum);
        EXPECT_EQ(minimum, c.minimum) << c.minSetting;
        EXPECT_EQ(maximum, c.maximum) << c.maxSetting;
    }
}

TEST_F(AutoExposureTest, GainIsBisectedFirst)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    addImage("a.bmp", uniformPicture(640, 480, 0));
    addImage("b.bmp", uniformPicture(640, 480, 255));
    startOver({0, 0, 639, 479}, IMAGE_PATTERN_GREY);
    EXPECT_EQ(proposal(), std::make_pair(10, 1000u));
    EXPECT_EQ(evaluateAtReference(), kBrighter);
    EXPECT_EQ(proposal(), std::make_pair(55, 1000u));
    // Without a new frame nothing is evaluated.
    EXPECT_EQ(ae->run_autoexp(), kBrighter);
    EXPECT_EQ(proposal(), std::make_pair(55, 1000u));
    EXPECT_EQ(evaluateAtReference(), kDarker);
    EXPECT_EQ(proposal(), std::make_pair(32, 1000u));
}

TEST_F(AutoExposureTest, TooDarkAtTheLimitsAndTheIterationCap)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    addImage("a.bmp", uniformPicture(640, 480, 0));
    startOver({0, 0, 639, 479}, IMAGE_PATTERN_GREY);
    std::vector<int32_t> statuses;
    std::vector<int> gains;
    for (uint32_t i = 0; i < AutoExposure::kMaxIterations; ++i) {
        statuses.push_back(evaluateAtReference());
        gains.push_back(proposal().first);
    }
    // Gains 55, 78, 89, 95, 98, 99, 100; then the long exposure once; then too dark.
    const std::vector<int> climb = {55, 78, 89, 95, 98, 99, 100, 100};
    EXPECT_EQ(std::vector<int>(gains.begin(), gains.begin() + 8), climb);
    EXPECT_EQ(std::vector<int32_t>(statuses.begin(), statuses.begin() + 8), std::vector<int32_t>(8, kBrighter));
    EXPECT_EQ(proposal().second, 32000u);
    EXPECT_EQ(statuses[8], AutoExposure::AE_TOO_DARK_AT_LIMIT);
    EXPECT_EQ(statuses[28], AutoExposure::AE_TOO_DARK_AT_LIMIT);
    // The 30th evaluation ends the search whatever the measure.
    EXPECT_EQ(statuses[29], kDone);
}

TEST_F(AutoExposureTest, WithinTheWindowAtOnce)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    // 1000 bright pixels: between 307 and 6144.
    TestPicture picture = uniformPicture(640, 480, 100);
    std::fill(picture.rgb.begin(), picture.rgb.begin() + 3000, uint8_t{250});
    addImage("a.bmp", picture);
    startOver({0, 0, 639, 479}, IMAGE_PATTERN_GREY);
    snap(10, 1000);
    EXPECT_EQ(ae->run_autoexp(), kDone);
    EXPECT_EQ(proposal(), std::make_pair(10, 1000u));
    ae->stop_autoexp();
    EXPECT_EQ(ae->get_status(), AutoExposure::AE_NO_SEARCH);

    // A region reaching past the image is not read.
    startOver({0, 0, 700, 500}, IMAGE_PATTERN_GREY);
    ConsoleCapture quiet;
    snap(10, 1000);
    EXPECT_EQ(ae->run_autoexp(), AutoExposure::AE_STARTED);
}

TEST_F(AutoExposureTest, FieldOfViewGrownDuringTheSearch)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    tagRECT small{0, 0, 319, 239};
    hal->setCurrentFov(small);
    startOver({0, 0, 319, 239}, IMAGE_PATTERN_GREY);
    tagRECT full{0, 0, 639, 479};
    hal->setCurrentFov(full);
    // The bright pixels lie outside the field of view the search started with.
    TestPicture picture = uniformPicture(640, 480, 100);
    std::fill(picture.rgb.end() - 3000, picture.rgb.end(), uint8_t{250});
    addImage("a.bmp", picture);
    tagRECT region{0, 0, 639, 479};
    ae->set_autoexp_roi(region);
    snap(10, 1000);
    EXPECT_EQ(ae->run_autoexp(), kDone);
}

// A whole search as the idle calculation runs it: snap at the proposal,
// evaluate, until a final status.
class ConvergenceTest : public AutoExposureTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConvergenceTest, ReachesTheTargetBand)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    addImage("a.bmp", ramp(640, 480, GetParam()));
    const tagRECT region{0, 0, 639, 479};
    startOver(region, IMAGE_PATTERN_GREY);
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    ae->get_bright_pixel_limits(minimum, maximum);
    int32_t status = AutoExposure::AE_STARTED;
    uint32_t frames = 0;
    std::vector<int32_t> statuses;
    while (status != kDone && frames < AutoExposure::kMaxIterations) {
        const auto [gain, exposure] = proposal();
        snap(static_cast<unsigned int>(gain), exposure);
        status = ae->run_autoexp();
        statuses.push_back(status);
        ++frames;
        ASSERT_TRUE(status == kDone || status == kBrighter || status == kDarker) << status;
    }
    ASSERT_EQ(status, kDone);
    EXPECT_LE(frames, 12u);
    // The last frame, counted here: pixels above the threshold (240).
    const Frame last = level(0);
    uint32_t bright = 0;
    for (const unsigned char p : last.pixels) {
        bright += p > 240 ? 1 : 0;
    }
    EXPECT_GE(bright, minimum);
    EXPECT_LE(bright, maximum);
}

// From too dark (the brightest value 150 at gain 10 and 1000 us) and too bright.
INSTANTIATE_TEST_SUITE_P(StaticImages, ConvergenceTest, ::testing::Values(150, 255));

class ColourMeasureTest : public AutoExposureTest {
protected:
    void SetUp() override
    {
        AutoExposureTest::SetUp();
        bringUp(MICRON_CMOS_752_480_COLOR_IMAGER);
    }

    // Grey 100 with every `every`-th pixel's red at 255.
    static TestPicture saturatedRed(int every)
    {
        TestPicture picture = uniformPicture(752, 480, 100);
        for (size_t i = 0; i < picture.rgb.size() / 3; i += static_cast<size_t>(every)) {
            picture.rgb[3 * i] = 255;
        }
        return picture;
    }
};

TEST_F(ColourMeasureTest, SaturatedChannelCountsAsTooBright)
{
    struct Case {
        int every;  // red saturated in 1 of `every` pixels
        int32_t status;
    };
    // About 7.7 % of the red samples: too bright although every mean is dark;
    // shared with green it would be 3.8 %. 2 % stays dark.
    const Case cases[] = {{13, kDarker}, {50, kBrighter}};
    int image = 0;
    for (const Case& c : cases) {
        std::string name = "c";
        name += std::to_string(image++);
        name += ".bmp";
        addImage(name, saturatedRed(c.every));
        startOver({0, 0, 751, 479}, IMAGE_PATTERN_BAYER);
        snap(10, 1000);
        EXPECT_EQ(ae->run_autoexp(), c.status) << c.every;
    }
}

TEST_F(ColourMeasureTest, ChannelWithoutSamples)
{
    addImage("a.bmp", uniformPicture(752, 480, 100));
    // One row: the odd-row mosaic positions have no samples.
    startOver({10, 10, 109, 10}, IMAGE_PATTERN_BAYER);
    snap(10, 1000);
    EXPECT_EQ(ae->run_autoexp(), kBrighter);
}

}  // namespace lmsx::auto_exposure_test
