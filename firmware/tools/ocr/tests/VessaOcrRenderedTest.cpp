// Fonts trained from characters rendered by ImageMagick with DejaVu Sans Mono,
// then whole lines rendered the same way read back.
#include <gtest/gtest.h>

#include <string>

#include "OcrTestSupport.h"
#include "tools/ocr/VessaOcr.h"

using namespace lmsx;
using ocrtest::GreyImage;

namespace vessa_ocr_rendered_test {

constexpr int kPointSize = 32;
constexpr const char* kCharset = "0123456789ABCDEFGHJKLMNPRSTUVXYZ";
constexpr const char* kLine = "AB12CD34EF56GH78JK90";
constexpr const char* kNoise = "-seed 7 -attenuate 2 +noise Gaussian";

class VessaOcrRendered : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ocrtest::canRender()) return;
        for (const char* c = kCharset; *c != '\0'; ++c) {
            glyphs_[static_cast<unsigned char>(*c)] = ocrtest::render(std::string(1, *c), 48, 64, kPointSize);
        }
    }

    void SetUp() override
    {
        if (!ocrtest::canRender()) GTEST_SKIP() << "ImageMagick or DejaVu Sans Mono missing";
        // As the OCR/OCV tool configures the engine.
        engine_.SetSubChar(26);
        engine_.OcrSetConfidence(0.70f);
        for (const char* c = kCharset; *c != '\0'; ++c) {
            const GreyImage& glyph = glyphs_[static_cast<unsigned char>(*c)];
            ASSERT_EQ(glyph.width, 48) << *c;
            ocrtest::useImage(engine_, glyph);
            engine_.OcrTrainChar(static_cast<unsigned char>(*c), 0, glyph.pixels.data(), glyph.whole(), 0, 128, 0);
            ASSERT_EQ(engine_.AddToOcrList(), 0);
        }
    }

    std::string read(const GreyImage& image, int lo, int hi, int spacing = 1)
    {
        char text[VessaOcr::TEXT_CAPACITY];
        ocrtest::useImage(engine_, image);
        const int count = engine_.Read_Segmented(image.pixels.data(), image.whole(), lo, hi, text, spacing, -1, 255);
        EXPECT_EQ(count, static_cast<int>(std::string(text).size()));
        return text;
    }

    VessaOcr engine_;
    static inline GreyImage glyphs_[256];
};

TEST_F(VessaOcrRendered, LinesReadBack)
{
    const struct {
        const char* what;
        const char* extra;
        int high;       // ink bound
        int lineWidth;  // ink pixels that make a column or row part of a character
        int spacing;    // blank columns that end a character
    } variants[] = {
        {"upright", "", 128, 1, 1},
        {"rotated", "-virtual-pixel white -distort SRT 2", 128, 1, 1},
        {"noisy", kNoise, 90, 2, 2},
    };
    for (const auto& v : variants) {
        const GreyImage image = ocrtest::render(kLine, 640, 80, kPointSize, v.extra);
        ASSERT_EQ(image.width, 640) << v.what;
        engine_.SetLineWidth(v.lineWidth);
        EXPECT_EQ(read(image, 0, v.high, v.spacing), kLine) << v.what;
        for (int i = 0; i < 20; ++i) EXPECT_GT(engine_.CharScore(i), 700) << v.what << " position " << i;
    }
}

TEST_F(VessaOcrRendered, AdaptiveLevelsReadTheNoisyLine)
{
    const GreyImage image = ocrtest::render(kLine, 640, 80, kPointSize, kNoise);
    for (int method = 0; method < 4; ++method) {
        engine_.SetAdapt(1, 1, 16);
        engine_.SetLineWidth(2);
        engine_.UseAltThresh(method);
        engine_.SetCharDensity(5);  // method 3: about the line's share of ink
        EXPECT_EQ(read(image, 0, 255, 2), kLine) << "method " << method;
    }
}

TEST_F(VessaOcrRendered, FieldStringsRestrictEachPosition)
{
    const GreyImage image = ocrtest::render(kLine, 640, 80, kPointSize);
    const std::string expected = "AB12CD34EF56GH78JK9O";  // the last but one changed
    for (size_t i = 0; i < expected.size(); ++i) {
        const char field[] = {0x02, expected[i], 0x03, 0};
        ASSERT_NE(engine_.AddFieldString(field, static_cast<int>(i)), 0);
    }
    const std::string text = read(image, 0, 128);
    EXPECT_EQ(text.substr(0, 19), std::string(kLine).substr(0, 19));
    EXPECT_EQ(text[19], 26);  // the 0 matches nothing it may be
}

}  // namespace vessa_ocr_rendered_test
