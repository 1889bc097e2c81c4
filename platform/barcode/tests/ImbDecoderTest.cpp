// The Intelligent Mail barcode's decoding against zint's encoder: what zint
// encodes decodes to its tracking and routing code, and a damaged or
// wrongly turned symbol decodes to nothing, never to another value.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "barcode/ImbDecoder.h"
#include "barcode/tests/ZintSymbols.h"

namespace lmsx {
namespace imb_decoder_test {

using barcode::ImbBars;
using barcode::decodeImbBars;
using barcode::kImbAscender;
using barcode::kImbBars;
using barcode::kImbDescender;

// The bars of zint's dump: a bar every second column, its ascender on the
// first row and its descender on the third.
ImbBars barsOf(const zint_symbols::Modules& m)
{
    ImbBars bars{};
    for (size_t i = 0; i < bars.size(); ++i) {
        const size_t x = 2 * i;
        bars[i] = static_cast<uint8_t>((m.rows[0][x] ? kImbAscender : 0) | (m.rows[2][x] ? kImbDescender : 0));
    }
    return bars;
}

// zint's data (tracking code, a dash, routing code) and the data read back.
struct ImbValue {
    std::string zintData;
    std::string expected;
};

std::vector<ImbValue> imbValues()
{
    std::vector<ImbValue> values;
    auto add = [&](const std::string& tracking, const std::string& routing) {
        values.push_back({routing.empty() ? tracking : tracking + "-" + routing, tracking + routing});
    };
    // The ends of each routing code length.
    for (size_t length : {0, 5, 9, 11}) {
        add("00000000000000000000", std::string(length, '0'));
        add("94999999999999999999", std::string(length, '9'));
    }
    // Random values; the tracking code's second digit is 0 to 4.
    uint32_t seed = 20240611;
    auto digit = [&](uint32_t base) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<char>('0' + (seed >> 16) % base);
    };
    for (int n = 0; n < 240; ++n) {
        std::string tracking;
        for (int i = 0; i < 20; ++i) {
            tracking.push_back(digit(i == 1 ? 5 : 10));
        }
        std::string routing;
        const size_t lengths[] = {0, 5, 9, 11};
        for (size_t i = 0, length = lengths[n % 4]; i < length; ++i) {
            routing.push_back(digit(10));
        }
        add(tracking, routing);
    }
    return values;
}

class ImbDecoderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_values = imbValues();
        std::vector<std::string> data;
        for (const ImbValue& v : s_values) {
            data.push_back(v.zintData);
        }
        for (const zint_symbols::Modules& m : zint_symbols::makeBatch("USPS_IMAIL", data, 3)) {
            s_bars.push_back(barsOf(m));
        }
    }
    static void TearDownTestSuite()
    {
        s_values.clear();
        s_bars.clear();
    }

    static std::vector<ImbValue> s_values;
    static std::vector<ImbBars> s_bars;
};

std::vector<ImbValue> ImbDecoderTest::s_values;
std::vector<ImbBars> ImbDecoderTest::s_bars;

TEST_F(ImbDecoderTest, DecodesWhatZintEncodes)
{
    ASSERT_EQ(s_bars.size(), s_values.size()) << "zint made no symbols";
    for (size_t i = 0; i < s_values.size(); ++i) {
        EXPECT_EQ(decodeImbBars(s_bars[i]), s_values[i].expected) << s_values[i].zintData;
    }
}

TEST_F(ImbDecoderTest, TheStandardsExampleDecodes)
{
    // Its bars as letters: tracker, ascender, descender, full.
    const std::string letters = "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA";
    ASSERT_EQ(letters.size(), static_cast<size_t>(kImbBars));
    ImbBars bars{};
    for (size_t i = 0; i < bars.size(); ++i) {
        const char c = letters[i];
        bars[i] = static_cast<uint8_t>((c == 'A' || c == 'F' ? kImbAscender : 0) |
                                       (c == 'D' || c == 'F' ? kImbDescender : 0));
    }
    EXPECT_EQ(decodeImbBars(bars), "0123456709498765432101234567891");
}

TEST_F(ImbDecoderTest, OneChangedBarOrAWrongTurnDecodesNothing)
{
    ASSERT_EQ(s_bars.size(), s_values.size());
    for (size_t i = 0; i < s_bars.size(); i += 12) {
        // Any ascender or descender added or lost.
        for (size_t bar = 0; bar < s_bars[i].size(); ++bar) {
            for (uint8_t part : {kImbAscender, kImbDescender}) {
                ImbBars damaged = s_bars[i];
                damaged[bar] ^= part;
                EXPECT_EQ(decodeImbBars(damaged), "") << s_values[i].zintData << " bar " << bar;
            }
        }
        // Read from the wrong end: mirrored, or upside down.
        ImbBars mirrored;
        ImbBars upsideDown;
        for (size_t bar = 0; bar < s_bars[i].size(); ++bar) {
            const uint8_t b = s_bars[i][s_bars[i].size() - 1 - bar];
            mirrored[bar] = b;
            upsideDown[bar] = static_cast<uint8_t>(((b & kImbAscender) != 0 ? kImbDescender : 0) |
                                                   ((b & kImbDescender) != 0 ? kImbAscender : 0));
        }
        EXPECT_EQ(decodeImbBars(mirrored), "") << s_values[i].zintData;
        EXPECT_EQ(decodeImbBars(upsideDown), "") << s_values[i].zintData;
    }
}

}  // namespace imb_decoder_test
}  // namespace lmsx
