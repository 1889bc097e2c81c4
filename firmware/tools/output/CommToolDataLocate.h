#pragma once
// The result item of a locate tool: one edge, its offset and the rotation
// found, in the walk of the geometric-find item.
#include "tools/inspection/LocateTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataLocate : public CommToolDataRecords<TY_LOCATE_TOOL_PARAMS,
                                                      TY_LOCATE_TOOL_RESULTS,
                                                      TY_LOCATE_TOOL_STATS> {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataLocate(const TY_LOCATE_TOOL_PARAMS* params, const TY_LOCATE_TOOL_RESULTS* results,
                       const TY_LOCATE_TOOL_STATS* stats);

    // Point getters answer the scratch point, which the next such call
    // overwrites.
    const Point& GetEdgeOffsetPoint();
    const Point& GetEdgeLocationPoint();
    float GetRotation() const;
    const Point& GetRotationOrigin();

protected:
    std::span<const RecordRow> rows() const override;
    RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override;
};

}  // namespace lmsx
