#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OcrTestSupport.h"
#include "messaging/ByteOrder.h"
#include "tools/ocr/VessaOcr.h"

using namespace lmsx;

namespace vessa_ocr_settings_test {

TEST(VessaOcrSettings, DefaultsAndClamps)
{
    VessaOcr engine;
    const VessaOcrSettings& s = engine.Settings();
    EXPECT_EQ(s.pixelMode, -1);
    EXPECT_EQ(s.subChar, '?');
    EXPECT_EQ(s.rowWidth, 640);
    EXPECT_EQ(s.confidence, 921);
    EXPECT_EQ(s.bands, 4);
    EXPECT_EQ(s.minPixels, 20);
    EXPECT_EQ(s.aspectRatio, 400);

    engine.SetAdapt(3, 1, 60);
    EXPECT_EQ(s.bands, 50);
    engine.SetAdapt(3, 1, 2);
    EXPECT_EQ(s.bands, 4);
    engine.SetBoxSize(-5, -30, 0, 0);
    EXPECT_EQ(s.minWidth, 0);
    EXPECT_EQ(s.maxWidth, 30);
    EXPECT_TRUE(s.splitWide);
    EXPECT_EQ(s.minHeight, 0);
    EXPECT_EQ(s.maxHeight, 1);
    engine.SetLineWidth(0);
    EXPECT_EQ(s.lineWidth, 1);
    engine.SetMinGap(-3);
    EXPECT_EQ(s.minGap, 1);
    engine.SetHybrid(7);
    EXPECT_EQ(s.hybrid, 1);

    const struct {
        float fraction;
        int32_t stored;
    } confidences[] = {{1.5f, 1024}, {0.9f, 921}, {2.0f, 2048}, {0.7f, 716}};
    for (const auto& c : confidences) {
        engine.OcrSetConfidence(c.fraction);
        EXPECT_EQ(s.confidence, c.stored) << c.fraction;
    }
}

TEST(VessaOcrSettings, PixelModes)
{
    VessaOcr engine;
    engine.SetIWidth(2);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    engine.SetRGBAccess(-2);
    EXPECT_EQ(engine.lImageVal(bytes, 1, 2), 6);

    // 32-bit big-endian words: R in bits 0-7, G 8-15, B 16-23.
    auto word = [](uint32_t r, uint32_t g, uint32_t b) {
        std::array<unsigned char, 4> w{};
        storeBE32(w.data(), r | (g << 8) | (b << 16));
        return w;
    };
    const struct {
        int mode;
        std::array<unsigned char, 4> pixel;
        int32_t value;
    } cases[] = {
        {0, word(255, 0, 0), 76},    {1, word(10, 20, 30), 10},   {2, word(10, 20, 30), 20},
        {3, word(10, 20, 30), 30},   {-1, word(10, 20, 30), 255}, {9, word(30, 60, 90), 59},
        {7, word(80, 80, 80), 80},   {7, word(255, 0, 0), 0},     {8, word(0, 50, 90), 0},
        {8, word(100, 100, 100), 0}, {12, word(200, 0, 0), 0},    {13, word(0, 0, 0), 105},
    };
    for (const auto& c : cases) {
        engine.SetRGBAccess(c.mode);
        engine.SetIWidth(1);
        EXPECT_EQ(engine.lImageVal(c.pixel.data(), 0, 0), c.value) << "mode " << c.mode;
    }
}

TEST(VessaOcrSettings, FieldStrings)
{
    VessaOcr engine;
    const std::string tooLong(300, 'x');
    EXPECT_EQ(engine.AddFieldString("AB", 3), 515);
    EXPECT_EQ(engine.AddFieldString(tooLong.c_str(), 3), 0);
    EXPECT_EQ(engine.AddFieldString("", 3), 0);
    EXPECT_EQ(engine.AddFieldString("A", 256), 0);
    EXPECT_EQ(engine.AddFieldString(nullptr, 3), 3);
}

}  // namespace vessa_ocr_settings_test
