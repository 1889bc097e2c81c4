// The object result item against its python peer (every result set in every
// mode), and its console lines.
#include <gtest/gtest.h>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataObject.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// Checks the object result item against its Python peer. The record struct copies one case into
// the inherited results and statistics, including a variable number of detected objects, and the
// shared check runs the item on them. A hook passed to that check adds a condition on the console
// text of each case.
struct ObjectPeerRecords : record_item_peer::PeerRecords<TY_OBJECT_TOOL_RESULTS, TY_OBJECT_TOOL_STATS> {
    explicit ObjectPeerRecords(const PeerCase& c)
    {
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        // The three counts come straight from the case and are not derived from the objects list,
        // so nothing here makes them agree with it.
        results.bright_object_count = c.i("bright");
        results.dark_object_count = c.i("dark");
        results.total_object_count = c.i("total");
        results.min_bright_object_width = c.f("min_bright");
        results.max_bright_object_width = c.f("max_bright");
        results.min_dark_object_width = c.f("min_dark");
        results.max_dark_object_width = c.f("max_dark");
        results.max_edge_strength = c.i("max_edge_strength");
        for (const std::vector<double>& o : c.list("objects")) {
            // Each entry must hold at least four numbers, as the indexes are not checked. The
            // casts are required because brace initialization does not allow narrowing from
            // double.
            results.objects.push_back(TY_OBJECT_ELEMENT{static_cast<int32_t>(o[0]),
                                                        static_cast<float>(o[1]),
                                                        static_cast<float>(o[2]),
                                                        static_cast<float>(o[3])});
        }
        // The execution time's pair leads the statistics.
        stats.values[0] = c.num("stats", 0);
        stats.values[1] = c.num("stats", 1);
    }
};

class CommToolDataObjectTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataObjectTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    record_item_peer::checkRecordItemAgainstPeer<CommToolDataObject, ObjectPeerRecords>(
        "object_item.py", "CommToolDataObject", TT_OBJECT,
        [](const auto&, const auto& got, const PeerCase&) {
            // The object item compares no counts.
            EXPECT_EQ(got.console.find("match_count"), std::string::npos);
        });
}

}  // namespace
}  // namespace lmsx
