/*
 * Manages the life of a profile tool around its detection step: it owns the parameter, result,
 * statistics and annotation records, validates the region, times each run and answers queries
 * about the outcome. Initialize has to succeed before Execute will enter ExecuteCore; both leave
 * their outcome in m_results, which the getters then read. Most geometry is gated on the success
 * flag and on the tool type stored with the results, not on the current parameters. UpdateStats is
 * not called by Execute, so the caller has to fold each run's time into the minimum and maximum.
 */
#include "tools/inspection/ProfileTool.h"

#include <cstdio>
#include <cstring>

#include "hal/CamHal.h"
#include "script/TestConditionRange.h"
#include "tools/inspection/AnnotationPool.h"
#include "vision/ImageProcessing/ROI/Ribbon.h"

namespace lmsx {

void ProfileToolResults::reset()
{
    success = 0;
    // The component is fixed to the circle one here whatever the tool type; setStatus later stamps
    // the one that matches the parameters.
    status = StatusReport(TT_PROFILE_CIRCLE, STATREP_OK, PROFILE_EXECUTED);
    executionTime = 0.0f;
    toolType = 0;
    profileFound = 0;
    fitQuality = 0.0f;
    lineMidPoint = Point{};
    lineStartPoint = Point{};
    lineEndPoint = Point{};
    lineAngleDegrees = 0.0f;
    lineLength = 0.0f;
    lineWorstPointDistance = 0.0f;
    lineWorstPoint = Point{};
    circleCenter = Point{};
    circleRadius = 0.0f;
    circleStartAngleDegrees = 0.0f;
    circleEndAngleDegrees = 0.0f;
    circleArcAngleDegrees = 0.0f;
    circleArcLength = 0.0f;
    circleCircumference = 0.0f;
    circleMinRadius = 0.0f;
    circleMaxRadius = 0.0f;
    circleMinRadiusPoint = Point{};
    circleMaxRadiusPoint = Point{};
    // The buffer must be released through the pool rather than just zeroed like the fields above,
    // or its use count would stay held.
    resetAnnotations();
}

void ProfileToolResults::resetAnnotations()
{
    if (annotationBuffer != nullptr) {
        AnnotationPool::getInstance()->releaseBuffer(annotationBuffer);
    }
    // Clearing the pointer makes a second call release nothing, so one use is never given back
    // twice.
    annotationBuffer = nullptr;
    annotationValid = 0;
    annotationSize = 0;
}

ProfileTool::ProfileTool(const char* name)
    : BaseTool(name), m_params(new ProfileToolParams()), m_results(new ProfileToolResults()),
      m_stats(new ProfileToolStats()), m_annotation(new ProfileToolAnnotation())
{
    // The member initializers have already set annotationBuffer to null, so this first reset has
    // no buffer to release.
    m_results->reset();
}

ProfileTool::~ProfileTool()
{
    // The region hangs off the parameter record, so it has to go before the record that holds its
    // pointer.
    delete m_params->roi;
    delete m_params;
    if (m_results->annotationValid != 0) {
        m_results->resetAnnotations();
    }
    delete m_results;
    delete m_stats;
    delete m_annotation;
}

unsigned char ProfileTool::component() const
{
    // Any tool type other than line detect is reported as the circle component.
    return m_params->toolType == PROFILE_LINE_DETECT ? TT_PROFILE_LINE : TT_PROFILE_CIRCLE;
}

void ProfileTool::setStatus(StatRepGenCodeType generic, unsigned char specific)
{
    // Replaces the whole status, taking the component from the current parameters, so toolType
    // must be set before a status is recorded.
    m_results->status = StatusReport(component(), generic, specific);
}

bool ProfileTool::Initialize()
{
    ResetResults();
    CamHal* hal = CamHal::Instance();
    // Cleared before the checks so that each failing return below leaves the tool refusing to
    // execute, even if an earlier call had succeeded.
    m_initialized = false;
    if (m_params->roi == nullptr) {
        std::printf("ERROR: ProfileTool ROI is NULL during initialization\n");
        setStatus(STATREP_TOOL_FAILED, PROFILE_INVALID_ROI);
        return false;
    }
    // Without the facade there is no field of view to check against.
    uint32_t width = 0;
    uint32_t height = 0;
    if (hal != nullptr && hal->getImager() != nullptr) {
        hal->getImager()->getCurrentFov(width, height);
    }
    // Tested apart from the field of view, since a region may lie inside the image and still ask
    // for too many samples.
    if (!m_params->roi->sampleGridFits()) {
        std::printf("ERROR: ProfileTool ROI sample grid too large during initialization\n");
        setStatus(STATREP_TOOL_FAILED, PROFILE_INVALID_ROI);
        return false;
    }
    // The limits passed are inclusive pixel indices: a width of 640 allows columns 0 to 639.
    if (width > 0 && height > 0 &&
        m_params->roi->fitsWithinFOV(0, static_cast<int32_t>(width) - 1, 0, static_cast<int32_t>(height) - 1)) {
        m_initialized = true;
        return true;
    }
    std::printf("ERROR: ProfileTool ROI does not fit within FOV during initialization\n");
    setStatus(STATREP_TOOL_FAILED, PROFILE_INVALID_ROI);
    return false;
}

bool ProfileTool::Execute(TY_TRANS_ROT_DATA* transRot)
{
    if (ProfilePrintParams != 0) {
        PrintParams(transRot);
    }
    StartTiming();
    // Only the flag is tested here, the region is not checked again; after changing the region,
    // call Initialize before the next run.
    if (m_initialized) {
        ExecuteCore(transRot);
    } else {
        std::printf("ERROR: ProfileTool::execute: attempt to run an uninitialized tool\n");
        // Earlier geometry is left in the record, but a zero success flag makes the float and
        // point getters refuse it.
        m_results->success = 0;
        setStatus(STATREP_NOT_INITIALIZED, PROFILE_INVALID_ROI);
    }
    // The timer value is divided by ten to give milliseconds, so 123 becomes 12.3. It is stored
    // for failed runs too.
    m_results->executionTime = static_cast<float>(ComputeExecutionTime()) / 10.0f;
    if (ProfilePrintResults != 0) {
        PrintResults();
    }
    // ExecuteCore's own return value is not used; the outcome is whatever it left in the success
    // field.
    return m_results->success != 0;
}

void ProfileTool::UpdateStats()
{
    const double t = m_results->executionTime;
    // The first time seeds both ends. Starting from the default 0 would pin the minimum there,
    // since no positive time is smaller. Times of 12.3, 9.8 and 15.0 leave 9.8 and 15.0.
    if (!m_statsValid) {
        m_stats->executionTimeMin = t;
        m_stats->executionTimeMax = t;
        m_statsValid = true;
        return;
    }
    if (t < m_stats->executionTimeMin) {
        m_stats->executionTimeMin = t;
    }
    if (t > m_stats->executionTimeMax) {
        m_stats->executionTimeMax = t;
    }
}

bool ProfileTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    // Unlike the float and point versions, this one answers after a failed run as well, so that
    // callers can read the failure itself. An unknown id leaves value untouched.
    if (id == TR_RESULT_SUCCESS) {
        value = m_results->success;
        return true;
    }
    if (id == TR_RESULT_PROFILE_FOUND) {
        value = m_results->profileFound;
        return true;
    }
    return false;
}

bool ProfileTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool realWorld)
{
    const ProfileToolResults& r = *m_results;
    if (r.success == 0) {
        return false;
    }
    enum class Conversion { NONE, DISTANCE, ANGLE };
    // Says for which tool type an id is valid and how its value converts to real-world units. The
    // value itself comes from the switch below, so a new id needs both a row and a case; with
    // either missing the getter returns false.
    struct Row {
        TY_COMM_TOOL_TOOL_DATA_ID id;
        int32_t toolType;  // -1: both
        Conversion conversion;
    };
    static constexpr Row kRows[] = {
        {TR_RESULT_EXECUTION_TIME, -1, Conversion::NONE},
        {TR_RESULT_EXECUTION_TIME_MIN, -1, Conversion::NONE},
        {TR_RESULT_EXECUTION_TIME_MAX, -1, Conversion::NONE},
        {TR_RESULT_FIT_QUALITY, -1, Conversion::DISTANCE},
        {TR_RESULT_LINE_ANGLE_DEGREES, 0, Conversion::ANGLE},
        {TR_RESULT_LINE_LENGTH, 0, Conversion::DISTANCE},
        {TR_RESULT_LINE_WORST_POINT_DISTANCE, 0, Conversion::DISTANCE},
        {TR_RESULT_CIRCLE_RADIUS, 1, Conversion::DISTANCE},
        {TR_RESULT_CIRCLE_START_ANGLE_DEGREES, 1, Conversion::ANGLE},
        {TR_RESULT_CIRCLE_END_ANGLE_DEGREES, 1, Conversion::ANGLE},
        {TR_RESULT_CIRCLE_ARC_ANGLE_DEGREES, 1, Conversion::ANGLE},
        {TR_RESULT_CIRCLE_ARC_LENGTH, 1, Conversion::DISTANCE},
        {TR_RESULT_CIRCLE_CIRCUMFERENCE, 1, Conversion::DISTANCE},
        {TR_RESULT_CIRCLE_MIN_RADIUS, 1, Conversion::DISTANCE},
        {TR_RESULT_CIRCLE_MAX_RADIUS, 1, Conversion::DISTANCE},
    };
    const Row* row = nullptr;
    for (const Row& candidate : kRows) {
        if (candidate.id == id) {
            row = &candidate;
        }
    }
    // The stored tool type must be 0 or 1 even for rows open to both. Asking for the circle radius
    // after a line run compares 1 with 0 and fails.
    if (row == nullptr || (r.toolType != 0 && r.toolType != 1) || (row->toolType >= 0 && row->toolType != r.toolType)) {
        return false;
    }
    float v = 0.0f;
    switch (id) {
    case TR_RESULT_EXECUTION_TIME: v = r.executionTime; break;
    case TR_RESULT_EXECUTION_TIME_MIN: v = static_cast<float>(m_stats->executionTimeMin); break;
    case TR_RESULT_EXECUTION_TIME_MAX: v = static_cast<float>(m_stats->executionTimeMax); break;
    case TR_RESULT_FIT_QUALITY: v = r.fitQuality; break;
    case TR_RESULT_LINE_ANGLE_DEGREES: v = r.lineAngleDegrees; break;
    case TR_RESULT_LINE_LENGTH: v = r.lineLength; break;
    case TR_RESULT_LINE_WORST_POINT_DISTANCE: v = r.lineWorstPointDistance; break;
    case TR_RESULT_CIRCLE_RADIUS: v = r.circleRadius; break;
    case TR_RESULT_CIRCLE_START_ANGLE_DEGREES: v = r.circleStartAngleDegrees; break;
    case TR_RESULT_CIRCLE_END_ANGLE_DEGREES: v = r.circleEndAngleDegrees; break;
    case TR_RESULT_CIRCLE_ARC_ANGLE_DEGREES: v = r.circleArcAngleDegrees; break;
    case TR_RESULT_CIRCLE_ARC_LENGTH: v = r.circleArcLength; break;
    case TR_RESULT_CIRCLE_CIRCUMFERENCE: v = r.circleCircumference; break;
    case TR_RESULT_CIRCLE_MIN_RADIUS: v = r.circleMinRadius; break;
    case TR_RESULT_CIRCLE_MAX_RADIUS: v = r.circleMaxRadius; break;
    default: return false;
    }
    // Rows marked NONE, such as the execution times, come back unchanged even when real-world
    // units are requested. Fit quality counts as a distance and is scaled.
    if (realWorld && row->conversion == Conversion::DISTANCE) {
        v = converter().distanceToRwc(v);
    } else if (realWorld && row->conversion == Conversion::ANGLE) {
        // Angle rows are always tied to one tool type, so the row alone decides which component
        // the conversion is done for.
        v = angularResultToRWC(converter(), v, row->toolType == 0 ? TT_PROFILE_LINE : TT_PROFILE_CIRCLE, id, false);
    }
    value = v;
    return true;
}

bool ProfileTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int, bool realWorld)
{
    const ProfileToolResults& r = *m_results;
    if (r.success == 0) {
        return false;
    }
    // Stays null for an id that belongs to the other tool type or is not a point, which the check
    // below turns into false.
    const Point* p = nullptr;
    if (r.toolType == 0) {
        switch (id) {
        case TR_RESULT_LINE_MID_POINT: p = &r.lineMidPoint; break;
        case TR_RESULT_LINE_START_POINT: p = &r.lineStartPoint; break;
        case TR_RESULT_LINE_END_POINT: p = &r.lineEndPoint; break;
        case TR_RESULT_LINE_WORST_POINT: p = &r.lineWorstPoint; break;
        default: break;
        }
    } else if (r.toolType == 1) {
        switch (id) {
        case TR_RESULT_CIRCLE_CENTER: p = &r.circleCenter; break;
        case TR_RESULT_CIRCLE_MIN_RADIUS_POINT: p = &r.circleMinRadiusPoint; break;
        case TR_RESULT_CIRCLE_MAX_RADIUS_POINT: p = &r.circleMaxRadiusPoint; break;
        default: break;
        }
    }
    if (p == nullptr) {
        return false;
    }
    value = tagFPOINT{static_cast<float>(p->x), static_cast<float>(p->y)};
    if (realWorld) {
        // Converts both coordinates together and in place, after value has been filled with pixel
        // coordinates.
        converter().locationToRwc(value.x, value.y);
    }
    return true;
}

bool ProfileTool::SetParam(const char* name, const bool& value, int)
{
    // The null test must come first because strcmp cannot take a null pointer. The match is exact
    // and case-sensitive.
    if (name != nullptr && std::strcmp(name, "param_generate_annotation") == 0) {
        m_params->generateAnnotation = value;
        return true;
    }
    return false;
}

int ProfileTool::GetMeasureLocation(Point& location, unsigned long selector, TY_TRANS_ROT_DATA*&, bool)
{
    // Returns 0 on success and 1 on failure, the reverse of the bool getters. The location is
    // cleared first, so a failed call yields a default point and not the caller's old one.
    location = Point{};
    const ProfileToolResults& r = *m_results;
    if (r.success == 0 || r.profileFound == 0) {
        return 1;
    }
    // For a line, selector 0 is the midpoint, 1 the start and 2 the end; a circle answers only to
    // 10, its centre. Selector 10 after a line run therefore returns 1.
    if (r.toolType == 0 && selector <= 2) {
        location = selector == 0 ? r.lineMidPoint : (selector == 1 ? r.lineStartPoint : r.lineEndPoint);
        return 0;
    }
    if (r.toolType == 1 && selector == 10) {
        location = r.circleCenter;
        return 0;
    }
    return 1;
}

int ProfileTool::GetMeasureLine(CartesianLineSegment*& line)
{
    const ProfileToolResults& r = *m_results;
    if (r.success == 0 || r.toolType != 0 || r.profileFound == 0) {
        return 1;
    }
    // Hands out the address of the tool's own member: the caller must not delete it or keep it
    // beyond the tool's life. On failure the caller's pointer is left as it was.
    line = &measureLine;
    return 0;
}

}  // namespace lmsx
