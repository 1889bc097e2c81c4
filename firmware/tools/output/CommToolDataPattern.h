#pragma once
// The result item of a pattern-find (grey-level correlation) tool: the
// first match, the acceptance levels and the match lists. Text lists follow
// the list size; the PLC store uses the smaller of the list size and the
// match count and prints a line for every directive while they disagree.
#include <cstdint>

#include "tools/output/CommToolDataRecordItem.h"
#include "tools/pattern/PatternFindTool.h"

namespace lmsx {

class CommToolDataPattern : public CommToolDataSearchRecords<TY_PATTERN_FIND_TOOL_PARAMS,
                                                       TY_PATTERN_FIND_TOOL_RESULTS,
                                                       TY_PATTERN_FIND_TOOL_STATS> {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataPattern(const TY_PATTERN_FIND_TOOL_PARAMS* params,
                        const TY_PATTERN_FIND_TOOL_RESULTS* results,
                        const TY_PATTERN_FIND_TOOL_STATS* stats);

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

protected:
    std::span<const RecordRow> rows() const override;
    RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override;

private:
    const NGC_POINT_F& match(int i) const { return m_results->matches[static_cast<size_t>(i)]; }
};

}  // namespace lmsx
