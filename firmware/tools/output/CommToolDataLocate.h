#pragma once
// The result item of a locate tool: one edge, its offset and the rotation
// found, in the walk of the geometric-find item.
#include "tools/inspection/LocateTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataLocate : public CommToolDataRecordItem {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataLocate(const TY_LOCATE_TOOL_PARAMS* params, const TY_LOCATE_TOOL_RESULTS* results,
                       const TY_LOCATE_TOOL_STATS* stats);

    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return milliseconds(m_results->execution_time); }
    // Point getters answer the scratch point, which the next such call
    // overwrites.
    const Point& GetEdgeOffsetPoint();
    const Point& GetEdgeLocationPoint();
    float GetRotation() const;
    const Point& GetRotationOrigin();
    float GetExecTimeMin() const override { return milliseconds(m_stats->exec_time_min); }
    float GetExecTimeMax() const override { return milliseconds(m_stats->exec_time_max); }

protected:
    bool hasResults() const override { return m_results != nullptr; }
    bool hasStats() const override { return m_stats != nullptr; }
    bool succeeded() const override { return m_results->success != 0; }
    void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     const TY_COMM_TOOL_TOOL_DATA& directive) override;
    void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid) override;

private:
    const TY_LOCATE_TOOL_PARAMS* m_params;
    const TY_LOCATE_TOOL_RESULTS* m_results;
    const TY_LOCATE_TOOL_STATS* m_stats;
};

}  // namespace lmsx
