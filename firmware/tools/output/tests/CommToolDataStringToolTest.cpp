// The string-tool result item: its text in each port mode and its PLC words
// against the python3 peer for a table of tool results, the quoted texts
// decoded again by Python, and the console lines of what it does not know.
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
#include "tools/output/CommToolDataStringTool.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace comm_tool_data_string_tool_test {

using result_item_peer::fromHex;
using result_item_peer::intOf;
using result_item_peer::PeerCase;

constexpr const char* kPeer = "string_tool_item.py";

// The tool's record is written directly: the item only reads it, and running
// the tool cannot give every combination (a stale length field, a failed run
// with texts).
StringToolResults& resultsOf(StringTool& tool) { return const_cast<StringToolResults&>(*tool.GetResultsPtr()); }
TY_TOOL_STATS& statsOf(StringTool& tool) { return const_cast<TY_TOOL_STATS&>(*tool.GetStatsPtr()); }

template <size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The tool as a peer case describes it.
void setUpTool(StringTool& tool, const PeerCase& peer)
{
    const auto& w = peer.first("tool")->words;
    if (intOf(w.at(0)) >= 0) {
        tool.StoreOperation(StringTool::GetOpTypeString(intOf(w.at(0))));
    }
    StringToolResults& r = resultsOf(tool);
    r.success = intOf(w.at(1));
    r.executionTime = result_item_peer::singleOf(w.at(2));
    r.operationResult = intOf(w.at(3));
    r.outputStringLength = intOf(w.at(4));
    statsOf(tool).exec_time_min = result_item_peer::doubleOf(w.at(5));
    statsOf(tool).exec_time_max = result_item_peer::doubleOf(w.at(6));
    for (const auto* line : peer.all("text")) {
        const std::string text = fromHex(line->words.at(1));
        switch (intOf(line->words.at(0))) {
        case 1:
            copyText(r.string1, text);
            break;
        case 2:
            copyText(r.string2, text);
            break;
        default:
            copyText(r.outputString, text);
            break;
        }
    }
}

class CommToolDataStringToolTest : public testing::Test {
protected:
    TempDataRoot root_;
};

// Tool results: a compare, texts with port and channel delimiters, a failed
// run, texts larger than the buffer, strings at the table's end.
TEST_F(CommToolDataStringToolTest, TextAndPlcWordsOfEachResultSetMatchThePeer)
{
    if (!storagetest::toolAvailable("python3")) GTEST_SKIP() << "python3 missing";
    result_item_peer::checkPeerCases(
        kPeer, 5, root_.path(),
        [](const PeerCase& peer, const std::function<void(CommToolData&)>& check) {
            ConsoleCapture console;
            StringTool tool("s");
            setUpTool(tool, peer);
            CommToolDataStringTool item(&tool);
            EXPECT_EQ(item.toolType(), TT_STR);
            check(item);
        },
        "long");
}

TEST_F(CommToolDataStringToolTest, UnknownIdsAndTypesAreReportedAndWriteNothing)
{
    PlcTableFixture table;
    StringTool tool("s");
    CommToolDataStringTool item(&tool);
    item.AddDirective(TR_RESULT_OCR_STRING, COMM_TOOL_RESULT, 3, 1, 0, nullptr);
    item.AddDirective(TR_RESULT_SUCCESS, static_cast<CommToolResultType>(3), 4, 1, 0, nullptr);
    CommToolDataFormat format;
    format.set_delimiter_string(",");
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    ConsoleCapture console;
    EXPECT_TRUE(item.add2buffer(&buffer, &format));
    item.StorePlcData();
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 0);
    EXPECT_EQ(console.text(),
              "CommToolDataStringTool::add2buffer() ERROR - Invalid TOOLID \n"
              "ERROR:  CommToolDataStringTool::add2buffer() - Invalid data type (3) \n"
              "CommToolDataStringTool::StorePlcData() ERROR - Invalid TOOLID (194) \n"
              "CommToolDataStringTool::StorePlcData() ERROR - Invalid data type (3) \n");
}

}  // namespace comm_tool_data_string_tool_test
}  // namespace lmsx
