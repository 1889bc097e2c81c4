// The edge result item.
#include "tools/output/CommToolDataEdge.h"

namespace lmsx {

CommToolDataEdge::CommToolDataEdge(const TY_EDGE_TOOL_PARAMS* params,
                                   const TY_EDGE_TOOL_RESULTS* results,
                                   const TY_EDGE_TOOL_STATS* stats)
    : CommToolDataRecordItem(TT_EDGE, "CommToolDataEdge"),
      m_params(params),
      m_results(results),
      m_stats(stats)
{
}

const Point& CommToolDataEdge::GetEdgeLocations(int i)
{
    const TY_EDGE_ELEMENT& edge = m_results->edge_locations[static_cast<size_t>(i)];
    return scratchLocation(edge.x, edge.y);
}

void CommToolDataEdge::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                   const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const bool succeeded = GetSuccess() != 0;
    auto row = [&](const char* label, bool when, auto value) {
        writeRow(buffer, format, label, UNIT_LABEL_NONE, when, value);
    };
    switch (directive.id) {
        case TR_RESULT_EXECUTION_TIME:
            row("Execution Time", succeeded, [&] { buffer->add_ascii_float_1d(GetExecTime()); });
            break;
        case TR_RESULT_SUCCESS:
            row("Success", true, [&] { buffer->add_ascii_int(GetSuccess()); });
            break;
        case TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT:
            row("Bright To Dark Count", succeeded,
                [&] { buffer->add_ascii_int(GetBrightToDarkEdgeCount()); });
            break;
        case TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT:
            row("Dark To Bright Count", succeeded,
                [&] { buffer->add_ascii_int(GetDarkToBrightEdgeCount()); });
            break;
        case TR_RESULT_TOTAL_EDGE_COUNT:
            row("Total Edge Count", succeeded, [&] { buffer->add_ascii_int(GetTotalEdgeCount()); });
            break;
        case TR_RESULT_EDGE_LOCATIONS:
            writeList(buffer, format, directive, "Location(s)", UNIT_LABEL_LOCATION,
                      m_results->edge_locations.size(), nullptr,
                      [&](int i) { buffer->add_ascii_point(GetEdgeLocations(i)); });
            break;
        case TR_RESULT_MAX_EDGE_STRENGTH:
            row("Max Edge Strength", succeeded,
                [&] { buffer->add_ascii_int(GetMaxEdgeStrength()); });
            break;
        default:
            break;
    }
}

void CommToolDataEdge::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid)
{
    const int location = directive.location;
    switch (directive.id) {
        case TR_RESULT_SUCCESS:
            PutPlcData(location, plcWord(GetSuccess()), true);
            break;
        case TR_RESULT_EXECUTION_TIME:
            PutPlcData(location, GetExecTime(), valid);
            break;
        case TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT:
            PutPlcData(location, plcWord(GetBrightToDarkEdgeCount()), valid);
            break;
        case TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT:
            PutPlcData(location, plcWord(GetDarkToBrightEdgeCount()), valid);
            break;
        case TR_RESULT_TOTAL_EDGE_COUNT:
            PutPlcData(location, plcWord(GetTotalEdgeCount()), valid);
            break;
        case TR_RESULT_MAX_EDGE_STRENGTH:
            PutPlcData(location, plcWord(GetMaxEdgeStrength()), valid);
            break;
        case TR_RESULT_EDGE_LOCATIONS: {
            // The total count decides validity; the list bounds what is read.
            const size_t listed = m_results->edge_locations.size();
            const int count = valid ? readableCount(GetTotalEdgeCount(), listed) : 0;
            storePoints(directive, count, [&](int i) { return GetEdgeLocations(i); });
            break;
        }
        default:
            break;
    }
}

}  // namespace lmsx
