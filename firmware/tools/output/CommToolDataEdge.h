#pragma once
// The result item of an edge tool: the edge counts, the strongest edge and
// the list of edge locations. The PLC store takes the total edge count, not
// the list size, as the number of valid elements.
#include "tools/inspection/EdgeTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataEdge : public CommToolDataRecordItem {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataEdge(const TY_EDGE_TOOL_PARAMS* params, const TY_EDGE_TOOL_RESULTS* results,
                     const TY_EDGE_TOOL_STATS* stats);

    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return milliseconds(m_results->execution_time); }
    int GetBrightToDarkEdgeCount() const { return m_results->bright_to_dark_edge_count; }
    int GetDarkToBrightEdgeCount() const { return m_results->dark_to_bright_edge_count; }
    int GetTotalEdgeCount() const { return m_results->total_edge_count; }
    // Does not check i against the list; answers the scratch point, which
    // the next such call overwrites.
    const Point& GetEdgeLocations(int i);
    int GetMaxEdgeStrength() const { return m_results->max_edge_strength; }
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
    const TY_EDGE_TOOL_PARAMS* m_params;
    const TY_EDGE_TOOL_RESULTS* m_results;
    const TY_EDGE_TOOL_STATS* m_stats;
};

}  // namespace lmsx
