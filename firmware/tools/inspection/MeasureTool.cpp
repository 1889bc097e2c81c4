/*
 * Turns the outputs of two input tools into one measurement: distances, an angle, a result point
 * and, for most operations, a line segment. RunMeasureTool clears the previous results, fetches
 * the rotation tool's transform, dispatches on operation_type, then rounds, times and updates the
 * statistics. The operations share m_results and m_line, which the GetResult overloads,
 * EvaluateTest and the GetMeasure methods read afterwards, so a run has to come first.
 * GetMeasureLocation and GetMeasureLine are the same calls this tool makes on its inputs, so one
 * measure tool can feed another.
 */
#include "tools/inspection/MeasureTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "script/TestConditionRange.h"

namespace lmsx {

namespace {

FloatCartesianPoint toFloat(const Point& p)
{
    return FloatCartesianPoint(static_cast<float>(p.x), static_cast<float>(p.y));
}

Point toPoint(const FloatCartesianPoint& p) { return Point{p.x, p.y}; }

// Exact comparison without a tolerance; relative measurements between two located inputs fail on
// any difference.
bool sameFrame(const TY_TRANS_ROT_DATA& a, const TY_TRANS_ROT_DATA& b)
{
    return a.rotation_origin_x == b.rotation_origin_x &&
           a.rotation_origin_y == b.rotation_origin_y &&
           a.rotation_in_degrees == b.rotation_in_degrees;
}

// Two decimals, an exact half away from zero.
double measureRoundTo100th(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

MeasureTool::MeasureTool(const char* name) : BaseTool(name)
{
    systemTimerInstance();
    // Points into the tool itself, so rotation() has a transform to read before a relative run
    // replaces it.
    m_results.trans_rot = &m_identity;
}

MeasureTool::~MeasureTool() = default;

// Used at the start of a run and where an operation fails after writing part of its results.
// trans_rot and the execution statistics are left alone. Dropping m_line frees the segment, so a
// pointer obtained earlier from GetMeasureLine is dead afterwards.
void MeasureTool::ResetResults()
{
    m_results.execution_time = 0;
    m_results.success = 0;
    m_results.distance = 0.0f;
    m_results.angle = 0.0f;
    m_results.distance_x = 0.0f;
    m_results.distance_y = 0.0f;
    m_results.measure_location_point1 = Point{};
    m_results.measure_location_point2 = Point{};
    m_results.point = Point{};
    m_line.reset();
}

int MeasureTool::RunMeasureTool()
{
    ResetResults();
    // The transform is requested in absolute mode too, and GetMeasureLocation hands it on, but
    // only in relative mode does a missing one end the run. That early return comes before the
    // timer starts, so it adds nothing to the statistics.
    if (m_rotationTool != nullptr) {
        const int status = m_rotationTool->GetRelativeTransRotPtr(m_transRotInUse);
        if (m_rotationType == ROTATION_RELATIVE) {
            if (status != 0 || m_transRotInUse == nullptr) {
                return 1;
            }
            m_results.trans_rot = m_transRotInUse;
        }
    }
    StartTiming();
    // Stays 1 for an unknown operation_type. A failed operation still goes through the rounding,
    // timing and statistics below.
    int result = 1;
    switch (m_params.operation_type) {
    case MEASURE_TWO_POINTS: result = twoPoints(); break;
    case MEASURE_TWO_LINES: result = twoLines(); break;
    case MEASURE_LINE_AND_POINT: result = lineAndPoint(); break;
    case MEASURE_ARRAY_AND_POINT: result = arrayAndPoint(); break;
    case MEASURE_ARRAY_AND_LINE: result = arrayAndLine(); break;
    default: break;
    }
    if (m_results.angle != NO_ANGLE) {
        m_results.angle = static_cast<float>(measureRoundTo100th(m_results.angle));
    }
    m_results.point.x = measureRoundTo100th(m_results.point.x);
    m_results.point.y = measureRoundTo100th(m_results.point.y);
    m_results.execution_time = ComputeExecutionTime();
    UpdateStats();
    return result;
}

FloatCartesianPoint MeasureTool::originPoint() const
{
    float x = 0.0f;
    float y = 0.0f;
    m_converter.locationToPixels(x, y);
    return FloatCartesianPoint(x, y);
}

// Fills both points in pixels, with the real-world origin standing in for an absent input.
// inputs_present must be 1, 2 or 3, and a set bit needs a non-null tool: with 2, p1 is the origin
// and p2 comes from input2. On a return of 1 the points may be only partly filled.
int MeasureTool::fetchPoints(Point& p1, Point& p2, TY_TRANS_ROT_DATA** tr1,
                             TY_TRANS_ROT_DATA** tr2)
{
    TY_TRANS_ROT_DATA* dummy1 = nullptr;
    TY_TRANS_ROT_DATA* dummy2 = nullptr;
    // GetMeasureLocation takes the transform pointer by reference, so the dummies give it
    // something to bind to when the caller passed null.
    TY_TRANS_ROT_DATA*& t1 = tr1 ? *tr1 : dummy1;
    TY_TRANS_ROT_DATA*& t2 = tr2 ? *tr2 : dummy2;
    const bool has1 = (m_params.inputs_present & 1) != 0 && m_params.input1 != nullptr;
    const bool has2 = (m_params.inputs_present & 2) != 0 && m_params.input2 != nullptr;
    if (m_params.inputs_present < 1 || m_params.inputs_present > 3 ||
        (m_params.inputs_present & 1 && !has1) || (m_params.inputs_present & 2 && !has2)) {
        return 1;
    }
    if (has1) {
        if (m_params.input1->GetMeasureLocation(p1, m_params.input1_measure_point, t1,
                                                m_params.input1_is_reference_point != 0) != 0) {
            return 1;
        }
    } else {
        p1 = toPoint(originPoint());
    }
    if (has2) {
        if (m_params.input2->GetMeasureLocation(p2, m_params.input2_measure_point, t2,
                                                m_params.input2_is_reference_point != 0) != 0) {
            return 1;
        }
    } else {
        p2 = toPoint(originPoint());
    }
    return 0;
}

void MeasureTool::distancesFrom(FloatCartesianPoint p1, FloatCartesianPoint p2,
                                const PointTransform* t)
{
    // Undoing the transform on both points first makes dx and dy lie along the locating tool's
    // axes instead of the image's.
    if (t != nullptr) {
        p1 = t->applyReverse(p1);
        p2 = t->applyReverse(p2);
    }
    float x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    m_converter.locationToRwc(x1, y1);
    m_converter.locationToRwc(x2, y2);
    float dx = x2 - x1;
    float dy = y2 - y1;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Without offset_enabled the signs are dropped. Converted points (10, 5) and (7, 9) give dx
    // -3, dy 4 and distance 5; dx then becomes 3 while the distance is unaffected.
    if (m_params.offset_enabled == 0) {
        dx = std::fabs(dx);
        dy = std::fabs(dy);
    }
    m_results.distance_x = dx;
    m_results.distance_y = dy;
    m_results.distance = distance;
    // Brings the lengths back to pixels, the unit the float GetResult starts from when it applies
    // distanceToRwc.
    if (m_converter.getApplyToOffsetsAndLocations()) {
        m_results.distance_x = m_converter.distanceToPixels(dx);
        m_results.distance_y = m_converter.distanceToPixels(dy);
        m_results.distance = m_converter.distanceToPixels(distance);
    }
}

int MeasureTool::distanceAbsolute()
{
    Point p1, p2;
    if (fetchPoints(p1, p2, nullptr, nullptr) != 0) {
        ResetResults();
        return 1;
    }
    distancesFrom(toFloat(p1), toFloat(p2), nullptr);
    m_results.measure_location_point1 = p1;
    m_results.measure_location_point2 = p2;
    m_results.success = 1;
    return 0;
}

int MeasureTool::distanceRelative()
{
    // The origin that fetchPoints would substitute comes without a transform, so there is no frame
    // in which to measure relative to it.
    if (m_params.inputs_present == 1 || m_params.inputs_present == 2) {
        std::printf(
            "ERROR - MeasureTool::DistanceTwoPointsRelative() - Attempt to measure from a point "
            "to the origin in relative mode.\n");
        ResetResults();
        return 1;
    }
    Point p1, p2;
    TY_TRANS_ROT_DATA* tr1 = nullptr;
    TY_TRANS_ROT_DATA* tr2 = nullptr;
    if (m_params.inputs_present != 3 || fetchPoints(p1, p2, &tr1, &tr2) != 0) {
        ResetResults();
        return 1;
    }
    if (tr1 == nullptr || tr2 == nullptr) {
        BaseTool* culprit = tr1 == nullptr ? m_params.input1 : m_params.input2;
        std::printf(
            "ERROR MeasureTool - GetMeasureLocation from %s returned NULL TransRotate ptr \n",
            culprit->GetName() ? culprit->GetName() : "");
        ResetResults();
        return 1;
    }
    if (!sameFrame(*tr1, *tr2)) {
        ResetResults();
        return 1;
    }
    // The frames were just found equal, so one transform serves both points. The locations stored
    // below stay in untransformed pixels.
    const PointTransform t = MakePointTransform(*tr1);
    distancesFrom(toFloat(p1), toFloat(p2), &t);
    m_results.measure_location_point1 = p1;
    m_results.measure_location_point2 = p2;
    m_results.success = 1;
    return 0;
}

void MeasureTool::setLineAngle(const Point& from, const Point& to)
{
    // Coincident points have no direction. With NO_ANGLE the float GetResult returns false for the
    // angle, and an enabled angle condition fails.
    if (from.x == to.x && from.y == to.y) {
        m_results.angle = NO_ANGLE;
        m_line.reset();
        return;
    }
    m_line = std::make_unique<CartesianLineSegment>(toFloat(from), toFloat(to));
    // Subtracting the rotation expresses the angle in the transform's axes: a segment at 30
    // degrees under a rotation of 10 gives 20.
    m_results.angle = m_line->getAngleDegrees() - rotation();
}

int MeasureTool::twoPoints()
{
    // The distance method hands back only a status, so the points are fetched again below for the
    // angle and the midpoint. Each present input is therefore asked twice in a successful run.
    const int status = relativeByOrigin() ? distanceRelative() : distanceAbsolute();
    if (status != 0) {
        return 1;
    }
    Point p1, p2;
    if (fetchPoints(p1, p2, nullptr, nullptr) != 0) {
        return 1;
    }
    m_results.measure_location_point1 = p1;
    m_results.measure_location_point2 = p2;
    setLineAngle(p1, p2);
    m_results.point = Point{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5};
    m_results.success = 1;
    return 0;
}

// Yields only a crossing point and an angle; the distances keep the zeros from ResetResults and
// m_line stays null.
int MeasureTool::twoLines()
{
    if (m_params.inputs_present != 3 || !m_params.input1 || !m_params.input2) {
        return 1;
    }
    CartesianLineSegment* s1 = nullptr;
    CartesianLineSegment* s2 = nullptr;
    if (m_params.input1->GetMeasureLine(s1) != 0 || s1 == nullptr ||
        m_params.input2->GetMeasureLine(s2) != 0 || s2 == nullptr) {
        return 1;
    }
    // One line twice, or parallel lines, have no crossing and no angle
    // between them: that is a failed measurement, not a result at (0, 0).
    if (s1 == s2) {
        return 1;
    }
    const FloatCartesianPoint crossing = s1->intersection(*s2);
    if (!std::isfinite(crossing.x) || !std::isfinite(crossing.y)) {
        return 1;
    }
    m_results.point = toPoint(crossing);
    // No rotation is subtracted, since turning both lines together does not change the angle
    // between them.
    m_results.angle = s1->getAngleBetweenLines(*s2);
    m_results.success = 1;
    return 0;
}

// Input1 supplies the line and input2 the point. The foot of the perpendicular becomes location 1
// and the result point, and the distances run from there to the measured point, which is location
// 2.
int MeasureTool::lineAndPoint()
{
    if (m_params.inputs_present != 3 || !m_params.input1 || !m_params.input2) {
        return 1;
    }
    CartesianLineSegment* line = nullptr;
    if (m_params.input1->GetMeasureLine(line) != 0 || line == nullptr) {
        return 1;
    }
    TY_TRANS_ROT_DATA* tr2 = nullptr;
    if (m_params.input2->GetMeasureLocation(m_results.measure_location_point2,
                                            m_params.input2_measure_point, tr2,
                                            m_params.input2_is_reference_point != 0) != 0) {
        return 1;
    }
    const FloatCartesianPoint p = toFloat(m_results.measure_location_point2);
    const float perpendicularSlope = -1.0f / line->getSlope();
    const FloatCartesianLine perpendicular(p, perpendicularSlope);
    const FloatCartesianPoint foot = perpendicular.intersection(*line);
    const float fx = p.x - foot.x;
    const float fy = p.y - foot.y;
    // Closer than 0.2 pixel the point counts as lying on the line. A segment from foot to point
    // would be too short for a dependable direction, so the angle comes from the line itself, and
    // the distances stay 0.
    if (std::sqrt(fx * fx + fy * fy) < 0.2f) {
        float g = line->getAngleDegrees() + 90.0f;
        // Keeps the angle from exceeding 180: a line at 120 degrees gives 210, which becomes -150.
        if (g > 180.0f) {
            g -= 360.0f;
        }
        m_line = std::make_unique<CartesianLineSegment>(p, perpendicularSlope, g);
        m_results.angle = m_line->getAngleDegrees() - rotation();
        m_results.point = toPoint(p);
        m_results.measure_location_point1 = toPoint(p);
        m_results.success = 1;
        return 0;
    }
    m_line = std::make_unique<CartesianLineSegment>(foot, p);
    m_results.point = toPoint(foot);
    m_results.measure_location_point1 = toPoint(foot);
    if (m_rotationType == ROTATION_RELATIVE) {
        if (tr2 == nullptr) {
            std::printf(
                "ERROR MeasureTool - GetMeasureLocation from %s returned NULL TransRotate ptr \n",
                m_params.input2->GetName() ? m_params.input2->GetName() : "");
            // The segment, the result point and both locations are already written by now and must
            // not survive a failure.
            ResetResults();
            return 1;
        }
        const PointTransform t = MakePointTransform(*tr2);
        distancesFrom(foot, p, &t);
    } else {
        distancesFrom(foot, p, nullptr);
    }
    m_results.angle = m_line->getAngleDegrees() - rotation();
    m_results.success = 1;
    return 0;
}

int MeasureTool::copyMeasurement(const PointMeasurement& m)
{
    if (m.distanceUnmeasurable != 0) {
        ResetResults();
        m_results.success = 0;
        return 1;
    }
    m_results.measure_location_point1 = toPoint(m.from);
    m_results.measure_location_point2 = toPoint(m.to);
    m_results.distance = m.distance;
    m_results.distance_x = m.dX;
    m_results.distance_y = m.dY;
    m_results.angle = m.angleUndefined != 0
                          ? NO_ANGLE
                          : static_cast<float>(m.angle * 57.29577951307855);
    m_results.success = 1;
    m_results.point = m_results.measure_location_point1;
    // The segment and the final angle run from location 2 to location 1, less the rotation; equal
    // locations leave no segment and NO_ANGLE.
    setLineAngle(m_results.measure_location_point2, m_results.measure_location_point1);
    return 0;
}

int MeasureTool::arrayAndPoint()
{
    if (m_params.inputs_present != 3 || !m_params.input1 || !m_params.input2) {
        std::printf("MeasureTool ERROR - Need 2 tools for point-array distance \n");
        return 1;
    }
    std::vector<FloatCartesianPoint> points;
    TY_TRANS_ROT_DATA* tr1 = nullptr;
    if (m_params.input1->GetMeasureArray(points, tr1) != 0 || points.empty()) {
        std::printf("MeasureTool - Unable to get measure array in array to point measurement\n");
        return 1;
    }
    TY_TRANS_ROT_DATA* tr2 = nullptr;
    if (m_params.input2->GetMeasureLocation(m_results.measure_location_point2,
                                            m_params.input2_measure_point, tr2, false) != 0) {
        std::printf("MeasureTool - Unable to get measure location \n");
        return 1;
    }
    const FloatCartesianPoint q = toFloat(m_results.measure_location_point2);
    if (relativeByOrigin()) {
        // Both transforms must exist and agree, because measure() gets a single one, built from
        // tr1, for the array and the point alike.
        if (tr1 == nullptr || tr2 == nullptr || !sameFrame(*tr1, *tr2)) {
            std::printf(
                "MeasureTool::MeasureArrayAndPoint one or more transforms NULL, or transforms "
                "not equal to each other\n");
            return 1;
        }
        return copyMeasurement(
            measure(points, q, m_params.array_strategy, MakePointTransform(*tr1)));
    }
    return copyMeasurement(measure(points, q, m_params.array_strategy));
}

int MeasureTool::arrayAndLine()
{
    if (m_params.inputs_present != 3 || !m_params.input1 || !m_params.input2) {
        std::printf("MeasureTool ERROR - Need 2 tools for array-line distance \n");
        return 1;
    }
    std::vector<FloatCartesianPoint> points;
    TY_TRANS_ROT_DATA* tr1 = nullptr;
    if (m_params.input1->GetMeasureArray(points, tr1) != 0 || points.empty()) {
        std::printf("MeasureTool - Unable to get measure array in array to line measurement\n");
        return 1;
    }
    CartesianLineSegment* line = nullptr;
    if (m_params.input2->GetMeasureLine(line) != 0 || line == nullptr) {
        return 1;
    }
    if (relativeByOrigin()) {
        // GetMeasureLine delivers no transform, so the array's is the only one to check and to
        // pass on.
        if (tr1 == nullptr) {
            std::printf("MeasureTool::MeasureArrayAndLine trData is NULL\n");
            return 1;
        }
        return copyMeasurement(
            measure(points, *line, m_params.array_strategy, MakePointTransform(*tr1)));
    }
    return copyMeasurement(measure(points, *line, m_params.array_strategy));
}

void MeasureTool::UpdateStats()
{
    const double t = m_results.execution_time;
    updateExecutionStats(m_stats, m_statsValid, t);
}

bool MeasureTool::EvaluateTest(const std::list<TestCondition>* conditions, bool& pass,
                               bool teach) const
{
    auto within = [&](const char* name, float value) {
        TestCondition c;
        if (!GetSpecificCondition(conditions, name, c) || c.enabled != 1) {
            return true;
        }
        // Teach mode cuts off the fraction and uses the limits without tolerance: 12.9 becomes 12
        // and passes limits of 10 and 12. Otherwise 12.9 itself has to lie within the tolerated
        // limits.
        if (teach) {
            const float whole = std::trunc(value);
            return c.first.value <= whole && whole <= c.second.value;
        }
        return c.toleratedLow <= value && value <= c.toleratedHigh;
    };
    // A missing angle condition passes, like missing distance conditions:
    // a measurement judged on its distance alone must be able to pass.
    bool anglePass = true;
    TestCondition c;
    if (GetSpecificCondition(conditions, "result_angle", c) && c.enabled == 1) {
        // An enabled angle condition can pass only with a measured angle and both limits set.
        anglePass = false;
        if (m_results.angle != NO_ANGLE && c.first.value != ANGLE_LIMIT_UNSET &&
            c.second.value != ANGLE_LIMIT_UNSET) {
            // Tolerance can push a limit past a half turn: 175 plus 10 would be 185 and is cut to
            // 180.
            const float low = std::clamp(teach ? c.first.value : c.toleratedLow, -180.0f, 180.0f);
            const float high =
                std::clamp(teach ? c.second.value : c.toleratedHigh, -180.0f, 180.0f);
            anglePass = isAngleInCWRange(m_results.angle, low, high);
        }
    }
    pass = within("result_distance", m_results.distance) && anglePass &&
           within("result_distance_x", m_results.distance_x) &&
           within("result_distance_y", m_results.distance_y);
    return pass;
}

// Success can be read after a failed run too. Another id prints its message only after a
// successful run, so polling a failed tool stays quiet.
bool MeasureTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success;
        return true;
    }
    if (m_results.success != 0) {
        printInvalidResult("ERROR MeasureTool::GetResult() - Invalid int result id: %d (%s) \n",
                           TT_MEASURE, id);
    }
    return false;
}

bool MeasureTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool rwc)
{
    if (m_results.success == 0) {
        return false;
    }
    auto distance = [&](float d) { return rwc ? m_converter.distanceToRwc(d) : d; };
    switch (id) {
    case TR_RESULT_EXECUTION_TIME:
        // Units of 100 us become milliseconds: 125 gives 12.5.
        value = static_cast<float>(m_results.execution_time / 10.0);
        return true;
    case TR_RESULT_DISTANCE: value = distance(m_results.distance); return true;
    case TR_RESULT_DISTANCE_X: value = distance(m_results.distance_x); return true;
    case TR_RESULT_DISTANCE_Y: value = distance(m_results.distance_y); return true;
    case TR_RESULT_ANGLE:
        if (m_results.angle == NO_ANGLE) {
            return false;
        }
        value = rwc ? angularResultToRWC(m_converter, m_results.angle, TT_MEASURE, TR_RESULT_ANGLE,
                                         m_params.operation_type == MEASURE_TWO_LINES)
                    : m_results.angle;
        return true;
    default:
        printInvalidResult("ERROR MeasureTool::GetResult() - Invalid float result id: %d (%s)\n",
                           TT_MEASURE, id);
        return false;
    }
}

bool MeasureTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int, bool rwc)
{
    if (m_results.success == 0) {
        return false;
    }
    const Point* p = nullptr;
    switch (id) {
    case TR_RESULT_MEASURE_LOCATION_POINT1: p = &m_results.measure_location_point1; break;
    case TR_RESULT_MEASURE_LOCATION_POINT2: p = &m_results.measure_location_point2; break;
    case TR_RESULT_POINT: p = &m_results.point; break;
    default:
        printInvalidResult("ERROR MeasureTool::GetResult() - Invalid POINT result id: %d (%s) \n",
                           TT_MEASURE, id);
        return false;
    }
    value.x = static_cast<float>(p->x);
    value.y = static_cast<float>(p->y);
    // The conversion works on the caller's copy, so the stored point stays in pixels.
    if (rwc) {
        m_converter.locationToRwc(value.x, value.y);
    }
    return true;
}

// Both unnamed arguments are ignored, as there is a single result point. Location and transform
// are written even when the return is 1.
int MeasureTool::GetMeasureLocation(Point& location, unsigned long, TY_TRANS_ROT_DATA*& transRot,
                                    bool)
{
    location = m_results.point;
    transRot = m_transRotInUse;
    return m_results.success != 0 ? 0 : 1;
}

// The tool keeps ownership, and the pointer is good only until the next run or reset. It is null
// after a two-line measurement, so callers have to test it despite the 0.
int MeasureTool::GetMeasureLine(CartesianLineSegment*& line)
{
    line = m_line.get();
    return 0;
}

// The caller owns the returned object and must delete it. Its trans_rot is a copied pointer and
// still refers to the same transform as this tool's results.
MeasureTool::Snapshot* MeasureTool::TakeToolSnapshot() const
{
    return new Snapshot{m_results, m_stats};
}

}  // namespace lmsx
