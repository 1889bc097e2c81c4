#pragma once
// The average grey tool's output item, in the guarded pattern: results and
// statistics are looked up only under their own kind, and what the item
// does not know is passed over silently. A failed tool stores zeros in the
// PLC table, its success flag excepted.
#include "tools/inspection/AvgGrayTool.h"
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class CommToolDataAvgGray : public CommToolData {
public:
    // The records are not owned; any may be null (the parameters are never
    // read).
    CommToolDataAvgGray(TY_AVGGRAY_TOOL_PARAMS* params, TY_AVGGRAY_TOOL_RESULTS* results,
                        TY_AVGGRAY_TOOL_STATS* stats);

    // True while the buffer has not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    void StorePlcData() override;

    // The three times in milliseconds (the records count 100 us units).
    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return static_cast<float>(m_results->executionTime) / 10.0f; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats->exec_time_min) / 10.0f; }
    float GetExecTimeMax() const { return static_cast<float>(m_stats->exec_time_max) / 10.0f; }
    int GetAverage() const { return m_results->average; }
    float GetStdDev() const { return m_results->stdDev; }

private:
    // The value of a result (type 1) or statistic (type 2) id; false for an
    // id not of that kind or without its record.
    bool valueOf(const TY_COMM_TOOL_TOOL_DATA& directive, CommToolItemValue& value) const;

    // Taken with the records; no output reads the parameters.
    [[maybe_unused]] TY_AVGGRAY_TOOL_PARAMS* m_params;
    TY_AVGGRAY_TOOL_RESULTS* m_results;
    TY_AVGGRAY_TOOL_STATS* m_stats;
};

}  // namespace lmsx
