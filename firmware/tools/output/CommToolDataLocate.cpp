// The locate result item.
#include "tools/output/CommToolDataLocate.h"

namespace lmsx {

namespace {

using namespace record_rows;

// Each row gives an id its label, unit, format and conditions. A new result needs both a row here
// and a case in itemValue; the execution time and success rows have no case there.
constexpr RecordRow kLocateRows[] = {
    executionTimeRow(W::SUCCEEDED),
    kSuccessRow,
    {TR_RESULT_EDGE_OFFSET_POINT, "Edge Offset", UNIT_LABEL_LOCATION, F::POINT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_EDGE_LOCATION_POINT, "Edge Location Point", UNIT_LABEL_LOCATION, F::POINT,
     W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_ROTATION, "Rotation", UNIT_LABEL_NONE, F::ANGLE_2D, W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_ROTATION_ORIGIN, "Rotation Origin", UNIT_LABEL_LOCATION, F::POINT, W::SUCCEEDED,
     W::SUCCEEDED},
};

}  // namespace

CommToolDataLocate::CommToolDataLocate(const TY_LOCATE_TOOL_PARAMS* params,
                                       const TY_LOCATE_TOOL_RESULTS* results,
                                       const TY_LOCATE_TOOL_STATS* stats)
    : CommToolDataRecords(TT_LOCATE, "CommToolDataLocate", params, results, stats)
{
}

// The offset goes through scratchOffset, while the edge location and rotation origin use
// scratchLocation. Keep the two kinds apart, and use the returned point before asking for another
// one.
const Point& CommToolDataLocate::GetEdgeOffsetPoint()
{
    // m_results is dereferenced untested, here and in the other getters, so a caller must know
    // that the results record exists.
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
    return convertedAngle(m_results->trans_rot.rotation_in_degrees, TR_RESULT_ROTATION);
}

const Point& CommToolDataLocate::GetRotationOrigin()
{
    const TY_TRANS_ROT_DATA& transRot = m_results->trans_rot;
    return scratchLocation(transRot.rotation_origin_x, transRot.rotation_origin_y);
}

std::span<const RecordRow> CommToolDataLocate::rows() const { return kLocateRows; }

// The element index stays unnamed because no row of this item is a list. An id without a case
// gives an empty RecordValue.
RecordValue CommToolDataLocate::itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int)
{
    using V = RecordValue;
    switch (id) {
        case TR_RESULT_EDGE_OFFSET_POINT: return V::ofPoint(GetEdgeOffsetPoint());
        case TR_RESULT_EDGE_LOCATION_POINT: return V::ofPoint(GetEdgeLocationPoint());
        case TR_RESULT_ROTATION: return V::ofFloat(GetRotation());
        case TR_RESULT_ROTATION_ORIGIN: return V::ofPoint(GetRotationOrigin());
        default: return V{};
    }
}

}  // namespace lmsx
