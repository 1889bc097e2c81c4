/*
 * Checks the colour conversions and the hue wheel drawing against reference or hand-worked values.
 * The tables cover hue and saturation from RGB, the weighted grey level, the way back from hue,
 * saturation and value to RGB, and the test whether an angle lies in a range that may pass zero.
 * Computed hues are whole degrees from 0 to 359, and saturation is in percent. Several outputs are
 * preset to values that no expected result has, so that one left unwritten shows up.
 */
#include "vision/ImageProcessing/ColorAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace lmsx {
namespace {

TEST(HueAndSaturation, WithinOneOfColorsys)
{
    // colorsys.rgb_to_hsv hue in degrees and saturation in percent.
    struct Case {
        RGBPixel p;
        double hue;
        double saturation;
    };
    const Case cases[] = {
        {{255, 0, 0}, 0.0, 100.0},        {{0, 255, 0}, 120.0, 100.0},    {{0, 0, 255}, 240.0, 100.0},
        {{255, 255, 0}, 60.0, 100.0},     {{12, 200, 77}, 140.745, 94.0}, {{200, 13, 180}, 306.417, 93.5},
        {{90, 90, 91}, 240.0, 1.099},     {{1, 2, 3}, 210.0, 66.667},     {{250, 128, 114}, 6.176, 54.4},
        {{64, 224, 208}, 174.0, 71.429},  {{128, 0, 255}, 270.118, 100.0}, {{255, 0, 1}, 359.765, 100.0},
        {{10, 20, 30}, 210.0, 66.667},    {{240, 30, 40}, 357.143, 87.5},
    };
    for (const Case& c : cases) {
        int hue = -1;
        int saturation = -1;
        computeHueAndSaturation(c.p, hue, saturation);
        double hueError = std::fabs(hue - c.hue);
        // Hue is circular, so the shorter way round counts: (255, 0, 1) is reported as 0 against
        // 359.765, which is 0.235 apart.
        hueError = std::fmin(hueError, 360.0 - hueError);
        EXPECT_LE(hueError, 1.0) << int{c.p.red} << "," << int{c.p.green} << "," << int{c.p.blue};
        EXPECT_LE(std::fabs(saturation - c.saturation), 1.0) << int{c.p.red} << "," << int{c.p.green};
        EXPECT_GE(hue, 0);
        EXPECT_LE(hue, 359);
        // The separate saturation function must round the same way as the joint one.
        EXPECT_EQ(computeSaturation(c.p), saturation);
    }
}

TEST(HueAndSaturation, ExactValues)
{
    struct Case {
        RGBPixel p;
        int hue;
        int saturation;
    };
    // Saturation is 100 x (max - min) / max, so (200, 100, 100) gives 50, while black, with max 0,
    // needs an answer of its own. Near red the rounding has to wrap, but (255, 0, 3) lies at 360 -
    // 60 x 3 / 255 = 359.29 and stays 359.
    const Case cases[] = {
        {{77, 77, 77}, 0, 0},      // grey
        {{0, 0, 0}, 0, 0},         // black
        {{255, 0, 0}, 0, 100},     // pure red
        {{255, 0, 1}, 0, 100},     // 359.765 rounds to 360, reported as 0
        {{255, 0, 2}, 0, 100},       // 359.530 rounds up as well
        {{255, 0, 3}, 359, 100},
        {{1, 2, 3}, 210, 67},      // 100 - 100 / 3
        {{200, 100, 100}, 0, 50},
        {{100, 200, 100}, 120, 50},
        {{100, 100, 200}, 240, 50},
        {{255, 128, 0}, 30, 100},  // 30.117... rounds to 30
    };
    for (const Case& c : cases) {
        int hue = -1;
        int saturation = -1;
        computeHueAndSaturation(c.p, hue, saturation);
        EXPECT_EQ(hue, c.hue) << int{c.p.red} << "," << int{c.p.green} << "," << int{c.p.blue};
        EXPECT_EQ(saturation, c.saturation);
    }
}

TEST(RGBToHSI, IntensityIsTheWeightedGreyLevel)
{
    struct Case {
        RGBPixel p;
        HSIPixel expected;
    };
    // Weights 19661, 38666 and 7209 (0.30, 0.59, 0.11 in 16 fraction bits).
    const Case cases[] = {
        {{255, 255, 255}, {0, 0, 255}},
        {{0, 0, 255}, {240, 100, 28}},
        {{255, 51, 51}, {0, 80, 112}},
        {{10, 200, 30}, {126, 95, 124}},
    };
    for (const Case& c : cases) {
        HSIPixel hsi{};
        // The three weights sum to 65536, so white keeps exactly 255 and still fits a byte. Pure
        // blue gives 7209 x 255 / 65536 = 28.
        RGBToHSI(c.p, hsi);
        EXPECT_EQ(hsi.hue, c.expected.hue);
        EXPECT_EQ(hsi.saturation, c.expected.saturation);
        EXPECT_EQ(hsi.intensity, c.expected.intensity);
        EXPECT_EQ(computeGrayLevel(c.p), c.expected.intensity);
    }
}

TEST(RGBFromHSI, SectorsSaturationAndIntensityMatching)
{
    struct Case {
        int hue;
        int saturation;
        int value;
        bool match;
        RGBPixel expected;
    };
    // Without matching, value is the largest channel: 330 degrees at 50 percent gives red 255,
    // green 127 and blue halfway between them, 191. With matching, the colour is scaled towards a
    // grey level equal to value: for hue 240 and value 200 the grey level is 22, and 200 x 200 /
    // 22 is clipped to 255.
    const Case cases[] = {
        {0, 100, 255, false, {255, 0, 0}},
        {30, 100, 255, false, {255, 127, 0}},
        {60, 100, 255, false, {255, 255, 0}},
        {120, 100, 255, false, {0, 255, 0}},
        {180, 100, 255, false, {0, 255, 255}},
        {240, 100, 255, false, {0, 0, 255}},
        {300, 100, 255, false, {255, 0, 255}},
        {330, 50, 255, false, {255, 127, 191}},
        {200, 0, 128, false, {128, 128, 128}},        // no saturation: three equal channels
        {240, 100, 200, true, {0, 0, 255}},           // blue scaled far above 255 clips
        {0, 0, 90, true, {90, 90, 90}},               // grey already at its level
        {120, 100, 100, true, {0, 169, 0}},           // grey level 59: 100 * 100 / 59
        {-60, 100, 255, false, {0, 0, 0}},            // negative sector: black
        {0, 100, 0, true, {0, 0, 0}},                 // grey level 0: left as it is
    };
    for (const Case& c : cases) {
        // The start colour differs from all expected ones, so the black for a negative hue or a
        // zero value must really be written.
        RGBPixel rgb(1, 2, 3);
        computeRGBFromHSI(c.hue, c.saturation, c.value, rgb, c.match);
        EXPECT_EQ(rgb, c.expected) << c.hue << "/" << c.saturation << "/" << c.value << " -> " << int{rgb.red} << ","
                                   << int{rgb.green} << "," << int{rgb.blue};
    }
}

TEST(AngleIsBetweenCW, PlainAndWrappingRanges)
{
    struct Case {
        float angle;
        float from;
        float to;
        bool inside;
    };
    // Both ends belong to the range, and a start above the end means that it passes zero. Angles
    // are compared modulo one turn: -0.1 becomes 6.18 and falls into 6.0 to 0.5, and 7.0 becomes
    // 0.72 and falls into 0.5 to 1.0.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, true},   {1.5f, 0.0f, 1.0f, false}, {1.0f, 0.0f, 1.0f, true},
        {0.2f, 6.0f, 0.5f, true},   {6.1f, 6.0f, 0.5f, true},  {3.0f, 6.0f, 0.5f, false},
        {-0.1f, 6.0f, 0.5f, true},  {7.0f, 0.5f, 1.0f, true},  {-1.0f, -2.0f, -0.5f, true},
        {-2.5f, -2.0f, -0.5f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(angleIsBetweenCW(c.angle, c.from, c.to), c.inside) << c.angle << " " << c.from << ".." << c.to;
}

TEST(HueWheel, ThickBandInsideTheRangeThinBandOutside)
{
    // n = 41: centre 20, outer radius 19, thick band [13, 19], thin band
    // [15, 17]; the range covers 0..45 degrees (to the right and below).
    Image<RGBPixel> image(45, 41);
    // The start colour is not black, so the black results prove that pixels off the ring are
    // written too.
    image.setAllPixels(RGBPixel(9, 9, 9));
    renderHueWheelWithRange(image, 0.0f, 45.0f, 100, 255, 2, 6);
    struct Case {
        int x;
        int y;
        RGBPixel expected;
    };
    // The thin band is centred in the thick one, at radius 16. Rows grow downwards, so hue 90 lies
    // below the centre.
    const Case cases[] = {
        {37, 20, {255, 0, 0}},    // distance 17, hue 0, in range
        {34, 20, {255, 0, 0}},    // distance 14: just inside the faded inner pixel
        {33, 20, {0, 0, 0}},      // distance 13: weight 0
        {4, 20, {0, 255, 255}},   // distance 16, hue 180, thin band
        {3, 20, {0, 0, 0}},       // distance 17: thin band's faded edge
        {6, 20, {0, 0, 0}},       // distance 14: inside the thin band's inset
        {20, 36, {127, 255, 0}},  // hue 90
        {20, 4, {127, 0, 255}},   // hue 270
        {20, 20, {0, 0, 0}},      // centre
        {43, 20, {0, 0, 0}},      // outside the square
    };
    // The wheel uses a 41 x 41 square, but rows are 45 pixels wide, so the index steps by 45 a
    // row.
    for (const Case& c : cases)
        EXPECT_EQ(image.pixels[c.y * 45 + c.x], c.expected) << c.x << "," << c.y;
}

TEST(HueWheel, TooSmallOrInvertedBandsGiveBlack)
{
    struct Case {
        int32_t w;
        int32_t h;
        int thin;
        int thick;
    };
    // The first image has only 12 pixels of width for a band of 6, whatever its height; the second
    // asks for a thin band wider than the thick one. Both calls must blacken the whole image.
    for (const Case c : {Case{12, 30, 2, 6}, Case{40, 40, 7, 6}}) {
        Image<RGBPixel> image(c.w, c.h);
        image.setAllPixels(RGBPixel(9, 9, 9));
        renderHueWheelWithRange(image, 0.0f, 90.0f, 100, 255, c.thin, c.thick);
        for (int32_t i = 0; i < c.w * c.h; ++i)
            ASSERT_EQ(image.pixels[i], RGB_BLACK) << i;
    }
}

}  // namespace
}  // namespace lmsx
