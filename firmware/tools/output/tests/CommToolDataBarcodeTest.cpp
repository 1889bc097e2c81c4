// The barcode result item: its text in each port mode and its PLC words
// against the python3 peer for a table of result sets, the decoded data's
// quoted form decoded again by Python, the word and grade tables, what a
// delimiter inside the data does on a port, the converter of the location,
// and the PLC store's skips, refusals and bounds.
#include <gtest/gtest.h>

#include "script/BarcodeResultWords.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "ResultItemPeer.h"
#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataBarcode.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace comm_tool_data_barcode_test {

using result_item_peer::fromHex;
using result_item_peer::intOf;
using result_item_peer::PeerCase;
using result_item_peer::singleOf;

constexpr const char* kPeer = "barcode_item.py";

// A symbol whose every value is set by the test: 19 measures, then 13
// numeric grades, each in the order of the item's lists.
class TestSymbol : public BarcodeToolRecord {
public:
    static constexpr size_t MEASURES = 19;
    static constexpr size_t GRADES = 13;

    explicit TestSymbol(TY_BARCODE_TYPE type, const std::string& data = "") : BarcodeToolRecord(type)
    {
        set_barcode_data(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    // From a peer's "symbol" line.
    static std::unique_ptr<TestSymbol> fromPeer(const std::vector<std::string>& w)
    {
        auto s = std::make_unique<TestSymbol>(static_cast<TY_BARCODE_TYPE>(intOf(w.at(0))), fromHex(w.at(5)));
        s->set_read_status(static_cast<TY_READ_STATUS>(intOf(w.at(1))));
        s->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(intOf(w.at(2))));
        s->m_2dDimension = {intOf(w.at(3)), intOf(w.at(4))};
        TY_BARCODE_COORDINATES corners;
        for (size_t i = 0; i < 8; ++i) {
            corners.xy[i] = singleOf(w.at(6 + i));
        }
        s->set_coordinates(corners);
        for (size_t i = 0; i < MEASURES + GRADES; ++i) {
            s->values[i] = singleOf(w.at(14 + i));
        }
        return s;
    }

    float* qualityBlock() override { return values; }
    size_t qualityWords() const override { return 0; }

    float Get_Quality_Symbol_Contrast() const override { return values[0]; }
    float Get_Quality_Vertical_Print_Growth() const override { return values[1]; }
    float Get_Quality_Horizontal_Print_Growth() const override { return values[2]; }
    float Get_Quality_Axial_Nonuniformity() const override { return values[3]; }
    float Get_Quality_Fixed_Pattern_Damage() const override { return values[4]; }
    float Get_Quality_QZ_Damage() const override { return values[5]; }
    float Get_Quality_Grid_Nonuniformity() const override { return values[6]; }
    float Get_Quality_Unused_Error_Correction() const override { return values[7]; }
    float Get_Quality_Min_Reflectance() const override { return values[8]; }
    float Get_Quality_Max_Reflectance() const override { return values[9]; }
    float Get_Quality_Global_Threshold() const override { return values[10]; }
    float Get_Quality_Min_Edge_Contrast() const override { return values[11]; }
    float Get_Quality_Modulation() const override { return values[12]; }
    float Get_Quality_Defects() const override { return values[13]; }
    float Get_Quality_Decodability() const override { return values[14]; }
    float Get_Quality_Width_Height_Proportion() const override { return values[15]; }
    float Get_Quality_Rb_ECmin() const override { return values[16]; }
    float Get_Quality_Rs_ECmin() const override { return values[17]; }
    float Get_Quality_ERN_max() const override { return values[18]; }
    float Get_Quality_Overall_Grade() const override { return values[19]; }
    float Get_Quality_Decode_Grade() const override { return values[20]; }
    float Get_Quality_Symbol_Contrast_Grade() const override { return values[21]; }
    float Get_Quality_Axial_Nonuniformity_Grade() const override { return values[22]; }
    float Get_Quality_Grid_Nonuniformity_Grade() const override { return values[23]; }
    float Get_Quality_Fixed_Pattern_Damage_Grade() const override { return values[24]; }
    float Get_Quality_QZ_Damage_Grade() const override { return values[25]; }
    float Get_Quality_Unused_Error_Correction_Grade() const override { return values[26]; }
    float Get_Quality_Modulation_Grade() const override { return values[27]; }
    float Get_Quality_Min_Reflectance_Grade() const override { return values[28]; }
    float Get_Quality_Min_Edge_Contrast_Grade() const override { return values[29]; }
    float Get_Quality_Defects_Grade() const override { return values[30]; }
    float Get_Quality_Decodability_Grade() const override { return values[31]; }

    float values[MEASURES + GRADES] = {};
};

// The barcode tool's records as a peer case describes them.
struct PeerRecords {
    BcrResults results;
    TY_BARCODE_TOOL_STATS stats;
    BcrResults* resultsPtr = nullptr;
    TY_BARCODE_TOOL_STATS* statsPtr = nullptr;

    explicit PeerRecords(const PeerCase& peer)
    {
        const auto& r = peer.first("results")->words;
        if (r.at(0) != "none") {
            results.success = intOf(r.at(0)) != 0;
            results.execution_time = intOf(r.at(1));
            results.numberFound = static_cast<uint32_t>(intOf(r.at(2)));
            results.max_time_exceeded = intOf(r.at(3)) != 0;
            resultsPtr = &results;
        }
        const auto& s = peer.first("stats")->words;
        if (s.at(0) != "none") {
            stats.exec_time_min = result_item_peer::doubleOf(s.at(0));
            stats.exec_time_max = result_item_peer::doubleOf(s.at(1));
            statsPtr = &stats;
        }
        for (const auto* line : peer.all("symbol")) {
            results.symbols.push_back(TestSymbol::fromPeer(line->words));
        }
    }
};

class CommToolDataBarcodeTest : public testing::Test {
protected:
    TempDataRoot root_;
};

// Result sets: no symbol, one, four, a failed run, no results record, slots
// cut at the table's end, more data than a buffer holds.
TEST_F(CommToolDataBarcodeTest, TextAndPlcWordsOfEachResultSetMatchThePeer)
{
    if (!storagetest::toolAvailable("python3")) GTEST_SKIP() << "python3 missing";
    result_item_peer::checkPeerCases(
        kPeer, 7, root_.path(),
        [](const PeerCase& peer, const std::function<void(CommToolData&)>& check) {
            PeerRecords records(peer);
            TY_BARCODE_TOOL_PARAMS params;
            CommToolDataBarcode item(&params, records.resultsPtr, records.statsPtr);
            EXPECT_EQ(item.toolType(), TT_BARCODE);
            check(item);
        },
        "overflow");
}

TEST_F(CommToolDataBarcodeTest, GradeLettersTruncateTheNumericGrade)
{
    const struct {
        float grade;
        const char* letter;
    } cases[] = {{4.0f, "A"},   {4.99f, "A"},  {3.7f, "B"},  {2.0f, "C"},  {1.2f, "D"},
                 {0.5f, "F"},   {0.0f, "F"},   {-0.5f, "F"}, {-1.0f, "NA"}, {-1.9f, "NA"},
                 {-2.0f, "F"},  {5.0f, "F"},   {1e30f, "F"}, {-1e30f, "F"},
                 {std::numeric_limits<float>::quiet_NaN(), "F"},
                 {std::numeric_limits<float>::infinity(), "F"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CommToolDataBarcode::GetGrade(c.grade), c.letter) << c.grade;
    }
}

TEST_F(CommToolDataBarcodeTest, WordsOfTypesStatusesAndSymbologies)
{
    EXPECT_STREQ(barcodeFamilyWord(static_cast<TY_BARCODE_TYPE>(1)), "unknown");
    EXPECT_STREQ(barcodeFamilyWord(static_cast<TY_BARCODE_TYPE>(4)), "lin");
    EXPECT_STREQ(barcodeFamilyWord(static_cast<TY_BARCODE_TYPE>(-3)), "unknown");
    EXPECT_STREQ(barcodeReadStatusWord(16), "READ_PDF417_NO_MEMORY_ERROR");
    EXPECT_STREQ(barcodeReadStatusWord(17), "READ_UNKNOWN");
    EXPECT_STREQ(barcodeReadStatusWord(18), "READ_NO_SYMBOL_FOUND");
    EXPECT_STREQ(barcodeReadStatusWord(19), "READ_UNKNOWN");
    EXPECT_STREQ(barcodeReadStatusWord(-1), "READ_UNKNOWN");
    EXPECT_STREQ(CommToolDataBarcode::symbologyWord(0), "Unknown");
    EXPECT_STREQ(CommToolDataBarcode::symbologyWord(11), "Postnet");
    EXPECT_STREQ(CommToolDataBarcode::symbologyWord(13), "Pharmacode");
    EXPECT_STREQ(CommToolDataBarcode::symbologyWord(14), "Unknown");
    EXPECT_STREQ(CommToolDataBarcode::symbologyWord(17), "Unknown");
    EXPECT_STREQ(CommToolDataBarcode::symbologyWord(-1), "Unknown");
}

// Two symbols found; directive order as given.
struct TwoSymbols {
    BcrResults results;
    TwoSymbols(const std::string& first, const std::string& second)
    {
        results.success = true;
        results.numberFound = 2;
        results.symbols.push_back(std::make_unique<TestSymbol>(BARCODE_DATAMATRIX, first));
        results.symbols.push_back(std::make_unique<TestSymbol>(BARCODE_LINEAR, second));
    }
};

std::string renderData(CommToolDataBarcode& item, const char* delimiter, bool rcc)
{
    CommToolDataFormat format;
    format.set_delimiter_string(delimiter);
    format.set_rcc_enabled_flag(rcc);
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    item.add2buffer(&buffer, &format);
    return output_test::bufferBytes(buffer);
}

// On a port the decoded data keeps its bytes: a receiver that splits the
// record at the delimiter sees a delimiter inside the data as a field
// boundary, and a CR LF inside it as the end of the record. On the remote
// command channel each symbol's data stays one quoted field.
TEST_F(CommToolDataBarcodeTest, ADelimiterInsideTheDataSplitsTheFieldOnAPortButNotOnTheCommandChannel)
{
    TwoSymbols two("12,34", "AB\r\nCD");
    CommToolDataBarcode item(nullptr, &two.results, nullptr);
    item.AddDirective(TR_RESULT_DATA_READ_FROM_BARCODE, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);

    const std::string port = renderData(item, ",", false);
    EXPECT_EQ(port, "12,34 AB\r\nCD,1,");
    // Split as a receiver would: three fields where the item wrote two, and
    // the first record ends inside the second symbol's data.
    const std::string firstRecord = port.substr(0, port.find("\r\n"));
    EXPECT_EQ(firstRecord, "12,34 AB");
    EXPECT_EQ(std::count(firstRecord.begin(), firstRecord.end(), ','), 1);

    EXPECT_EQ(renderData(item, "\x1f", true), "\"12,34\"\x1f\"AB\\x0D\\x0ACD\"\x1f" "1\x1f");
}

TEST_F(CommToolDataBarcodeTest, EmptyDataOnTheCommandChannelIsTwoQuotes)
{
    TwoSymbols two("", "\\\"");
    CommToolDataBarcode item(nullptr, &two.results, nullptr);
    item.AddDirective(TR_RESULT_DATA_READ_FROM_BARCODE, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    EXPECT_EQ(renderData(item, "\x1f", true), "\"\"\x1f\"\\x5C\\x22\"\x1f");
}

// The location point goes through the item's converter, and its label names
// that converter's unit once it applies to locations.
TEST_F(CommToolDataBarcodeTest, CoordinatesUseTheItemsConverterAndNameItsUnit)
{
    RwcConverter scaled;
    scaled.setUnit(UnitManager::getInstance()->getUnitByName("millimeters"));
    ASSERT_EQ(scaled.setScaling(2.0f, 1.0f), RWC_SUCCESS);
    scaled.setApplyToOffsetsAndLocations(true);
    TwoSymbols two("a", "b");
    TY_BARCODE_COORDINATES corners;
    corners.xy[6] = 10.0f;
    corners.xy[7] = 20.5f;
    static_cast<TestSymbol*>(two.results.symbols[1].get())->set_coordinates(corners);

    auto render = [&two] {
        CommToolDataBarcode item(nullptr, &two.results, nullptr);
        item.AddDirective(TR_RESULT_COORDINATES_OF_BARCODES_FOUND, COMM_TOOL_RESULT, 2, 1, 0, nullptr);
        CommToolDataFormat format;
        format.set_delimiter_string(";");
        format.set_labels_enabled_flag(true);
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        item.add2buffer(&buffer, &format);
        return output_test::bufferBytes(buffer);
    };
    EXPECT_EQ(render(), "Barcode Coordinates (px) = (10, 20.5);");
    output_test::CameraConverterScope scope(scaled);
    EXPECT_EQ(render(), "Barcode Coordinates (mm) = (20, 41);");
}

TEST_F(CommToolDataBarcodeTest, GettersOfAnIndexWithoutSymbolGiveTheirEmptyValues)
{
    TwoSymbols two("a", "b");
    CommToolDataBarcode item(nullptr, &two.results, nullptr);
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(item.GetBarcodeType(index), nullptr);
        EXPECT_EQ(item.GetReadStatus(index), nullptr);
        EXPECT_EQ(item.GetSymbolType(index), nullptr);
        EXPECT_EQ(item.GetDecodabilityGrade(index), nullptr);
        EXPECT_EQ(item.GetNumElementsRead(index), 0);
        EXPECT_EQ(item.GetERNMax(index), 0.0f);
        EXPECT_EQ(item.GetSymbolDimensions(index).rows, 0);
        EXPECT_EQ(item.GetSymbolDimensions(index).columns, 0);
        EXPECT_EQ(item.GetBarcodeCoordinates(index).x, 0.0);
        EXPECT_EQ(item.GetBarcodeCoordinates(index).y, 0.0);
    }
    // A count above the list's length reads only the symbols listed.
    two.results.numberFound = 5;
    EXPECT_STREQ(item.GetBarcodeType(1), "lin");
    EXPECT_EQ(item.GetBarcodeType(2), nullptr);
}

TEST_F(CommToolDataBarcodeTest, WithoutResultsThePlcStoreStopsWithOneMessage)
{
    PlcTableFixture table;
    table.fill(0xEE);
    TY_BARCODE_TOOL_STATS stats;
    CommToolDataBarcode item(nullptr, nullptr, &stats);
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 0, 1, 0, nullptr);  // skipped first
    item.AddDirectiveToolName("BC", 1, 1, 8);
    item.AddDirective(TR_RESULT_EXECUTION_TIME_MIN, COMM_TOOL_STAT, 10, 1, 0, nullptr);
    ConsoleCapture console;
    item.StorePlcData();
    EXPECT_EQ(console.text(), "CommToolDataBarcode::StorePlcData() - ERROR:  NULL results ptr \n");
    EXPECT_EQ(table.reg(0), 0xEEEE);
    EXPECT_EQ(table.reg(18), 0xEEEE);
}

TEST_F(CommToolDataBarcodeTest, PlcDirectivesOutsideTheTableAreSkippedOrRefusedOnce)
{
    PlcTableFixture table;
    BcrResults results;
    results.success = true;
    CommToolDataBarcode item(nullptr, &results, nullptr);
    // Skipped without a word: location 0, above the table, count 0.
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 0, 1, 0, nullptr);
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 465, 1, 0, nullptr);
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 7, 0, 0, nullptr);
    {
        ConsoleCapture console;
        item.StorePlcData();
        EXPECT_EQ(console.text(), "");
    }
    // A negative location reaches the table, which refuses it.
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, -3, 1, 0, nullptr);
    // Slots from a script's count: those inside the table are stored, the
    // first that only starts inside is refused by the table, none is tried
    // beyond, however large the count.
    item.AddDirective(TR_RESULT_SYMBOL_CONTRAST, COMM_TOOL_RESULT, 462, 100000, 0, nullptr);
    item.AddDirective(TR_RESULT_BARCODE_TYPE, COMM_TOOL_RESULT, 440, 100000, 40, nullptr);
    item.AddDirective(TR_RESULT_2D_SYMBOL_DIMENSIONS, COMM_TOOL_RESULT, 1, 100000, 0, nullptr);
    item.AddDirective(TR_RESULT_BARCODE_READ_STATUS, COMM_TOOL_RESULT, 1, 5, -100, nullptr);
    ConsoleCapture console;
    item.StorePlcData();
    const std::string lines = console.text();
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    EXPECT_EQ(lines,
              "CommTool::PutPlcData int - Invalid location (-3) \n"
              "CommTool::PutPlcData - Invalid string store 1 () location: 464 len: 0 numLocations: 12 \n"
              "CommTool::PutPlcData - Invalid string store 1 () location: 1 len: 0 numLocations: -23 \n");
}

}  // namespace comm_tool_data_barcode_test
}  // namespace lmsx
