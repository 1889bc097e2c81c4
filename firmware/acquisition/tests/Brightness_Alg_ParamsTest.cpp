// The brightness algorithm object: its defaults, the exposure-then-gain step
// for each case of the count against its limits, and its refusals.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/AutoExposure.h"
#include "acquisition/Brightness_Alg_Params.h"

namespace lmsx::brightness_alg_params_test {

// Runs the brightness algorithm on small synthetic rasters and checks the result code,
// bright-pixel count, exposure and gain. A Raster supplies the frame, configured() supplies an
// object with its region and limits set, and doBrightnessAlg() takes one step from the given
// exposure and gain. The same limits serve the step table and the refusals, so the expected
// numbers depend on the values in configured().
constexpr int32_t kWidth = 20;
constexpr int32_t kHeight = 10;

// A 20 x 10 block of `base` with `bright` pixels of 250 from the top-left.
struct Raster {
    // `bright` must not exceed the 200 pixels of the block, because the fill runs from the start
    // of the vector without a bound.
    Raster(unsigned char base, int bright)
        : pixels(static_cast<size_t>(kWidth) * kHeight, base)
    {
        std::fill(pixels.begin(), pixels.begin() + bright, static_cast<unsigned char>(250));
        // The block works on the vector's own buffer, so a test may change pixels after
        // construction, but resizing the vector would leave the block with a stale address.
        block.setup(pixels.data(), false, RasterBLOCK::kDepth, kWidth, kHeight);
        frame.setup(&block, nullptr);
    }
    std::vector<unsigned char> pixels;
    RasterBLOCK block;
    RasterFRAME frame;
};

Brightness_Alg_Params configured(int32_t exposure, int32_t gain)
{
    Brightness_Alg_Params alg;
    // The region's corners are inclusive, hence the minus one: columns 0 to 19 and rows 0 to 9
    // cover the raster.
    alg.setupRasterRegion({0, 0, kWidth - 1, kHeight - 1});
    // EXPECT is used because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(alg.setupExposureParams(100, 1000));
    EXPECT_TRUE(alg.setupSaturationParams(5, 20));
    EXPECT_TRUE(alg.setupIntensityParams(10, 200));
    alg.setupAlgState(AutoExposure::AE_STARTED, exposure, gain, 500);
    EXPECT_TRUE(alg.hasValidValues());
    return alg;
}

TEST(Brightness_Alg_Params, DefaultsAndSetup)
{
    Brightness_Alg_Params alg;
    EXPECT_EQ(alg.getResult(), AutoExposure::AE_STARTED);
    EXPECT_EQ(alg.getExposure(), 10);
    EXPECT_EQ(alg.getGain(), 100);
    EXPECT_FALSE(alg.hasValidValues());
    EXPECT_FALSE(alg.setupExposureParams(-5, -1));
    EXPECT_EQ(alg.getExposureLow(), 0);
    // 100 * 1000 / 640 is 156.25, and the fraction is dropped.
    EXPECT_EQ(Brightness_Alg_Params::calcMaxExposureMicrosecs(100, 640, 1000), 156);
    Brightness_Alg_Params copy(configured(300, 30));
    EXPECT_TRUE(copy.hasValidValues());
    EXPECT_EQ(copy.getExposure(), 300);
}

TEST(Brightness_Alg_Params, Steps)
{
    struct Case {
        const char* name;
        unsigned char base;
        int bright;
        int32_t exposure;
        int32_t gain;
        int32_t result;
        int32_t newExposure;
        int32_t newGain;
    };
    // The count limits are 5 and 20, so 10 bright pixels pass, 50 are too many and 0 too few.
    // Exposure moves first, within 100 to 1000, and gain only once exposure is at its limit. The
    // expected 349 lies just under 350, the midpoint of 100 and 600. The 510 is 200 * 255 / 100,
    // with 100 the brightest value; a black raster offers no such divisor and goes straight to
    // 1000.
    const Case cases[] = {
        {"within the limits", 100, 10, 600, 30, AutoExposure::AE_DONE, 600, 30},
        {"too bright: exposure halved", 100, 50, 600, 30, AutoExposure::AE_MADE_DARKER, 349, 30},
        {"too bright at the minimum exposure: gain down", 100, 50, 100, 30, AutoExposure::AE_STARTED, 100, 29},
        {"too bright at the minimum gain", 100, 50, 100, 24, AutoExposure::AE_TOO_BRIGHT_AT_LIMIT, 100, 24},
        {"too dark: exposure scaled by the brightest value", 100, 0, 200, 30, AutoExposure::AE_MADE_BRIGHTER, 510, 30},
        {"black: the longest exposure", 0, 0, 200, 30, AutoExposure::AE_MADE_BRIGHTER, 1000, 30},
        {"too dark at the longest exposure: gain up", 100, 0, 1000, 30, AutoExposure::AE_MADE_BRIGHTER, 1000, 56},
        {"black at the longest exposure: gain to its limit", 0, 0, 1000, 30, AutoExposure::AE_MADE_BRIGHTER, 1000, 70},
        {"too dark at the limits", 100, 0, 1000, 70, AutoExposure::AE_TOO_DARK_AT_LIMIT, 1000, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raster raster(c.base, c.bright);
        Brightness_Alg_Params alg = configured(c.exposure, c.gain);
        EXPECT_EQ(alg.doBrightnessAlg(raster.frame), c.result);
        EXPECT_EQ(alg.getBrightCount(), c.bright);
        EXPECT_EQ(alg.getExposure(), c.newExposure);
        EXPECT_EQ(alg.getGain(), c.newGain);
    }
}

TEST(Brightness_Alg_Params, BrightestPointAndRefusals)
{
    Raster raster(100, 0);
    raster.pixels[5 * kWidth + 7] = 180;
    raster.pixels[8 * kWidth + 2] = 180;
    Brightness_Alg_Params alg = configured(200, 30);
    tagPOINT point;
    // Both 180s exceed the threshold of 170 and the base of 100 does not. The two tie for
    // brightest, and the one in the earlier row is reported.
    EXPECT_EQ(alg.countBrightPixels(raster.frame, {0, 0, kWidth - 1, kHeight - 1}, point, 170), 2);
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(point.y, 5);

    EXPECT_EQ(alg.doBrightnessAlg(RasterFRAME()), Brightness_Alg_Params::kFrameNotValid);
    alg.setupRasterRegion({30, 30, 40, 40});
    EXPECT_EQ(alg.doBrightnessAlg(raster.frame), Brightness_Alg_Params::kNoIntersection);
    Brightness_Alg_Params fresh;
    EXPECT_EQ(fresh.doBrightnessAlg(raster.frame), Brightness_Alg_Params::kParamsNotValid);
}

}  // namespace lmsx::brightness_alg_params_test
