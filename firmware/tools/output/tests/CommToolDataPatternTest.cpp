// The pattern-find result item against its python peer (every result set in
// every mode), and its console lines.
#include <gtest/gtest.h>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataPattern.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// Checks the pattern-find result item against its Python peer. The record struct fills the
// inherited results and statistics from one case, and the shared check runs the item on them. Its
// hook then passes the records, the output and the case to a helper that checks the mismatch lines
// on the console.
struct PatternPeerRecords : record_item_peer::PeerRecords<TY_PATTERN_FIND_TOOL_RESULTS, TY_PATTERN_FIND_TOOL_STATS> {
    explicit PatternPeerRecords(const PeerCase& c)
    {
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        // Taken from the case and not from the size of matches, so a case can make the two
        // disagree. The cast keeps only the low eight bits: 300 would become 44.
        results.match_count = static_cast<uint8_t>(c.i("match_count"));
        results.match_acceptance_level_range_min = static_cast<uint8_t>(c.i("range_min"));
        results.match_acceptance_level_range_max = static_cast<uint8_t>(c.i("range_max"));
        results.toleranced_acceptance_level = static_cast<uint8_t>(c.i("toleranced"));
        results.trans_rot.rotation_origin_x = c.num("rotation_origin", 0);
        results.trans_rot.rotation_origin_y = c.num("rotation_origin", 1);
        results.first_match_offset_x = c.num("first_match_offset", 0);
        results.first_match_offset_y = c.num("first_match_offset", 1);
        for (const std::vector<double>& m : c.list("matches")) {
            // Brace initialization needs these casts from double, and an entry with fewer than
            // four numbers would be read past its end.
            results.matches.push_back(NGC_POINT_F{static_cast<float>(m[0]), static_cast<float>(m[1]),
                                                  static_cast<float>(m[2]), static_cast<float>(m[3])});
        }
        stats.exec_time_min = c.num("stats", 0);
        stats.exec_time_max = c.num("stats", 1);
    }
};

class CommToolDataPatternTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataPatternTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    record_item_peer::checkRecordItemAgainstPeer<CommToolDataPattern, PatternPeerRecords>(
        "pattern_item.py", "CommToolDataPattern", TT_PATTERN,
        [](const PatternPeerRecords& records, const auto& got, const PeerCase& c) {
            record_item_peer::expectMismatchLines(records, got, c, "CommToolDataPattern");
        });
}

}  // namespace
}  // namespace lmsx
