#include <gtest/gtest.h>

#include "OcrTestSupport.h"
#include "tools/ocr/VessaOcr.h"

using namespace lmsx;
using ocrtest::GreyImage;

namespace vessa_ocr_threshold_test {

// Dark bars on a light ground: about 18% ink in every band.
GreyImage bars(int width, int height)
{
    GreyImage image(width, height, 200);
    for (int x = 2; x + 1 < width; x += 11) image.fill(x, 2, x + 1, height - 3, 20);
    return image;
}

TEST(VessaOcrThresholds, UniformAndTinyRects)
{
    VessaOcr engine;
    GreyImage grey(30, 10, 128);
    ocrtest::useImage(engine, grey);
    EXPECT_EQ(engine.Calc_Threshold4(grey.pixels.data(), grey.whole()), 0);
    engine.SetAdapt(1, 0, 4);
    EXPECT_EQ(engine.Calc_Threshold4(grey.pixels.data(), grey.whole()), 255);
    EXPECT_EQ(engine.Calc_Threshold2(grey.pixels.data(), _srect{0, 2, 2, 0}), 0x8080);
    EXPECT_EQ(engine.Vessa_PCount(grey.pixels.data(), _srect{-1, 2, 2, 0}, 0, 255), -1);
    EXPECT_EQ(engine.Vessa_PCount(grey.pixels.data(), _srect{0, 2, 2, 0}, 128, 128), 9);
}

TEST(VessaOcrThresholds, EveryMethodSplitsInkFromGround)
{
    GreyImage image = bars(110, 30);
    for (int method = 0; method < 4; ++method) {
        VessaOcr engine;
        ocrtest::useImage(engine, image);
        engine.SetAdapt(1, 1, 4);
        engine.UseAltThresh(method);
        engine.SetCharDensity(15);
        ASSERT_EQ(engine.Vessa_FindAdaptLevels(image.pixels.data(), image.whole()), 110);
        ASSERT_EQ(engine.BandCount(), 1);
        EXPECT_GE(engine.BandLevel(0), 20) << "method " << method;
        EXPECT_LT(engine.BandLevel(0), 200) << "method " << method;
    }
}

TEST(VessaOcrThresholds, BandLayouts)
{
    GreyImage image = bars(40, 10);
    VessaOcr engine;
    ocrtest::useImage(engine, image);
    engine.UseAltThresh(3);
    engine.SetAdapt(2, 1, 4);
    // The band modes answer the band width, 40 / 4.
    ASSERT_EQ(engine.Vessa_FindAdaptLevels(image.pixels.data(), image.whole()), 10);
    ASSERT_EQ(engine.BandCount(), 5);
    const int ends[] = {10, 10, 20, 30, 39};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(engine.BandEnd(k), ends[k]) << k;
    const int step = engine.BandLevel(1) - engine.BandLevel(0);
    EXPECT_EQ(engine.BandLevel(3) - engine.BandLevel(2), step);
    engine.SetAdapt(3, 1, 4);
    ASSERT_EQ(engine.Vessa_FindAdaptLevels(image.pixels.data(), image.whole()), 10);
    ASSERT_EQ(engine.BandCount(), 5);
    // Off and one level answer the rectangle's width, with one band.
    for (int mode : {0, 1}) {
        engine.SetAdapt(mode, 1, 4);
        EXPECT_EQ(engine.Vessa_FindAdaptLevels(image.pixels.data(), image.whole()), 40) << mode;
        EXPECT_EQ(engine.BandCount(), 1) << mode;
        EXPECT_EQ(engine.BandEnd(0), 39) << mode;
    }

    GreyImage narrow = bars(7, 10);
    ocrtest::useImage(engine, narrow);
    engine.SetAdapt(3, 1, 4);
    EXPECT_EQ(engine.Vessa_FindAdaptLevels(narrow.pixels.data(), narrow.whole()), 1);
    EXPECT_EQ(engine.BandCount(), 1);

    GreyImage flat = bars(36, 1);
    ocrtest::useImage(engine, flat);
    EXPECT_EQ(engine.Vessa_FindAdaptLevels(flat.pixels.data(), flat.whole()), -1);
    char text[VessaOcr::TEXT_CAPACITY];
    EXPECT_EQ(engine.Read_Segmented(flat.pixels.data(), flat.whole(), 0, 255, text, 1, -1, 255), 0);
    EXPECT_STREQ(text, "");
}

TEST(VessaOcrThresholds, HistogramHelpers)
{
    GreyImage image(20, 20, 100);
    image.fill(0, 0, 19, 9, 50);
    VessaOcr engine;
    ocrtest::useImage(engine, image);
    double edges[20];
    int32_t counts[20];
    EXPECT_EQ(engine.Ocrpgroup(image.pixels.data(), image.whole(), edges, counts, 0, 255), 100);
    EXPECT_DOUBLE_EQ(edges[0], 50.0);
    EXPECT_EQ(counts[0], 50);
    EXPECT_EQ(counts[19], 50);
    EXPECT_DOUBLE_EQ(engine.Ocrxbar(image.pixels.data(), image.whole(), 0, 255), 75.0);
    EXPECT_DOUBLE_EQ(engine.Ocrstddev(image.pixels.data(), image.whole(), 0, 255), 25.0);
    EXPECT_EQ(engine.Ocrpgroup(image.pixels.data(), image.whole(), edges, counts, 200, 255), -1);
}

}  // namespace vessa_ocr_threshold_test
