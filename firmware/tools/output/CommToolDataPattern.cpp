// The pattern-find result item.
#include "tools/output/CommToolDataPattern.h"

#include "script/TestConditionRange.h"

namespace lmsx {

CommToolDataPattern::CommToolDataPattern(const TY_PATTERN_FIND_TOOL_PARAMS* params,
                                         const TY_PATTERN_FIND_TOOL_RESULTS* results,
                                         const TY_PATTERN_FIND_TOOL_STATS* stats)
    : CommToolDataRecordItem(TT_PATTERN, "CommToolDataPattern"),
      m_params(params),
      m_results(results),
      m_stats(stats)
{
}

const Point& CommToolDataPattern::GetRotationOrigin()
{
    const TY_TRANS_ROT_DATA& transRot = m_results->trans_rot;
    return scratchLocation(transRot.rotation_origin_x, transRot.rotation_origin_y);
}

const Point& CommToolDataPattern::GetPatternLocations(int i)
{
    return scratchLocation(match(i).x, match(i).y);
}

float CommToolDataPattern::GetPatternRotationsValues(int i) const
{
    return angularResultToRWC(rwc, match(i).angle, m_toolType, TR_RESULT_PATTERN_ROTATIONS,
                              false);
}

float CommToolDataPattern::GetFirstMatchRotation() const
{
    return angularResultToRWC(rwc, match(0).angle, m_toolType, TR_RESULT_FIRST_MATCH_ROTATION,
                              false);
}

const Point& CommToolDataPattern::GetFirstMatchOffsetPoint()
{
    return scratchOffset(m_results->first_match_offset_x, m_results->first_match_offset_y);
}

void CommToolDataPattern::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                      const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const bool succeeded = GetSuccess() != 0;
    const bool found = GetMatchCount() != 0;
    const bool listed = !m_results->matches.empty();
    const size_t size = m_results->matches.size();
    auto row = [&](const char* label, CommToolDataUnitLabelStrategy unit, bool when, auto value) {
        writeRow(buffer, format, label, unit, when, value);
    };
    auto list = [&](const char* label, CommToolDataUnitLabelStrategy unit, const char* separator,
                    auto element) {
        writeList(buffer, format, directive, label, unit, size, separator, element);
    };
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            row("Success", UNIT_LABEL_NONE, true, [&] { buffer->add_ascii_int(GetSuccess()); });
            break;
        case TR_RESULT_EXECUTION_TIME:
            row("Execution Time", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_float_1d(GetExecTime()); });
            break;
        case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MIN:
            row("Match Acceptance Level Range Min", UNIT_LABEL_NONE, found,
                [&] { buffer->add_ascii_int(GetMatchAcceptanceLevelRangeMin()); });
            break;
        case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MAX:
            row("Match Acceptance Level Range Max", UNIT_LABEL_NONE, found,
                [&] { buffer->add_ascii_int(GetMatchAcceptanceLevelRangeMax()); });
            break;
        case TR_RESULT_TOLERANCED_ACCEPTANCE_LEVEL:
            row("Toleranced Acceptance Level", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetTolerancedAcceptanceLevel()); });
            break;
        case TR_RESULT_ROTATION_ORIGIN:
            row("Rotation Origin", UNIT_LABEL_LOCATION, found,
                [&] { buffer->add_ascii_point(GetRotationOrigin()); });
            break;
        case TR_RESULT_FIRST_MATCH_ROTATION:
            row("First Match Rotation", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_angle_2d(GetFirstMatchRotation()); });
            break;
        case TR_RESULT_FIRST_MATCH_LOCATION_POINT:
            row("First Match Location Point", UNIT_LABEL_LOCATION, listed,
                [&] { buffer->add_ascii_point(GetFirstMatchLocationPoint()); });
            break;
        case TR_RESULT_FIRST_MATCH_NGC_VALUE:
            row("% Match Of First Pattern Found", UNIT_LABEL_NONE, listed,
                [&] { buffer->add_ascii_float_2d(GetFirstMatchNgcValue()); });
            break;
        case TR_RESULT_MATCH_COUNT:
            row("Match Count", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetMatchCount()); });
            break;
        case TR_RESULT_FIRST_MATCH_OFFSET_POINT:
            row("First Match Offset", UNIT_LABEL_LOCATION, listed,
                [&] { buffer->add_ascii_point(GetFirstMatchOffsetPoint()); });
            break;
        case TR_RESULT_PATTERN_LOCATIONS:
            list("Pattern Location(s)", UNIT_LABEL_LOCATION, nullptr,
                 [&](int i) { buffer->add_ascii_point(GetPatternLocations(i)); });
            break;
        case TR_RESULT_PATTERN_NGC_VALUES:
            list("% Match(s) Of Pattern(s) Found", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_float_2d(GetPatternNgcValues(i)); });
            break;
        case TR_RESULT_PATTERN_ROTATIONS:
            list("Pattern Rotation(s)", UNIT_LABEL_NONE, " ",
                 [&](int i) { buffer->add_ascii_angle_2d(GetPatternRotationsValues(i)); });
            break;
        default:
            break;
    }
}

void CommToolDataPattern::beginPlcDirective()
{
    m_plcCount = checkedListCount(m_results->match_count, m_results->matches.size());
}

void CommToolDataPattern::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    const int location = directive.location;
    const bool first = valid && m_plcCount > 0;
    const int count = valid ? m_plcCount : 0;
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, plcWord(GetSuccess()), true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, GetExecTime(), valid);
            break;
        case TR_RESULT_TOLERANCED_ACCEPTANCE_LEVEL:
            PutPlcData(location, plcWord(GetTolerancedAcceptanceLevel()), valid);
            break;
        case TR_RESULT_MATCH_COUNT:
            PutPlcData(location, plcWord(GetMatchCount()), valid);
            break;
        case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MIN:
            PutPlcData(location, first ? plcWord(GetMatchAcceptanceLevelRangeMin()) : 0ul, first);
            break;
        case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MAX:
            PutPlcData(location, first ? plcWord(GetMatchAcceptanceLevelRangeMax()) : 0ul, first);
            break;
        case TR_RESULT_FIRST_MATCH_ROTATION:
            PutPlcData(location, first ? GetFirstMatchRotation() : 0.0f, first);
            break;
        case TR_RESULT_FIRST_MATCH_NGC_VALUE:
            PutPlcData(location, first ? GetFirstMatchNgcValue() : 0.0f, first);
            break;
        case TR_RESULT_ROTATION_ORIGIN:
            PutPlcData(location, first ? Point(GetRotationOrigin()) : Point{}, first);
            break;
        case TR_RESULT_FIRST_MATCH_LOCATION_POINT:
            PutPlcData(location, first ? Point(GetFirstMatchLocationPoint()) : Point{}, first);
            break;
        case TR_RESULT_FIRST_MATCH_OFFSET_POINT:
            PutPlcData(location, first ? Point(GetFirstMatchOffsetPoint()) : Point{}, first);
            break;
        case TR_RESULT_PATTERN_LOCATIONS:
            storePoints(directive, count, [&](int i) { return GetPatternLocations(i); });
            break;
        case TR_RESULT_PATTERN_NGC_VALUES:
            storeFloats(directive, count, [&](int i) { return GetPatternNgcValues(i); });
            break;
        case TR_RESULT_PATTERN_ROTATIONS:
            storeFloats(directive, count, [&](int i) { return GetPatternRotationsValues(i); });
            break;
        default:
            break;
    }
}

}  // namespace lmsx
