#include "vision/ImageProcessing/ColorModelRendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace lmsx {
namespace {

void expectNear(const RGBPixel& actual, const RGBPixel& expected, const char* what)
{
    EXPECT_LE(std::abs(actual.red - expected.red), 1) << what << " red " << int{actual.red};
    EXPECT_LE(std::abs(actual.green - expected.green), 1) << what << " green " << int{actual.green};
    EXPECT_LE(std::abs(actual.blue - expected.blue), 1) << what << " blue " << int{actual.blue};
}

TEST(ColorModelRendering, BinCentresAndRenderability)
{
    struct Case {
        uint32_t x;
        uint32_t y;
        RGBPixel centre;
        bool renderable;
    };
    const Case cases[] = {
        {21, 21, {85, 85, 85}, true},
        {0, 0, {3, 3, 249}, true},
        {63, 0, {246, 3, 6}, true},   // the last bin counts with 246: 246 + 7 < 256
        {63, 1, RGB_BLACK, false},    // 246 + 10 reaches 256; limits 246 + 14
        {48, 47, RGB_BLACK, false},   // 131 + 127; limits 134 + 128
        {47, 46, {127, 125, 3}, true},
        {63, 63, RGB_BLACK, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(computeBinCenterColor(c.x, c.y), c.centre) << c.x << "," << c.y;
        EXPECT_EQ(isBinRenderable(c.x, c.y), c.renderable) << c.x << "," << c.y;
    }
}

TEST(ColorModelRendering, ColourBarsStayBelow256AtTheLowLevel)
{
    // Pure blue reaches 256 at grey level 29 (255 per 28.05 levels).
    EXPECT_TRUE(isColorBarRenderable(RGBPixel(0, 0, 255), 28, 255));
    EXPECT_FALSE(isColorBarRenderable(RGBPixel(0, 0, 255), 29, 0));
    EXPECT_TRUE(isColorBarRenderable(RGBPixel(85, 85, 85), 255, 255));
}

TEST(ColorModelRendering, IntensityBarRampsFromColumnZero)
{
    Image<RGBPixel> image(8, 3);
    image.setAllPixels(RGBPixel(1, 1, 1));
    // Grey from level 0 to level 80 over a width of 8: 10 levels per column,
    // counted from column 0 although the bar starts at column 2.
    renderIntensityBar(8, 2, 2, 1, RGBPixel(50, 50, 50), 0, 80, image);
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(image.pixels[x], RGBPixel(1, 1, 1)) << x;
        const unsigned char v = static_cast<unsigned char>(x < 2 ? 1 : 10 * x);
        expectNear(image.pixels[8 + x], RGBPixel(v, v, v), "first bar row");
        EXPECT_EQ(image.pixels[16 + x], image.pixels[8 + x]) << x;
    }
    // Blue above its 256 limit is drawn black; the end colour is fitted to 255.
    Image<RGBPixel> blue(4, 1);
    renderIntensityBar(4, 1, 0, 0, RGBPixel(0, 0, 255), 40, 255, blue);
    EXPECT_EQ(blue.pixels[0], RGB_BLACK);  // 40 grey levels of blue is 363
    EXPECT_EQ(blue.pixels[3], RGB_BLACK);
    Image<RGBPixel> fitted(4, 1);
    renderIntensityBar(4, 1, 0, 0, RGBPixel(0, 0, 255), 0, 255, fitted);
    EXPECT_EQ(fitted.pixels[0], RGB_BLACK);
    EXPECT_EQ(fitted.pixels[2], RGBPixel(0, 0, 127));
}

TEST(ColorModelRendering, KeyAndModelImages)
{
    ColorModel model;
    model.configure(std::vector<ColorModelElement>{{21, 21, 5}}, 100);
    Image<RGBPixel> key;
    Image<RGBPixel> picture;
    renderHistogramKey(key);
    renderColorModel(model, picture);
    ASSERT_EQ(key.width, 513);
    ASSERT_EQ(picture.height, 513);
    struct Case {
        int32_t i;
        int32_t j;
        RGBPixel key;
        RGBPixel model;
    };
    const Case cases[] = {
        {0, 5, RGB_DARK_GRAY, RGB_DARK_GRAY},
        {512, 512, RGB_DARK_GRAY, RGB_DARK_GRAY},
        {8, 5, RGB_MEDIUM_GRAY, RGB_MEDIUM_GRAY},
        {21 * 8 + 4, 21 * 8 + 4, {255, 255, 255}, {255, 255, 255}},
        {63 * 8 + 3, 3, {255, 3, 6}, RGB_LIGHT_GRAY},
        {63 * 8 + 3, 63 * 8 + 3, RGB_BLACK, RGB_LIGHT_GRAY},
    };
    for (const Case& c : cases) {
        expectNear(key.pixels[c.j * 513 + c.i], c.key, "key");
        expectNear(picture.pixels[c.j * 513 + c.i], c.model, "model");
    }
}

TEST(ColorModelRendering, NeighbourhoodBands)
{
    // Width 1: each band shows its colour at the low grey level 128.
    // Closeness 0.5 reaches round(7.5) = 7 bins: 17 bands of 2 rows: the
    // centre, the eight half-way bins, then the eight bins reached.
    Image<RGBPixel> image(1, 34);
    renderColorNeighborhood(21, 21, 128, 200, 0.5f, image);
    expectNear(image.pixels[0], RGBPixel(128, 128, 128), "centre");
    expectNear(image.pixels[1], RGBPixel(128, 128, 128), "centre, second row");
    expectNear(image.pixels[2], RGBPixel(126, 126, 140), "half way up-left, bin (18, 18)");
    expectNear(image.pixels[18], RGBPixel(122, 122, 171), "reached up-left, bin (14, 14)");
    expectNear(image.pixels[33], RGBPixel(135, 119, 151), "reached upwards, bin (21, 14)");

    struct Case {
        float closeness;
        const char* name;
    };
    // Closeness 1 stops every walk at once (17 bands, all the centre) and a
    // closeness above 1 skips the walks (one band): the same picture.
    for (const Case c : {Case{1.0f, "closeness 1"}, Case{1.5f, "closeness above 1"}}) {
        Image<RGBPixel> single(1, 34);
        renderColorNeighborhood(21, 21, 128, 200, c.closeness, single);
        for (int32_t y = 0; y < 34; ++y)
            expectNear(single.pixels[y], RGBPixel(128, 128, 128), c.name);
    }
}

TEST(ColorModelRendering, NeighbourhoodWalksStopAtTheGridEdge)
{
    // From bin (1, 1) the up and left walks stop on row and column 0.
    Image<RGBPixel> image(1, 17);
    image.setAllPixels(RGBPixel(9, 9, 9));
    renderColorNeighborhood(1, 1, 10, 200, 0.0f, image);
    for (int32_t y = 0; y < 17; ++y)
        EXPECT_NE(image.pixels[y], RGBPixel(9, 9, 9)) << y;
    // Bins beyond the grid draw nothing.
    Image<RGBPixel> untouched(1, 4);
    untouched.setAllPixels(RGBPixel(9, 9, 9));
    renderColorNeighborhood(64, 3, 10, 200, 0.5f, untouched);
    EXPECT_EQ(untouched.pixels[0], RGBPixel(9, 9, 9));
}

}  // namespace
}  // namespace lmsx
