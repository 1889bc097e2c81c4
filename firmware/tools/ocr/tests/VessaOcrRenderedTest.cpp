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
    // Every character in one rendering, each alone in its cell.
    static void SetUpTestSuite()
    {
        if (!ocrtest::canRender()) return;
        cells_ = ocrtest::renderCells(kCharset, kCell, 64, kPointSize, ocrtest::kFont);
    }

    void SetUp() override
    {
        if (!ocrtest::canRender()) GTEST_SKIP() << "ImageMagick or DejaVu Sans Mono missing";
        ASSERT_FALSE(cells_.pixels.empty()) << cells_.problem;
        // As the OCR/OCV tool configures the engine.
        engine_.SetSubChar(26);
        engine_.OcrSetConfidence(0.70f);
        ASSERT_TRUE(ocrtest::trainCells(engine_, cells_, kCharset, kCell));
    }

    // The line of the tests, rendered with the further operators.
    static GreyImage line(const std::string& extra = "")
    {
        return ocrtest::render(kLine, 640, 80, kPointSize, extra);
    }

    std::string read(const GreyImage& image, int lo, int hi, int spacing = 1)
    {
        char text[VessaOcr::TEXT_CAPACITY];
        ocrtest::useImage(engine_, image);
        const int count = engine_.Read_Segmented(image.pixels.data(), image.whole(), lo, hi, text, spacing, -1, 255);
        EXPECT_EQ(count, static_cast<int>(std::string(text).size()));
        return text;
    }

    static constexpr int kCell = 48;
    VessaOcr engine_;
    static inline GreyImage cells_;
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
        const GreyImage image = line(v.extra);
        ASSERT_EQ(image.width, 640) << v.what << ": " << image.problem;
        engine_.SetLineWidth(v.lineWidth);
        EXPECT_EQ(read(image, 0, v.high, v.spacing), kLine) << v.what;
        for (int i = 0; i < 20; ++i) EXPECT_GT(engine_.CharScore(i), 700) << v.what << " position " << i;
    }
}

TEST_F(VessaOcrRendered, AdaptiveLevelsReadTheNoisyLine)
{
    const GreyImage image = line(kNoise);
    ASSERT_EQ(image.width, 640) << image.problem;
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
    const GreyImage image = line();
    ASSERT_EQ(image.width, 640) << image.problem;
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
