#pragma once
// Measures between the outputs of two other tools: point to point (or to the
// real-world origin), line to line, point to line, and point array to point
// or line. Absolute measurements use the image axes, relative ones the axes
// of a locating tool's translation and rotation. Points are kept in pixels;
// readers ask for real-world units through the tool's converter copy.
#include <cstdint>
#include <list>
#include <memory>

#include "tools/inspection/BaseTool.h"
#include "vision/Math/Measurement.h"

namespace lmsx {

enum MeasureOperation : int32_t {
    MEASURE_TWO_POINTS = 0,
    MEASURE_TWO_LINES = 1,
    MEASURE_LINE_AND_POINT = 2,
    MEASURE_ARRAY_AND_POINT = 3,
    MEASURE_ARRAY_AND_LINE = 4,
};

enum MeasureOrigin : int32_t { ABSOLUTE_ORIGIN = 0, RELATIVE_ORIGIN = 1 };

struct MeasureShimParams {
    BaseTool* input1 = nullptr;
    BaseTool* input2 = nullptr;
    uint32_t input1_measure_point = 0;
    uint32_t input2_measure_point = 0;
    int32_t origin_type = ABSOLUTE_ORIGIN;
    int32_t inputs_present = 0;  // bit 0 input 1, bit 1 input 2
    int32_t operation_type = MEASURE_TWO_POINTS;
    int32_t input1_is_reference_point = 0;
    int32_t input2_is_reference_point = 0;
    ArrayMeasurementStrategy array_strategy = NEAREST_POINT;
    int32_t offset_enabled = 0;  // signed x and y distances
};

struct TY_MEASURE_TOOL_RESULTS {
    Point measure_location_point1;
    Point measure_location_point2;
    float distance = 0.0f;
    float angle = 0.0f;  // degrees; 999.0 no angle
    float distance_x = 0.0f;
    float distance_y = 0.0f;
    int32_t success = 0;
    int32_t execution_time = 0;  // 100 us units
    Point point;
    TY_TRANS_ROT_DATA* trans_rot = nullptr;
};

// Minimum and maximum execution time, 100 us units.
using TY_MEASURE_TOOL_STATS = TY_TOOL_STATS;

class MeasureTool : public BaseTool {
public:
    static constexpr float NO_ANGLE = 999.0f;

    explicit MeasureTool(const char* name);
    ~MeasureTool() override;

    // One measurement; 0 on success, 1 on failure.
    int RunMeasureTool();
    void SetRotationType(ROTATIONTYPE type) { m_rotationType = type; }
    void SetRotationTool(BaseTool* tool) { m_rotationTool = tool; }
    void ResetResults();
    void UpdateStats();
    // Distance, x and y distance within their conditions (in teach mode
    // the value truncated to a whole number against the first limit pair);
    // the angle in its clockwise range. A missing or disabled condition
    // passes, for the angle as for the distances.
    bool EvaluateTest(const std::list<TestCondition>* conditions, bool& pass, bool teach) const;

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    // The result point and the transform in use; 0 after a successful run.
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                           bool flag) override;
    // The segment of the last measurement, possibly null; always 0.
    int GetMeasureLine(CartesianLineSegment*& line) override;

    struct Snapshot {
        TY_MEASURE_TOOL_RESULTS results;
        TY_TOOL_STATS stats;
    };
    Snapshot* TakeToolSnapshot() const;

    MeasureShimParams* GetParamsPtr() { return &m_params; }
    const TY_MEASURE_TOOL_RESULTS* GetResultsPtr() const { return &m_results; }
    const TY_TOOL_STATS* GetStatsPtr() const { return &m_stats; }

private:
    bool relativeByOrigin() const
    {
        return m_rotationType == ROTATION_RELATIVE || m_params.origin_type == RELATIVE_ORIGIN;
    }
    FloatCartesianPoint originPoint() const;
    int fetchPoints(Point& p1, Point& p2, TY_TRANS_ROT_DATA** tr1, TY_TRANS_ROT_DATA** tr2);
    // x, y distance and distance from two pixel points, through the
    // transform's reverse when one is given.
    void distancesFrom(FloatCartesianPoint p1, FloatCartesianPoint p2, const PointTransform* t);
    int twoPoints();
    int distanceAbsolute();
    int distanceRelative();
    int twoLines();
    int lineAndPoint();
    int arrayAndPoint();
    int arrayAndLine();
    int copyMeasurement(const PointMeasurement& m);
    void setLineAngle(const Point& from, const Point& to);
    float rotation() const
    {
        return m_results.trans_rot ? m_results.trans_rot->rotation_in_degrees : 0.0f;
    }

    MeasureShimParams m_params;
    TY_MEASURE_TOOL_RESULTS m_results;
    TY_TOOL_STATS m_stats;
    bool m_statsValid = false;
    std::unique_ptr<CartesianLineSegment> m_line;
    TY_TRANS_ROT_DATA m_identity;
    TY_TRANS_ROT_DATA* m_transRotInUse = &m_identity;
    ROTATIONTYPE m_rotationType = ROTATION_ABSOLUTE;
    BaseTool* m_rotationTool = nullptr;
};

}  // namespace lmsx
