// The edge result item against its python peer (every result set in every
// mode).
#include <gtest/gtest.h>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataEdge.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// Turns one peer case into edge results and statistics, which the shared template feeds to a
// CommToolDataEdge and compares with what edge_item.py gives. The records are filled by hand, so
// no edge tool or image is needed.
struct EdgePeerRecords : record_item_peer::PeerRecords<TY_EDGE_TOOL_RESULTS, TY_EDGE_TOOL_STATS> {
    explicit EdgePeerRecords(const PeerCase& c)
    {
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        results.bright_to_dark_edge_count = c.i("b2d");
        results.dark_to_bright_edge_count = c.i("d2b");
        results.total_edge_count = c.i("total");
        results.max_edge_strength = c.i("max_edge_strength");
        // Each row needs at least three numbers: the first becomes an integer and the next two
        // floats, in the field order of TY_EDGE_ELEMENT.
        for (const std::vector<double>& e : c.list("edges")) {
            results.edge_locations.push_back(TY_EDGE_ELEMENT{
                static_cast<int32_t>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2])});
        }
        stats.exec_time_min = c.num("stats", 0);
        stats.exec_time_max = c.num("stats", 1);
    }
};

class CommToolDataEdgeTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataEdgeTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    // The empty callback means this item has no checks beyond the shared ones.
    record_item_peer::checkRecordItemAgainstPeer<CommToolDataEdge, EdgePeerRecords>(
        "edge_item.py", "CommToolDataEdge", TT_EDGE,
        [](const auto&, const auto&, const PeerCase&) {});
}

}  // namespace
}  // namespace lmsx
