// The measure result item.
#include "tools/output/CommToolDataMeasure.h"

#include "script/TestConditionRange.h"

namespace lmsx {

namespace {

const char* resultPointLabel(int32_t operation)
{
    switch (operation) {
        case MEASURE_TWO_POINTS:
            return "Midpoint Location";
        case MEASURE_TWO_LINES:
            return "Intersection Point Location";
        default:
            return "Projection Point Location";
    }
}

}  // namespace

CommToolDataMeasure::CommToolDataMeasure(const MeasureShimParams* params,
                                         const TY_MEASURE_TOOL_RESULTS* results,
                                         const TY_MEASURE_TOOL_STATS* stats)
    : CommToolDataRecordItem(TT_MEASURE, "CommToolDataMeasure"),
      m_params(params),
      m_results(results),
      m_stats(stats)
{
}

char* CommToolDataMeasure::GetDistance(char* text) const
{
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

float CommToolDataMeasure::GetAngle() const
{
    return angularResultToRWC(rwc, m_results->angle, m_toolType, TR_RESULT_ANGLE,
                              operationType() == MEASURE_TWO_LINES);
}

void CommToolDataMeasure::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                      const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const bool succeeded = GetSuccess() != 0;
    char text[RwcConverter::BUFF_SIZE];
    auto row = [&](const char* label, CommToolDataUnitLabelStrategy unit, bool when, auto value) {
        writeRow(buffer, format, label, unit, when, value);
    };
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            row("Success", UNIT_LABEL_NONE, true, [&] { buffer->add_ascii_int(GetSuccess()); });
            break;
        case TR_RESULT_EXECUTION_TIME:
            row("Execution Time", UNIT_LABEL_NONE, true,
                [&] { buffer->add_ascii_float_1d(GetExecTime()); });
            break;
        case TR_RESULT_DISTANCE:
            row("Distance", UNIT_LABEL_DISTANCE, succeeded,
                [&] { buffer->add_string(GetDistance(text)); });
            break;
        case TR_RESULT_DISTANCE_X:
            row("Distance X", UNIT_LABEL_DISTANCE, succeeded,
                [&] { buffer->add_string(GetDistanceX(text)); });
            break;
        case TR_RESULT_DISTANCE_Y:
            row("Distance Y", UNIT_LABEL_DISTANCE, succeeded,
                [&] { buffer->add_string(GetDistanceY(text)); });
            break;
        case TR_RESULT_MEASURE_LOCATION_POINT1:
            row("Measure Location Point 1", UNIT_LABEL_LOCATION, succeeded,
                [&] { buffer->add_ascii_point(GetLocationPoint1()); });
            break;
        case TR_RESULT_MEASURE_LOCATION_POINT2:
            row("Measure Location Point 2", UNIT_LABEL_LOCATION, succeeded,
                [&] { buffer->add_ascii_point(GetLocationPoint2()); });
            break;
        case TR_RESULT_ANGLE:
            row("Angle", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_angle_2d(GetAngle()); });
            break;
        case TR_RESULT_POINT:
            row(resultPointLabel(operationType()), UNIT_LABEL_LOCATION, succeeded,
                [&] { buffer->add_ascii_point(GetResultPoint()); });
            break;
        default:
            break;
    }
}

void CommToolDataMeasure::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        if (!hasResults()) {
            printNullResults();
            return;
        }
        if (directive.count == 0) {
            continue;
        }
        const bool valid = succeeded();
        switch (directive.type) {
            case COMM_TOOL_RESULT:
                storeResult(directive, valid);
                break;
            case COMM_TOOL_STAT:
                if (hasStats()) {
                    storeStatistic(directive, valid);
                }
                break;
            case COMM_TOOL_TEXT:
                storeTextDirective(directive);
                break;
            default:
                break;
        }
    }
}

void CommToolDataMeasure::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    const int location = directive.location;
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, plcWord(GetSuccess()), true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, GetExecTime(), valid);
            break;
        case TR_RESULT_DISTANCE:
            PutPlcData(location, GetDistance(), valid);
            break;
        case TR_RESULT_DISTANCE_X:
            PutPlcData(location, GetDistanceX(), valid);
            break;
        case TR_RESULT_DISTANCE_Y:
            PutPlcData(location, GetDistanceY(), valid);
            break;
        case TR_RESULT_ANGLE:
            PutPlcData(location, GetAngle(), valid);
            break;
        case TR_RESULT_MEASURE_LOCATION_POINT1:
            PutPlcData(location, GetLocationPoint1(), valid);
            break;
        case TR_RESULT_MEASURE_LOCATION_POINT2:
            PutPlcData(location, GetLocationPoint2(), valid);
            break;
        case TR_RESULT_POINT:
            PutPlcData(location, GetResultPoint(), valid);
            break;
        default:
            break;
    }
}

}  // namespace lmsx
