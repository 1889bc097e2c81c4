#pragma once
// The result item of a pattern-find (grey-level correlation) tool: the
// first match, the acceptance levels and the match lists. Text lists follow
// the list size; the PLC store uses the smaller of the list size and the
// match count and prints a line for every directive while they disagree.
#include <cstdint>

#include "tools/output/CommToolDataRecordItem.h"
#include "tools/pattern/PatternFindTool.h"

namespace lmsx {

class CommToolDataPattern : public CommToolDataRecordItem {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataPattern(const TY_PATTERN_FIND_TOOL_PARAMS* params,
                        const TY_PATTERN_FIND_TOOL_RESULTS* results,
                        const TY_PATTERN_FIND_TOOL_STATS* stats);

    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return milliseconds(m_results->execution_time); }
    int GetMatchCount() const { return m_results->match_count; }
    int GetMatchAcceptanceLevelRangeMin() const
    {
        return m_results->match_acceptance_level_range_min;
    }
    int GetMatchAcceptanceLevelRangeMax() const
    {
        return m_results->match_acceptance_level_range_max;
    }
    int GetTolerancedAcceptanceLevel() const { return m_results->toleranced_acceptance_level; }
    // Element getters do not check i against the list; point getters answer
    // the scratch point, which the next such call overwrites.
    const Point& GetRotationOrigin();
    const Point& GetPatternLocations(int i);
    float GetPatternNgcValues(int i) const { return match(i).ngc_percent; }
    float GetPatternRotationsValues(int i) const;
    float GetFirstMatchRotation() const;
    const Point& GetFirstMatchLocationPoint() { return GetPatternLocations(0); }
    float GetFirstMatchNgcValue() const { return GetPatternNgcValues(0); }
    const Point& GetFirstMatchOffsetPoint();
    float GetExecTimeMin() const override { return milliseconds(m_stats->exec_time_min); }
    float GetExecTimeMax() const override { return milliseconds(m_stats->exec_time_max); }

protected:
    bool hasResults() const override { return m_results != nullptr; }
    bool hasStats() const override { return m_stats != nullptr; }
    bool succeeded() const override { return m_results->success != 0; }
    void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     const TY_COMM_TOOL_TOOL_DATA& directive) override;
    void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid) override;
    void beginPlcDirective() override;

private:
    const NGC_POINT_F& match(int i) const { return m_results->matches[static_cast<size_t>(i)]; }

    const TY_PATTERN_FIND_TOOL_PARAMS* m_params;
    const TY_PATTERN_FIND_TOOL_RESULTS* m_results;
    const TY_PATTERN_FIND_TOOL_STATS* m_stats;
    int m_plcCount = 0;  // elements the PLC store reads, set per directive
};

}  // namespace lmsx
