// The measure result item against its python peer (every result set in
// every mode), and the operation type's part in the angle conversion.
#include <gtest/gtest.h>

#include "RecordItemPeerSupport.h"
#include "script/TestConditionRange.h"
#include "tools/output/CommToolDataMeasure.h"

namespace lmsx {
namespace {

using record_item_peer::PeerCase;

// Checks the measure result item against its Python peer and then checks its angle on its own. For
// the peer run, the record struct turns one case into results, statistics and a parameter record,
// which params() supplies because the operation type lives there and not in the results. The angle
// test builds its items directly and varies only that operation type.
struct MeasurePeerRecords
    : record_item_peer::PeerRecords<TY_MEASURE_TOOL_RESULTS, TY_MEASURE_TOOL_STATS> {
    explicit MeasurePeerRecords(const PeerCase& c)
    {
        shim.operation_type = c.i("operation");
        results.measure_location_point1 = Point{c.num("point1", 0), c.num("point1", 1)};
        results.measure_location_point2 = Point{c.num("point2", 0), c.num("point2", 1)};
        results.distance = c.f("distance");
        results.angle = c.f("angle");
        results.distance_x = c.f("distance_x");
        results.distance_y = c.f("distance_y");
        results.success = c.i("success");
        results.execution_time = c.i("execution_time");
        results.point = Point{c.num("point", 0), c.num("point", 1)};
        stats.exec_time_min = c.num("stats", 0);
        stats.exec_time_max = c.num("stats", 1);
    }

    // The binding always passes the measure's parameter record.
    const MeasureShimParams* params() const { return &shim; }

    // Held as a member because params() returns its address, so an item using it depends on this
    // record staying alive.
    MeasureShimParams shim;
};

class CommToolDataMeasureTest : public record_item_peer::RecordItemTest {};

TEST_F(CommToolDataMeasureTest, RendersEveryResultSetAsThePeerBuildsIt)
{
    record_item_peer::checkRecordItemAgainstPeer<CommToolDataMeasure, MeasurePeerRecords>(
        "measure_item.py", "CommToolDataMeasure", TT_MEASURE,
        [](const MeasurePeerRecords& records, const auto& got, const PeerCase& c) {
            // The location messages are expected only when the case stores to the PLC table and
            // has a results record; other cases are not checked for them here.
            if (c.plc && records.resultsPtr != nullptr) {
                // Locations are left to the table, which refuses 0 and 465.
                EXPECT_NE(got.console.find("Invalid location (0)"), std::string::npos);
                // 465 is one past the last location, 464, just as 0 is one before the first.
                EXPECT_NE(got.console.find("Invalid location (465)"), std::string::npos);
            }
        });
}

// Only "two_lines" converts the angle as the angle between two lines.
TEST_F(CommToolDataMeasureTest, TheAngleFollowsTheOperationType)
{
    RwcConverter converter;
    ASSERT_EQ(converter.setRwcViaNativeImagerCoords(0, 0, 0, 0, 100, 0, 0, 50, true), RWC_SUCCESS);
    output_test::CameraConverterScope camera(converter);
    TY_MEASURE_TOOL_RESULTS results;
    results.angle = 120.0f;
    // The two expected angles differ only in the last argument, which selects the conversion for
    // an angle between two lines.
    const float asLines = angularResultToRWC(converter, 120.0f, TT_MEASURE, TR_RESULT_ANGLE, true);
    const float otherwise = angularResultToRWC(converter, 120.0f, TT_MEASURE, TR_RESULT_ANGLE, false);
    // Without a difference under this calibration, the rows could not show which conversion the
    // item chose, so the test stops here.
    ASSERT_NE(asLines, otherwise);
    const struct {
        int32_t operation;
        float expected;
    } rows[] = {{MEASURE_TWO_POINTS, otherwise},      {MEASURE_TWO_LINES, asLines},
                {MEASURE_LINE_AND_POINT, otherwise},  {MEASURE_ARRAY_AND_POINT, otherwise},
                {MEASURE_ARRAY_AND_LINE, otherwise}};
    for (const auto& row : rows) {
        // Each row gets its own parameters and item while sharing the 120 degree result, so the
        // operation type is the only thing that changes.
        MeasureShimParams params;
        params.operation_type = row.operation;
        CommToolDataMeasure item(&params, &results, nullptr);
        EXPECT_EQ(item.GetAngle(), row.expected) << "operation " << row.operation;
    }
}

}  // namespace
}  // namespace lmsx
