// The OCR result item: its text in each port mode and its PLC words against
// the python3 peer for a table of tool results, the quoted strings decoded
// again by Python, and the console lines of what it does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "ResultItemPeer.h"
#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataOcr.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace comm_tool_data_ocr_test {

using result_item_peer::fromHex;
using result_item_peer::intOf;
using result_item_peer::PeerCase;

// A field of the tool's results: the bytes, zeros after them.
void copyField(char (&field)[OcrResults::TEXT_SIZE], const std::string& bytes)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, bytes.data(), std::min(bytes.size(), sizeof field - 1));
}

// The tool's results as a peer case describes them; the item only reads them.
void setUpTool(OcrTool& tool, const PeerCase& peer)
{
    const auto& w = peer.first("ocr")->words;
    OcrResults& r = *tool.GetResultsPtr();
    r.success = intOf(w.at(0));
    r.executionTime = result_item_peer::singleOf(w.at(1));
    r.stringLength = intOf(w.at(2));
    r.ocvSuccess = intOf(w.at(3));
    r.status = intOf(w.at(4)) != 0
                   ? StatusReport(TT_OCR, static_cast<StatRepGenCodeType>(intOf(w.at(5))), 0)
                   : StatusReport();
    tool.GetStatsPtr()->exec_time_min = result_item_peer::doubleOf(w.at(6));
    tool.GetStatsPtr()->exec_time_max = result_item_peer::doubleOf(w.at(7));
    copyField(r.ocrString, fromHex(peer.first("read")->words.at(0)));
    copyField(r.ocvExpectedString, fromHex(peer.first("expected")->words.at(0)));
    r.charData.clear();
    for (const std::string& score : peer.first("scores")->words) {
        OcrCharData character;
        character.score = intOf(score);
        r.charData.push_back(character);
    }
}

class CommToolDataOcrTest : public testing::Test {
protected:
    TempDataRoot root_;
};

// Tool results: a read with verification, bytes that need escaping, nothing
// read, the longest string, values at the table's end.
TEST_F(CommToolDataOcrTest, TextAndPlcWordsOfEachResultSetMatchThePeer)
{
    if (!storagetest::toolAvailable("python3")) GTEST_SKIP() << "python3 missing";
    result_item_peer::checkPeerCases(
        "ocr_item.py", 5, root_.path(),
        [](const PeerCase& peer, const std::function<void(CommToolData&)>& check) {
            ConsoleCapture console;
            OcrTool tool("ocr1");
            setUpTool(tool, peer);
            CommToolDataOcr item(&tool);
            EXPECT_EQ(item.toolType(), TT_OCR);
            check(item);
        });
}

TEST_F(CommToolDataOcrTest, UnknownIdsTypesAndTextsAreReportedAndWriteNothing)
{
    PlcTableFixture table;
    ConsoleCapture console;
    OcrTool tool("ocr1");
    CommToolDataOcr item(&tool);
    item.AddDirective(TR_OPERATION_RESULT, COMM_TOOL_STAT, 3, 1, 0, nullptr);
    item.AddDirective(TR_RESULT_SUCCESS, static_cast<CommToolResultType>(3), 4, 1, 0, nullptr);
    item.AddDirective(TR_RESULT_STRING_LENGTH, COMM_TOOL_TEXT, 5, 1, 8, nullptr);
    CommToolDataFormat format;
    format.set_delimiter_string(",");
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    const std::string before = console.text();
    EXPECT_TRUE(item.add2buffer(&buffer, &format));
    item.StorePlcData();
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 0);
    EXPECT_EQ(console.text().substr(before.size()),
              "CommToolDataOcr::add2buffer() ERROR - Invalid TOOLID (204) \n"
              "ERROR:  CommToolDataOcr::add2buffer() - Invalid data type (3) \n"
              "CommToolDataOcr::add2buffer() ERROR - Invalid string type TOOLID \n"
              "CommToolDataOcr::StorePlcData() ERROR - Invalid TOOLID (204) \n"
              "CommToolDataOcr::StorePlcData() ERROR - Invalid data type (3) \n"
              "CommToolDataOcr::StorePlcData() ERROR - Invalid string type TOOLID (195) \n");
    EXPECT_EQ(table.registers(), std::vector<uint16_t>(PlcTableFixture::REGISTERS, 0));
}

// Two locations a score: slots are stored up to the table's end and no
// further, however large the count a script gives.
TEST_F(CommToolDataOcrTest, ScoreSlotsEndAtTheTablesEnd)
{
    PlcTableFixture table;
    table.fill(0xEE);
    ConsoleCapture console;
    OcrTool tool("ocr1");
    tool.GetResultsPtr()->stringLength = 1;
    tool.GetResultsPtr()->charData.resize(1);
    tool.GetResultsPtr()->charData[0].score = 9;
    CommToolDataOcr item(&tool);
    item.AddDirective(TR_RESULT_CHARACTER_SCORES, COMM_TOOL_RESULT, 460, 100000, 0, nullptr);
    const std::string before = console.text();
    item.StorePlcData();
    const std::string lines = console.text().substr(before.size());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 0);
    EXPECT_EQ(table.value(460), 9u);
    EXPECT_EQ(table.value(461), 0xEEEEEEEEu);
    EXPECT_EQ(table.value(462), 0u);
    EXPECT_EQ(table.value(464), 0u);
}

}  // namespace comm_tool_data_ocr_test
}  // namespace lmsx
