/*
 * Checks colour models, which describe a set of colours by counts of red and green chromaticity
 * bins on four grids from 8 x 8 to 64 x 64, plus a grey range and a flag for black. A model is
 * filled from an image region, from a list of bins or from hue and saturation probes. The tests
 * then compare models with single pixels and with each other, and use them to turn an image into a
 * mask of 0 and 255. Scene supplies a colour image with its grey image, and modelOfBins a model
 * with known bins.
 */
#include "vision/ImageProcessing/ColorMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "GreyTestImages.h"
#include "vision/ImageProcessing/ColorModelRendering.h"
#include "vision/ImageProcessing/ImageConversions.h"

namespace lmsx {
namespace {

// Pixels whose channels sum to 256 have chromaticity channel - 1, so these
// fall in the bins named (red bin 6, 7 or 8; green bin 5 or 6).
constexpr RGBPixel kBin6x5(45, 38, 173);
// A channel of 52 has chromaticity 51. Bins at this end of the scale are 7 values wide, so 51 / 7
// gives bin 7.
constexpr RGBPixel kBin7x5(52, 38, 166);
constexpr RGBPixel kBin8x5(58, 38, 160);
constexpr RGBPixel kBin7x6(52, 45, 159);
constexpr RGBPixel kBin8x6(58, 45, 153);

// A colour image with its grey image. Width 0 means a single row; otherwise the pixel count must
// be a multiple of w, since the height is count / w and all pixels are copied.
struct Scene {
    explicit Scene(const std::vector<RGBPixel>& pixels, int32_t w = 0) : colour(w ? w : static_cast<int32_t>(pixels.size()), w ? static_cast<int32_t>(pixels.size()) / w : 1)
    {
        std::copy(pixels.begin(), pixels.end(), colour.pixels);
        // Deriving the grey image from the colour one keeps both the same size, which
        // applyColorModelThreshold insists on.
        rgbToGray(colour, gray, CTGWS_OPTIMAL);
    }
    Image<RGBPixel> colour;
    Image<unsigned char> gray;
};

// Builds a model straight from counts on the finest grid, with mean intensity 100; the grey range
// keeps its default of 0 to 255.
ColorModel modelOfBins(const std::vector<ColorModelElement>& elements)
{
    ColorModel model;
    model.configure(elements, 100);
    return model;
}

TEST(ColorBins, ChromaticityBinsAreFinestAroundGrey)
{
    struct Case {
        RGBPixel p;
        unsigned red;
        unsigned green;
    };
    // Bins depend on a channel's share of the sum, so brightness drops out: (1, 0, 0) and (255, 0,
    // 0) share a bin, and so do the two greys. Black has the sum 0, which cannot be divided by,
    // and gets (0, 0).
    const Case cases[] = {
        {{100, 100, 100}, 21, 21}, {{7, 7, 7}, 21, 21},    {{0, 0, 0}, 0, 0},       {{255, 0, 0}, 63, 0},
        {{0, 255, 0}, 0, 63},      {{0, 0, 255}, 0, 0},    {kBin7x5, 7, 5},         {kBin8x5, 8, 5},
        {kBin6x5, 6, 5},           {{1, 0, 0}, 63, 0},     {{128, 128, 0}, 47, 47},
        {kBin7x6, 7, 6},           {kBin8x6, 8, 6},
    };
    for (const Case& c : cases) {
        unsigned red = 99;
        unsigned green = 99;
        rgbToAdjustedRG(c.p, red, green);
        EXPECT_EQ(red, c.red) << int{c.p.red} << "," << int{c.p.green} << "," << int{c.p.blue};
        EXPECT_EQ(green, c.green);
    }
    // The table is read directly below, so it must be filled by now; the flag confirms it.
    EXPECT_EQ(gblBinsInitialized, 1);
    // Values from 80 to 96 get a bin each, because grey sits at 255 / 3 = 85. Further out the bins
    // widen: 0 to 6 share bin 0, and 246 to 255 share bin 63.
    const std::vector<std::pair<int, int>> table = {{0, 0},   {6, 0},   {7, 1},    {55, 7},   {56, 8},   {59, 9},
                                                    {80, 16}, {85, 21}, {96, 32},  {97, 32},  {128, 48}, {245, 62},
                                                    {246, 63}, {255, 63}};
    for (const auto& [value, bin] : table)
        EXPECT_EQ(gblBins64[value], bin) << value;
}

TEST(ColorBins, BlackDependsOnSaturation)
{
    struct Case {
        int saturation;
        int limit;
    };
    // The limit starts at 50, falls by half the saturation and stops at 10: 50 - 79 / 2 = 11 in
    // whole numbers, then 10 from 80 on.
    for (const Case c : {Case{0, 50}, Case{20, 40}, Case{79, 11}, Case{80, 10}, Case{81, 10}, Case{82, 10},
                         Case{100, 10}})
        EXPECT_EQ(computeBlackIntensityLimit(c.saturation), c.limit) << c.saturation;
    // The inverse question, up to which saturation a given intensity is black: 100 - 2 x 30 = 40.
    // The answer is 0 for 50 and 51 alike, so 0 alone does not tell whether a grey counts as
    // black.
    EXPECT_EQ(computeBlackSaturationLimit(51), 0);
    EXPECT_EQ(computeBlackSaturationLimit(50), 0);
    EXPECT_EQ(computeBlackSaturationLimit(30), 40);
    EXPECT_EQ(computeBlackSaturationLimit(9), 100);
    EXPECT_TRUE(isBlack(HSIPixel{0, 20, 40}));
    EXPECT_FALSE(isBlack(HSIPixel{0, 20, 41}));
    EXPECT_TRUE(isBlack(RGBPixel(50, 50, 50)));
    EXPECT_FALSE(isBlack(RGBPixel(51, 51, 51)));
    EXPECT_TRUE(isBlack(RGBPixel(0, 0, 80)));  // grey 9, saturated
}

TEST(ColorModel, DefaultsAndCopiesKeepEveryField)
{
    const ColorModel fresh;
    EXPECT_EQ(fresh.meanIntensity, 0);
    EXPECT_EQ(fresh.lowIntensity, 0);
    EXPECT_EQ(fresh.highIntensity, 255);
    EXPECT_EQ(fresh.includesBlack, 0);
    for (int level = 0; level < ColorModel::LEVEL_COUNT; ++level) {
        EXPECT_EQ(fresh.histograms[level].getWidth(), 8u << level);
        EXPECT_EQ(fresh.histograms[level].computeTotalValue(), 0u);
    }

    // The fields get values other than their defaults, so that one skipped by the assignment or
    // the copy constructor shows up.
    ColorModel source = modelOfBins({{7, 5, 3}});
    source.lowIntensity = 40;
    source.highIntensity = 90;
    source.includesBlack = 1;
    ColorModel assigned;
    assigned = source;
    const ColorModel copied(source);
    for (const ColorModel* m : {static_cast<const ColorModel*>(&assigned), &copied}) {
        EXPECT_EQ(m->meanIntensity, 100);
        EXPECT_EQ(m->lowIntensity, 40);
        EXPECT_EQ(m->highIntensity, 90);
        EXPECT_EQ(m->includesBlack, 1);
        EXPECT_EQ(m->histograms[3].at(7, 5), 3u);
        // Bin (7, 5) of the 64 x 64 grid falls into 7 / 8 = 0 and 5 / 8 = 0 on the 8 x 8 grid.
        EXPECT_EQ(m->histograms[0].at(0, 0), 3u);
    }
}

TEST(ColorModel, LearningStatus)
{
    const RGBPixel teal(20, 120, 110);
    const RGBPixel bright(250, 200, 120);  // a channel above 244
    const RGBPixel violet(120, 20, 200);
    const RGBPixel darkRed(240, 0, 0);  // peak in the last column of the 32 x 32 level
    struct Case {
        const char* name;
        std::vector<RGBPixel> pixels;
        int32_t status;
    };
    // Status values add up, as in the third case. A quarter of the pixels may be saturated: 2 of 8
    // pass, 3 of 8 do not. Spread depends on how much of the region the main colour holds: 6 of 8
    // is enough, 5 of 8 and 4 of 8 are not.
    const Case cases[] = {
        {"uniform", std::vector<RGBPixel>(8, teal), COLOR_MODEL_OK},
        {"a quarter saturated", {bright, bright, teal, teal, teal, teal, teal, teal}, COLOR_MODEL_OK},
        {"a quarter plus one saturated",
         {bright, bright, bright, teal, teal, teal, teal, teal},
         COLOR_MODEL_SATURATED + COLOR_MODEL_SPREAD},
        {"two colours", {teal, teal, teal, teal, violet, violet, violet, violet}, COLOR_MODEL_SPREAD},
        {"peak on the grid's edge", std::vector<RGBPixel>(8, darkRed), COLOR_MODEL_OK},
    };
    for (const Case& c : cases) {
        const Scene scene(c.pixels);
        ColorModel model;
        // Set beforehand to show that learning from an image clears the flag.
        model.includesBlack = 1;
        EXPECT_EQ(model.configure(scene.colour, scene.gray, greytest::rectangle(0, 0, 7, 0), 0, 255), c.status)
            << c.name;
        EXPECT_EQ(model.includesBlack, 0);
        // A pixel is counted once per level, saturated or not, so the finest and the coarsest grid
        // have the same total.
        EXPECT_EQ(model.histograms[3].computeTotalValue(), 8u);
        EXPECT_EQ(model.histograms[0].computeTotalValue(), 8u);
    }
}

TEST(ColorModel, LearningTakesTheGreyRangeAndHonoursTheBand)
{
    // Grey levels 88 (teal) and 51 (dark teal).
    const RGBPixel teal(20, 120, 110);
    const RGBPixel darkTeal(10, 70, 60);
    const Scene scene({teal, teal, teal, darkTeal});
    ColorModel model;
    ASSERT_EQ(model.configure(scene.colour, scene.gray, greytest::rectangle(0, 0, 3, 0), 0, 255), COLOR_MODEL_OK);
    EXPECT_EQ(model.lowIntensity, scene.gray.pixels[3]);
    EXPECT_EQ(model.highIntensity, scene.gray.pixels[0]);
    // (3 x 88 + 51) / 4 = 78 in whole numbers.
    EXPECT_EQ(model.meanIntensity, (3 * scene.gray.pixels[0] + scene.gray.pixels[3]) / 4);
    // A band above the dark pixel leaves it out of the bins, not of the grey range.
    ASSERT_EQ(model.configure(scene.colour, scene.gray, greytest::rectangle(0, 0, 3, 0), 80, 255), COLOR_MODEL_OK);
    // 3 and not 7, because the second call replaces the bins of the first. The grey range still
    // reaches down to 51, below the band's lower limit of 80.
    EXPECT_EQ(model.histograms[3].computeTotalValue(), 3u);
    EXPECT_EQ(model.lowIntensity, scene.gray.pixels[3]);
}

TEST(ColorModel, EmptyRegion)
{
    const Scene scene(std::vector<RGBPixel>(4, RGBPixel(20, 120, 110)));
    ColorModel model;
    // The second corner lies left of the first, which gives a region without pixels.
    const RectangularROI none(FloatCartesianPoint(1.0f, 0.0f), FloatCartesianPoint(0.5f, 0.0f));
    ASSERT_EQ(none.getArea(), 0u);
    EXPECT_EQ(model.configure(scene.colour, scene.gray, none, 0, 255), COLOR_MODEL_EMPTY_REGION);
    EXPECT_EQ(model.meanIntensity, 0);
    // With low above high, no grey level lies in the range.
    EXPECT_EQ(model.lowIntensity, 255);
    EXPECT_EQ(model.highIntensity, 0);
    EXPECT_EQ(model.histograms[3].computeTotalValue(), 0u);
}

TEST(ColorModel, MatchStrengthOfSinglePixels)
{
    const ColorModel model = modelOfBins({{7, 5, 1}});
    struct Case {
        const char* name;
        RGBPixel p;
        float strength;
    };
    // The levels weigh 1/16, 1/8, 1/4 and 1/2 from finest to coarsest, and 16/15 scales their sum
    // to 1. A hit in the pixel's own bin counts fully, one in the left, upper or upper-left
    // neighbour 0.6. For (8, 5) the column is 8, 4, 2, 1 on the four grids against the model's 7,
    // 3, 1, 0, so the model is the left neighbour throughout and the result is 0.6.
    const Case cases[] = {
        {"own bin: all four levels", kBin7x5, 1.0f},
        {"left neighbour at every level", kBin8x5, 0.6f},
        // The left, upper-left and upper neighbours of (6, 5) do not hold
        // (7, 5), so the finest level adds nothing: (1/8 + 1/4 + 1/2) 16/15.
        {"right neighbour is not looked at", kBin6x5, 0.93333334f},
        // (8, 6): the model's bin is up-left at the two finer levels, left at the coarser ones.
        {"upper-left neighbour", kBin8x6, 0.6f},
        // (7, 6): up at the two finer levels, the own bin at the coarser ones:
        // (0.6 / 16 + 0.6 / 8 + 1 / 4 + 1 / 2) 16/15.
        {"upper neighbour", kBin7x6, 0.92f},
        {"far away", RGBPixel(200, 20, 20), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(model.computeMatchStrength(c.p), c.strength, 1e-6f) << c.name;
}

TEST(ColorModel, ElementsRoundTrip)
{
    // Red bin 99 lies outside the 64 x 64 grid. The rest come back sorted by green bin, then by
    // red bin, not in the order given here.
    const std::vector<ColorModelElement> elements = {{7, 5, 3}, {63, 0, 9}, {2, 5, 1}, {21, 21, 40}, {99, 1, 5}};
    const ColorModel model = modelOfBins(elements);
    std::vector<ColorModelElement> out(1);
    model.getElementsInto(out);
    ASSERT_EQ(out.size(), 5u);  // appended after the existing entry; bin 99 dropped
    const std::vector<std::tuple<int, int, uint32_t>> expected = {{63, 0, 9}, {2, 5, 1}, {7, 5, 3}, {21, 21, 40}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out[i + 1].redBin, std::get<0>(expected[i]));
        EXPECT_EQ(out[i + 1].greenBin, std::get<1>(expected[i]));
        EXPECT_EQ(out[i + 1].count, std::get<2>(expected[i]));
    }
    ColorModel rebuilt;
    // Configuring from elements must leave a lower grey limit set earlier as it is.
    rebuilt.lowIntensity = 33;
    rebuilt.configure(std::vector<ColorModelElement>(out.begin() + 1, out.end()), model.meanIntensity);
    EXPECT_EQ(rebuilt.lowIntensity, 33);
    for (int level = 0; level < ColorModel::LEVEL_COUNT; ++level) {
        const Histogram2D& a = model.histograms[level];
        const Histogram2D& b = rebuilt.histograms[level];
        EXPECT_TRUE(std::equal(a.getBins(), a.getBins() + a.getBinCount(), b.getBins())) << level;
    }
    // Halving (7, 5) gives (3, 2) on the next coarser grid. On the 8 x 8 grid (2, 5) joins it in
    // bin (0, 0), so the count there is 3 + 1 = 4.
    EXPECT_EQ(model.histograms[2].at(3, 2), 3u);
    EXPECT_EQ(model.histograms[0].at(0, 0), 4u);  // (7, 5) and (2, 5)
}

TEST(ColorMatch, ModelsAgainstEachOther)
{
    float match = -1.0f;
    // The first argument is the reference. Of its 20 counts the model with only (7, 5) holds 10,
    // hence 0.5. Bin (60, 60) stays apart even on the coarsest grid, as (7, 7) against (0, 0) and
    // (2, 2).
    const ColorModel a = modelOfBins({{7, 5, 10}, {21, 21, 10}});
    ASSERT_EQ(computeColorMatch(a, a, match), 0);
    EXPECT_FLOAT_EQ(match, 1.0f);
    // Disjoint at every level.
    ASSERT_EQ(computeColorMatch(a, modelOfBins({{60, 60, 10}}), match), 0);
    EXPECT_FLOAT_EQ(match, 0.0f);
    // Half the reference found bin for bin at every level.
    ASSERT_EQ(computeColorMatch(a, modelOfBins({{7, 5, 10}}), match), 0);
    EXPECT_FLOAT_EQ(match, 0.5f);
    // An empty reference cannot be compared: every level adds 0.
    ASSERT_EQ(computeColorMatch(ColorModel(), a, match), 0);
    EXPECT_FLOAT_EQ(match, 0.0f);
}

TEST(ColorModel, ProbesSelectBinsByHueAndSaturation)
{
    ColorProbe red;
    red.averageColor = {0, 100, 120};
    red.tolerance = {10, 20, 30};
    ColorProbe grey;
    grey.averageColor = {0, 5, 200};
    grey.tolerance = {0, 0, 10};
    ColorProbe black;
    black.averageColor = {0, 0, 20};

    ColorModel model;
    ASSERT_EQ(model.configure({red, black, grey}), 0);
    // The black probe sets the flag and nothing else. The range spans the other two probes, from
    // 120 - 30 = 90 to 200 + 10 = 210, and the mean is (120 + 200) / 2 = 160.
    EXPECT_EQ(model.includesBlack, 1);
    EXPECT_EQ(model.lowIntensity, 90);
    EXPECT_EQ(model.highIntensity, 210);
    EXPECT_EQ(model.meanIntensity, 160);
    const Histogram2D& finest = model.histograms[3];
    EXPECT_EQ(finest.at(21, 21), 1u);  // grey: saturation below 16
    EXPECT_EQ(finest.at(60, 1), 1u);   // reddish, saturated
    EXPECT_EQ(finest.at(1, 60), 0u);   // green
    EXPECT_EQ(finest.at(35, 14), 0u);  // hue 356, saturation 28: too pale for the red probe
    EXPECT_EQ(finest.at(0, 0), 0u);    // blue

    // Without another probe the grey range collapses to 0 and no bin is filled, so the flag is all
    // the model holds.
    ColorModel onlyBlack;
    onlyBlack.configure({black});
    EXPECT_EQ(onlyBlack.includesBlack, 1);
    EXPECT_EQ(onlyBlack.lowIntensity, 0);
    EXPECT_EQ(onlyBlack.highIntensity, 0);
    EXPECT_EQ(onlyBlack.histograms[3].computeTotalValue(), 0u);
}

TEST(ColorModel, ProbeHueRangesWrapAroundZero)
{
    ColorProbe probe;
    // 355 with a tolerance of 20 covers 335 to 375, that is 335 to 359 and 0 to 15.
    probe.averageColor = {355, 100, 120};
    probe.tolerance = {20, 100, 0};
    ColorModel model;
    model.configure({probe});
    int hues[2] = {0, 0};  // how many accepted bins lie each side of 0 degrees
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            if (model.histograms[3].at(x, y) == 0)
                continue;
            int hue = 0;
            int saturation = 0;
            computeHueAndSaturation(computeBinCenterColor(x, y), hue, saturation);
            EXPECT_TRUE(hue >= 335 || hue <= 15) << hue;
            // The tolerance of 100 would admit saturation 0, yet bins paler than 16 stay out, as
            // they count as grey.
            EXPECT_GE(saturation, 16);
            ++hues[hue >= 335 ? 0 : 1];
        }
    }
    EXPECT_GT(hues[0], 0);
    EXPECT_GT(hues[1], 0);
}

TEST(ColorModelThreshold, BinsGreyRangeAndBlack)
{
    const RGBPixel teal(20, 120, 110);
    const RGBPixel dark(5, 5, 8);
    const RGBPixel violet(120, 20, 200);
    const Scene scene({teal, dark, violet, teal, teal, teal});
    ColorModel model;
    // Only the teal pixels 3 to 5 are learnt, so the grey range is the single level 88.
    model.configure(scene.colour, scene.gray, greytest::rectangle(3, 0, 5, 0), 0, 255);
    Image<unsigned char> output(6, 1, static_cast<unsigned char>(7));
    // Region without the last pixel.
    ASSERT_EQ(applyColorModelThreshold(scene.colour, scene.gray, greytest::rectangle(0, 0, 4, 0), model, false, output),
              0);
    // Inside the region a pixel becomes 255 or 0; the sixth lies outside and keeps its 7.
    EXPECT_EQ(greytest::valuesOf(output), (std::vector<int>{255, 0, 0, 255, 255, 7}));
    model.includesBlack = 1;
    model.lowIntensity = 200;  // the teal pixels fall outside the range, black still matches
    applyColorModelThreshold(scene.colour, scene.gray, greytest::rectangle(0, 0, 5, 0), model, false, output);
    EXPECT_EQ(greytest::valuesOf(output), (std::vector<int>{0, 255, 0, 0, 0, 0}));
}

TEST(ColorModelThreshold, SmoothingAveragesPixelsAwayFromTheBorder)
{
    // A 3 x 3 teal image with one violet corner: smoothed, the centre takes
    // 1/16 of the violet and leaves the teal bin; the border pixels keep
    // their own colours.
    const RGBPixel teal(20, 120, 110);
    std::vector<RGBPixel> pixels(9, teal);
    pixels[0] = RGBPixel(120, 20, 200);
    const Scene scene(pixels, 3);
    const Scene reference(std::vector<RGBPixel>(1, teal));
    ColorModel model;
    model.configure(reference.colour, reference.gray, greytest::rectangle(0, 0, 0, 0), 0, 255);
    // Learning from one pixel leaves a grey range of a single level. Opening it up lets the bins
    // alone decide.
    model.lowIntensity = 0;
    model.highIntensity = 255;
    Image<unsigned char> output;
    ASSERT_EQ(applyColorModelThreshold(scene.colour, scene.gray, greytest::rectangle(0, 0, 2, 2), model, true, output),
              0);
    // Smoothed red at the centre is (15 x 20 + 120) / 16 = 26 instead of 20, which moves it from
    // red bin 2 to 3. The first corner is 0 because it is violet itself.
    EXPECT_EQ(greytest::valuesOf(output), (std::vector<int>{0, 255, 255, 255, 0, 255, 255, 255, 255}));
    ASSERT_EQ(applyColorModelThreshold(scene.colour, scene.gray, greytest::rectangle(0, 0, 2, 2), model, false, output),
              0);
    EXPECT_EQ(output.pixels[4], 255);
}

TEST(ColorModelThreshold, Refusals)
{
    const Scene scene(std::vector<RGBPixel>(4, RGBPixel(20, 120, 110)));
    ColorModel model;
    unsigned char buffer[2] = {7, 7};
    // Two pixels for a result that needs four, in memory the image does not own. It cannot be
    // resized, so the call returns 1 and leaves the buffer as it was.
    Image<unsigned char> borrowed(2, 1, buffer, false);
    EXPECT_EQ(applyColorModelThreshold(scene.colour, scene.gray, greytest::rectangle(0, 0, 3, 0), model, false, borrowed),
              1);
    EXPECT_EQ(buffer[0], 7);
    Image<unsigned char> output;
    // The grey image is 3 pixels wide against 4 for the colour image.
    EXPECT_EQ(applyColorModelThreshold(scene.colour, Image<unsigned char>(3, 1), greytest::rectangle(0, 0, 3, 0), model,
                                       false, output),
              1);
    // A region without area only sizes the output.
    Image<unsigned char> sized(1, 1, static_cast<unsigned char>(7));
    const RectangularROI none(FloatCartesianPoint(1.0f, 0.0f), FloatCartesianPoint(0.5f, 0.0f));
    EXPECT_EQ(applyColorModelThreshold(scene.colour, scene.gray, none, model, false, sized), 0);
    // Grown from 1 column to the scene's 4, although there was no pixel to evaluate.
    EXPECT_EQ(sized.width, 4);
}

}  // namespace
}  // namespace lmsx
