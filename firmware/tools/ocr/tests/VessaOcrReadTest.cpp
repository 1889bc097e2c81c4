#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OcrTestSupport.h"
#include "tools/ocr/VessaOcr.h"

using namespace lmsx;
using ocrtest::GreyImage;

namespace vessa_ocr_read_test {

// Block glyphs 6 wide and 10 high, drawn dark on white from their left column.
void drawGlyph(GreyImage& image, char c, int x, int y)
{
    switch (c) {
    case 'I': image.fill(x + 2, y, x + 3, y + 9); break;
    case 'L': image.fill(x, y, x + 1, y + 9); image.fill(x, y + 8, x + 5, y + 9); break;
    case 'T': image.fill(x, y, x + 5, y + 1); image.fill(x + 2, y, x + 3, y + 9); break;
    case 'O': image.fill(x, y, x + 5, y + 9); image.fill(x + 2, y + 2, x + 3, y + 7, 255); break;
    case 'F': image.fill(x, y, x + 1, y + 9); image.fill(x, y, x + 5, y + 1); image.fill(x, y + 4, x + 4, y + 5); break;
    default: break;
    }
}

GreyImage line(const std::string& text, int gap = 4)
{
    GreyImage image(static_cast<int>(text.size()) * (6 + gap) + 10, 20);
    for (size_t i = 0; i < text.size(); ++i) drawGlyph(image, text[i], 5 + static_cast<int>(i) * (6 + gap), 5);
    return image;
}

void train(VessaOcr& engine, const std::string& glyphs)
{
    for (char c : glyphs) {
        GreyImage image(20, 20);
        drawGlyph(image, c, 7, 5);
        ocrtest::useImage(engine, image);
        engine.OcrTrainChar(static_cast<unsigned char>(c), 0, image.pixels.data(), image.whole(), 0, 100, 0);
        ASSERT_EQ(engine.AddToOcrList(), 0);
    }
}

std::string read(VessaOcr& engine, const GreyImage& image, int* count = nullptr, int maxChars = 255)
{
    char text[VessaOcr::TEXT_CAPACITY];
    ocrtest::useImage(engine, image);
    const int n = engine.Read_Segmented(image.pixels.data(), image.whole(), 0, 100, text, 1, -1, maxChars);
    if (count != nullptr) *count = n;
    return text;
}

TEST(VessaOcrFeatures, RunsAreExtendedByOneSample)
{
    VessaOcr engine;
    // Column 0 of a 32 x 25 box samples x = ((j + 1) * 32 * 32) >> 10 = j + 1.
    GreyImage image(32, 25);
    image.fill(4, 0, 6, 24);    // samples 3..5
    image.fill(31, 0, 31, 24);  // samples 30, 31
    ocrtest::useImage(engine, image);
    char out[VessaOcrCharTag::TEXT_SIZE];
    engine.OcrReadString(out, image.pixels.data(), image.whole(), 0, 100, 0, nullptr);
    EXPECT_EQ(engine.WorkingRecord().features[0], 0x78u | 0xC0000000u);
    EXPECT_EQ(engine.WorkingRecord().kind, 0x8003u);
}

TEST(VessaOcrMatching, ExactRecordsConfidenceAndFields)
{
    VessaOcr engine;
    train(engine, "ILTOL");
    GreyImage image = line("T");
    char out[VessaOcrCharTag::TEXT_SIZE];
    ocrtest::useImage(engine, image);
    const _srect box{5, 10, 14, 5};
    EXPECT_EQ(engine.OcrReadString(out, image.pixels.data(), box, 0, 100, 0, nullptr), 0);
    EXPECT_STREQ(out, "T");
    EXPECT_EQ(engine.BestScore(), 1000);

    GreyImage l = line("L");
    ocrtest::useImage(engine, l);
    engine.OcrReadString(out, l.pixels.data(), box, 0, 100, 0, nullptr);
    EXPECT_EQ(engine.BestIndex(), 4);  // the later of two identical records

    const struct {
        const char* field;
        const char* text;
        int result;
    } fields[] = {
        {"IO", "?", 0},  {"\x02T\x03", "T", 0}, {" ", " ", 0},
        {"\x07Z", "Z", 1}, {"\xFF", "?", 1},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(engine.OcrReadString(out, l.pixels.data(), box, 0, 100, 0, f.field), f.result) << f.text;
    }
    ocrtest::useImage(engine, image);
    for (const auto& f : fields) {
        engine.OcrReadString(out, image.pixels.data(), box, 0, 100, 0, f.field);
        EXPECT_STREQ(out, f.text) << f.field;
    }
    engine.OcrSetConfidence(2.0f);
    engine.OcrReadString(out, image.pixels.data(), box, 0, 100, 0, nullptr);
    EXPECT_STREQ(out, "?");
}

TEST(VessaOcrMatching, HybridGoldAndSizeCheck)
{
    VessaOcr engine;
    train(engine, "ILTO");
    GreyImage image = line("T");
    ocrtest::useImage(engine, image);
    const _srect box{5, 10, 14, 5};
    char out[VessaOcrCharTag::TEXT_SIZE];

    // The hybrid matcher takes the first record that correlates well enough
    // (an empty column mask correlates fully), unless asked for the best.
    engine.SetHybrid(1);
    engine.OcrReadString(out, image.pixels.data(), box, 0, 100, 0, nullptr);
    EXPECT_STREQ(out, "I");
    engine.ReturnBestChar(1);
    engine.OcrReadString(out, image.pixels.data(), box, 0, 100, 0, nullptr);
    EXPECT_STREQ(out, "T");
    EXPECT_EQ(engine.BestScore(), 1000 / 4 + 750);
    engine.SetHybrid(0);

    // A gold 'T' that differs from the read one in one edge column.
    VessaOcrCharTag gold = engine.GetFontPtr()->next->next->record;
    gold.features[25] ^= 0x3u;  // bits 0, 1: 6 each
    gold.kind |= VessaOcrCharTag::GOLD_BIT;
    engine.Vessa_pAddToOcrList(&gold);
    engine.SetGoldChar(nullptr, 1);
    engine.OcrReadString(out, image.pixels.data(), box, 0, 100, 0, nullptr);
    EXPECT_STREQ(out, "T");
    EXPECT_EQ(engine.BestScore(), (4000 - 12) / 4);
    engine.SetGoldChar(nullptr, 0);

    // Trained 6 x 10; a box three times as wide fails the size check.
    engine.UseHW(1);
    engine.SetAspectRatio(145);
    const _srect wide{5, 22, 14, 5};
    engine.OcrReadString(out, image.pixels.data(), wide, 0, 100, 0, nullptr);
    EXPECT_STREQ(out, "?");
}

// "none" for -1, "exact" for 1000, "partial" between.
std::string scoreBand(int32_t score)
{
    return score < 0 ? "none" : score == 1000 ? "exact" : "partial";
}

TEST(VessaOcrMatching, RivalBeyondTheFieldString)
{
    VessaOcr engine;
    train(engine, "ILO");
    // Patterns: the F's shape named LOGO, the T's named T.
    const std::pair<char, const char*> patterns[] = {{'F', "LOGO"}, {'T', "T"}};
    for (const auto& [glyph, label] : patterns) {
        GreyImage image(20, 20);
        drawGlyph(image, glyph, 7, 5);
        ocrtest::useImage(engine, image);
        engine.OcrTrainChar(label, 0, image.pixels.data(), image.whole(), 0, 100, 0);
        ASSERT_EQ(engine.AddToOcrList(), 0);
    }
    const struct {
        const char* what;
        char printed;
        const char* field;  // of position 0; null for none
        int hybrid;
        float confidence;
        const char* allowed;
        const char* rival;
        const char* text;  // of the best rival
    } cases[] = {
        {"a pattern where an L is expected", 'F', "\x02L\x03", 0, 0.7f, "none", "exact", "LOGO"},
        {"the pattern named T is the expected T", 'T', "\x02T\x03", 0, 0.7f, "exact", "none", ""},
        // The I correlates fully with the T as well (see above), and comes first.
        {"by correlation", 'T', "\x02O\x03", 1, 0.7f, "none", "exact", "I"},
        {"nothing is within the limits", 'T', "\x02I\x03", 0, 0.0f, "none", "none", ""},
        {"no field string", 'T', nullptr, 0, 0.7f, "none", "none", ""},
        {"a literal position", 'T', "\x07T", 0, 0.7f, "none", "none", ""},
        {"a space position", 'T', " ", 0, 0.7f, "none", "none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.SetHybrid(c.hybrid);
        engine.ReturnBestChar(c.hybrid);
        engine.OcrSetConfidence(c.confidence);
        engine.ClearFieldString(-1);
        if (c.field != nullptr) {
            ASSERT_NE(engine.AddFieldString(c.field, 0), 0);
        }
        const GreyImage image = line(std::string(1, c.printed));
        ASSERT_EQ(read(engine, image).size(), 1u);
        const VessaOcr::FieldRival rival = engine.RivalBeyondField(image.pixels.data(), 0);
        EXPECT_EQ(scoreBand(rival.allowedScore), c.allowed);
        EXPECT_EQ(scoreBand(rival.rivalScore), c.rival);
        EXPECT_STREQ(rival.rivalText, c.text);
    }
}

TEST(VessaOcrMatching, DecodeAndSimilarity)
{
    VessaOcr engine;
    VessaOcrCharTag a;
    VessaOcrCharTag b;
    for (int k = 0; k < 50; ++k) a.features[k] = b.features[k] = 0x00FF00F0u;
    a.height = b.height = 20.0f;
    a.width = b.width = 10.0f;
    EXPECT_EQ(engine.Vessa_Decode(&a, &b), 1000);
    EXPECT_EQ(engine.Singularity(&a, &b), 1000);
    EXPECT_EQ(engine.Singularity(&a, nullptr), -1);
    b.features[0] = ~a.features[0];
    EXPECT_LT(engine.Vessa_Decode(&a, &b), 1000);
    EXPECT_EQ(engine.CalcScore(a.features, b.features), 1000 - 32 / 8 - 32 / 2);
}

TEST(VessaOcrRead, SyntheticLines)
{
    VessaOcr engine;
    train(engine, "ILTOF");
    int count = 0;
    EXPECT_EQ(read(engine, line("FLOTI"), &count), "FLOTI");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(engine.CharScore(0), 1000);
    int32_t lo = -1;
    int32_t hi = -1;
    _srect box;
    int32_t length = 0;
    engine.OcrStats(2, &lo, &hi, &box, &length);
    EXPECT_EQ(box, (_srect{25, 30, 14, 5}));
    EXPECT_EQ(length, 1);

    EXPECT_EQ(read(engine, GreyImage(60, 20), &count), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(read(engine, line("LOT"), &count, 0), "L");  // maxChars 0 reads one
    EXPECT_EQ(read(engine, line("LOT"), &count, 300), "LOT");

    engine.SetSpacing(3);
    char text[VessaOcr::TEXT_CAPACITY];
    GreyImage tight = line("OOO", 2);
    ocrtest::useImage(engine, tight);
    EXPECT_EQ(engine.Read_Segmented(tight.pixels.data(), tight.whole(), 0, 100, text, 3, -1, 255), 1);

    GreyImage speck = line("LOT");
    speck.fill(45, 8, 46, 9);  // 4 ink pixels: below the minimum, takes no position
    EXPECT_EQ(read(engine, speck, &count), "LOT");

    engine.FlipOrigin(1);
    EXPECT_EQ(read(engine, line("TOIL")), "TOIL");
}

TEST(VessaOcrRead, TallBoxIsCutToTheRowsWithMostInk)
{
    VessaOcr engine;
    GreyImage image(30, 50);
    image.fill(5, 5, 10, 44);   // 40 rows of a thin bar
    image.fill(5, 20, 20, 39);  // 20 rows of a wide block
    ocrtest::useImage(engine, image);
    engine.SetBoxSize(0, 999, 0, 20);
    const _srect cut = engine.Vessa_Split(image.pixels.data(), _srect{5, 20, 44, 5}, 0, 100, 20);
    EXPECT_EQ(cut.top, 20);
    EXPECT_EQ(cut.bottom, 39);
}

// Stops after a number of hook calls, as a tool's time limit does.
class Deadline : public VessaOcr {
public:
    int callsLeft = 0;
    int CheckTime() override { return callsLeft-- > 0 ? 1 : 0; }
};

TEST(VessaOcrRead, TimeOutReportsNoPositions)
{
    for (int calls : {0, 3, 8}) {
        Deadline engine;
        train(engine, "ILTOF");
        engine.callsLeft = calls;
        int count = -1;
        read(engine, line("FLOTIFLOTI"), &count);
        EXPECT_EQ(count, 0) << calls;
        EXPECT_TRUE(engine.IsAborted()) << calls;
        EXPECT_EQ(engine.PositionMatch(0), -1);
        EXPECT_EQ(engine.CharScore(0), 0);
    }
}

TEST(VessaOcrRead, LineTextIsBoundedWithLongPatternLabels)
{
    VessaOcr engine;
    const std::string label(59, 'P');
    GreyImage single(20, 20);
    single.fill(8, 5, 10, 12);
    ocrtest::useImage(engine, single);
    engine.OcrTrainChar(label.c_str(), 0, single.pixels.data(), single.whole(), 0, 100, 0);
    engine.AddToOcrList();

    GreyImage image(255 * 5 + 10, 20);
    for (int i = 0; i < 255; ++i) image.fill(5 + 5 * i, 5, 7 + 5 * i, 12);
    int count = 0;
    const std::string text = read(engine, image, &count);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(text.size(), VessaOcr::TEXT_CAPACITY - 1);
    EXPECT_EQ(text.substr(0, 59), label);
}

TEST(VessaOcrTraining, BoxesLabelsPiecesGoldAndResize)
{
    VessaOcr engine;
    GreyImage strokes(40, 20);
    strokes.fill(5, 4, 7, 15);
    strokes.fill(12, 2, 14, 12);
    ocrtest::useImage(engine, strokes);
    engine.OcrTrainChar('A', 0, strokes.pixels.data(), strokes.whole(), 0, 100, 0);
    EXPECT_EQ(engine.GetWidth(), 10);
    EXPECT_EQ(engine.GetHeight(), 14);

    engine.OcrTrainChar(std::string(70, 'x').c_str(), 0, strokes.pixels.data(), strokes.whole(), 0, 100, 0);
    EXPECT_EQ(std::strlen(engine.WorkingRecord().label), 59u);
    EXPECT_EQ(engine.WorkingRecord().character, 0xFF);

    VessaOcr pieces;
    GreyImage wide(120, 20);
    wide.fill(10, 5, 109, 14);
    for (int x = 12; x < 108; x += 7) wide.fill(x, 7, x + 2, 12, 255);
    ocrtest::useImage(pieces, wide);
    pieces.SetAdapt(1, 1, 4);  // segmentation finds its own ink level
    pieces.UseAltThresh(3);
    ASSERT_EQ(pieces.ShootAndGoTrain(wide.pixels.data(), wide.whole(), "WIDE"), 1);
    ASSERT_EQ(pieces.GetFontSize(), 3 * 344);
    const VessaOcrFontNode* first = pieces.GetFontPtr();
    EXPECT_EQ(first->record.pieces, 0x103u);
    EXPECT_EQ(first->record.width, 33.0f);
    EXPECT_EQ(first->next->next->record.width, 34.0f);
    char out[VessaOcr::TEXT_CAPACITY];
    EXPECT_EQ(pieces.ShootAndGo(wide.pixels.data(), wide.whole(), out), 1);
    EXPECT_STREQ(out, "WIDE");

    VessaOcr gold;
    train(gold, "LOL");
    VessaOcrCharTag b;
    b.character = 'L';
    for (VessaOcrFontNode* n = gold.GetFontPtr(); n != nullptr; n = n->next) {
        if (n->record.character == 'L') n->record.kind |= VessaOcrCharTag::GOLD_BIT;
    }
    gold.SetGoldChar(&gold.GetFontPtr()->next->next->record, 1);
    int golds = 0;
    for (VessaOcrFontNode* n = gold.GetFontPtr(); n != nullptr; n = n->next) {
        golds += (n->record.kind & VessaOcrCharTag::GOLD_BIT) != 0 ? 1 : 0;
    }
    EXPECT_EQ(golds, 1);
    gold.GetFontPtr()->record.height = 25.0f;
    gold.Resize(0.5f);
    EXPECT_EQ(gold.GetFontPtr()->record.height, 13.0f);
    EXPECT_DOUBLE_EQ(gold.BisectionSqrt(-1.0, 1.0), -1.0);
    EXPECT_NEAR(gold.BisectionSqrt(100.0, 1.0), 10.0, 0.5);
}

}  // namespace vessa_ocr_read_test
