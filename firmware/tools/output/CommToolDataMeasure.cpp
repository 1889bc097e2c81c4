// The measure result item.
#include "tools/output/CommToolDataMeasure.h"

#include "script/TestConditionRange.h"

namespace lmsx {

namespace {

using namespace record_rows;

// Distances are written in the converter's own rounded text; the result
// point's label is the operation type's.
constexpr RecordRow kMeasureRows[] = {
    kSuccessRow,
    executionTimeRow(W::ALWAYS),
    {TR_RESULT_DISTANCE, "Distance", UNIT_LABEL_DISTANCE, F::CONVERTED, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_DISTANCE_X, "Distance X", UNIT_LABEL_DISTANCE, F::CONVERTED, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_DISTANCE_Y, "Distance Y", UNIT_LABEL_DISTANCE, F::CONVERTED, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_MEASURE_LOCATION_POINT1, "Measure Location Point 1", UNIT_LABEL_LOCATION,
     F::POINT, W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_MEASURE_LOCATION_POINT2, "Measure Location Point 2", UNIT_LABEL_LOCATION,
     F::POINT, W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_ANGLE, "Angle", UNIT_LABEL_NONE, F::ANGLE_2D, W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_POINT, "", UNIT_LABEL_LOCATION, F::POINT, W::SUCCEEDED, W::SUCCEEDED},
};

}  // namespace

// Only the pointers are handed to the base, together with the tool type and the class name.
// GetAngle later uses that type, through m_toolType, to choose its conversion.
CommToolDataMeasure::CommToolDataMeasure(const MeasureShimParams* params,
                                         const TY_MEASURE_TOOL_RESULTS* results,
                                         const TY_MEASURE_TOOL_STATS* stats)
    : CommToolDataRecords(TT_MEASURE, "CommToolDataMeasure", params, results, stats)
{
}

char* CommToolDataMeasure::GetDistance(char* text) const
{
    // The conversion starts from the raw result, not from the float getter, whose value is already
    // converted and would be converted twice.
    return rwc.distanceToRwc(m_results->distance, true, text);
}

char* CommToolDataMeasure::GetDistanceX(char* text) const
{
    return rwc.distanceToRwc(m_results->distance_x, true, text);
}

char* CommToolDataMeasure::GetDistanceY(char* text) const
{
    return rwc.distanceToRwc(m_results->distance_y, true, text);
}

// Both measure points and the result point share one scratch point. Use or copy the first before
// asking for the second, or both references show the later one.
const Point& CommToolDataMeasure::GetLocationPoint1()
{
    const Point& point = m_results->measure_location_point1;
    return scratchLocation(point.x, point.y);
}

const Point& CommToolDataMeasure::GetLocationPoint2()
{
    const Point& point = m_results->measure_location_point2;
    return scratchLocation(point.x, point.y);
}

const Point& CommToolDataMeasure::GetResultPoint()
{
    return scratchLocation(m_results->point.x, m_results->point.y);
}

// The last argument tells the conversion whether the angle comes from a measure between two lines.
// Without a parameter record operationType gives -1, so it is false.
float CommToolDataMeasure::GetAngle() const
{
    return angularResultToRWC(rwc, m_results->angle, m_toolType, TR_RESULT_ANGLE,
                              operationType() == MEASURE_TWO_LINES);
}

std::span<const RecordRow> CommToolDataMeasure::rows() const { return kMeasureRows; }

const char* CommToolDataMeasure::labelOf(const RecordRow& row) const
{
    // The result point's row has an empty label in the table, so its text has to come from the
    // switch below. The other rows keep their own label.
    if (row.id != TR_RESULT_POINT) {
        return row.label;
    }
    switch (operationType()) {
        case MEASURE_TWO_POINTS:
            return "Midpoint Location";
        case MEASURE_TWO_LINES:
            return "Intersection Point Location";
        // This also serves a missing parameter record, where the operation type is -1.
        default:
            return "Projection Point Location";
    }
}

RecordValue CommToolDataMeasure::itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int)
{
    using V = RecordValue;
    // Called without arguments, the distance getters resolve to their float forms; the forms that
    // take a buffer produce the rounded text instead.
    switch (id) {
        case TR_RESULT_DISTANCE: return V::ofFloat(GetDistance());
        case TR_RESULT_DISTANCE_X: return V::ofFloat(GetDistanceX());
        case TR_RESULT_DISTANCE_Y: return V::ofFloat(GetDistanceY());
        case TR_RESULT_MEASURE_LOCATION_POINT1: return V::ofPoint(GetLocationPoint1());
        case TR_RESULT_MEASURE_LOCATION_POINT2: return V::ofPoint(GetLocationPoint2());
        case TR_RESULT_ANGLE: return V::ofFloat(GetAngle());
        case TR_RESULT_POINT: return V::ofPoint(GetResultPoint());
        default: return V{};
    }
}

void CommToolDataMeasure::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        // The test sits inside the loop, so an item without directives prints nothing, and one
        // with several prints the message once and returns.
        if (!hasResults()) {
            printNullResults();
            return;
        }
        if (directive.count == 0) {
            continue;
        }
        // A failed measure is not skipped. Its results and statistics are still passed on, with
        // valid false.
        const bool valid = succeeded();
        switch (directive.type) {
            case COMM_TOOL_RESULT:
                storeResult(directive, valid);
                break;
            case COMM_TOOL_STAT:
                // A missing statistics record skips just this directive, whereas a missing results
                // record ends the whole store.
                if (hasStats()) {
                    storeStatistic(directive, valid);
                }
                break;
            case COMM_TOOL_TEXT:
                // Texts take no validity flag, so they do not depend on the measure's success.
                storeTextDirective(directive);
                break;
            default:
                break;
        }
    }
}

}  // namespace lmsx
