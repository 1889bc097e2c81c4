// The locate result item against its python peer (every result set in every
// mode).
#include <gtest/gtest.h>

#include "RecordItemPeerSupport.h"
#include "tools/output/CommToolDataGeo.h"
#include "tools/output/CommToolDataLocate.h"
#include "tools/output/CommToolDataPattern.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// Checks result items by two routes. The first builds locate results and statistics from one peer
// case, in the records inherited from PeerRecords, and the shared check compares the item made
// from them with the Python peer. The second uses no peer: it puts a calibrated converter in the
// camera scope and compares the point getters of the locate, geo and pattern items with what that
// converter gives for the same raw pair.
struct LocatePeerRecords : record_item_peer::PeerRecords<TY_LOCATE_TOOL_RESULTS, TY_LOCATE_TOOL_STATS> {
    explicit LocatePeerRecords(const PeerCase& c)
    {
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        // The second argument of num() picks one number from an entry holding several; here 0 is x
        // and 1 is y.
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

// Under a calibration that moves the origin, offsets (scaled only) and
// locations (scaled and moved) part: each result takes its own conversion.
TEST_F(CommToolDataLocateTest, OffsetsAndLocationsTakeTheirOwnConversions)
{
    RwcConverter converter;
    ASSERT_EQ(converter.setRwcViaNativeImagerCoords(0, 0, 10, 20, 100, 0, 60, 20, false),
              RWC_SUCCESS);
    // Set before the camera scope opens and before the expected values are computed, so items and
    // expectations work from the same settings.
    converter.setApplyToOffsetsAndLocations(true);
    output_test::CameraConverterScope camera(converter);
    const Point given{30.0, 8.0};
    float x = 30.0f;
    float y = 8.0f;
    // Converts x and y in place, which is why the raw pair is kept apart in given.
    converter.locationToRwc(x, y);
    const Point location{x, y};
    const Point offset{converter.offsetToRwc(30.0f), converter.offsetToRwc(8.0f)};
    // Guards the table below: if both conversions gave the same x, a getter using the wrong one
    // would still pass.
    ASSERT_NE(location.x, offset.x);

    TY_LOCATE_TOOL_RESULTS locate;
    locate.edge_offset_point = given;
    locate.edge_location_point = given;
    locate.trans_rot.rotation_origin_x = given.x;
    locate.trans_rot.rotation_origin_y = given.y;
    CommToolDataLocate locateItem(nullptr, &locate, nullptr);
    TY_GEO_TOOL_RESULTS geo;
    geo.best_match_offset_x = given.x;
    geo.best_match_offset_y = given.y;
    // The match repeats the raw pair 30, 8, so whichever field a getter reads, only the conversion
    // it applies can make the rows differ.
    geo.matches.push_back(GEO_MATCH_POINT{0, 30.0f, 8.0f, 0, 0, 0, 0, 0, 0});
    CommToolDataGeo geoItem(nullptr, &geo, nullptr);
    TY_PATTERN_FIND_TOOL_RESULTS pattern;
    pattern.first_match_offset_x = given.x;
    pattern.first_match_offset_y = given.y;
    pattern.matches.push_back(NGC_POINT_F{0, 30.0f, 8.0f, 0});
    CommToolDataPattern patternItem(nullptr, &pattern, nullptr);

    const struct {
        const char* name;
        Point got;
        Point expected;
    } rows[] = {
        {"locate edge offset", locateItem.GetEdgeOffsetPoint(), offset},
        {"locate edge location", locateItem.GetEdgeLocationPoint(), location},
        {"locate rotation origin", locateItem.GetRotationOrigin(), location},
        {"geo best match offset", geoItem.GetBestMatchOffset(), offset},
        {"geo best match location", geoItem.GetBestMatchLocationPoint(), location},
        {"pattern first match offset", patternItem.GetFirstMatchOffsetPoint(), offset},
        {"pattern first match location", patternItem.GetFirstMatchLocationPoint(), location},
    };
    for (const auto& row : rows) {
        // Compared exactly, without a tolerance; the row name tells which getter failed, and the
        // remaining rows still run.
        EXPECT_EQ(row.got.x, row.expected.x) << row.name;
        EXPECT_EQ(row.got.y, row.expected.y) << row.name;
    }
}

}  // namespace
}  // namespace lmsx
