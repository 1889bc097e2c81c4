/*
 * Combines an x, a y and an angle, each read from another tool's result or from a constant, into
 * one position that other tools can use as a location or a line. Execute reads the three inputs,
 * converts them to pixels and the native angle, and stores them with a line segment through the
 * point. The accessors convert back to real world units on request, and EvaluateTest compares the
 * stored position with the script's conditions. Those readers work on the last run's results, so
 * Execute has to come first.
 */
#include "tools/inspection/CoordinateTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/TestConditionRange.h"

namespace lmsx {

namespace {

// An angle with this value fails an enabled angle condition in EvaluateTest, whatever the limits
// are.
constexpr float NO_ANGLE = 999.0f;

}  // namespace

CoordinateTool::CoordinateTool(const char* name) : BaseTool(name)
{
    m_timer = systemTimerInstance();
    if (m_timer == nullptr) {
        std::printf("Error CoordinateTool - Unable to retrieve SystemTimer pointer \n");
    }
    copyBounded(m_toolName, sizeof m_toolName, name);
    ResetResults();
}

CoordinateTool::~CoordinateTool() = default;

// Also frees the line, so a pointer obtained earlier from GetMeasureLine is no longer valid after
// a reset, and Execute begins with one.
void CoordinateTool::ResetResults()
{
    m_results.success = 0;
    m_results.x = 0.0f;
    m_results.y = 0.0f;
    m_results.angle = 0.0f;
    m_results.status = StatusReport(TT_COORDINATE, STATREP_OK, 0);
    m_line.reset();
}

void CoordinateTool::Execute()
{
    const uint32_t start = m_timer->getTimeStamp();
    ResetResults();
    // The inputs are positional: 0 is x, 1 is y and 2 is the angle. With any other count the run
    // ends here with success still 0.
    if (m_inputs.size() != 3) {
        return;
    }
    // The targets point straight into the results and share their index with the failure codes, so
    // the two arrays must keep the same order. If input 1 cannot be read, the status carries
    // STATUS_Y_UNREADABLE and the angle is not attempted.
    float* targets[3] = {&m_results.x, &m_results.y, &m_results.angle};
    const unsigned char failures[3] = {STATUS_X_UNREADABLE, STATUS_Y_UNREADABLE,
                                       STATUS_ANGLE_UNREADABLE};
    for (size_t i = 0; i < 3; ++i) {
        const CoordinateInputs_t& in = m_inputs[i];
        if (!readToolInput("CoordinateTool", in.tool, in.valueType, in.resultId, in.index,
                           in.coordinate, in.constant, *targets[i])) {
            m_results.status = StatusReport(TT_COORDINATE, STATREP_TOOL_FAILED, failures[i]);
            return;
        }
    }
    // The conversion takes x and y together, so it waits until both have been read. The angle must
    // be in native degrees before the slope and the line are derived from it.
    m_converter.locationToPixels(m_results.x, m_results.y);
    m_results.angle = m_converter.angleToNative(m_results.angle, 1);
    m_results.status = StatusReport(TT_COORDINATE, STATREP_OK, 0);
    m_results.success = 1;
    // The angle goes from degrees to radians for the tangent: 45 gives a slope of about 1. Near 90
    // the slope becomes huge, and the line is given the angle itself as well.
    const double slope = std::tan(static_cast<double>(m_results.angle) * 3.14159265359 / 180.0);
    m_line = std::make_unique<CartesianLineSegment>(
        FloatCartesianPoint(m_results.x, m_results.y), static_cast<float>(slope), m_results.angle);
    // Signed difference of the low words, so a wrap between the stamps is
    // still a short time. Slow runs keep their real time.
    const int32_t counts = static_cast<int32_t>(m_timer->getTimeStamp() - start);
    // With a start of 0xFFFFFFF0 and an end of 0x00000010 the difference is 32 counts. A span of
    // 2^31 counts or more would come out negative, and is stored as 0 below.
    const float ms =
        static_cast<float>(counts) / static_cast<float>(SystemTimer::COUNTS_PER_MILLISECOND);
    m_results.executionTime = ms < 0.0f ? 0.0f : ms;
}

void CoordinateTool::UpdateStats()
{
    const double t = m_results.executionTime;
    updateExecutionStats(m_stats, m_statsValid, t);
}

// The results stay in pixels and are converted at the time of the call, so the real world value
// follows the converter's current settings without a new run.
float CoordinateTool::GetCoordinateX(bool rwc) const
{
    return rwc ? m_converter.xToRwc(m_results.x, m_results.y) : m_results.x;
}

float CoordinateTool::GetCoordinateY(bool rwc) const
{
    return rwc ? m_converter.yToRwc(m_results.x, m_results.y) : m_results.y;
}

float CoordinateTool::GetCoordinateAngle(bool rwc) const
{
    return rwc ? angularResultToRWC(m_converter, m_results.angle, TT_COORDINATE,
                                    TR_RESULT_COORDINATE_ANGLE, false)
               : m_results.angle;
}

bool CoordinateTool::IsConstant(const char* word) const
{
    if (word == nullptr) {
        return false;
    }
    if (std::strcmp(word, "param_coordinate_x") == 0) {
        return IsXConstant();
    }
    if (std::strcmp(word, "param_coordinate_y") == 0) {
        return IsYConstant();
    }
    if (std::strcmp(word, "param_coordinate_angle") == 0) {
        return IsAngleConstant();
    }
    return false;
}

// Gives the stored constant even if the input takes its value from another tool. An index out of
// range leaves the value untouched.
bool CoordinateTool::getInput(size_t i, float& value) const
{
    if (i >= m_inputs.size()) {
        return false;
    }
    value = m_inputs[i].constant;
    return true;
}

// Changes the constant but not the input's source, and the stored results keep their old values
// until the next Execute.
bool CoordinateTool::setInput(size_t i, float value)
{
    if (i >= m_inputs.size()) {
        return false;
    }
    m_inputs[i].constant = value;
    return true;
}

// The position is converted to real world units first. With teach set, the raw limits of a
// condition apply, otherwise those widened by its tolerance. The verdict is both stored in pass
// and returned.
bool CoordinateTool::EvaluateTest(const std::list<TestCondition>* conditions, bool& pass,
                                  bool teach) const
{
    float x = m_results.x;
    float y = m_results.y;
    m_converter.locationToRwc(x, y);
    const bool scaled = m_converter.getApplyToOffsetsAndLocations();
    auto within = [&](const char* name, float value) {
        TestCondition c;
        // A condition that is missing or not enabled does not restrict the result. The limits of
        // an enabled one are inclusive.
        if (!GetSpecificCondition(conditions, name, c) || c.enabled != 1) {
            return true;
        }
        float low = teach ? c.first.value : c.toleratedLow;
        float high = teach ? c.second.value : c.toleratedHigh;
        // The limits are converted just when the converter is set to apply to offsets and
        // locations; otherwise they are compared as they were entered.
        if (scaled) {
            low = m_converter.distanceToRwc(low);
            high = m_converter.distanceToRwc(high);
        }
        return low <= value && value <= high;
    };
    const bool xPass = within("result_coordinate_x", x);
    const bool yPass = within("result_coordinate_y", y);

    bool anglePass = true;
    TestCondition c;
    // A missing angle condition passes, like missing x and y conditions.
    if (GetSpecificCondition(conditions, "result_coordinate_angle", c) && c.enabled == 1) {
        if (m_results.angle == NO_ANGLE || c.first.value == ANGLE_LIMIT_UNSET ||
            c.second.value == ANGLE_LIMIT_UNSET) {
            anglePass = false;
        } else {
            // Limits beyond half a turn are cut off, not wrapped: a tolerated high of 190 becomes
            // 180, not -170. The angle itself is compared in native degrees, without the
            // conversion that x and y get.
            const float low = std::clamp(teach ? c.first.value : c.toleratedLow, -180.0f, 180.0f);
            const float high =
                std::clamp(teach ? c.second.value : c.toleratedHigh, -180.0f, 180.0f);
            anglePass = isAngleInCWRange(m_results.angle, low, high);
        }
    }
    pass = xPass && yPass && anglePass;
    return pass;
}

// The caller owns the returned object and has to delete it. It holds copies of the results and
// statistics, so later runs do not change it; the line is not part of it.
ToolSnapshot<CoordinateToolResults>* CoordinateTool::TakeToolSnapshot() const
{
    auto* snapshot = new ToolSnapshot<CoordinateToolResults>;
    snapshot->results = m_results;
    snapshot->stats = m_stats;
    return snapshot;
}

bool CoordinateTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success;
        return true;
    }
    printInvalidResult("ERROR CoordinateTool::GetResult() 1 - Invalid int result id: %d (%s) \n",
                       TT_COORDINATE, id);
    return false;
}

// Unlike the success flag, the float results, execution time included, are refused until a run has
// succeeded.
bool CoordinateTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool rwc)
{
    if (m_results.success == 0) {
        return false;
    }
    switch (id) {
    case TR_RESULT_EXECUTION_TIME: value = m_results.executionTime; return true;
    case TR_RESULT_COORDINATE_X: value = GetCoordinateX(rwc); return true;
    case TR_RESULT_COORDINATE_Y: value = GetCoordinateY(rwc); return true;
    case TR_RESULT_COORDINATE_ANGLE: value = GetCoordinateAngle(rwc); return true;
    default:
        printInvalidResult(
            "ERROR CoordinateTool::GetResult() 2 - Invalid float result id: %d (%s)\n",
            TT_COORDINATE, id);
        return false;
    }
}

bool CoordinateTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT&, int, bool)
{
    printInvalidResult("ERROR CoordinateTool::GetResult() 3 - Invalid point result id: %d (%s)\n",
                       TT_COORDINATE, id);
    return false;
}

// Accepts the same three words as IsConstant and returns false for null or any other word. The
// index is not used.
bool CoordinateTool::SetParam(const char* word, const float& value, int)
{
    if (word == nullptr) {
        return false;
    }
    if (std::strcmp(word, "param_coordinate_x") == 0) {
        return SetInputX(value);
    }
    if (std::strcmp(word, "param_coordinate_y") == 0) {
        return SetInputY(value);
    }
    if (std::strcmp(word, "param_coordinate_angle") == 0) {
        return SetInputAngle(value);
    }
    return false;
}

// Returns 0 with the position after a successful run, and 1 with a default point otherwise. A
// caller passing a null record pointer is given the tool's own record, which the next such call
// overwrites; a record passed in is overwritten instead.
int CoordinateTool::GetMeasureLocation(Point& location, unsigned long, TY_TRANS_ROT_DATA*& transRot,
                                       bool)
{
    if (transRot == nullptr) {
        transRot = &m_transRot;
    }
    const double radians = static_cast<double>(m_results.angle) * 3.14159265359 / 180.0;
    *transRot = TY_TRANS_ROT_DATA{};
    // Just the rotation is filled in, and the other fields keep their defaults. An angle of 90
    // gives a cosine of about 0 and a sine of 1.
    transRot->rotation_in_degrees = m_results.angle;
    transRot->cos_of_rotation = static_cast<float>(std::cos(radians));
    transRot->sin_of_rotation = static_cast<float>(std::sin(radians));
    if (m_results.success != 0) {
        location.x = m_results.x;
        location.y = m_results.y;
        return 0;
    }
    location = Point{};
    return 1;
}

// The tool keeps ownership of the line, and the next Execute frees it. The pointer is null unless
// the last run succeeded, while the return value is 0 either way, so callers have to test the
// pointer.
int CoordinateTool::GetMeasureLine(CartesianLineSegment*& line)
{
    line = m_line.get();
    return 0;
}

}  // namespace lmsx
