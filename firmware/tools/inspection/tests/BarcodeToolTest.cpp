// The barcode tool over the decoder kit, on symbols made by zint: what it
// reads and where, the reading order, the best guesses on a blank image, the
// time budget, the DataMatrix merge, and the faults mended in the tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "barcode/tests/SteppingClock.h"
#include "barcode/tests/ZintSymbols.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx {
namespace barcode_tool_test {

using zint_symbols::Canvas;
using zint_symbols::Modules;

// Most tests paint symbols on a Canvas, show it through this source, then initialise a BarcodeTool
// with paramsFor(), execute it and compare its records with what was painted. The fixture supplies
// what a run depends on, the image pool and the current image source, and checks after each test
// that every pool block came back. show() must resize before it sets the pixels, because
// setAllPixels() gets a bare pointer and no size. The BarcodeToolRecordTest cases at the end need
// no image and exercise the result records alone.
class FakeImages : public inspection_test_support::GreyImageSource {
public:
    FakeImages() : GreyImageSource(640, 480) {}
    void show(const Canvas& canvas)
    {
        gray.resize(canvas.width, canvas.height);
        gray.setAllPixels(canvas.pixels.data());
    }
};

// Builds parameters for a search of the whole w x h image that stops at one symbol. Right and
// bottom are inclusive, so 640 x 480 gives 639 and 479; tests that want more symbols raise
// numberToFind themselves.
TY_BARCODE_TOOL_PARAMS paramsFor(std::vector<TY_BARCODE_TYPE> types, int w = 640, int h = 480)
{
    TY_BARCODE_TOOL_PARAMS p;
    p.right = w - 1;
    p.bottom = h - 1;
    p.numberToFind = 1;
    p.decoderMode = 1;
    // The count must be taken before the vector is moved from on the next line; afterwards its
    // size is no longer reliable.
    p.typeCount = static_cast<int32_t>(types.size());
    p.types = std::move(types);
    return p;
}

// Returns the data as text up to the first zero byte. The buffer holds 255 characters and a
// terminator, so longer data comes back cut short.
std::string dataOf(const BarcodeToolData& symbol)
{
    unsigned char buffer[256] = {};
    symbol.get_ascii_barcode_data(buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

class BarcodeToolTest : public testing::Test {
protected:
    TempDataRoot root_;
    FakeImages images;

    void SetUp() override
    {
        // The pool is sized for the largest image used here, the 1280 x 1024 noise canvas.
        ToolImagePool::getInstance(1280, 1024, false);
        ActiveImageSource::setCurrent(&images);
    }
    void TearDown() override
    {
        ActiveImageSource::setCurrent(nullptr);
        // A test's local tools are already destroyed when TearDown runs, so a block still lent at
        // this point was never given back. The count has to be read before the pool is deleted.
        EXPECT_EQ(ToolImagePool::lentBlocks(), 0);
        ToolImagePool::deletePool();
    }
};

// One symbol to encode and what the tool should report for it. data and expected differ where the
// symbology adds or drops characters: EAN and UPC-E gain a check digit (5512345 reads as
// 55123457), Codabar loses its start and stop letters, and the Intelligent Mail code loses its
// hyphen.
struct SymbolCase {
    const char* zintType;
    const char* data;
    TY_BARCODE_TYPE type;
    const char* expected;
    int32_t symbolType;
    double rowHeight;  // pixels per dumped row, in modules
};

TEST_F(BarcodeToolTest, ReadsEachSymbologyAtSizesAndTurns)
{
    // The last column is multiplied by the module size when painting. At module 2 a Code 128 bar
    // is 60 pixels high and a PDF417 row 6, while DataMatrix keeps square modules with a factor of
    // 1.
    const SymbolCase cases[] = {
        {"CODE128", "LMSX-0042", BARCODE_CODE128, "LMSX-0042", 2, 30},
        {"CODE39", "PART7", BARCODE_CODE39, "PART7", 3, 30},
        {"CODABAR", "A40156B", BARCODE_CODABAR, "40156", 4, 30},
        {"C25INTER", "1234567890", BARCODE_2_OF_5, "1234567890", 5, 30},
        {"EANX", "400638133393", BARCODE_EAN13, "4006381333931", 6, 30},
        {"EANX", "5512345", BARCODE_EAN8, "55123457", 7, 30},
        {"UPCE", "0425261", BARCODE_UPCE, "04252614", 10, 30},
        {"POSTNET", "555551237", BARCODE_POSTNET, "555551237", 11, 4},
        {"USPS_IMAIL", "01234567094987654321-01234567891", BARCODE_IMB, "0123456709498765432101234567891", 12, 3},
        {"PHARMA", "91234", BARCODE_PHARMACODE, "91234", 13, 30},
        {"DATAMATRIX", "Lumisight DM 0001", BARCODE_DATAMATRIX, "Lumisight DM 0001", 8, 1},
        {"PDF417", "Mervane PDF417 test", BARCODE_PDF417, "Mervane PDF417 test", 9, 3},
    };
    // Clockwise turns; the tool's Pharmacode direction for each.
    const struct {
        // The direction codes do not follow the angle: 90 degrees is code 2 and 180 is code 1. The
        // vector is given in image axes with y pointing down, so a clockwise quarter turn makes
        // the symbol read downwards, (0, 1).
        double angle;
        int32_t direction;
        double rightX, rightY;  // the symbol's reading direction in the image
    } turns[] = {{0, 0, 1, 0}, {90, 2, 0, 1}, {180, 1, -1, 0}, {270, 3, 0, -1}};
    for (const SymbolCase& c : cases) {
        const Modules m = zint_symbols::make(c.zintType, c.data);
        ASSERT_GT(m.width, 0) << c.zintType;
        for (double module : {2.0, 3.0}) {
            for (const auto& turn : turns) {
                SCOPED_TRACE(testing::Message() << c.zintType << " module " << module << " turned " << turn.angle);
                Canvas canvas(640, 480);
                const double cx = 300;
                const double cy = 250;
                zint_symbols::paint(canvas, m, module, module * c.rowHeight, cx, cy, turn.angle);
                images.show(canvas);
                BarcodeTool tool("bcr");
                TY_BARCODE_TOOL_PARAMS p = paramsFor({c.type});
                p.pharmacodeDirection = turn.direction;
                ASSERT_TRUE(tool.initialize(p));
                ASSERT_TRUE(tool.execute(nullptr));
                int found = 0;
                ASSERT_TRUE(tool.GetResult(TR_RESULT_NUMBER_OF_BARCODES_FOUND, found, 0));
                ASSERT_EQ(found, 1);
                const BarcodeToolData* s = tool.GetSymbol(0);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(dataOf(*s), c.expected);
                EXPECT_EQ(s->get_symbol_type(), c.symbolType);
                EXPECT_EQ(s->get_read_status(), READ_OK);
                // The corners run clockwise from the top-right to the top-left
                // (corner 4 to corner 1 along the symbol's reading direction)
                // and lie around where it was painted.
                const TY_BARCODE_COORDINATES k = s->get_coordinates();
                const double ax = k.xy[0] - k.xy[6];
                const double ay = k.xy[1] - k.xy[7];
                // The dot product with the unit reading direction is the length times the cosine
                // of the error, so 0.8 allows about 37 degrees. Corners numbered a quarter turn
                // off give about 0, half a turn off a negative value, and four coincident corners
                // fail too because 0 is not greater than 0.
                EXPECT_GT(ax * turn.rightX + ay * turn.rightY, 0.8 * std::hypot(ax, ay));
                // The mean of the four corners is the symbol's centre, whatever the turn. It is
                // held to within 40 pixels of (300, 250).
                const double mx = (k.xy[0] + k.xy[2] + k.xy[4] + k.xy[6]) / 4;
                const double my = (k.xy[1] + k.xy[3] + k.xy[5] + k.xy[7]) / 4;
                EXPECT_LT(std::hypot(mx - cx, my - cy), 40.0);
            }
        }
    }
}

TEST_F(BarcodeToolTest, DataMatrixDimensionsAndAnOffAxisTurn)
{
    const Modules m = zint_symbols::make("DATAMATRIX", "0123456789ABCDEFGHIJ", "--vers=8");  // 24 x 24
    ASSERT_EQ(m.width, 24);
    // At 5 pixels per module the symbol is 120 pixels wide. The 30 degree turn checks that the
    // search does not depend on edges parallel to the image axes.
    for (double angle : {0.0, 30.0}) {
        Canvas canvas(640, 480);
        zint_symbols::paint(canvas, m, 5, 5, 420, 200, angle);
        images.show(canvas);
        BarcodeTool tool("bcr");
        ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_DATAMATRIX})));
        ASSERT_TRUE(tool.execute(nullptr));
        ASSERT_EQ(tool.GetNumberOfSymbols(), 1) << angle;
        tagFPOINT dims;
        // The symbol is square, so this proves the size but not which of x and y carries the rows.
        ASSERT_TRUE(tool.GetResult(TR_RESULT_2D_SYMBOL_DIMENSIONS, dims, 0, false));
        EXPECT_EQ(dims.x, 24.0f);
        EXPECT_EQ(dims.y, 24.0f);
        // Nothing measures print quality.
        float contrast = 0;
        ASSERT_TRUE(tool.GetResult(TR_RESULT_SYMBOL_CONTRAST, contrast, 0, false));
        EXPECT_EQ(contrast, -1.0f);
        EXPECT_EQ(tool.GetSymbol(0)->Get_Quality_Overall_Grade(), -1.0f);
    }
}

TEST_F(BarcodeToolTest, SymbolsComeInReadingOrder)
{
    // A PDF417 top right, a DataMatrix top left, a Code 128 lower down and
    // further left than both: read left to right, then the lower one.
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, zint_symbols::make("PDF417", "RIGHT"), 2, 6, 470, 120);
    zint_symbols::paint(canvas, zint_symbols::make("DATAMATRIX", "LEFT"), 4, 4, 150, 120);
    zint_symbols::paint(canvas, zint_symbols::make("CODE128", "LOWER"), 2, 60, 140, 360);
    images.show(canvas);
    BarcodeTool tool("bcr");
    // The types are listed in an order that matches neither the positions nor the expected result,
    // so a tool that returned symbols in search order would fail here.
    TY_BARCODE_TOOL_PARAMS p = paramsFor({BARCODE_PDF417, BARCODE_CODE128, BARCODE_DATAMATRIX});
    p.numberToFind = 3;
    ASSERT_TRUE(tool.initialize(p));
    ASSERT_TRUE(tool.execute(nullptr));
    ASSERT_EQ(tool.GetNumberOfSymbols(), 3);
    EXPECT_EQ(dataOf(*tool.GetSymbol(0)), "LEFT");
    EXPECT_EQ(dataOf(*tool.GetSymbol(1)), "RIGHT");
    EXPECT_EQ(dataOf(*tool.GetSymbol(2)), "LOWER");
    // The location of a symbol is its fourth corner.
    Point location;
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // Indices count from 1 in this call and a return of 0 means success, the reverse of
    // GetResult(). Index 0 is refused with 1, and index 3 below is the symbol that GetSymbol(2)
    // returns.
    EXPECT_EQ(tool.GetMeasureLocation(location, 0, relocation, false), 1);
    ASSERT_EQ(tool.GetMeasureLocation(location, 3, relocation, false), 0);
    EXPECT_EQ(relocation, nullptr);
    // Corners are stored as x, y pairs, so the fourth one occupies elements 6 and 7.
    EXPECT_EQ(location.x, tool.GetSymbol(2)->get_coordinates().xy[6]);
    EXPECT_EQ(location.y, tool.GetSymbol(2)->get_coordinates().xy[7]);
}

TEST_F(BarcodeToolTest, BlankImageLeavesOneBestGuessThatSaysWhy)
{
    // guessType can differ from the type asked for: a search for Code 128 alone leaves a guess of
    // the general linear type. With several types, the record kept shows which search's failure is
    // reported.
    const struct {
        std::vector<TY_BARCODE_TYPE> types;
        TY_BARCODE_TYPE guessType;
        int32_t readStatus;
    } cases[] = {
        {{BARCODE_DATAMATRIX}, BARCODE_DATAMATRIX, 3},  // DataMatrix not found
        {{BARCODE_CODE128}, BARCODE_LINEAR, 6},         // linear bars not found
        {{BARCODE_PDF417}, BARCODE_PDF417, 11},         // no start and stop patterns
        {{BARCODE_ANY}, BARCODE_PDF417, 11},            // all saw nothing: PDF417 speaks
        {{BARCODE_DATAMATRIX, BARCODE_CODE39}, BARCODE_DATAMATRIX, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first type " << c.types.front());
        BarcodeTool tool("bcr");
        ASSERT_TRUE(tool.initialize(paramsFor(c.types)));
        ASSERT_TRUE(tool.execute(nullptr));
        int found = -1;
        ASSERT_TRUE(tool.GetResult(TR_RESULT_NUMBER_OF_BARCODES_FOUND, found, 0));
        // A run that finds nothing is still a success with status OK. The guess sits in symbols,
        // so the size of that list must not be taken for the number of symbols found.
        EXPECT_EQ(found, 0);
        EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_OK);
        ASSERT_EQ(tool.get_results_ptr()->symbols.size(), 1u);
        const BarcodeToolRecord& guess = *tool.get_results_ptr()->symbols[0];
        EXPECT_EQ(guess.get_barcode_type(), c.guessType);
        EXPECT_EQ(guess.get_read_status(), c.readStatus);
        EXPECT_EQ(guess.get_number_barcode_data_elements_read(), 0);
        // Placed mid-image; the string tool and the arrays see no symbol.
        EXPECT_EQ(guess.get_coordinates().xy[0], 320.0f);
        EXPECT_EQ(tool.GetNumberOfSymbols(), 0);
        int size = -1;
        EXPECT_TRUE(tool.GetArraySize(TR_RESULT_COORDINATES_OF_BARCODES_FOUND, size));
        EXPECT_EQ(size, 0);
        float contrast = 0;
        // The single-value query still answers from the guess, although the array query above
        // reports size 0.
        ASSERT_TRUE(tool.GetResult(TR_RESULT_SYMBOL_CONTRAST, contrast, 0, false));
        EXPECT_EQ(contrast, -1.0f);
    }
}

TEST_F(BarcodeToolTest, TimeBudgetStopsALargeNoisyRun)
{
    Canvas canvas(1280, 1024);
    uint32_t seed = 7;
    for (uint8_t& px : canvas.pixels) {
        // Unsigned arithmetic wraps, and the fixed seed gives the same noise in every run. The
        // pixel takes the top byte because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        px = static_cast<uint8_t>(seed >> 24);
    }
    images.show(canvas);
    BarcodeTool tool("bcr");
    TY_BARCODE_TOOL_PARAMS p = paramsFor({BARCODE_DATAMATRIX, BARCODE_PDF417, BARCODE_CODE128}, 1280, 1024);
    p.timeout = 5;
    ASSERT_TRUE(tool.initialize(p));
    // The tool's own time base stands still while the decoders' clock steps:
    // the budget is spent by the decoders' work alone.
    ktest::HeldTimeBase held;
    barcode_test::SteppingClock clock;
    // Running out of time does not make execute() fail; the caller learns of it from
    // max_time_exceeded and the status.
    ASSERT_TRUE(tool.execute(nullptr));
    const BcrResults& r = *tool.get_results_ptr();
    EXPECT_TRUE(r.max_time_exceeded);
    EXPECT_EQ(r.status.GetGenericCode(), STATREP_TIMEOUT);
    EXPECT_EQ(r.numberFound, 0u);
    // The DataMatrix search ran out of time; the later entries were never searched.
    ASSERT_EQ(r.symbols.size(), 1u);
    EXPECT_EQ(r.symbols[0]->get_barcode_type(), BARCODE_DATAMATRIX);
    EXPECT_EQ(r.symbols[0]->get_read_status(), 5);
    // The search checks the clock between its passes over the image and over
    // each of its 144 strips. It started the limit with one reading and ran
    // out at the sixth: it stopped there, give or take the check that ends a
    // pass, instead of sweeping on.
    EXPECT_LE(barcode_test::SteppingClock::readings(), p.timeout + 3);
}

TEST_F(BarcodeToolTest, DotPeenedAndPrintedReadsOfOneSymbolMergeIntoOne)
{
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, zint_symbols::make("DATAMATRIX", "MERGE-ME"), 5, 5, 320, 240);
    images.show(canvas);
    BarcodeTool tool("bcr");
    // This one type expands into a dot-peened search followed by a printed DataMatrix search, as
    // SearchOrderFromTheTypeList checks. Both can read the same symbol.
    TY_BARCODE_TOOL_PARAMS p = paramsFor({BARCODE_DOTPEENED});
    p.numberToFind = 2;  // so that the printed pass runs after the dot-peened one
    ASSERT_TRUE(tool.initialize(p));
    ASSERT_TRUE(tool.execute(nullptr));
    // Two records with the same data at the same place would mean that the reads were not merged.
    EXPECT_EQ(tool.get_results_ptr()->numberFound, 1u);
    ASSERT_EQ(tool.get_results_ptr()->symbols.size(), 1u);
    EXPECT_EQ(dataOf(*tool.GetSymbol(0)), "MERGE-ME");
}

TEST_F(BarcodeToolTest, ReadsADotPeenedMark)
{
    Canvas canvas(640, 480);
    zint_symbols::Modules m = zint_symbols::make("DATAMATRIX", "DOTS 42");
    // Each module a dot: a 3-pixel dark square inside a 6-pixel cell.
    for (size_t y = 0; y < m.rows.size(); ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.rows[y][static_cast<size_t>(x)]) {
                continue;
            }
            // Offsets 1 to 3 of each 6-pixel cell are darkened, so neighbouring dots stay 3 light
            // pixels apart and the finder edges are broken lines instead of solid bars.
            for (int dy = 1; dy < 4; ++dy) {
                for (int dx = 1; dx < 4; ++dx) {
                    canvas.at(250 + x * 6 + dx, 180 + static_cast<int>(y) * 6 + dy) = 20;
                }
            }
        }
    }
    images.show(canvas);
    BarcodeTool tool("bcr");
    ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_DOTPEENED})));
    ASSERT_TRUE(tool.execute(nullptr));
    ASSERT_EQ(tool.GetNumberOfSymbols(), 1);
    EXPECT_EQ(dataOf(*tool.GetSymbol(0)), "DOTS 42");
}

TEST_F(BarcodeToolTest, Pdf417ReadsOnlyInTheColourAsked)
{
    // White on black: read with "either" and "white on black" only.
    Canvas canvas(640, 480);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
    // The last two arguments are the turn, 0, and the level to paint with, 255; the other tests
    // leave that level at its default. The canvas was cleared to 0 first so that the bright
    // modules stand out.
    zint_symbols::paint(canvas, zint_symbols::make("PDF417", "WHITE ON BLACK"), 2, 6, 320, 240, 0, 255);
    images.show(canvas);
    for (int32_t colour : {0, 1, 2}) {
        BarcodeTool tool("bcr");
        TY_BARCODE_TOOL_PARAMS p = paramsFor({BARCODE_PDF417});
        p.barcodeColour = colour;
        ASSERT_TRUE(tool.initialize(p));
        ASSERT_TRUE(tool.execute(nullptr));
        // Setting 1 must find nothing, while 0 and 2 must both read the symbol.
        EXPECT_EQ(tool.GetNumberOfSymbols(), colour == 1 ? 0 : 1) << colour;
    }
}

TEST_F(BarcodeToolTest, ALinearSymbolSeenByOneScanLineIsDropped)
{
    // Bars one pixel high: a single line reads the symbol.
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, zint_symbols::make("CODE128", "ONELINE"), 2, 1, 320, 240);
    images.show(canvas);
    BarcodeTool tool("bcr");
    ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_CODE128})));
    ASSERT_TRUE(tool.execute(nullptr));
    // The symbol was decoded but does not count as found. Its data survives in the best guess, so
    // a caller that reads the records must look at the read status or numberFound before using the
    // text.
    EXPECT_EQ(tool.get_results_ptr()->numberFound, 0u);
    ASSERT_EQ(tool.get_results_ptr()->symbols.size(), 1u);
    const BarcodeToolRecord& guess = *tool.get_results_ptr()->symbols[0];
    EXPECT_EQ(guess.get_read_status(), 10);  // quiet zone violated: every scan passed both checks
    EXPECT_EQ(dataOf(guess), "ONELINE");
}

TEST_F(BarcodeToolTest, SearchOrderFromTheTypeList)
{
    // The seven linear types collapse into one BARCODE_LINEAR entry only when all seven are
    // listed; Code 39 alone stays as it is. Asking for BARCODE_LINEAR itself also brings in
    // Postnet, IMB and Pharmacode, and naming Postnet beside it adds no second entry.
    const struct {
        std::vector<TY_BARCODE_TYPE> types;
        std::vector<TY_BARCODE_TYPE> order;
    } cases[] = {
        {{BARCODE_DOTPEENED}, {BARCODE_DOTPEENED, BARCODE_DATAMATRIX}},
        {{BARCODE_LINEAR}, {BARCODE_LINEAR, BARCODE_POSTNET, BARCODE_IMB, BARCODE_PHARMACODE}},
        {{BARCODE_LINEAR, BARCODE_POSTNET}, {BARCODE_LINEAR, BARCODE_POSTNET, BARCODE_IMB, BARCODE_PHARMACODE}},
        {{BARCODE_CODE128, BARCODE_CODE39, BARCODE_CODABAR, BARCODE_2_OF_5, BARCODE_EAN13, BARCODE_EAN8,
          BARCODE_UPCE},
         {BARCODE_LINEAR}},
        // The all-linear pass stands where the first linear type did; the
        // types chosen between the linear ones are still searched, in order.
        {{BARCODE_DATAMATRIX, BARCODE_PDF417, BARCODE_CODE128, BARCODE_CODE39, BARCODE_CODABAR, BARCODE_2_OF_5,
          BARCODE_EAN13, BARCODE_EAN8, BARCODE_DOTPEENED, BARCODE_UPCE},
         {BARCODE_DATAMATRIX, BARCODE_PDF417, BARCODE_LINEAR, BARCODE_DOTPEENED}},
        {{BARCODE_CODE128, BARCODE_CODE39, BARCODE_DATAMATRIX, BARCODE_CODABAR, BARCODE_2_OF_5, BARCODE_EAN13,
          BARCODE_EAN8, BARCODE_UPCE},
         {BARCODE_LINEAR, BARCODE_DATAMATRIX}},
        {{BARCODE_PDF417, BARCODE_CODE39}, {BARCODE_PDF417, BARCODE_CODE39}},
        {{BARCODE_ANY},
         {BARCODE_DATAMATRIX, BARCODE_DOTPEENED, BARCODE_LINEAR, BARCODE_POSTNET, BARCODE_IMB, BARCODE_PDF417,
          BARCODE_PHARMACODE}},
    };
    for (const auto& c : cases) {
        BarcodeTool tool("bcr");
        ASSERT_TRUE(tool.initialize(paramsFor(c.types)));
        std::vector<TY_BARCODE_TYPE> expected = c.order;
        // The order has a fixed length of 15 and is filled up with end markers: the dot-peened
        // case has two entries and 13 markers. Comparing whole vectors therefore also catches
        // stray entries after the end.
        expected.resize(15, BARCODE_END_OF_LIST);
        EXPECT_EQ(tool.buildSearchOrder(), expected)
            << "types " << testing::PrintToString(std::vector<int>(c.types.begin(), c.types.end()));
    }
}

TEST_F(BarcodeToolTest, AnySearchStartsWithTheFamilyFoundLast)
{
    Canvas canvas(640, 480);
    zint_symbols::paint(canvas, zint_symbols::make("PDF417", "LAST"), 2, 6, 320, 240);
    images.show(canvas);
    BarcodeTool tool("bcr");
    ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_ANY})));
    ASSERT_TRUE(tool.execute(nullptr));
    ASSERT_EQ(tool.GetNumberOfSymbols(), 1);
    // Only PDF417 moves, to the front; the other six families keep the relative order of the
    // BARCODE_ANY case above. The order has to be asked of the tool after its run, since the
    // successful read is what changes it.
    std::vector<TY_BARCODE_TYPE> expected = {BARCODE_PDF417,  BARCODE_DATAMATRIX, BARCODE_DOTPEENED,
                                             BARCODE_LINEAR,  BARCODE_POSTNET,    BARCODE_IMB,
                                             BARCODE_PHARMACODE};
    expected.resize(15, BARCODE_END_OF_LIST);
    EXPECT_EQ(tool.buildSearchOrder(), expected);
}

TEST_F(BarcodeToolTest, AClippedSearchRectangleReadsWhatLiesInTheImage)
{
    // Initialised on the whole 640 x 480 image; each run moves the rectangle
    // over an edge of the image or runs on a smaller one, with a symbol in
    // the part that remains.
    const struct {
        // The rectangle starts as 0..639 by 0..479. In the first case it becomes 150..789 and is
        // cut to 150..639; in the last it becomes 100..739 and is cut to 100..319. There the
        // symbol, 79 modules or 158 pixels wide, spans about 136 to 294 and keeps a quiet zone of
        // more than 10 modules on both sides.
        const char* what;
        int width, height;  // of the image at the run
        double shiftX, shiftY;
        double cx, cy;  // of the symbol
    } cases[] = {
        {"pushed over the right edge", 640, 480, 150, 0, 480, 240},
        {"pushed over the bottom edge", 640, 480, 0, 150, 320, 380},
        {"a smaller image than at initialisation", 320, 240, 0, 0, 160, 120},
        {"a smaller image, pushed over its right edge", 320, 240, 100, 0, 215, 120},
    };
    const Modules m = zint_symbols::make("CODE128", "LMSX");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The full-size image must be showing while the tool is initialised; only the run sees the
        // canvas of the case.
        images.show(Canvas(640, 480));
        BarcodeTool tool("bcr");
        ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_CODE128})));
        Canvas canvas(c.width, c.height);
        zint_symbols::paint(canvas, m, 2, 60, c.cx, c.cy);
        images.show(canvas);
        TY_TRANS_ROT_DATA shift;
        shift.translation_x = c.shiftX;
        shift.translation_y = c.shiftY;
        ASSERT_TRUE(tool.execute(&shift));
        EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_OK);
        ASSERT_EQ(tool.GetNumberOfSymbols(), 1);
        EXPECT_EQ(dataOf(*tool.GetSymbol(0)), "LMSX");
    }
}

TEST_F(BarcodeToolTest, RunsThatSearchNothingFail)
{
    // One tool goes through all the failures in turn, so each status must replace the one left by
    // the run before, and a refused initialise must not prevent a later one from succeeding.
    BarcodeTool tool("bcr");
    // Not initialised.
    EXPECT_FALSE(tool.execute(nullptr));
    EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_NOT_INITIALIZED);
    // Out of the field of view at initialisation.
    TY_BARCODE_TOOL_PARAMS outside = paramsFor({BARCODE_CODE128});
    // The last valid column is 639.
    outside.right = 700;
    EXPECT_FALSE(tool.initialize(outside));
    // Nothing to find.
    TY_BARCODE_TOOL_PARAMS none = paramsFor({BARCODE_CODE128});
    // A count of zero passes initialise and is refused only at the run, with specific code 1
    // beside the general failure.
    none.numberToFind = 0;
    ASSERT_TRUE(tool.initialize(none));
    EXPECT_FALSE(tool.execute(nullptr));
    EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_TOOL_FAILED);
    EXPECT_EQ(tool.get_results_ptr()->status.GetSpecificCode(), 1);
    // Moved entirely out of the field of view.
    ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_CODE128}, 100, 100)));
    TY_TRANS_ROT_DATA away;
    // The rectangle 0..99 moves to 2000..2099, so unlike in the clipping test no part of it is
    // left to search.
    away.translation_x = 2000;
    EXPECT_FALSE(tool.execute(&away));
    EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_ROI_OUT_OF_FOV);
    // No current image at the run.
    ActiveImageSource::setCurrent(nullptr);
    EXPECT_FALSE(tool.execute(nullptr));
    EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_TOOL_FAILED);
    EXPECT_EQ(tool.get_results_ptr()->numberFound, 0u);
    ActiveImageSource::setCurrent(&images);
}

TEST_F(BarcodeToolTest, AnEmptyPoolFailsTheRun)
{
    BarcodeTool tool("bcr");
    ASSERT_TRUE(tool.initialize(paramsFor({BARCODE_CODE128})));
    // The tool is initialised while the pool still has memory, so the failure below comes from the
    // run and not from the setup.
    ASSERT_TRUE(ToolImagePool::deletePool());
    ToolImagePool::getInstance();  // no camera: a pool without memory
    EXPECT_FALSE(tool.execute(nullptr));
    EXPECT_FALSE(tool.get_results_ptr()->success);
    EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_TOOL_FAILED);
    ToolImagePool::deletePool();
    // The fixture's teardown counts lent blocks and deletes the pool, so a normal one is put back
    // first.
    ToolImagePool::getInstance(1280, 1024, false);
}

TEST_F(BarcodeToolTest, RepeatedInitialiseHoldsOneReferencePerDecoder)
{
    {
        // The inner scope destroys both tools before the count is read again. Code 128 and Code 39
        // are both linear and share one decoder: three initialises of the first tool and one of
        // the second must give 2 references, not 4.
        BarcodeTool first("first");
        BarcodeTool second("second");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(first.initialize(paramsFor({BARCODE_CODE128})));
        }
        ASSERT_TRUE(second.initialize(paramsFor({BARCODE_CODE39})));
        EXPECT_EQ(BarcodeTool::decoderReferences(1), 2);
    }
    // The last tool disconnected the decoder: a new connection succeeds.
    EXPECT_EQ(BarcodeTool::decoderReferences(1), 0);
    // The connection is shared by the whole process and a second connect returns 0, so a 1 here
    // proves that the tools let go of it. The disconnect below leaves it free for the next test.
    EXPECT_EQ(Connect_L_Decoder_LX8(640, 480), 1);
    Disconnect_L_Decoder_LX8();
}

TEST_F(BarcodeToolTest, GlueReportsAFailedConnectionAsFailure)
{
    // The kit gives no decoder for an empty field of view.
    EXPECT_EQ(Connect_L_Decoder_LX8(0, 0), 0);
    EXPECT_EQ(Connect_L_Decoder_LX8(640, 480), 1);
    // The refused call adds no connection of its own, so one disconnect is enough.
    EXPECT_EQ(Connect_L_Decoder_LX8(640, 480), 0);  // already connected
    Disconnect_L_Decoder_LX8();
}

TEST(BarcodeToolRecordTest, LongDataKeepsItsTerminatorInsideTheRecord)
{
    BarcodeToolLinearData record;
    std::vector<unsigned char> data(7000, 'x');
    record.set_barcode_data(data.data(), data.size());
    // A record keeps at most 6233 elements; the rest of the 7000 are dropped without an error.
    EXPECT_EQ(record.get_number_barcode_data_elements_read(), 6233);
    // Filled with 0xFF so that the zero found at index 6233 must have been written by the getter.
    std::vector<unsigned char> out(7000, 0xFF);
    EXPECT_EQ(record.get_ascii_barcode_data(out.data(), out.size()), 6233u);
    EXPECT_EQ(out[6232], 'x');
    EXPECT_EQ(out[6233], 0);
    unsigned char small[10];
    // When the buffer is too small the return value is its full size, 10, although only 9
    // characters come before the terminator. With room to spare it is the data length without the
    // terminator, 6233.
    EXPECT_EQ(record.get_ascii_barcode_data(small, sizeof small), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small)), "xxxxxxxxx");
    EXPECT_EQ(record.get_barcode_data(small, 4), 4u);
}

TEST(BarcodeToolRecordTest, GradeLettersAndFamilyWordOrders)
{
    // Fractions round down, so 3.7 is a B and only a full 4 is an A; anything outside 0 to 4 is an
    // F. The two values of 1e30 do not fit an int, so the range has to be checked before any
    // conversion to one.
    const struct {
        float grade;
        char letter;
    } grades[] = {{4, 'A'}, {3, 'B'}, {3.7f, 'B'}, {2, 'C'}, {1, 'D'}, {1.99f, 'D'}, {0.5f, 'F'},
                  {0, 'F'}, {-1, 'F'}, {5, 'F'}, {1e30f, 'F'}, {-1e30f, 'F'}};
    for (const auto& g : grades) {
        EXPECT_EQ(gradeLetter(g.grade), g.letter) << g.grade;
    }
    BarcodeToolDataMatrixData dm;
    BarcodeToolPDF417Data pdf;
    // Each word holds its own index, so the value a getter returns names the word it reads. The
    // overall grade is word 16 for DataMatrix but word 18 for PDF417.
    for (size_t i = 0; i < dm.qualityWords(); ++i) {
        dm.qualityBlock()[i] = static_cast<float>(i);
    }
    for (size_t i = 0; i < pdf.qualityWords(); ++i) {
        pdf.qualityBlock()[i] = static_cast<float>(i);
    }
    EXPECT_EQ(dm.Get_Quality_Vertical_Print_Growth(), 6.0f);
    EXPECT_EQ(dm.Get_Quality_Overall_Grade(), 16.0f);
    EXPECT_EQ(pdf.Get_Quality_Width_Height_Proportion(), 8.0f);
    EXPECT_EQ(pdf.Get_Quality_Overall_Grade(), 18.0f);
    EXPECT_EQ(dm.get_read_status(), READ_UNKNOWN);
    EXPECT_EQ(dm.m_2dDimension.rows, -1);
}

TEST(BarcodeToolRecordTest, LetterGettersFollowTheGradesTheFamilyMeasures)
{
    BarcodeToolDataMatrixData dm;
    dm.qualityBlock()[16] = 3.0f;  // overall
    dm.qualityBlock()[9] = 4.0f;   // axial nonuniformity
    EXPECT_EQ(dm.Get_Quality_Overall_Grade_Letter(), 'B');
    EXPECT_EQ(dm.Get_Quality_Axial_Nonuniformity_Grade_Letter(), 'A');
    // A measured grade of 0 and the unmeasured -1 below both give the letter F; only the numeric
    // getter tells them apart.
    dm.qualityBlock()[16] = 0.0f;
    EXPECT_EQ(dm.Get_Quality_Overall_Grade_Letter(), 'F');
    // Not measured by DataMatrix: -1, letter F.
    EXPECT_EQ(dm.Get_Quality_Defects_Grade(), -1.0f);
    EXPECT_EQ(dm.Get_Quality_Defects_Grade_Letter(), 'F');
    BarcodeToolLinearData linear;
    linear.qualityBlock()[13] = 2.0f;  // defects grade
    EXPECT_EQ(linear.Get_Quality_Axial_Nonuniformity(), -1.0f);
    EXPECT_EQ(linear.Get_Quality_Axial_Nonuniformity_Grade_Letter(), 'F');
    EXPECT_EQ(linear.Get_Quality_Defects_Grade_Letter(), 'C');
}

TEST(BarcodeToolRecordTest, CopyToTakesTheBlockAndEverySharedField)
{
    BarcodeToolPDF417Data source;
    for (size_t i = 0; i < source.qualityWords(); ++i) {
        source.qualityBlock()[i] = static_cast<float>(i) + 0.5f;
    }
    const std::string data = "PDF 417 data";
    source.set_barcode_data(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Deliberately not the type of a PDF417 record, so that the check below shows the field being
    // copied and not derived from the record's class.
    source.set_barcode_type(BARCODE_CODE128);
    source.set_coordinates(TY_BARCODE_COORDINATES{{1, 2, 3, 4, 5, 6, 7, 8}});
    source.set_read_status(RS_PDF417_GEOMETRY_ERROR);
    source.set_symbol_type(static_cast<TY_SYMBOL_TYPE>(ST_PDF417));
    source.m_2dDimension = TY_BARCODE_2D_DIMENSION{12, 5};
    BarcodeToolPDF417Data copy;
    // Despite its name, the call copies from its argument into the object it is called on: copy
    // changes and source does not.
    copy.copy_to(source);
    for (size_t i = 0; i < copy.qualityWords(); ++i) {
        EXPECT_EQ(copy.qualityBlock()[i], source.qualityBlock()[i]) << i;
    }
    EXPECT_EQ(dataOf(copy), data);
    EXPECT_EQ(copy.get_number_barcode_data_elements_read(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(copy.get_barcode_type(), BARCODE_CODE128);
    EXPECT_EQ(copy.get_coordinates().xy[7], 8.0f);
    EXPECT_EQ(copy.get_read_status(), static_cast<TY_READ_STATUS>(RS_PDF417_GEOMETRY_ERROR));
    EXPECT_EQ(copy.get_symbol_type(), static_cast<TY_SYMBOL_TYPE>(ST_PDF417));
    EXPECT_EQ(copy.m_2dDimension.rows, 12);
    EXPECT_EQ(copy.m_2dDimension.columns, 5);
    // Copying a record onto itself must leave the data and the quality block intact. Word 18 was
    // filled with 18 + 0.5, hence the 18.5 below.
    copy.copy_to(copy);
    EXPECT_EQ(dataOf(copy), data);
    EXPECT_EQ(copy.Get_Quality_Overall_Grade(), 18.5f);
}

}  // namespace barcode_tool_test
}  // namespace lmsx
