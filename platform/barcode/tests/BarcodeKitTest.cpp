// The decoder kit on symbols made by zint: what each family reads, where it
// says the corners are, the failure records and the time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "barcode/BarcodeKit.h"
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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dm.DecodeBitsF(noise.height, noise.width, rows.data()), 0);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(dm.GetDM_ImageInfo()->timedOut, 1);
    // Without a limit the strips alone take far longer than this.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 2000);
}

}  // namespace barcode_kit_test
}  // namespace lmsx
