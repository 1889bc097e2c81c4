// The geometric-find result item against its python peer (every result set
// in every mode), and its console lines.
#include <gtest/gtest.h>

#include <string>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataGeo.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// Fills geometric-find results and statistics from a peer case and lets the shared template
// compare the rendered item with geo_item.py. The other tests skip the peer and build the results
// directly, to check the edges of the two walks: no directives at all, a buffer that is too small,
// and a list that runs off the end of the PLC table.
struct GeoPeerRecords : record_item_peer::PeerRecords<TY_GEO_TOOL_RESULTS, TY_GEO_TOOL_STATS> {
    explicit GeoPeerRecords(const PeerCase& c)
    {
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        results.match_count = c.i("match_count");
        results.min_match_percent = c.i("min_match_percent");
        results.max_match_percent = c.i("max_match_percent");
        results.relative_trans_rot.rotation_origin_x = c.num("rotation_origin", 0);
        results.relative_trans_rot.rotation_origin_y = c.num("rotation_origin", 1);
        results.threshold_level = c.i("threshold_level");
        results.angular_resolution = c.f("angular_resolution");
        results.min_scale_used = c.f("min_scale_used");
        results.max_scale_used = c.f("max_scale_used");
        results.max_time_exceeded = c.i("max_time_exceeded");
        results.best_match_offset_x = c.num("best_match_offset", 0);
        results.best_match_offset_y = c.num("best_match_offset", 1);
        // A row needs at least seven numbers in this order: angle, x, y, percent, scale, extra
        // edges, missing edges. The empty braces zero the fields that the row does not supply.
        for (const std::vector<double>& m : c.list("matches")) {
            GEO_MATCH_POINT point{};
            point.angle = static_cast<float>(m[0]);
            point.x = static_cast<float>(m[1]);
            point.y = static_cast<float>(m[2]);
            point.percent = static_cast<float>(m[3]);
            point.scale = static_cast<float>(m[4]);
            point.extra_edges = static_cast<int32_t>(m[5]);
            point.missing_edges = static_cast<int32_t>(m[6]);
            results.matches.push_back(point);
        }
        stats.exec_time_min = c.num("stats", 0);
        stats.exec_time_max = c.num("stats", 1);
    }
};

class CommToolDataGeoTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataGeoTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    record_item_peer::checkRecordItemAgainstPeer<CommToolDataGeo, GeoPeerRecords>(
        "geo_item.py", "CommToolDataGeo", TT_GEO,
        [](const GeoPeerRecords& records, const auto& got, const PeerCase& c) {
            // Runs on top of the shared comparison and needs the records as well as the output.
            record_item_peer::expectMismatchLines(records, got, c, "CommToolDataGeo");
        });
}

TEST_F(CommToolDataGeoTest, AnItemWithoutDirectivesWritesAndStoresNothing)
{
    TY_GEO_TOOL_RESULTS results;
    // Only the results are supplied; the other two pointers stay null because no directive asks
    // for anything from them.
    CommToolDataGeo item(nullptr, &results, nullptr);
    EXPECT_EQ(item.toolType(), TT_GEO);
    CommToolDataFormat format;
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    // Having nothing to write counts as success, unlike the overflow in the next test.
    EXPECT_TRUE(item.add2buffer(&buffer, &format));
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 0);
    PlcTableFixture table;
    table.fill(0xEE);
    item.StorePlcData();
    EXPECT_EQ(table.registers(), std::vector<uint16_t>(PlcTableFixture::REGISTERS, 0xEEEE));
}

TEST_F(CommToolDataGeoTest, AnOverflowedBufferMakesTheWalkAnswerFalse)
{
    TY_GEO_TOOL_RESULTS results;
    results.success = 1;
    // Forty locations cannot fit in the 64-byte buffer below: even at two characters each they
    // would need 80.
    results.matches.assign(40, GEO_MATCH_POINT{1.0f, 100.5f, 200.25f, 90.0f, 1.0f, 0, 0, 0, 0});
    results.match_count = 40;
    CommToolDataGeo item(nullptr, &results, nullptr);
    item.AddDirective(TR_RESULT_MATCH_LOCATIONS, COMM_TOOL_RESULT, 0, 1, 40, nullptr);
    // Follows the overflowing list, so the walk's answer must still be false after a later
    // directive.
    item.AddDirective(TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 0, 1, 40, nullptr);
    CommToolDataFormat format;
    format.set_delimiter_string(",");
    CommToolBuffer buffer(64);
    EXPECT_FALSE(item.add2buffer(&buffer, &format));
    EXPECT_TRUE(buffer.is_overflowed());
    EXPECT_LE(buffer.GetNumBytesInBuffer(), 64);
}

// A script may give any count: a list run that passes the table's end is
// refused once there and ends, instead of one refusal per element left.
TEST_F(CommToolDataGeoTest, AListRunPastTheTableEndsWithOneRefusal)
{
    TY_GEO_TOOL_RESULTS results;
    results.success = 1;
    results.matches.assign(3, GEO_MATCH_POINT{1.0f, 10.0f, 20.0f, 90.0f, 1.0f, 0, 0, 0, 0});
    results.match_count = 3;
    CommToolDataGeo item(nullptr, &results, nullptr);
    // Three percentages go to locations 462 to 464; the run goes on past the three matches, and
    // its fourth element, at 465, is refused.
    item.AddDirective(TR_RESULT_MATCH_PERCENTS, COMM_TOOL_RESULT, 462, 100000, 40, nullptr);
    // x and y alternate from 461: 10, 20, 10, 20 up to 464, then 465 is refused. Coming second,
    // this directive overwrites the percentages at 462 to 464, which is why 464 reads 20 and not
    // 90.
    item.AddDirective(TR_RESULT_MATCH_LOCATIONS, COMM_TOOL_RESULT, 461, 100000, 40, nullptr);
    PlcTableFixture table;
    ConsoleCapture console;
    item.StorePlcData();
    // One refusal per directive gives 2; without the early end each run would print nearly 100000
    // lines. The message is cut to 400 characters for the same reason.
    EXPECT_EQ(record_item_peer::countLines(console.text(), "Invalid location"), 2)
        << console.text().substr(0, 400);
    EXPECT_EQ(table.floatValue(461), 10.0f);
    EXPECT_EQ(table.floatValue(464), 20.0f);
}

}  // namespace
}  // namespace lmsx
