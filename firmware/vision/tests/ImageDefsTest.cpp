/*
 * Checks the pixel types, colour constants and grey weights that the image code builds on.
 * RGBPixel and BGRPixel hold the same three named components in opposite byte order, so the tests
 * look at both the names and the raw bytes. The arithmetic cases fix how sums and products are
 * brought back into 8 bits.
 */
#include "vision/ImageProcessing/ImageDefs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vision/ImageProcessing/Image.h"

namespace lmsx {
namespace {

TEST(ImageDefs, WeightSetsInFixedPoint)
{
    struct Case {
        ColorToGrayWeightSet set;
        int32_t red, green, blue;
    };
    // A weight of 1.0 is stored as 65536. The optimal weights add up to exactly that, the uniform
    // ones to 65535, since a third of 65536 is not whole.
    const Case cases[] = {
        {CTGWS_UNIFORM, 21845, 21845, 21845},
        {CTGWS_OPTIMAL, 19661, 38666, 7209},
        {ColorToGrayWeightSet(1.0f, 0.5f, 0.0f), 65536, 32768, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set.redWeight, c.red);
        EXPECT_EQ(c.set.greenWeight, c.green);
        EXPECT_EQ(c.set.blueWeight, c.blue);
    }
}

TEST(ImageDefs, ColourConstantsInBothByteOrders)
{
    struct Case {
        RGBPixel rgb;
        BGRPixel bgr;
    };
    const Case cases[] = {
        {RGB_WHITE, BGR_WHITE}, {RGB_BLACK, BGR_BLACK},     {RGB_RED, BGR_RED},   {RGB_GREEN, BGR_GREEN},
        {RGB_BLUE, BGR_BLUE},   {RGB_YELLOW, BGR_YELLOW}, {RGB_MAGENTA, BGR_MAGENTA}, {RGB_CYAN, BGR_CYAN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rgb.red, c.bgr.red);
        EXPECT_EQ(c.rgb.green, c.bgr.green);
        EXPECT_EQ(c.rgb.blue, c.bgr.blue);
    }
    EXPECT_EQ(RGB_YELLOW, RGBPixel(255, 255, 0));
    const unsigned char yellowBytes[3] = {0, 255, 255};
    // Comparing bytes shows the layout, blue first, which the named members above cannot reveal.
    EXPECT_EQ(std::memcmp(&BGR_YELLOW, yellowBytes, 3), 0);
    EXPECT_EQ(RGB_MEDIUM_GRAY, RGBPixel(GRAY_MEDIUM, GRAY_MEDIUM, GRAY_MEDIUM));
}

TEST(ImageDefs, RgbBufferReadsAsBgrWithRedAndBlueExchanged)
{
    Image<RGBPixel> rgb(2, 1);
    rgb.pixels[0] = RGBPixel(10, 20, 30);
    rgb.pixels[1] = RGB_BLUE;
    // Reading the buffer this way relies on both types being three bytes without padding, so that
    // the second pixel starts at byte 3.
    const BGRPixel* bgr = reinterpret_cast<const BGRPixel*>(rgb.pixels);
    EXPECT_EQ(bgr[0], BGRPixel(10, 20, 30));  // blue byte 10, red byte 30
    EXPECT_EQ(bgr[1].blue, 0);
    EXPECT_EQ(bgr[1].red, 255);
}

TEST(ImageDefs, PixelSumWrapsPerChannel)
{
    struct Case {
        RGBPixel a, b, sum;
    };
    // Each channel keeps the low 8 bits of its own sum, with no carry into the next: 200 + 100 =
    // 300 becomes 44.
    const Case cases[] = {
        {{200, 10, 0}, {100, 10, 0}, {44, 20, 0}},
        {{255, 255, 255}, {1, 0, 2}, {0, 255, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a + c.b, c.sum);
}

TEST(ImageDefs, PixelTimesFactorRoundsHalvesTowardZero)
{
    struct Case {
        RGBPixel p;
        float f;
        RGBPixel product;
    };
    // The product is rounded first, with 2.5 going to 2 and 1.5 to 1, and then cut to 8 bits: 400
    // becomes 144 and -10 becomes 246. A product too large for an integer has to give 0, since
    // converting such a float directly is undefined in C++.
    const Case cases[] = {
        {{5, 3, 1}, 0.5f, {2, 1, 0}},
        {{5, 3, 1}, 0.7f, {3, 2, 1}},       // 5 * 0.7 is exactly 3.5 in single precision
        {{200, 100, 50}, 2.0f, {144, 200, 100}},  // low 8 bits, no clamping
        {{10, 20, 30}, 0.0f, {0, 0, 0}},
        {{10, 20, 30}, -1.0f, {246, 236, 226}},
        {{10, 20, 30}, 1e30f, {0, 0, 0}},  // out of any integer range
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.p * c.f, c.product) << c.f;
}

}  // namespace
}  // namespace lmsx
