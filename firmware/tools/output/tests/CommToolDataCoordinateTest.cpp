// The coordinate result item against its python peer (every result set in
// every mode), and its console lines.
#include <gtest/gtest.h>

#include <memory>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataCoordinate.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// A tool built under the case's tool converter (it copies the camera file's
// converter then), with its records set directly: the tool's own run is
// tested with the tool.
std::unique_ptr<CoordinateTool> makePeerCoordinateTool(const PeerCase& c)
{
    std::unique_ptr<CoordinateTool> tool;
    {
        // The inner block limits this scope object to the tool's construction, so the records
        // below are filled, and the item later rendered, after it has gone.
        output_test::CameraConverterScope camera(record_item_peer::makeConverter(c.toolConv));
        tool = std::make_unique<CoordinateTool>("coord");
    }
    CoordinateToolResults* results = &item_peer::writable(tool->GetResultsPtr());
    results->success = c.i("success");
    results->executionTime = c.f("execution_time");
    results->x = c.f("x");
    results->y = c.f("y");
    results->angle = c.f("angle");
    TY_TOOL_STATS* stats = &item_peer::writable(tool->GetStatsPtr());
    // The case's "stats" list holds the minimum at index 0 and the maximum at index 1.
    stats->exec_time_min = c.num("stats", 0);
    stats->exec_time_max = c.num("stats", 1);
    return tool;
}

class CommToolDataCoordinateTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataCoordinateTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    record_item_peer::forEachPeerCase("coordinate_item.py", [](const PeerCase& c) {
        // The item is built on a raw pointer to the tool, so this owner has to stay alive until
        // the checks are done.
        const std::unique_ptr<CoordinateTool> tool = makePeerCoordinateTool(c);
        CommToolDataCoordinate item(tool.get());
        EXPECT_EQ(item.toolType(), TT_COORDINATE);
        const auto got = record_item_peer::checkPeerCase(item, c);
        // A case runs one walk only, and the two walks word their refusals differently, so each
        // branch looks for its own function name in the console text.
        if (c.plc) {
            // A count of exactly 1 catches a refusal that is lost as well as one that is printed
            // twice.
            EXPECT_EQ(record_item_peer::countLines(
                          got.console,
                          "CommToolDataCoordinate::StorePlcData() ERROR - Invalid TOOLID (232) \n"),
                      1);
            EXPECT_EQ(record_item_peer::countLines(
                          got.console,
                          "CommToolDataCoordinate::StorePlcData() ERROR - Invalid data type (3) \n"),
                      1);
            // Only the presence of this line is checked, not how often it appears: location 465 is
            // refused by the tool's PLC write rather than by the item's own checks.
            EXPECT_NE(got.console.find("CommTool::PutPlcData int - Invalid location (465)"),
                      std::string::npos);
        } else {
            EXPECT_EQ(record_item_peer::countLines(
                          got.console, "CommToolDataCoordinate::add2buffer() ERROR - Invalid TOOLID \n"),
                      1);
            // Kind 0 is looked for only in the text walk; kind 3 is looked for in both.
            EXPECT_EQ(record_item_peer::countLines(
                          got.console,
                          "ERROR:  CommToolDataCoordinate::add2buffer() - Invalid data type (0) \n"),
                      1);
            EXPECT_EQ(record_item_peer::countLines(
                          got.console,
                          "ERROR:  CommToolDataCoordinate::add2buffer() - Invalid data type (3) \n"),
                      1);
        }
    });
}

}  // namespace
}  // namespace lmsx
