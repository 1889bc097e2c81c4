#pragma once
// One number from the results of other tools and typed constants:
// arithmetic and comparisons of two inputs, two functions of one input, and
// statistics over any number of inputs, where an input may stand for every
// element of an array result.
#include <cstdint>
#include <list>
#include <vector>

#include "tools/inspection/BaseTool.h"

namespace lmsx {

// Value type of a math or coordinate input.
enum ToolInputKind : int32_t {
    INPUT_INTEGER = 1,
    INPUT_FLOAT = 2,
    INPUT_POINT = 3,
    INPUT_CONSTANT = 5,
};

// One input of a math or coordinate tool, filled by the script binding.
struct MathInputs_t {
    BaseTool* tool = nullptr;  // null for a user constant
    TOOLTYPE toolType = TT_END;
    char toolName[80] = {};
    char resultName[80] = {};
    int32_t index = 0;         // 0 or 1 the first element, -1 every element (statistics)
    char coordinate = 0;       // 'x'/'X' or 'y'/'Y' of a point result
    float constant = 0.0f;
    TY_COMM_TOOL_TOOL_DATA_ID resultId = TR_USER_CONSTANT;
    int32_t valueType = INPUT_CONSTANT;  // a ToolInputKind
    int32_t arrayFlag = 0;
};

enum MathOperation : int32_t {
    MATH_NONE = -1,
    MATH_ADD = 0,
    MATH_SUBTRACT = 1,
    MATH_MULTIPLY = 2,
    MATH_DIVIDE = 3,
    MATH_GREATER = 4,
    MATH_GREATER_EQUAL = 5,
    MATH_LESS = 6,
    MATH_LESS_EQUAL = 7,
    MATH_EQUAL = 8,
    MATH_DIFF = 9,
    MATH_MOD = 10,
    MATH_DIV = 11,
    MATH_ABS = 12,
    MATH_MIN = 13,
    MATH_MAX = 14,
    MATH_MEAN = 15,
    MATH_MEDIAN = 16,
    MATH_COUNT = 17,
    MATH_SUM = 18,
    MATH_STDDEV = 19,
    MATH_VARIANCE = 20,
    MATH_SQRT = 21,
};

struct MathToolResults {
    char outputString[80] = {};
    int32_t valid = 0;
    float executionTime = 0.0f;  // ms
    float output = 0.0f;
};

// Minimum and maximum execution time, milliseconds.
using MathToolStats = TY_TOOL_STATS;

// What the inspection log keeps of one run.
template <typename Results>
struct ToolSnapshot {
    unsigned char parameters = 0;  // the tool has no parameter record
    Results results;
    TY_TOOL_STATS stats;
};

class MathTool : public BaseTool {
public:
    explicit MathTool(const char* name);
    ~MathTool() override;

    void StoreInputs(const MathInputs_t& input) { m_inputs.push_back(input); }
    // An unknown name prints an error and changes nothing.
    void StoreOperation(const char* name);
    static int GetOpType(const char* name);
    static const char* GetOpTypeString(int code);
    static bool IsBoolean(int code) { return code >= MATH_GREATER && code <= MATH_EQUAL; }

    // Output 0 and its text; the valid flag stays.
    void ResetResults();
    void Execute();
    void UpdateStats();
    // False when a "result_output" condition's second limit pair excludes
    // the output.
    bool EvaluateTest(const std::list<TestCondition>* conditions) const;
    static bool GetCondition(const std::list<TestCondition>* conditions, const char* name,
                             TestCondition& out)
    {
        return GetSpecificCondition(conditions, name, out);
    }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    using BaseTool::GetParam;
    using BaseTool::SetParam;
    // The user constant of input `index`; false for an input that reads a tool.
    bool GetParam(const char* word, int index, float& value) override;
    bool SetParam(const char* word, const float& value, int index) override;

    ToolSnapshot<MathToolResults>* TakeToolSnapshot() const;

    void SetSuccessFlag(bool success) { m_results.valid = success ? 1 : 0; }
    bool GetSuccessFlag() const { return m_results.valid != 0; }
    const char* GetToolName() const { return m_toolName; }
    float GetExecTime() const { return m_results.executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats.exec_time_min); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats.exec_time_max); }
    float GetOutput() const { return m_results.output; }
    int GetOperation() const { return m_opCode; }
    const MathToolResults* GetResultsPtr() const { return &m_results; }
    const TY_TOOL_STATS* GetStatsPtr() const { return &m_stats; }

private:
    bool GetResultData(const MathInputs_t& input, float& value);
    void twoInputs();
    void oneInput();
    void statistics();
    void fail();

    char m_toolName[80] = {};
    std::vector<MathInputs_t> m_inputs;
    char m_opName[80] = {};
    int m_opCode = MATH_NONE;
    SystemTimer* m_timer;
    MathToolResults m_results;
    TY_TOOL_STATS m_stats;
    bool m_statsValid = false;
};

// Reads one input of a math or coordinate tool: the source tool's integer,
// float or point result (real-world units) or the constant. `owner` names
// the tool class in the console lines. An unexpected kind answers true with
// the value 0.
bool readToolInput(const char* owner, BaseTool* tool, int32_t valueType,
                   TY_COMM_TOOL_TOOL_DATA_ID resultId, int32_t index, char coordinate,
                   float constant, float& value);

}  // namespace lmsx
