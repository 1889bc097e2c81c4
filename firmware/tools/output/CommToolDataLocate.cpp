// The locate result item.
#include "tools/output/CommToolDataLocate.h"

#include "script/TestConditionRange.h"

namespace lmsx {

CommToolDataLocate::CommToolDataLocate(const TY_LOCATE_TOOL_PARAMS* params,
                                       const TY_LOCATE_TOOL_RESULTS* results,
                                       const TY_LOCATE_TOOL_STATS* stats)
    : CommToolDataRecordItem(TT_LOCATE, "CommToolDataLocate"),
      m_params(params),
      m_results(results),
      m_stats(stats)
{
}

const Point& CommToolDataLocate::GetEdgeOffsetPoint()
{
    const Point& offset = m_results->edge_offset_point;
    return scratchOffset(offset.x, offset.y);
}

const Point& CommToolDataLocate::GetEdgeLocationPoint()
{
    const Point& edge = m_results->edge_location_point;
    return scratchLocation(edge.x, edge.y);
}

float CommToolDataLocate::GetRotation() const
{
    return angularResultToRWC(rwc, m_results->trans_rot.rotation_in_degrees, m_toolType,
                              TR_RESULT_ROTATION, false);
}

const Point& CommToolDataLocate::GetRotationOrigin()
{
    const TY_TRANS_ROT_DATA& transRot = m_results->trans_rot;
    return scratchLocation(transRot.rotation_origin_x, transRot.rotation_origin_y);
}

void CommToolDataLocate::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                     const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const bool succeeded = GetSuccess() != 0;
    auto row = [&](const char* label, CommToolDataUnitLabelStrategy unit, bool when, auto value) {
        writeRow(buffer, format, label, unit, when, value);
    };
    switch (directive.id) {
        case TR_RESULT_EXECUTION_TIME:
            row("Execution Time", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_float_1d(GetExecTime()); });
            break;
        case TR_RESULT_SUCCESS:
            row("Success", UNIT_LABEL_NONE, true, [&] { buffer->add_ascii_int(GetSuccess()); });
            break;
        case TR_RESULT_EDGE_OFFSET_POINT:
            row("Edge Offset", UNIT_LABEL_LOCATION, succeeded,
                [&] { buffer->add_ascii_point(GetEdgeOffsetPoint()); });
            break;
        case TR_RESULT_EDGE_LOCATION_POINT:
            row("Edge Location Point", UNIT_LABEL_LOCATION, succeeded,
                [&] { buffer->add_ascii_point(GetEdgeLocationPoint()); });
            break;
        case TR_RESULT_ROTATION:
            row("Rotation", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_angle_2d(GetRotation()); });
            break;
        case TR_RESULT_ROTATION_ORIGIN:
            row("Rotation Origin", UNIT_LABEL_LOCATION, succeeded,
                [&] { buffer->add_ascii_point(GetRotationOrigin()); });
            break;
        default:
            break;
    }
}

void CommToolDataLocate::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    const int location = directive.location;
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, plcWord(GetSuccess()), true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, GetExecTime(), valid);
            break;
        case TR_RESULT_ROTATION:
            PutPlcData(location, GetRotation(), valid);
            break;
        case TR_RESULT_EDGE_OFFSET_POINT:
            PutPlcData(location, GetEdgeOffsetPoint(), valid);
            break;
        case TR_RESULT_EDGE_LOCATION_POINT:
            PutPlcData(location, GetEdgeLocationPoint(), valid);
            break;
        case TR_RESULT_ROTATION_ORIGIN:
            PutPlcData(location, GetRotationOrigin(), valid);
            break;
        default:
            break;
    }
}

}  // namespace lmsx
