// The decoder kit on symbols made by zint: what each family reads, where it
// says the corners are, images that abort ZXing-cpp alone, colours,
// dot-peened marks, the failure records and the time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "barcode/BarcodeKit.h"
#include "barcode/KitSupport.h"
#include "barcode/tests/SteppingClock.h"
#include "barcode/tests/ZintSymbols.h"

namespace lmsx {
namespace barcode_kit_test {

using zint_symbols::Canvas;
using zint_symbols::Modules;

std::string dataOf(const unsigned char* data, int32_t length)
{
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

class LinearKit {
public:
    explicit LinearKit(TL_OptMode options)
    {
        decoder_ = Connect_L_Decoder(480, 640);
        options_ = Create_L_Options(decoder_, options);
    }
    ~LinearKit()
    {
        Delete_L_Options(options_);
        Disconnect_L_Decoder(decoder_);
    }
    int decode(Canvas& canvas)
    {
        std::vector<unsigned char*> rows = canvas.rows();
        return DecodeBitsF(options_, canvas.height, canvas.width, rows.data());
    }
    const TL_ImageInfo* info() { return GetL_ImageInfo(options_); }
    const TL_Info* symbol(int i) { return GetL_Info(options_, i); }

private:
    void* decoder_ = nullptr;
    void* options_ = nullptr;
};

TL_OptMode linearOptions(int32_t symbology, int32_t direction = 0)
{
    TL_OptMode o;
    o.symbolsToRead = 1;
    o.symbology = symbology;
    o.pharmacodeDirection = direction;
    return o;
}

struct LinearCase {
    const char* zintType;
    const char* data;
    int32_t symbology;
    const char* expected;
};

class LinearKitTest : public testing::TestWithParam<LinearCase> {};

TEST_P(LinearKitTest, ReadsEachSymbologyUprightAndTurned)
{
    const LinearCase& c = GetParam();
    const Modules m = zint_symbols::make(c.zintType, c.data);
    ASSERT_GT(m.width, 0) << c.zintType;
    for (double angle : {0.0, 90.0, 180.0, 270.0}) {
        Canvas canvas(640, 480);
        const double rowHeight = c.symbology == TL_POSTNET ? 8 : c.symbology == TL_IMB ? 6 : 60;
        zint_symbols::paint(canvas, m, 2, rowHeight, 320, 240, angle);
        // Pharmacode is read in the direction the options give.
        const int direction = angle == 90.0 ? 1 : angle == 180.0 ? 2 : angle == 270.0 ? 3 : 0;
        LinearKit kit(linearOptions(c.symbology, direction));
        ASSERT_EQ(kit.decode(canvas), 1) << c.zintType << " at " << angle;
        const TL_Info* s = kit.symbol(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(dataOf(s->data, s->length), c.expected) << c.zintType << " at " << angle;
        EXPECT_EQ(s->symbology, c.symbology);
        EXPECT_EQ(kit.info()->status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Symbologies, LinearKitTest,
    testing::Values(LinearCase{"CODE128", "LMSX-128", TL_CODE128, "LMSX-128"},
                    LinearCase{"CODE39", "ABC123", TL_CODE39, "ABC123"},
                    LinearCase{"CODABAR", "A123456B", TL_CODABAR, "123456"},
                    LinearCase{"C25INTER", "12345678", TL_INTERLEAVED_2_OF_5, "12345678"},
                    LinearCase{"EANX", "590123412345", TL_EAN13, "5901234123457"},
                    LinearCase{"EANX", "9638507", TL_EAN8, "96385074"},
                    LinearCase{"UPCE", "0123456", TL_UPCE, "01234565"},
                    LinearCase{"POSTNET", "12345", TL_POSTNET, "12345"},
                    LinearCase{"USPS_IMAIL", "01234567094987654321-01234567891", TL_IMB,
                               "0123456709498765432101234567891"},
                    LinearCase{"PHARMA", "1234", TL_PHARMACODE, "1234"}));

// Images on which ZXing-cpp 1.4, called on the whole image, aborts the
// process: it finds two linear results of one format and the first was read
// on more than one line.
struct AbortCase {
    const char* what;
    const char* zintType;
    const char* data;
    int32_t symbology;
    double module;
    double rowHeight;
    double angle;
    bool twoLabels;  // the same symbol above and below the middle
    int expectedReads;
    const char* expected;
};

void PrintTo(const AbortCase& c, std::ostream* os)
{
    *os << c.what;
}

class LinearAbortTest : public testing::TestWithParam<AbortCase> {};

TEST_P(LinearAbortTest, ReadsWithoutEndingTheProcess)
{
    const AbortCase& c = GetParam();
    const Modules m = zint_symbols::make(c.zintType, c.data);
    ASSERT_GT(m.width, 0);
    Canvas canvas(640, 480);
    if (c.twoLabels) {
        zint_symbols::paint(canvas, m, c.module, c.rowHeight, 320, 120, c.angle);
        zint_symbols::paint(canvas, m, c.module, c.rowHeight, 320, 360, c.angle);
    } else {
        zint_symbols::paint(canvas, m, c.module, c.rowHeight, 320, 240, c.angle);
    }
    TL_OptMode o = linearOptions(c.symbology);
    o.symbolsToRead = 2;
    LinearKit kit(o);
    ASSERT_EQ(kit.decode(canvas), c.expectedReads) << c.what;
    for (int i = 0; i < c.expectedReads; ++i) {
        EXPECT_EQ(dataOf(kit.symbol(i)->data, kit.symbol(i)->length), c.expected) << c.what;
    }
    if (c.twoLabels) {
        // One read per label, the upper one first.
        EXPECT_LT(kit.symbol(0)->corners[1][0], 240);
        EXPECT_GT(kit.symbol(1)->corners[1][0], 240);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, LinearAbortTest,
    testing::Values(AbortCase{"UPC-E 43", "UPCE", "0123456", TL_UPCE, 1, 60, 43, false, 1, "01234565"},
                    AbortCase{"UPC-E 44", "UPCE", "0123456", TL_UPCE, 1, 60, 44, false, 1, "01234565"},
                    // Exactly on the diagonal the one-pixel modules are too ragged to read.
                    AbortCase{"UPC-E 45", "UPCE", "0123456", TL_UPCE, 1, 60, 45, false, 0, ""},
                    AbortCase{"UPC-E 46", "UPCE", "0123456", TL_UPCE, 1, 60, 46, false, 1, "01234565"},
                    AbortCase{"UPC-E 47", "UPCE", "0123456", TL_UPCE, 1, 60, 47, false, 1, "01234565"},
                    AbortCase{"two Code 128", "CODE128", "LMSX-128", TL_CODE128, 2, 60, 0, true, 2, "LMSX-128"},
                    AbortCase{"two EAN-13", "EANX", "590123412345", TL_EAN13, 2, 60, 0, true, 2, "5901234123457"},
                    AbortCase{"2 of 5 at 30", "C25INTER", "12345678", TL_INTERLEAVED_2_OF_5, 1, 140, 30, false, 1,
                              "12345678"}));

TEST(BarcodeKitTest, AnInterleavedReadCutShortIsPartOfTheWholeRead)
{
    // Turned 195 degrees, some scan lines enter the symbol through its side
    // and meet a false start: they read 345678 where the symbol holds
    // 12345678.
    const Modules m = zint_symbols::make("C25INTER", "12345678");
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, m, 1.5, 60, 320, 240, 195);
    for (int32_t wanted : {1, 2}) {
        TL_OptMode o = linearOptions(TL_INTERLEAVED_2_OF_5);
        o.symbolsToRead = wanted;
        LinearKit kit(o);
        ASSERT_EQ(kit.decode(canvas), 1) << wanted;
        EXPECT_EQ(dataOf(kit.symbol(0)->data, kit.symbol(0)->length), "12345678") << wanted;
    }
}

// Interleaved 2 of 5 has no fixed length and an optional check digit, so a
// scan line that enters or leaves a turned symbol through its side can read
// a shorter value that is valid in itself. Every case must answer the whole
// value or nothing.
struct TurnedInterleavedCase {
    double module;
    double barHeight;
    double angle;
};

void PrintTo(const TurnedInterleavedCase& c, std::ostream* os)
{
    *os << c.module << " px modules, " << c.barHeight << " px bars, " << c.angle << " degrees";
}

class TurnedInterleavedTest : public testing::TestWithParam<TurnedInterleavedCase> {};

TEST_P(TurnedInterleavedTest, ReadsTheWholeValueOrNothing)
{
    const TurnedInterleavedCase& c = GetParam();
    const Modules m = zint_symbols::make("C25INTER", "04921736");
    ASSERT_GT(m.width, 0);
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, m, c.module, c.barHeight, 320, 240, c.angle);
    // Where a row crosses the bars over well more than the symbol's length,
    // some rows read it whole, and that read must stay.
    const bool crossable = c.barHeight / std::sin(c.angle * M_PI / 180.0) > 1.15 * m.width * c.module;
    for (int32_t wanted : {1, 2}) {
        TL_OptMode o = linearOptions(TL_INTERLEAVED_2_OF_5);
        o.symbolsToRead = wanted;
        LinearKit kit(o);
        const int reads = kit.decode(canvas);
        ASSERT_LE(reads, 1) << wanted;
        EXPECT_TRUE(reads == 1 || !crossable) << wanted;
        if (reads == 1) {
            EXPECT_EQ(dataOf(kit.symbol(0)->data, kit.symbol(0)->length), "04921736") << wanted;
        }
    }
}

std::vector<TurnedInterleavedCase> turnedInterleavedCases()
{
    std::vector<TurnedInterleavedCase> cases;
    for (double angle : {15.0, 30.0}) {
        for (double module : {1.5, 2.0, 2.5, 3.0}) {
            for (double barHeight : {40.0, 100.0}) {
                cases.push_back({module, barHeight, angle});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Turned, TurnedInterleavedTest, testing::ValuesIn(turnedInterleavedCases()));

TEST(BarcodeKitTest, ReadsConfirmedBySeveralLinesComeFirst)
{
    // A symbol with bars one pixel high above a whole one: asked for one
    // symbol, the kit answers the one that many lines read.
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, zint_symbols::make("CODE128", "ONE LINE"), 2, 1, 320, 100);
    zint_symbols::paint(canvas, zint_symbols::make("CODE128", "MANY LINES"), 2, 60, 320, 300);
    LinearKit kit(linearOptions(TL_CODE128));
    ASSERT_EQ(kit.decode(canvas), 1);
    EXPECT_EQ(dataOf(kit.symbol(0)->data, kit.symbol(0)->length), "MANY LINES");
}

TEST(BarcodeKitTest, MatrixFamiliesHonourTheColour)
{
    ASSERT_NE(Connect_DM_Decoder(640, 480), 0);
    ASSERT_NE(Connect_PDF417_Decoder(640, 480), 0);
    const Modules pdf = zint_symbols::make("PDF417", "COLOUR 417");
    const Modules dm = zint_symbols::make("DATAMATRIX", "COLOUR DM");
    for (bool lightOnDark : {false, true}) {
        for (int32_t colour : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << (lightOnDark ? "light on dark" : "dark on light") << ", colour "
                                            << colour);
            const bool fits = colour == 0 || colour == 3 || colour == (lightOnDark ? 2 : 1);
            Canvas canvas(640, 480);
            std::fill(canvas.pixels.begin(), canvas.pixels.end(), lightOnDark ? 0 : 255);
            zint_symbols::paint(canvas, pdf, 2, 6, 320, 120, 0, lightOnDark ? 255 : 0);
            zint_symbols::paint(canvas, dm, 4, 4, 320, 340, 0, lightOnDark ? 255 : 0);
            std::vector<unsigned char*> rows = canvas.rows();
            TPDF417_OptMode p;
            p.symbolsToRead = 1;
            p.colour = colour;
            TPDF417_Options pdfOptions(p);
            EXPECT_EQ(pdfOptions.DecodeBitsF(canvas.height, canvas.width, rows.data()), fits ? 1 : 0);
            TDM_OptMode d;
            d.symbolsToRead = 1;
            d.colour = colour;
            TDM_Options dmOptions(d);
            EXPECT_EQ(dmOptions.DecodeBitsF(canvas.height, canvas.width, rows.data()), fits ? 1 : 0);
        }
    }
}

// The strips of the DataMatrix search read light on dark through one
// inverted copy of the whole image: every part must see its own levels.
TEST(BarcodeKitTest, ANegativeShowsEachPartInverted)
{
    std::vector<uint8_t> levels(13 * 7);
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<uint8_t>(i * 3);
    }
    barcode::GreyImage image;
    image.pixels = levels.data();
    image.width = 13;
    image.height = 7;
    image.stride = 13;
    barcode::GreyImage apart = barcode::packedImage(4, 2);  // not a part of the image
    for (size_t i = 0; i < apart.owned.size(); ++i) {
        apart.owned[i] = static_cast<uint8_t>(i + 1);
    }
    barcode::Negative negative(image);
    const barcode::GreyImage parts[] = {image, barcode::crop(image, 2, 1, 5, 3), barcode::crop(image, 9, 4, 12, 6),
                                        barcode::crop(image, 12, 0, 12, 6), apart};
    for (const barcode::GreyImage& part : parts) {
        const barcode::GreyImage seen = negative.of(part);
        ASSERT_EQ(seen.width, part.width);
        ASSERT_EQ(seen.height, part.height);
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < part.width; ++x) {
                EXPECT_EQ(seen.at(x, y), 255 - part.at(x, y)) << part.width << " x " << part.height << " at " << x
                                                              << ", " << y;
            }
        }
    }
}

TEST(BarcodeKitTest, DotPeenedMarksAreGrownByTheirMeasuredGaps)
{
    const struct {
        double pitch;
        double gap;  // pixels between neighbouring dots
        double angle;
        bool lightOnDark;
    } cases[] = {
        {8, 4.5, 10, false}, {8, 4.5, 30, false}, {8, 6, 0, false}, {8, 6, 45, false},
        {10, 3.6, 30, false}, {10, 5, 0, false}, {8, 6, 10, true},
    };
    ASSERT_NE(Connect_DM_Decoder(640, 480), 0);
    const Modules m = zint_symbols::make("DATAMATRIX", "DOTS 42");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", gap " << c.gap << ", turned " << c.angle
                                        << (c.lightOnDark ? ", light on dark" : ""));
        Canvas canvas(640, 480);
        zint_symbols::paintDots(canvas, m, c.pitch, c.pitch - c.gap, 320, 240, c.angle, 30);
        if (c.lightOnDark) {
            for (uint8_t& px : canvas.pixels) {
                px = static_cast<uint8_t>(255 - px);
            }
        }
        std::vector<unsigned char*> rows = canvas.rows();
        TDM_OptMode o;
        o.symbolsToRead = 1;
        o.dotPeened = 1;
        TDM_Options dm(o);
        ASSERT_EQ(dm.DecodeBitsF(canvas.height, canvas.width, rows.data()), 1);
        EXPECT_EQ(dataOf(dm.GetDM_Info(0)->data, dm.GetDM_Info(0)->length), "DOTS 42");
        EXPECT_EQ(dm.GetDM_Info(0)->dotPeened, 1);
    }
}

TEST(BarcodeKitTest, NothingReadLeavesAFailureRecord)
{
    Canvas blank(320, 240);
    std::vector<unsigned char*> rows = blank.rows();
    ASSERT_NE(Connect_DM_Decoder(320, 240), 0);
    ASSERT_NE(Connect_PDF417_Decoder(320, 240), 0);
    TDM_Options dm(TDM_OptMode{});
    EXPECT_EQ(dm.GetDM_ImageInfo(), nullptr);  // before any decode
    EXPECT_EQ(dm.DecodeBitsF(blank.height, blank.width, rows.data()), 0);
    EXPECT_EQ(dm.GetDM_ImageInfo()->status, 1);
    ASSERT_NE(dm.GetDM_Info(0), nullptr);
    EXPECT_EQ(dm.GetDM_Info(0)->rows, 0);
    EXPECT_EQ(dm.GetDM_Info(1), nullptr);
    TPDF417_Options pdf(TPDF417_OptMode{});
    EXPECT_EQ(pdf.DecodeBitsF(blank.height, blank.width, rows.data()), 0);
    ASSERT_NE(pdf.GetPDF417_Info(0), nullptr);
    EXPECT_EQ(pdf.GetPDF417_Info(0)->status, -1);
    LinearKit linear(linearOptions(TL_ALL));
    EXPECT_EQ(linear.decode(blank), 0);
    EXPECT_EQ(linear.info()->status, 2);
    EXPECT_NE(linear.symbol(0), nullptr);
    EXPECT_EQ(linear.symbol(-1), nullptr);
}

TEST(BarcodeKitTest, SliversOfImageReadNothing)
{
    // Images from outside may be a pixel wide or high; every family reads
    // nothing from them and stays inside them.
    ASSERT_NE(Connect_DM_Decoder(640, 480), 0);
    ASSERT_NE(Connect_PDF417_Decoder(640, 480), 0);
    const int sizes[][2] = {{1, 1}, {1, 300}, {300, 1}, {17, 17}, {3, 200}, {200, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        Canvas canvas(size[0], size[1]);
        for (size_t i = 0; i < canvas.pixels.size(); ++i) {
            canvas.pixels[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 255);  // bars and dots of a sort
        }
        std::vector<unsigned char*> rows = canvas.rows();
        LinearKit linear(linearOptions(TL_ALL));
        EXPECT_EQ(linear.decode(canvas), 0);
        for (int32_t dotPeened : {0, 1}) {
            TDM_OptMode d;
            d.dotPeened = dotPeened;
            TDM_Options dm(d);
            EXPECT_EQ(dm.DecodeBitsF(canvas.height, canvas.width, rows.data()), 0);
        }
        TPDF417_Options pdf(TPDF417_OptMode{});
        EXPECT_EQ(pdf.DecodeBitsF(canvas.height, canvas.width, rows.data()), 0);
    }
}

TEST(BarcodeKitTest, DisconnectedDecodersSaySo)
{
    Canvas blank(64, 48);
    std::vector<unsigned char*> rows = blank.rows();
    Disconnect_DM_Decoder();
    Disconnect_PDF417_Decoder();
    TDM_Options dm(TDM_OptMode{});
    dm.DecodeBitsF(blank.height, blank.width, rows.data());
    EXPECT_EQ(dm.GetDM_ImageInfo()->status, 200);
    TPDF417_Options pdf(TPDF417_OptMode{});
    pdf.DecodeBitsF(blank.height, blank.width, rows.data());
    EXPECT_EQ(pdf.GetPDF417_ImageInfo()->status, -200);
    // The linear decoder is a handle: none, and nothing is decoded.
    EXPECT_EQ(Connect_L_Decoder(0, 640), nullptr);
    EXPECT_EQ(Create_L_Options(nullptr, TL_OptMode{}), nullptr);
    EXPECT_EQ(DecodeBitsF(nullptr, blank.height, blank.width, rows.data()), 0);
    EXPECT_EQ(GetL_ImageInfo(nullptr), nullptr);
    EXPECT_EQ(GetL_Info(nullptr, 0), nullptr);
    void* decoder = Connect_L_Decoder(48, 64);
    ASSERT_NE(decoder, nullptr);
    Disconnect_L_Decoder(decoder);
    EXPECT_EQ(decoder, nullptr);
}

TEST(BarcodeKitTest, ColourAndSearchRectangleOptions)
{
    const Modules m = zint_symbols::make("CODE128", "WHITE ON BLACK");
    Canvas canvas(640, 480);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
    zint_symbols::paint(canvas, m, 2, 60, 320, 240, 0, 255);
    for (int32_t colour : {1, 2, 3}) {
        TL_OptMode o = linearOptions(TL_CODE128);
        o.colour = colour;
        LinearKit kit(o);
        EXPECT_EQ(kit.decode(canvas), colour == 1 ? 0 : 1) << colour;
    }
    // A search rectangle beside the symbol sees nothing; one around it reads
    // it, with corners in the whole image.
    TL_OptMode beside = linearOptions(TL_CODE128);
    beside.colour = 2;
    beside.lastColumn = 150;
    beside.lastRow = 479;
    EXPECT_EQ(LinearKit(beside).decode(canvas), 0);
    TL_OptMode around = beside;
    around.firstColumn = 100;
    around.lastColumn = 600;
    LinearKit kit(around);
    ASSERT_EQ(kit.decode(canvas), 1);
    EXPECT_NEAR(kit.symbol(0)->corners[1][1], 130, 6);  // its top-left, not 100 less
}

TEST(BarcodeKitTest, DamagedPostalSymbolsAreSeenButNotRead)
{
    const struct {
        const char* zintType;
        const char* data;
        int32_t symbology;
        double rowHeight;
        size_t row;    // the dumped row to change
        size_t first;  // its columns cleared
        size_t last;
    } cases[] = {
        // The first digit's tall bars made short: no two tall bars there.
        {"POSTNET", "12345", TL_POSTNET, 8, 0, 2, 12},
        // One descender lost: the frame check fails.
        {"USPS_IMAIL", "01234567094987654321-01234567891", TL_IMB, 6, 2, 4, 5},
    };
    for (const auto& c : cases) {
        Modules m = zint_symbols::make(c.zintType, c.data);
        ASSERT_GT(m.rows.size(), c.row) << c.zintType;
        ASSERT_TRUE(std::find(m.rows[c.row].begin() + static_cast<ptrdiff_t>(c.first),
                              m.rows[c.row].begin() + static_cast<ptrdiff_t>(c.last), true) !=
                    m.rows[c.row].begin() + static_cast<ptrdiff_t>(c.last))
            << c.zintType << ": nothing to damage";
        for (size_t x = c.first; x < c.last; ++x) {
            m.rows[c.row][x] = false;
        }
        Canvas canvas(640, 480);
        zint_symbols::paint(canvas, m, 2, c.rowHeight, 320, 240);
        LinearKit kit(linearOptions(c.symbology));
        EXPECT_EQ(kit.decode(canvas), 0) << c.zintType;
        EXPECT_EQ(kit.info()->status, 1) << c.zintType;
    }
}

TEST(BarcodeKitTest, TimeLimitEndsADecodeOnALargeNoisyImage)
{
    Canvas noise(1280, 1024);
    uint32_t seed = 99;
    for (uint8_t& px : noise.pixels) {
        seed = seed * 1664525u + 1013904223u;
        px = static_cast<uint8_t>(seed >> 24);
    }
    std::vector<unsigned char*> rows = noise.rows();
    ASSERT_NE(Connect_DM_Decoder(1280, 1024), 0);
    TDM_OptMode o;
    o.symbolsToRead = 1;
    o.timeLimitMs = 2;
    TDM_Options dm(o);
    barcode_test::SteppingClock clock;
    EXPECT_EQ(dm.DecodeBitsF(noise.height, noise.width, rows.data()), 0);
    EXPECT_EQ(dm.GetDM_ImageInfo()->timedOut, 1);
    // The limit starts with one reading and runs out at the third. Without a
    // limit the search would look at the clock before each of its 144 strips;
    // it stopped instead, give or take the check that ends a pass.
    EXPECT_LE(barcode_test::SteppingClock::readings(), o.timeLimitMs + 3);
}

}  // namespace barcode_kit_test
}  // namespace lmsx
