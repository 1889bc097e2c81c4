#pragma once
// The result item of an edge tool: the edge counts, the strongest edge and
// the list of edge locations. The PLC store takes the total edge count, not
// the list size, as the number of valid elements.
#include "tools/inspection/EdgeTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataEdge
    : public CommToolDataRecords<TY_EDGE_TOOL_PARAMS, TY_EDGE_TOOL_RESULTS, TY_EDGE_TOOL_STATS> {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataEdge(const TY_EDGE_TOOL_PARAMS* params, const TY_EDGE_TOOL_RESULTS* results,
                     const TY_EDGE_TOOL_STATS* stats);

    int GetBrightToDarkEdgeCount() const { return m_results->bright_to_dark_edge_count; }
    int GetDarkToBrightEdgeCount() const { return m_results->dark_to_bright_edge_count; }
    int GetTotalEdgeCount() const { return m_results->total_edge_count; }
    // Does not check i against the list; answers the scratch point, which
    // the next such call overwrites.
    const Point& GetEdgeLocations(int i);
    int GetMaxEdgeStrength() const { return m_results->max_edge_strength; }

protected:
    std::span<const RecordRow> rows() const override;
    RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override;
    size_t listSize() const override { return m_results->edge_locations.size(); }
    // The total edge count decides validity; the list bounds what is read.
    int readableElements() const override
    {
        return readableCount(GetTotalEdgeCount(), m_results->edge_locations.size());
    }
};

}  // namespace lmsx
