#pragma once
// A point with a direction made of three numbers, each a typed constant or
// another tool's result: x, y and an angle. Inputs are read in real-world
// units and turned into pixels and the image's angle convention; the point
// serves later measure tools as a location and as a line through it.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "script/StatusReport.h"
#include "tools/inspection/BaseTool.h"
#include "tools/inspection/MathTool.h"

namespace lmsx {

// One input of the coordinate tool; the same record as the math tool's.
using CoordinateInputs_t = MathInputs_t;

struct CoordinateToolResults {
    int32_t success = 0;
    float executionTime = 0.0f;  // ms
    float x = 0.0f;              // pixels
    float y = 0.0f;              // pixels
    float angle = 0.0f;          // degrees, image convention
    StatusReport status;
};

// Minimum and maximum execution time, milliseconds.
using CoordinateToolStats = TY_TOOL_STATS;

class CoordinateTool : public BaseTool {
public:
    // Specific codes of the status word (generic 3, failed).
    static constexpr unsigned char STATUS_X_UNREADABLE = 2;
    static constexpr unsigned char STATUS_Y_UNREADABLE = 3;
    static constexpr unsigned char STATUS_ANGLE_UNREADABLE = 4;

    explicit CoordinateTool(const char* name);
    ~CoordinateTool() override;

    // The binding stores x, then y, then the angle.
    void StoreInputs(const CoordinateInputs_t& input) { m_inputs.push_back(input); }
    int GetNumInputs() const { return static_cast<int>(m_inputs.size()); }
    // Needs exactly three inputs; otherwise nothing runs.
    void Execute();
    // Success false, values 0, status Ok, no measure line; the time stays.
    void ResetResults();
    void UpdateStats();

    bool GetSuccessFlag() const { return m_results.success != 0; }
    void SetSuccessFlag(bool success) { m_results.success = success ? 1 : 0; }
    const CoordinateToolResults* GetResultsPtr() const { return &m_results; }
    const TY_TOOL_STATS* GetStatsPtr() const { return &m_stats; }
    float GetExecTime() const { return m_results.executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats.exec_time_min); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats.exec_time_max); }
    // The stored results whatever the success flag says.
    float GetCoordinateX(bool rwc) const;
    float GetCoordinateY(bool rwc) const;
    float GetCoordinateAngle(bool rwc) const;

    // Constants of inputs 0-2. With fewer inputs stored, the getters and
    // setters answer false and the tests answer false.
    bool IsXConstant() const { return isConstant(0); }
    bool IsYConstant() const { return isConstant(1); }
    bool IsAngleConstant() const { return isConstant(2); }
    bool IsConstant(const char* word) const;
    bool GetInputX(float& value) const { return getInput(0, value); }
    bool GetInputY(float& value) const { return getInput(1, value); }
    bool GetInputAngle(float& value) const { return getInput(2, value); }
    bool SetInputX(float value) { return setInput(0, value); }
    bool SetInputY(float value) { return setInput(1, value); }
    bool SetInputAngle(float value) { return setInput(2, value); }

    // x and y pass within their conditions' limits (first pair when `teach`,
    // second otherwise); the angle within its clockwise range. A missing or
    // disabled condition passes, for the angle as for x and y.
    bool EvaluateTest(const std::list<TestCondition>* conditions, bool& pass, bool teach) const;

    ToolSnapshot<CoordinateToolResults>* TakeToolSnapshot() const;

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    using BaseTool::SetParam;
    bool SetParam(const char* word, const float& value, int index) override;
    // Fills the record the pointer designates (the tool's own when it is
    // null) with the angle as rotation; the point when the last run succeeded.
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                           bool flag) override;
    int GetMeasureLine(CartesianLineSegment*& line) override;

private:
    bool isConstant(size_t i) const
    {
        return i < m_inputs.size() && m_inputs[i].valueType == INPUT_CONSTANT;
    }
    bool getInput(size_t i, float& value) const;
    bool setInput(size_t i, float value);

    char m_toolName[80] = {};
    std::vector<CoordinateInputs_t> m_inputs;
    CoordinateToolResults m_results;
    TY_TOOL_STATS m_stats;
    SystemTimer* m_timer;
    bool m_statsValid = false;
    std::unique_ptr<CartesianLineSegment> m_line;
    TY_TRANS_ROT_DATA m_transRot;
};

}  // namespace lmsx
