// The object result item.
#include "tools/output/CommToolDataObject.h"

namespace lmsx {

CommToolDataObject::CommToolDataObject(const TY_OBJECT_TOOL_PARAMS* params,
                                       const TY_OBJECT_TOOL_RESULTS* results,
                                       const TY_OBJECT_TOOL_STATS* stats)
    : CommToolDataRecordItem(TT_OBJECT, "CommToolDataObject"),
      m_params(params),
      m_results(results),
      m_stats(stats)
{
}

char* CommToolDataObject::GetMinBrightObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->min_bright_object_width, true, text);
}

char* CommToolDataObject::GetMaxBrightObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->max_bright_object_width, true, text);
}

char* CommToolDataObject::GetMinDarkObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->min_dark_object_width, true, text);
}

char* CommToolDataObject::GetMaxDarkObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->max_dark_object_width, true, text);
}

char* CommToolDataObject::GetObjectWidths(int i, char* text) const
{
    return rwc.distanceToRwc(object(i).width, true, text);
}

const Point& CommToolDataObject::GetObjectLocations(int i)
{
    return scratchLocation(object(i).x, object(i).y);
}

void CommToolDataObject::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                     const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const bool succeeded = GetSuccess() != 0;
    const bool bright = GetBrightObjectCount() > 0;
    const bool dark = GetDarkObjectCount() > 0;
    char text[RwcConverter::BUFF_SIZE];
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
        case TR_RESULT_BRIGHT_OBJECT_COUNT:
            row("Bright Count", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetBrightObjectCount()); });
            break;
        case TR_RESULT_DARK_OBJECT_COUNT:
            row("Dark Count", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetDarkObjectCount()); });
            break;
        case TR_RESULT_TOTAL_OBJECT_COUNT:
            row("Total Object Count", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetTotalObjectCount()); });
            break;
        case TR_RESULT_MIN_BRIGHT_OBJECT_WIDTH:
            row("Min Bright Object Width", UNIT_LABEL_DISTANCE, bright,
                [&] { buffer->add_string(GetMinBrightObjectWidth(text)); });
            break;
        case TR_RESULT_MAX_BRIGHT_OBJECT_WIDTH:
            row("Max Bright Object Width", UNIT_LABEL_DISTANCE, bright,
                [&] { buffer->add_string(GetMaxBrightObjectWidth(text)); });
            break;
        case TR_RESULT_MIN_DARK_OBJECT_WIDTH:
            row("Min Dark Object Width", UNIT_LABEL_DISTANCE, dark,
                [&] { buffer->add_string(GetMinDarkObjectWidth(text)); });
            break;
        case TR_RESULT_MAX_DARK_OBJECT_WIDTH:
            row("Max Dark Object Width", UNIT_LABEL_DISTANCE, dark,
                [&] { buffer->add_string(GetMaxDarkObjectWidth(text)); });
            break;
        case TR_RESULT_MAX_EDGE_STRENGTH:
            row("Max Edge Strength", UNIT_LABEL_NONE, succeeded,
                [&] { buffer->add_ascii_int(GetMaxEdgeStrength()); });
            break;
        case TR_RESULT_OBJECT_WIDTHS:
            writeList(buffer, format, directive, "Width(s)", UNIT_LABEL_DISTANCE,
                      m_results->objects.size(), " ",
                      [&](int i) { buffer->add_string(GetObjectWidths(i, text)); });
            break;
        case TR_RESULT_OBJECT_LOCATIONS:
            writeList(buffer, format, directive, "Location(s)", UNIT_LABEL_LOCATION,
                      m_results->objects.size(), nullptr,
                      [&](int i) { buffer->add_ascii_point(GetObjectLocations(i)); });
            break;
        default:
            break;
    }
}

void CommToolDataObject::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    const int location = directive.location;
    const bool bright = valid && GetBrightObjectCount() > 0;
    const bool dark = valid && GetDarkObjectCount() > 0;
    // The total count decides validity; the list bounds what is read.
    const int count = valid ? readableCount(GetTotalObjectCount(), m_results->objects.size()) : 0;
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, plcWord(GetSuccess()), true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, GetExecTime(), valid);
            break;
        case TR_RESULT_BRIGHT_OBJECT_COUNT:
            PutPlcData(location, plcWord(GetBrightObjectCount()), valid);
            break;
        case TR_RESULT_DARK_OBJECT_COUNT:
            PutPlcData(location, plcWord(GetDarkObjectCount()), valid);
            break;
        case TR_RESULT_TOTAL_OBJECT_COUNT:
            PutPlcData(location, plcWord(GetTotalObjectCount()), valid);
            break;
        case TR_RESULT_MAX_EDGE_STRENGTH:
            PutPlcData(location, plcWord(GetMaxEdgeStrength()), valid);
            break;
        case TR_RESULT_MIN_BRIGHT_OBJECT_WIDTH:
            PutPlcData(location, GetMinBrightObjectWidth(), bright);
            break;
        case TR_RESULT_MAX_BRIGHT_OBJECT_WIDTH:
            PutPlcData(location, GetMaxBrightObjectWidth(), bright);
            break;
        case TR_RESULT_MIN_DARK_OBJECT_WIDTH:
            PutPlcData(location, GetMinDarkObjectWidth(), dark);
            break;
        case TR_RESULT_MAX_DARK_OBJECT_WIDTH:
            PutPlcData(location, GetMaxDarkObjectWidth(), dark);
            break;
        case TR_RESULT_OBJECT_WIDTHS:
            storeFloats(directive, count, [&](int i) { return GetObjectWidths(i); });
            break;
        case TR_RESULT_OBJECT_LOCATIONS:
            storePoints(directive, count, [&](int i) { return GetObjectLocations(i); });
            break;
        default:
            break;
    }
}

}  // namespace lmsx
