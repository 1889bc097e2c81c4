// The edge result item.
#include "tools/output/CommToolDataEdge.h"

namespace lmsx {

namespace {

using namespace record_rows;

// Apart from execution time and success, each row has its case in itemValue, and the two must
// agree: an INT row is answered with ofInt, the POINT row with ofPoint. A row added here without a
// case there would yield an empty RecordValue.
constexpr RecordRow kEdgeRows[] = {
    executionTimeRow(W::SUCCEEDED),
    kSuccessRow,
    {TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT, "Bright To Dark Count", UNIT_LABEL_NONE, F::INT,
     W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT, "Dark To Bright Count", UNIT_LABEL_NONE, F::INT,
     W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_TOTAL_EDGE_COUNT, "Total Edge Count", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_EDGE_LOCATIONS, "Location(s)", UNIT_LABEL_LOCATION, F::POINT, W::ALWAYS,
     W::READABLE, L::JOINED},
    {TR_RESULT_MAX_EDGE_STRENGTH, "Max Edge Strength", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
};

}  // namespace

CommToolDataEdge::CommToolDataEdge(const TY_EDGE_TOOL_PARAMS* params,
                                   const TY_EDGE_TOOL_RESULTS* results,
                                   const TY_EDGE_TOOL_STATS* stats)
    : CommToolDataRecords(TT_EDGE, "CommToolDataEdge", params, results, stats)
{
}

const Point& CommToolDataEdge::GetEdgeLocations(int i)
{
    // i must lie between 0 and the list size minus one; a negative i turns into a huge index in
    // the cast.
    const TY_EDGE_ELEMENT& edge = m_results->edge_locations[static_cast<size_t>(i)];
    return scratchLocation(edge.x, edge.y);
}

// The table has static storage, so the span stays valid after the call.
std::span<const RecordRow> CommToolDataEdge::rows() const { return kEdgeRows; }

// Only the locations use i; the counts and the maximum strength give the same answer for every
// element. Not const, because the location getter writes the scratch point.
RecordValue CommToolDataEdge::itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int i)
{
    using V = RecordValue;
    switch (id) {
        case TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT: return V::ofInt(GetBrightToDarkEdgeCount());
        case TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT: return V::ofInt(GetDarkToBrightEdgeCount());
        case TR_RESULT_TOTAL_EDGE_COUNT: return V::ofInt(GetTotalEdgeCount());
        case TR_RESULT_EDGE_LOCATIONS: return V::ofPoint(GetEdgeLocations(i));
        case TR_RESULT_MAX_EDGE_STRENGTH: return V::ofInt(GetMaxEdgeStrength());
        default: return V{};
    }
}

}  // namespace lmsx
