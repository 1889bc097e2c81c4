// The average colour tool on small synthetic colour images: channel means
// and deviations against direct sums, hue and saturation of a plain colour
// computed by hand, and the Gray space.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AverageColorTool.h"
#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace average_color_tool_test {

// Width and height differ, so swapped axes would read other pixels and change the measured values.
constexpr int kW = 20;
constexpr int kH = 16;

// Supplies the tool with a colour image and a grey image of the same scene, in place of a camera.
class FakeColorImages : public ActiveImageSource {
public:
    Image<RGBPixel> rgb{kW, kH};
    Image<unsigned char> gray{kW, kH};
    const Image<unsigned char>* getGrayImage() override { return &gray; }
    const Image<RGBPixel>* getRGBImage() override { return &rgb; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = kW;
        h = kH;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
    void fill(RGBPixel (*colour)(int x, int y))
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const RGBPixel p = colour(x, y);
                rgb.pixels[y * kW + x] = p;
                // The grey image is derived pixel by pixel from the colour one, so the expected
                // intensity always belongs to the same scene as the channels.
                gray.pixels[y * kW + x] = computeGrayLevel(p);
            }
        }
    }
};

struct Moments {
    double mean = 0;
    double deviation = 0;
};

// Reference values by direct summation over a region whose right and bottom edges are included: 2
// to 11 by 3 to 9 is 10 x 7 = 70 pixels. The region must hold at least one pixel, as the sums are
// divided by n.
template <class Value>
Moments moments(int l, int t, int r, int b, Value value)
{
    double sum = 0;
    double sumSq = 0;
    int n = 0;
    for (int y = t; y <= b; ++y) {
        for (int x = l; x <= r; ++x) {
            const double v = value(x, y);
            sum += v;
            sumSq += v * v;
            ++n;
        }
    }
    Moments m;
    m.mean = sum / n;
    // This is the deviation over the whole population, divided by n and not n - 1. On a flat area
    // rounding can push the difference slightly below zero, and the clamp keeps the square root
    // from giving NaN.
    m.deviation = std::sqrt(std::max(0.0, sumSq / n - m.mean * m.mean));
    return m;
}

class AverageColorToolTest : public testing::Test {
protected:
    TempDataRoot root_;
    FakeColorImages images;
    AverageColorTool tool{"color"};

    void SetUp() override
    {
        // The largest values, 19 * 12 = 228, 15 * 15 = 225 and 34 * 5 = 170, fit in a byte, so the
        // ramps never wrap.
        images.fill([](int x, int y) {
            return RGBPixel(static_cast<unsigned char>(x * 12), static_cast<unsigned char>(y * 15),
                            static_cast<unsigned char>((x + y) * 5));
        });
        ActiveImageSource::setCurrent(&images);
    }
    // The images are a member of the fixture and die with it, so the global pointer to them must
    // be cleared first.
    void TearDown() override { ActiveImageSource::setCurrent(nullptr); }

    // Region [l..r] x [t..b].
    bool init(int l, int t, int r, int b, int space, int lower = 0, int upper = 255)
    {
        AverageColorToolParams& p = *tool.GetParamsPtr();
        // The parameters hold the region by bare pointer. Deleting the previous one lets a test
        // call init several times without leaking.
        delete p.region;
        p.region =
            new RectangularROI(FloatCartesianPoint(static_cast<float>(l), static_cast<float>(t)),
                               FloatCartesianPoint(static_cast<float>(r), static_cast<float>(b)));
        p.colorSpace = space;
        p.lowerReject = static_cast<uint8_t>(lower);
        p.upperReject = static_cast<uint8_t>(upper);
        return tool.Initialize();
    }
};

TEST_F(AverageColorToolTest, RgbiChannelsAgainstDirectSums)
{
    ASSERT_TRUE(init(2, 3, 11, 9, AVGCOLOR_SPACE_RGBI));
    // A default transform serves as no movement: the expected values are summed over the region
    // exactly as it was set.
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool.Execute(&identity));
    const AverageColorToolResults& r = *tool.GetResultsPtr();
    EXPECT_EQ(r.status, AVGCOLOR_OK);
    const RGBPixel* px = images.rgb.pixels;
    struct Channel {
        const char* name;
        // A reference into the tool's own results, so the checks must come before another Execute
        // changes them.
        const ChannelResult& result;
        Moments expected;
    };
    const Channel channels[] = {
        {"red", r.red, moments(2, 3, 11, 9, [&](int x, int y) { return px[y * kW + x].red; })},
        {"green", r.green,
         moments(2, 3, 11, 9, [&](int x, int y) { return px[y * kW + x].green; })},
        {"blue", r.blue, moments(2, 3, 11, 9, [&](int x, int y) { return px[y * kW + x].blue; })},
        {"intensity", r.intensity,
         moments(2, 3, 11, 9, [&](int x, int y) { return images.gray.pixels[y * kW + x]; })},
    };
    for (const Channel& c : channels) {
        SCOPED_TRACE(c.name);
        // The average is rounded half up. Blue shows it: the mean of (x + y) * 5 is 5 * (6.5 + 6)
        // = 62.5, so 63 is expected, where plain truncation would give 62.
        EXPECT_EQ(c.result.average, static_cast<int>(c.expected.mean + 0.5));
        EXPECT_NEAR(c.result.stdDev, c.expected.deviation, 1e-3);
    }
    EXPECT_EQ(r.hue.average, 0);  // not filled in this space
    int value = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_GREEN_AVERAGE, value, 0));
    EXPECT_EQ(value, r.green.average);
    float deviation = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_BLUE_STD_DEV, deviation, 0, false));
    EXPECT_FLOAT_EQ(deviation, r.blue.stdDev);
    // The float overload answers for deviations but refuses an average, which is read through the
    // int overload, and it refuses the execution time as well.
    EXPECT_FALSE(tool.GetResult(TR_RESULT_EXECUTION_TIME, deviation, 0, false));
    EXPECT_FALSE(tool.GetResult(TR_RESULT_RED_AVERAGE, deviation, 0, false));
}

TEST_F(AverageColorToolTest, HueAndSaturationOfAPlainColour)
{
    // (200, 100, 50): max 200, min 50; hue 60 * (100 - 50) / 150 = 20 degrees,
    // saturation 100 - 100 * 50 / 200 = 75.
    images.fill([](int, int) { return RGBPixel(200, 100, 50); });
    ASSERT_TRUE(init(0, 0, 9, 9, AVGCOLOR_SPACE_HSI));
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool.Execute(&identity));
    const AverageColorToolResults& r = *tool.GetResultsPtr();
    EXPECT_EQ(r.hue.average, 20);
    EXPECT_EQ(r.saturation.average, 75);
    EXPECT_NEAR(r.hue.stdDev, 0.0f, 1e-3);
    // Intensity is filled in the HSI space too, and equals the grey level of the plain colour.
    EXPECT_EQ(r.intensity.average, computeGrayLevel(RGBPixel(200, 100, 50)));
    EXPECT_EQ(r.red.average, 0);  // not filled in this space
}

TEST_F(AverageColorToolTest, GraySpaceMeasuresIntensity)
{
    ASSERT_TRUE(init(2, 3, 11, 9, AVGCOLOR_SPACE_GRAY));
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool.Execute(&identity));
    const Moments e =
        moments(2, 3, 11, 9, [&](int x, int y) { return images.gray.pixels[y * kW + x]; });
    EXPECT_EQ(tool.GetResultsPtr()->status, AVGCOLOR_OK);
    // The same region and rounding as in the RGBI test, but here the measurement is requested
    // through the Gray space.
    EXPECT_EQ(tool.GetResultsPtr()->intensity.average, static_cast<int>(e.mean + 0.5));
    EXPECT_NEAR(tool.GetResultsPtr()->intensity.stdDev, e.deviation, 1e-3);
}

TEST_F(AverageColorToolTest, RejectLevelsAndEmptyCounts)
{
    // Grey 128 only: a band of one level.
    images.fill([](int x, int) {
        // Half of the region is 128 and half is 10. Both reject levels are inclusive, so the 128
        // pixels count; if the dark half slipped in, the red mean would be 69.
        return x < 5 ? RGBPixel(128, 128, 128) : RGBPixel(10, 10, 10);
    });
    ASSERT_TRUE(init(0, 0, 9, 9, AVGCOLOR_SPACE_RGBI, 128, 128));
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool.Execute(&identity));
    EXPECT_EQ(tool.GetResultsPtr()->red.average, 128);
    EXPECT_FLOAT_EQ(tool.GetResultsPtr()->red.stdDev, 0.0f);

    ASSERT_TRUE(init(0, 0, 9, 9, AVGCOLOR_SPACE_RGBI, 200, 255));
    // Neither 128 nor 10 lies in 200 to 255. An empty count is no failure of the run: Execute
    // returns true, the status tells of it and the average reads -1.
    EXPECT_TRUE(tool.Execute(&identity));
    EXPECT_EQ(tool.GetResultsPtr()->status, AVGCOLOR_NO_PIXELS);
    int value = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_RED_AVERAGE, value, 0));
    EXPECT_EQ(value, -1);
}

TEST_F(AverageColorToolTest, InitialiseRefusesWhatCannotRun)
{
    EXPECT_FALSE(init(0, 0, kW, 5, AVGCOLOR_SPACE_HSI));  // one column past the view
    EXPECT_EQ(tool.GetResultsPtr()->status, AVGCOLOR_ROI_OUT_OF_FOV);
    EXPECT_FALSE(init(0, 0, 5, 5, 3));
    // A lower level above the upper is refused, while the equal pair 9 and 9 below passes as a
    // band of one level.
    EXPECT_FALSE(init(0, 0, 5, 5, AVGCOLOR_SPACE_HSI, 10, 9));
    EXPECT_TRUE(init(0, 0, 5, 5, AVGCOLOR_SPACE_HSI, 9, 9));

    AverageColorTool fresh("f");
    TY_TRANS_ROT_DATA identity;
    // Execute before a successful Initialize fails with a status of its own and does not touch the
    // images' region.
    EXPECT_FALSE(fresh.Execute(&identity));
    EXPECT_EQ(fresh.GetResultsPtr()->status, AVGCOLOR_NOT_INITIALIZED);
    EXPECT_FALSE(fresh.Initialize());  // no region
}

TEST_F(AverageColorToolTest, ARegionMovedOutOfTheViewFails)
{
    ASSERT_TRUE(init(2, 3, 11, 9, AVGCOLOR_SPACE_RGBI));
    TY_TRANS_ROT_DATA shift;
    shift.translation_y = kH - 9;  // bottom one row past the view
    EXPECT_FALSE(tool.Execute(&shift));
    EXPECT_EQ(tool.GetResultsPtr()->status, AVGCOLOR_ROI_OUT_OF_FOV);
    // After a failed move the average reads 0, unlike the -1 of a run that found no pixels.
    EXPECT_EQ(tool.GetResultsPtr()->red.average, 0);
    // The shift is now 6, which puts the bottom edge at 9 + 6 = 15, the last row. The tool runs
    // again without a new Initialize, so a failed move does not disable it.
    shift.translation_y -= 1;
    EXPECT_TRUE(tool.Execute(&shift));
    tool.UpdateStats();
    EXPECT_LE(tool.GetExecTimeMin(), tool.GetExecTimeMax());
}

}  // namespace average_color_tool_test
}  // namespace lmsx
