#pragma once
// The test tool's output item: success, execution times, the four logical
// inputs and the output, and the compare string and mask of each barcode
// compare condition. Parameter directives and ids it does not know write
// nothing, silently; every PLC store is valid, whatever the verdict.
#include "tools/inspection/TestTool.h"
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class CommToolDataTest : public CommToolData {
public:
    // Compare conditions (and so compare texts) per tool.
    static constexpr int BCR_CONDITIONS = 4;
    // Longest compare text written; a longer one is written as empty.
    static constexpr size_t MAX_BCR_TEXT = 6233;

    // The records are not owned; any may be null.
    CommToolDataTest(TY_TEST_TOOL_PARAMS* params, TY_TEST_TOOL_RESULTS* results,
                     TY_TEST_TOOL_STATS* stats);

    // True while the buffer has not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    void StorePlcData() override;

    // The three times in milliseconds (the records count 100 us units).
    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return static_cast<float>(m_results->execution_time) / 10.0f; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats->exec_time_min) / 10.0f; }
    float GetExecTimeMax() const { return static_cast<float>(m_stats->exec_time_max) / 10.0f; }
    int GetLogicalInput1() const { return m_results->logical_input[0]; }
    int GetLogicalInput2() const { return m_results->logical_input[1]; }
    int GetLogicalInput3() const { return m_results->logical_input[2]; }
    int GetLogicalInput4() const { return m_results->logical_input[3]; }
    int GetLogicalOutput() const { return m_results->logical_output; }

    // Compare text n (1..4; any other n writes nothing): its label and " = "
    // when labels are on, the text as it is, the delimiter.
    void WriteBcrString(int n, bool mask, bool labels, const char* delimiter,
                        CommToolBuffer* buffer) const;
    // Compare text n (1..4; any other n stores nothing) as a valid PLC
    // string of numLocations words from location.
    void PlcStoreBcrString(int n, bool mask, int location, int numLocations) const;

private:
    // The compare string or mask of the first enabled text condition of
    // list n; empty when there is none or it is null or too long.
    const char* bcrText(int n, bool mask) const;
    // The value of a result (type 1) or statistic (type 2) other than the
    // compare texts; false for an id not of that kind or without its record.
    bool valueOf(const TY_COMM_TOOL_TOOL_DATA& directive, CommToolItemValue& value) const;

    TY_TEST_TOOL_PARAMS* m_params;
    TY_TEST_TOOL_RESULTS* m_results;
    TY_TEST_TOOL_STATS* m_stats;
};

}  // namespace lmsx
