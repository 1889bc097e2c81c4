// The locate result item against its python peer (every result set in every
// mode).
#include <gtest/gtest.h>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataLocate.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

struct LocatePeerRecords : record_item_peer::PeerRecords<TY_LOCATE_TOOL_RESULTS, TY_LOCATE_TOOL_STATS> {
    explicit LocatePeerRecords(const PeerCase& c)
    {
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        results.edge_location_point = Point{c.num("edge_location", 0), c.num("edge_location", 1)};
        results.trans_rot.rotation_origin_x = c.num("rotation_origin", 0);
        results.trans_rot.rotation_origin_y = c.num("rotation_origin", 1);
        results.trans_rot.rotation_in_degrees = c.f("rotation");
        results.edge_offset_point = Point{c.num("edge_offset", 0), c.num("edge_offset", 1)};
        stats.exec_time_min = c.num("stats", 0);
        stats.exec_time_max = c.num("stats", 1);
    }
};

class CommToolDataLocateTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataLocateTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    record_item_peer::checkRecordItemAgainstPeer<CommToolDataLocate, LocatePeerRecords>(
        "locate_item.py", "CommToolDataLocate", TT_LOCATE,
        [](const auto&, const auto&, const PeerCase&) {});
}

}  // namespace
}  // namespace lmsx
