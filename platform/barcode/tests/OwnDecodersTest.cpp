// The kit's own readers (POSTNET, Intelligent Mail, Pharmacode) on symbols
// made by zint and painted as a camera sees them: read rates per condition,
// and never a wrong value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "barcode/BarcodeKit.h"
#include "barcode/tests/SymbolScenes.h"

namespace lmsx {
namespace own_decoders_test {

using zint_symbols::Canvas;
using zint_symbols::Modules;
using zint_symbols::Scene;

struct Family {
    const char* name;
    const char* zintType;
    int32_t symbology;
    size_t rowsEach;       // rows of zint's dump
    double rowModules;     // height of a dumped row, modules
    std::vector<std::string> data;
    std::vector<std::string> expected;
};

const Family kFamilies[] = {
    {"POSTNET", "POSTNET", TL_POSTNET, 2, 4.0, {"12345", "555551237", "98765432109"},
     {"12345", "555551237", "98765432109"}},
    {"IMb", "USPS_IMAIL", TL_IMB, 3, 3.0,
     {"01234567094987654321-01234567891", "00040123456789012345", "53379777234994544928-51135"},
     {"0123456709498765432101234567891", "00040123456789012345", "5337977723499454492851135"}},
    // All narrow, all wide and mixed bars.
    {"Pharmacode", "PHARMA", TL_PHARMACODE, 1, 30.0, {"3", "31", "65535", "62", "1234", "91234"},
     {"3", "31", "65535", "62", "1234", "91234"}},
};

struct Condition {
    const char* name;
    Scene scene;  // rowHeight 0: the family's; blur in modules
    int colour;
    double minRate[3];  // per family, in kFamilies' order
};

Scene scene(double module, double angle = 0)
{
    Scene s;
    s.module = module;
    s.rowHeight = 0;
    s.angle = angle;
    return s;
}

Scene with(Scene s, void (*change)(Scene&))
{
    change(s);
    return s;
}

// The least read rate of each condition, per family (POSTNET, IMb,
// Pharmacode); every condition must read no wrong value.
const Condition kConditions[] = {
    {"upright, module 2", scene(2), 3, {1, 1, 1}},
    {"module 1.5", scene(1.5), 3, {1, 1, 1}},
    {"module 4", scene(4), 3, {1, 1, 1}},
    {"turned 90", scene(2, 90), 3, {1, 1, 1}},
    {"turned 180", scene(2, 180), 3, {1, 1, 1}},
    {"turned 270", scene(2, 270), 3, {1, 1, 1}},
    // A line along a long postal symbol leaves its band when turned.
    {"turned 2 degrees", scene(3, 2), 3, {0, 0, 1}},
    {"blur 0.4 module", with(scene(2), [](Scene& s) { s.blur = 0.4; }), 3, {1, 1, 1}},
    // Bars of one width blurred this far are ambiguous: narrow ones are
    // left unread (all wide ones still read).
    {"blur 0.7 module", with(scene(3), [](Scene& s) { s.blur = 0.7; }), 3, {1, 1, 0.5}},
    {"noise 10", with(scene(2), [](Scene& s) { s.noise = 10; }), 3, {1, 1, 1}},
    {"noise 20", with(scene(3), [](Scene& s) { s.noise = 20; }), 3, {0.6, 0.6, 0.6}},
    {"contrast 60", with(scene(2), [](Scene& s) { s.ink = 150; s.paper = 210; }), 3, {1, 1, 1}},
    {"surround black", with(scene(2), [](Scene& s) { s.surround = 0; }), 3, {1, 1, 1}},
    {"surround 64", with(scene(2), [](Scene& s) { s.surround = 64; }), 3, {1, 1, 1}},
    {"surround 120", with(scene(2), [](Scene& s) { s.surround = 120; }), 3, {1, 1, 1}},
    {"surround 192", with(scene(2), [](Scene& s) { s.surround = 192; }), 3, {1, 1, 1}},
    // Pharmacode asks for 3.5 spaces (7 modules) of quiet zone.
    {"quiet zone 4 modules, surround black", with(scene(2), [](Scene& s) { s.quiet = 4; s.surround = 0; }), 3,
     {1, 1, 0}},
    {"dark marks on the symbol's lines", with(scene(2), [](Scene& s) { s.marks = 0; }), 3, {1, 1, 1}},
    {"light on dark, either colour", with(scene(2), [](Scene& s) { s.ink = 230; s.paper = 20; s.surround = 90; }),
     3, {1, 1, 1}},
    {"light on dark, colour 2", with(scene(2), [](Scene& s) { s.ink = 230; s.paper = 20; s.surround = 90; }), 2,
     {1, 1, 1}},
    {"dark on light, colour 2 (not read)", scene(2), 2, {0, 0, 0}},
    {"light on dark, colour 1 (not read)", with(scene(2), [](Scene& s) { s.ink = 230; s.paper = 20; }), 1,
     {0, 0, 0}},
    {"blur, noise, contrast, grey surround, turned",
     with(scene(3, 90), [](Scene& s) { s.blur = 0.4; s.noise = 6; s.ink = 60; s.paper = 200; s.surround = 110; }),
     3, {1, 1, 1}},
};

// The conditions that must not read: the colour setting excludes the symbol.
bool mustNotRead(const Condition& c)
{
    return std::string(c.name).find("(not read)") != std::string::npos;
}

int directionFor(double angle)
{
    return angle == 90.0 ? 1 : angle == 180.0 ? 2 : angle == 270.0 ? 3 : 0;
}

struct Outcome {
    int read = 0;
    int wrong = 0;
    int total = 0;
};

// Reads the symbol in a scene (rows of the family's height, blur in
// modules) with the kit's linear decoder: the data, or "" when nothing was
// read.
std::string readScene(const Family& f, const Modules& m, Scene s, int colour, uint32_t seed,
                      const Modules* faded = nullptr)
{
    s.rowHeight = f.rowModules * s.module;
    s.blur *= s.module;
    Canvas canvas = zint_symbols::render(m, s, seed, faded);
    TL_OptMode o;
    o.symbolsToRead = 1;
    o.symbology = f.symbology;
    o.colour = colour;
    o.pharmacodeDirection = directionFor(s.angle);
    void* decoder = Connect_L_Decoder(canvas.height, canvas.width);
    void* options = Create_L_Options(decoder, o);
    std::vector<unsigned char*> rows = canvas.rows();
    std::string data;
    if (DecodeBitsF(options, canvas.height, canvas.width, rows.data()) > 0) {
        const TL_Info* info = GetL_Info(options, 0);
        data.assign(reinterpret_cast<const char*>(info->data), static_cast<size_t>(info->length));
        EXPECT_EQ(info->symbology, f.symbology);
    }
    Delete_L_Options(options);
    Disconnect_L_Decoder(decoder);
    return data;
}

class OwnReadersTest : public testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite()
    {
        for (const Family& f : kFamilies) {
            s_symbols.push_back(zint_symbols::makeBatch(f.zintType, f.data, f.rowsEach));
        }
    }
    static void TearDownTestSuite() { s_symbols.clear(); }

    static std::vector<std::vector<Modules>> s_symbols;
};

std::vector<std::vector<Modules>> OwnReadersTest::s_symbols;

TEST_P(OwnReadersTest, ReadRatesPerConditionWithoutWrongValues)
{
    const size_t family = GetParam();
    const Family& f = kFamilies[family];
    const std::vector<Modules>& symbols = s_symbols[family];
    ASSERT_EQ(symbols.size(), f.data.size()) << "zint made no " << f.zintType;
    std::string report;
    uint32_t seed = 7;
    for (const Condition& c : kConditions) {
        Outcome outcome;
        for (size_t i = 0; i < symbols.size(); ++i) {
            const std::string data = readScene(f, symbols[i], c.scene, c.colour, ++seed);
            ++outcome.total;
            if (data == f.expected[i]) {
                ++outcome.read;
            } else if (!data.empty()) {
                ++outcome.wrong;
                ADD_FAILURE() << f.name << " " << f.expected[i] << " read as " << data << " (" << c.name << ")";
            }
        }
        const double rate = static_cast<double>(outcome.read) / outcome.total;
        if (mustNotRead(c)) {
            EXPECT_EQ(outcome.read, 0) << f.name << ": " << c.name;
        } else {
            EXPECT_GE(rate, c.minRate[family]) << f.name << ": " << c.name;
        }
        char line[160];
        std::snprintf(line, sizeof line, "  %-44s %2d/%-2d read, %d wrong\n", c.name, outcome.read, outcome.total,
                      outcome.wrong);
        report += line;
    }
    std::printf("%s read rates:\n%s", f.name, report.c_str());
}

INSTANTIATE_TEST_SUITE_P(Families, OwnReadersTest, testing::Values(size_t{0}, size_t{1}, size_t{2}),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(kFamilies[info.param].name);
                         });

// Each reader leaves the other families' symbols alone: rows across an
// Intelligent Mail barcode's ascenders, say, hold groups of bars that are
// no Pharmacode.
TEST(OwnReadersCrossTest, NoReaderReadsAnotherFamilysSymbol)
{
    for (const Family& shown : kFamilies) {
        const std::vector<Modules> symbols = zint_symbols::makeBatch(shown.zintType, shown.data, shown.rowsEach);
        ASSERT_FALSE(symbols.empty()) << shown.zintType;
        for (const Family& reader : kFamilies) {
            if (&reader == &shown) {
                continue;
            }
            // The shown family's rows in the reading family's scene.
            Family painted = reader;
            painted.rowModules = shown.rowModules;
            for (const Modules& m : symbols) {
                for (double module : {1.5, 2.0}) {
                    EXPECT_EQ(readScene(painted, m, scene(module), 3, 5), "")
                        << reader.name << " read a " << shown.name << " symbol at module " << module;
                }
            }
        }
    }
}

// Pharmacodes of one bar width under more and more blur: they read as
// themselves or not at all, never as the other width (3 as 6, 62 as 31),
// nor, where blur has merged pairs of sub-pixel bars, as a shorter symbol.
TEST(OwnReadersBlurTest, BarsOfOneWidthNeverReadAsAnotherValue)
{
    const Family& pharma = kFamilies[2];
    const std::vector<std::string> values = {"3", "7", "15", "31", "6", "14", "30", "62"};
    const std::vector<Modules> symbols = zint_symbols::makeBatch("PHARMA", values, 1);
    ASSERT_EQ(symbols.size(), values.size());
    const struct {
        double module;
        double noise;
    } looks[] = {{2, 0}, {2, 8}, {1.5, 0}};
    uint32_t seed = 3;
    for (const auto& look : looks) {
        for (double blur : {0.5, 0.6, 0.7, 0.9, 1.2}) {
            int read = 0;
            for (size_t i = 0; i < values.size(); ++i) {
                Scene s = scene(look.module);
                s.blur = blur;
                s.noise = look.noise;
                const std::string data = readScene(pharma, symbols[i], s, 1, ++seed);
                EXPECT_TRUE(data.empty() || data == values[i])
                    << values[i] << " read as " << data << " at module " << look.module << ", blur " << blur
                    << ", noise " << look.noise;
                read += data == values[i] ? 1 : 0;
            }
            // Up to half a module of blur, all read.
            if (blur <= 0.5) {
                EXPECT_EQ(read, static_cast<int>(values.size()))
                    << "module " << look.module << ", blur " << blur << ", noise " << look.noise;
            }
        }
    }
}

// A Pharmacode with one bar printed faintly: the rest of it, a shorter
// symbol beside that bar, is not read as one.
TEST(OwnReadersFadeTest, AFadedBarLeavesTheRestOfASymbolUnread)
{
    const Family& pharma = kFamilies[2];
    for (const char* value : {"1234", "91234"}) {
        const Modules m = zint_symbols::make("PHARMA", value);
        ASSERT_EQ(m.rows.size(), 1u);
        // The bars' first columns.
        std::vector<size_t> starts;
        for (size_t x = 0; x < m.rows[0].size(); ++x) {
            if (m.rows[0][x] && (x == 0 || !m.rows[0][x - 1])) {
                starts.push_back(x);
            }
        }
        for (size_t bar : {size_t{0}, starts.size() / 2, starts.size() - 1}) {
            Modules kept = m;
            Modules faded = m;
            for (size_t x = 0; x < m.rows[0].size(); ++x) {
                const bool inBar = x >= starts[bar] && (bar + 1 == starts.size() || x < starts[bar + 1]) &&
                                   m.rows[0][x];
                kept.rows[0][x] = m.rows[0][x] && !inBar;
                faded.rows[0][x] = inBar;
            }
            EXPECT_EQ(readScene(pharma, kept, scene(2), 1, 9, &faded), "") << value << " with bar " << bar << " faded";
        }
    }
}

}  // namespace own_decoders_test
}  // namespace lmsx
