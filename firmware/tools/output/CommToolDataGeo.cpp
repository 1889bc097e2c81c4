// The geometric-find result item.
#include "tools/output/CommToolDataGeo.h"

#include "script/TestConditionRange.h"

namespace lmsx {

CommToolDataGeo::CommToolDataGeo(const TY_GEO_TOOL_PARAMS* params,
                                 const TY_GEO_TOOL_RESULTS* results,
                                 const TY_GEO_TOOL_STATS* stats)
    : CommToolDataRecordItem(TT_GEO, "CommToolDataGeo"),
      m_params(params),
      m_results(results),
      m_stats(stats)
{
}

const Point& CommToolDataGeo::GetGeoMatchLocations(int i)
{
    return scratchLocation(match(i).x, match(i).y);
}

float CommToolDataGeo::GetGeoMatchAngles(int i) const
{
    return angularResultToRWC(rwc, match(i).angle, m_toolType, TR_RESULT_MATCH_ANGLES, false);
}

const Point& CommToolDataGeo::GetRotationOrigin()
{
    const TY_TRANS_ROT_DATA& transRot = m_results->relative_trans_rot;
    return scratchLocation(transRot.rotation_origin_x, transRot.rotation_origin_y);
}

float CommToolDataGeo::GetBestMatchRotation() const
{
    return angularResultToRWC(rwc, match(0).angle, m_toolType, TR_RESULT_BEST_MATCH_ROTATION,
                              false);
}

const Point& CommToolDataGeo::GetBestMatchOffset()
{
    return scratchOffset(m_results->best_match_offset_x, m_results->best_match_offset_y);
}

void CommToolDataGeo::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                  const TY_COMM_TOOL_TOOL_DATA& directive)
{
    if (writeListResult(buffer, format, directive)) {
        return;
    }
    const bool succeeded = GetSuccess() != 0;
    const bool found = GetMatchCount() > 0;
    const bool listed = !m_results->matches.empty();
    auto row = [&](const char* label, CommToolDataUnitLabelStrategy unit, bool when, auto value) {
        writeRow(buffer, format, label, unit, when, value);
    };
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            row("Success", UNIT_LABEL_NONE, true, [&] { buffer->add_ascii_int(GetSuccess()); });
            break;
        case TR_RESULT_EXECUTION_TIME:
            row("Execution Time", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_float_1d(GetExecTime()); });
            break;
        case TR_RESULT_MATCH_COUNT:
            row("Match Count", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetMatchCount()); });
            break;
        case TR_RESULT_MIN_MATCH_PERCENT:
            row("Min Match Percent", UNIT_LABEL_NONE, found,
                [&] { buffer->add_ascii_int(GetMinMatchPercent()); });
            break;
        case TR_RESULT_MAX_MATCH_PERCENT:
            row("Max Match Percent", UNIT_LABEL_NONE, found,
                [&] { buffer->add_ascii_int(GetMaxMatchPercent()); });
            break;
        case TR_RESULT_ROTATION_ORIGIN:
            row("Rotation Origin", UNIT_LABEL_LOCATION, found,
                [&] { buffer->add_ascii_point(GetRotationOrigin()); });
            break;
        case TR_RESULT_BEST_MATCH_ROTATION:
            row("Best Match Rotation", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_angle_2d(GetBestMatchRotation()); });
            break;
        case TR_RESULT_BEST_MATCH_LOCATION_POINT:
            row("Best Match Location Point", UNIT_LABEL_LOCATION, listed,
                [&] { buffer->add_ascii_point(GetBestMatchLocationPoint()); });
            break;
        case TR_RESULT_BEST_MATCH_OFFSET_POINT:
            row("Best Match Offset", UNIT_LABEL_LOCATION, listed,
                [&] { buffer->add_ascii_point(GetBestMatchOffset()); });
            break;
        case TR_RESULT_BEST_MATCH_PERCENT:
            row("Best Match Percent", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_float_2d(GetBestMatchPercent()); });
            break;
        case TR_RESULT_BEST_MATCH_SCALE:
            row("Best Match Scale", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_float_2d(GetBestMatchScale()); });
            break;
        case TR_RESULT_BEST_MATCH_EXTRA_EDGES:
            row("Best Match Extra Edges", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_int(GetBestMatchExtraEdges()); });
            break;
        case TR_RESULT_BEST_MATCH_MISSING_EDGES:
            row("Best Match Missing Edges", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_int(GetBestMatchMissingEdges()); });
            break;
        case TR_RESULT_THRESHOLD_LEVEL:
            row("Threshold Level", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetThresholdLevel()); });
            break;
        case TR_RESULT_ANGULAR_RESOLUTION:
            row("Angular Resolution", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_angle_2d(GetAngularResolution()); });
            break;
        case TR_RESULT_MIN_SCALE_USED:
            row("Minimum Scale Used", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_float_1d(GetMinScaleUsed()); });
            break;
        case TR_RESULT_MAX_SCALE_USED:
            row("Maximum Scale Used", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_float_1d(GetMaxScaleUsed()); });
            break;
        case TR_RESULT_MAX_TIME_EXCEEDED:
            row("Time Limit Exceeded", UNIT_LABEL_NONE, true,
                [&] { buffer->add_ascii_int(GetMaxTimeExceeded()); });
            break;
        default:
            break;
    }
}

bool CommToolDataGeo::writeListResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                      const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const size_t size = m_results->matches.size();
    auto list = [&](const char* label, CommToolDataUnitLabelStrategy unit, const char* separator,
                    auto element) {
        writeList(buffer, format, directive, label, unit, size, separator, element);
    };
    switch (directive.id) {
        case TR_RESULT_MATCH_LOCATIONS:
            list("Match Locations", UNIT_LABEL_LOCATION, nullptr,
                 [&](int i) { buffer->add_ascii_point(GetGeoMatchLocations(i)); });
            return true;
        case TR_RESULT_MATCH_ANGLES:
            list("Match Angles", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_angle_2d(GetGeoMatchAngles(i)); });
            return true;
        case TR_RESULT_MATCH_PERCENTS:
            list("Match Percents", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_float_2d(GetGeoMatchPercents(i)); });
            return true;
        case TR_RESULT_MATCH_SCALES:
            list("Match Scales", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_float_2d(GetGeoMatchScales(i)); });
            return true;
        case TR_RESULT_MATCH_EXTRA_EDGES:
            list("Match Extra Edges", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_int(GetGeoMatchExtraEdges(i)); });
            return true;
        case TR_RESULT_MATCH_MISSING_EDGES:
            list("Match Missing Edges", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_int(GetGeoMatchMissingEdges(i)); });
            return true;
        default:
            return false;
    }
}

void CommToolDataGeo::beginPlcDirective()
{
    m_plcCount = checkedListCount(m_results->match_count, m_results->matches.size());
}

void CommToolDataGeo::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    if (storeListResult(directive, valid)) {
        return;
    }
    const int location = directive.location;
    const bool first = valid && m_plcCount > 0;
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, plcWord(GetSuccess()), true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, GetExecTime(), valid);
            break;
        case TR_RESULT_ANGULAR_RESOLUTION:
            PutPlcData(location, GetAngularResolution(), valid);
            break;
        case TR_RESULT_MIN_SCALE_USED:
            PutPlcData(location, GetMinScaleUsed(), valid);
            break;
        case TR_RESULT_MAX_SCALE_USED:
            PutPlcData(location, GetMaxScaleUsed(), valid);
            break;
        case TR_RESULT_MATCH_COUNT:
            PutPlcData(location, plcWord(GetMatchCount()), valid);
            break;
        case TR_RESULT_THRESHOLD_LEVEL:
            PutPlcData(location, plcWord(GetThresholdLevel()), valid);
            break;
        case TR_RESULT_MAX_TIME_EXCEEDED:
            PutPlcData(location, plcWord(GetMaxTimeExceeded()), valid);
            break;
        case TR_RESULT_MIN_MATCH_PERCENT:
            PutPlcData(location, first ? plcWord(GetMinMatchPercent()) : 0ul, first);
            break;
        case TR_RESULT_MAX_MATCH_PERCENT:
            PutPlcData(location, first ? plcWord(GetMaxMatchPercent()) : 0ul, first);
            break;
        case TR_RESULT_BEST_MATCH_EXTRA_EDGES:
            PutPlcData(location, first ? plcWord(GetBestMatchExtraEdges()) : 0ul, first);
            break;
        case TR_RESULT_BEST_MATCH_MISSING_EDGES:
            PutPlcData(location, first ? plcWord(GetBestMatchMissingEdges()) : 0ul, first);
            break;
        case TR_RESULT_BEST_MATCH_PERCENT:
            PutPlcData(location, first ? GetBestMatchPercent() : 0.0f, first);
            break;
        case TR_RESULT_BEST_MATCH_ROTATION:
            PutPlcData(location, first ? GetBestMatchRotation() : 0.0f, first);
            break;
        case TR_RESULT_BEST_MATCH_SCALE:
            PutPlcData(location, first ? GetBestMatchScale() : 0.0f, first);
            break;
        case TR_RESULT_ROTATION_ORIGIN:
            PutPlcData(location, first ? Point(GetRotationOrigin()) : Point{}, first);
            break;
        case TR_RESULT_BEST_MATCH_LOCATION_POINT:
            PutPlcData(location, first ? Point(GetBestMatchLocationPoint()) : Point{}, first);
            break;
        case TR_RESULT_BEST_MATCH_OFFSET_POINT:
            PutPlcData(location, first ? Point(GetBestMatchOffset()) : Point{}, first);
            break;
        default:
            break;
    }
}

bool CommToolDataGeo::storeListResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    const int count = valid ? m_plcCount : 0;
    switch (directive.id) {
        case TR_RESULT_MATCH_LOCATIONS:
            storePoints(directive, count, [&](int i) { return GetGeoMatchLocations(i); });
            return true;
        case TR_RESULT_MATCH_ANGLES:
            storeFloats(directive, count, [&](int i) { return GetGeoMatchAngles(i); });
            return true;
        case TR_RESULT_MATCH_PERCENTS:
            storeFloats(directive, count, [&](int i) { return GetGeoMatchPercents(i); });
            return true;
        case TR_RESULT_MATCH_SCALES:
            storeFloats(directive, count, [&](int i) { return GetGeoMatchScales(i); });
            return true;
        case TR_RESULT_MATCH_EXTRA_EDGES:
            storeUnsigneds(directive, count, [&](int i) { return GetGeoMatchExtraEdges(i); });
            return true;
        case TR_RESULT_MATCH_MISSING_EDGES:
            storeUnsigneds(directive, count, [&](int i) { return GetGeoMatchMissingEdges(i); });
            return true;
        default:
            return false;
    }
}

}  // namespace lmsx
