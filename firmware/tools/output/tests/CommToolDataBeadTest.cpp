// The bead tool's result item: every result set of the peer in every mode,
// and list runs that start before the table.
#include <gtest/gtest.h>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "ConvertingItemPeer.h"
#include "tools/inspection/BeadTool.h"
#include "tools/output/CommToolDataBead.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

// Checks the bead item on a real BeadTool whose records the tests write directly. For a peer case
// the tool is filled first, then the case's converter is put in place, and only then is the item
// built, given its directives and compared in every mode. The remaining tests cover the tool type
// and a PLC list run that begins before the table.
class CommToolDataBeadPeer : public output_test::ToolPoolTest {};
class CommToolDataBeadTest : public output_test::ToolPoolTest {};

// Fills the tool's records as the peer describes them.
void fillBeadRecords(BeadTool& tool, const converting_item_peer::PeerCase& c)
{
    BeadToolResults& results = *tool.GetResultsPtr();
    for (const converting_item_peer::Tokens& t : c.itemLines) {
        if (t[0] == "beadresults") {
            results.success = converting_item_peer::toInt(t[1]);
            results.executionTime = converting_item_peer::toFloat(t[2]);
            results.minWidthFound = converting_item_peer::toFloat(t[3]);
            results.maxWidthFound = converting_item_peer::toFloat(t[4]);
            results.averageWidthFound = converting_item_peer::toFloat(t[5]);
            results.thresholdUsed = static_cast<uint8_t>(converting_item_peer::toInt(t[6]));
        } else if (t[0] == "beadstats") {
            tool.GetStatsPtr()->exec_time_min = converting_item_peer::toFloat(t[1]);
            tool.GetStatsPtr()->exec_time_max = converting_item_peer::toFloat(t[2]);
        } else if (t[0] == "beadgroup") {
            // "g" selects the good group and "n" the narrow one; any other mark falls to wide.
            BeadRegionGroup& group = t[1] == "g" ? results.good : t[1] == "n" ? results.narrow : results.wide;
            group.count = converting_item_peer::toInt(t[2]);
            group.totalLength = converting_item_peer::toFloat(t[3]);
            group.shortest.length = converting_item_peer::toFloat(t[4]);
            group.longest.length = converting_item_peer::toFloat(t[5]);
            // The rest of the line is one length per region, so a line of 8 tokens gives two
            // regions. The list's size is independent of group.count, which has its own token.
            for (size_t i = 6; i < t.size(); ++i) {
                BeadRegion region;
                region.length = converting_item_peer::toFloat(t[i]);
                group.regions.push_back(region);
            }
        } else {
            // An unknown line fails the test, so a new kind of peer line cannot be ignored
            // unnoticed.
            ADD_FAILURE() << "unknown peer line " << t[0];
        }
    }
}

TEST_F(CommToolDataBeadPeer, EveryResultSetInEveryModeMatchesThePeer)
{
    for (const converting_item_peer::PeerCase& c : converting_item_peer::runPeer("bead.py")) {
        SCOPED_TRACE(c.name);
        BeadTool tool("Bead1");
        fillBeadRecords(tool, c);
        // Stands before the item so that the item is constructed under the case's converter; it
        // lasts until the end of this pass of the loop.
        output_test::CameraConverterScope built(c.itemConverter);
        CommToolDataBead item(&tool);
        converting_item_peer::addDirectives(item, c);
        converting_item_peer::checkEveryMode(item, c);
    }
}

TEST_F(CommToolDataBeadTest, IsTheBeadToolsItem)
{
    BeadTool tool("Bead1");
    EXPECT_EQ(CommToolDataBead(&tool).toolType(), TT_BEAD);
}

TEST_F(CommToolDataBeadTest, AListRunFromBeforeTheTableIsRefusedOnceAndStoresWhatFits)
{
    BeadTool tool("Bead1");
    tool.GetResultsPtr()->success = 1;
    tool.GetResultsPtr()->good.regions.resize(2);
    CommToolDataBead item(&tool);
    // Location and count come from the script; only words 1 to 4 exist of
    // this run, and they lie past the two regions.
    item.AddDirective(TR_RESULT_GOOD_REGION_LENGTHS, COMM_TOOL_RESULT, -100000, 100005, 0, nullptr);
    PlcTableFixture table;
    // The fill tells a stored zero from an untouched word. The run ends at -100000 + 100005 - 1 =
    // 4, so word 5 must keep its 0x33 bytes.
    table.fill(0x33);
    ConsoleCapture console;
    item.StorePlcData();
    // 100001 locations of the run, -100000 to 0, lie before the table, yet only the first is
    // reported.
    EXPECT_EQ(console.text(), "CommTool::PutPlcData float - Invalid location (-100000) \n");
    for (int word = 1; word <= 4; ++word) {
        EXPECT_EQ(table.value(word), 0u) << word;
    }
    EXPECT_EQ(table.value(5), 0x33333333u);
}

}  // namespace
}  // namespace lmsx
