#pragma once
// The profile tool: one straight edge line ("Line Detect") or one circle or
// circular arc ("Circle Detect") inside a ribbon region. A run samples the
// image under the moved ribbon into a dewarped image, finds transitions
// along its scan lines, fits a line or a circle to them (least squares or
// RANSAC), trims the fit to a segment or an arc and reports its geometry,
// a fit quality and, on request, an annotation of the points used.
//   ProfileTool.cpp        records, initialisation, execution wrapper, getters
//   ProfileDetection.cpp   one run (ExecuteCore) and its steps
//   ProfileToolDebug.cpp   debug switches, step timer, prints, debug images
#include <cstdint>
#include <vector>

#include "messaging/ProfileToolAnnotation.h"
#include "script/StatusReport.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/RibbonTransitions.h"
#include "vision/Math/CartesianCircle.h"
#include "vision/Math/CartesianLine.h"
#include "vision/Math/CartesianLineSegment.h"
#include "vision/Math/CircularArc.h"

namespace lmsx {

class Ribbon;
class LinearRibbon;

enum ProfileToolType : int32_t { PROFILE_LINE_DETECT = 0, PROFILE_CIRCLE_DETECT = 1 };
enum ProfilePolarity : int32_t { PROFILE_RISING = 0, PROFILE_FALLING = 1, PROFILE_RISING_OR_FALLING = 2 };
enum ProfileSearchFor : int32_t {
    PROFILE_LINE_ALL_POINTS = 0,
    PROFILE_LINE_BEST_POINTS = 1,
    PROFILE_CIRCLE_ALL_POINTS = 2,
    PROFILE_CIRCLE_BEST_POINTS = 3,
    PROFILE_CIRCULAR_ARC = 4,
};

// Specific status codes of the Line Detect and Circle Detect components.
enum ProfileSpecificStatus : unsigned char {
    PROFILE_EXECUTED = 0,
    PROFILE_INVALID_ROI = 1,
    PROFILE_NO_ANNOTATION = 2,
    PROFILE_SAMPLING_ERROR = 3,
    PROFILE_OUT_OF_MEMORY = 4,
};

struct ProfileToolParams {
    Ribbon* roi = nullptr;  // owned by the tool
    int32_t toolType = PROFILE_LINE_DETECT;
    int32_t edgeStrengthThreshold = 20;
    int32_t polarity = PROFILE_RISING_OR_FALLING;
    int32_t searchFor = PROFILE_LINE_ALL_POINTS;
    bool generateAnnotation = false;
};

struct ProfileToolResults {
    int32_t success = 0;
    StatusReport status;
    float executionTime = 0.0f;  // milliseconds
    int32_t toolType = 0;
    int32_t profileFound = 0;
    float fitQuality = 0.0f;
    Point lineMidPoint;
    Point lineStartPoint;
    Point lineEndPoint;
    float lineAngleDegrees = 0.0f;
    float lineLength = 0.0f;
    float lineWorstPointDistance = 0.0f;
    Point lineWorstPoint;
    Point circleCenter;
    float circleRadius = 0.0f;
    float circleStartAngleDegrees = 0.0f;
    float circleEndAngleDegrees = 0.0f;
    float circleArcAngleDegrees = 0.0f;
    float circleArcLength = 0.0f;
    float circleCircumference = 0.0f;
    float circleMinRadius = 0.0f;
    float circleMaxRadius = 0.0f;
    Point circleMinRadiusPoint;
    Point circleMaxRadiusPoint;
    int32_t annotationValid = 0;
    uint32_t annotationSize = 0;
    char* annotationBuffer = nullptr;  // one use held in the annotation pool

    // Everything zero, status (25, 6, 0), the annotation buffer released.
    void reset();
    // Releases the annotation buffer (one use) and clears its three fields.
    void resetAnnotations();
};

struct ProfileToolStats {
    double executionTimeMin = 0.0;
    double executionTimeMax = 0.0;
};

class ProfileTool : public BaseTool {
public:
    explicit ProfileTool(const char* name);
    ~ProfileTool() override;

    // Checks the ribbon against the current field of view; false (status
    // 3/1) without a ribbon or when it does not fit.
    bool Initialize();
    // One run with the locating tool's relocation; returns success.
    bool Execute(TY_TRANS_ROT_DATA* transRot);
    void ResetResults() { m_results->reset(); }
    void ResetAnnotations() { m_results->resetAnnotations(); }
    void UpdateStats();

    ProfileToolParams* GetParamsPtr() { return m_params; }
    ProfileToolResults* GetResultsPtr() { return m_results; }
    ProfileToolStats* GetStatsPtr() { return m_stats; }
    void SetSuccessFlag(bool value) { m_results->success = value ? 1 : 0; }
    bool GetSuccessFlag() const { return m_results->success != 0; }
    float GetExecTime() const { return m_results->executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats->executionTimeMin); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats->executionTimeMax); }
    const ProfileToolAnnotation& getAnnotation() const { return *m_annotation; }

    using BaseTool::GetResult;
    using BaseTool::SetParam;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool realWorld) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool realWorld) override;
    bool SetParam(const char* name, const bool& value, int index) override;
    int GetMeasureLocation(Point& location, unsigned long selector, TY_TRANS_ROT_DATA*& transRot, bool flag) override;
    int GetMeasureLine(CartesianLineSegment*& line) override;

    // Prints of the debug switches.
    void PrintParams(const TY_TRANS_ROT_DATA* transRot) const;
    void PrintResults() const;

    // Retains the nearest transition of each scan line when it lies within
    // 25 pixels of the fit; the rest go to far.
    static void filterTransitionsNearLine(const FloatCartesianLine& line, const std::vector<Transition>& transitions,
                                          std::vector<FloatCartesianPoint>& near,
                                          std::vector<FloatCartesianPoint>& far);
    static void filterTransitionsNearCircle(const FloatCartesianCircle& circle,
                                            const std::vector<Transition>& transitions,
                                            std::vector<FloatCartesianPoint>& near,
                                            std::vector<FloatCartesianPoint>& far);
    // Swaps the segment's ends when its end lies strictly nearer to the
    // ribbon's first long side than its start.
    static void chooseLineSegmentStartPoint(const Ribbon& ribbon, CartesianLineSegment& segment);
    // Samples the ribbon through the rotation engine, one span line per spine
    // sample; false when the sizes disagree or the engine did not deliver.
    static bool computeSampledImageHW(const Ribbon& ribbon, Image<unsigned char>& image);

    bool finalizeLineSegmentResults(const CartesianLineSegment& segment, std::vector<FloatCartesianPoint>& points,
                                    std::vector<FloatCartesianPoint>& rejects);
    bool finalizeCircleResults(const FloatCartesianCircle& circle, const std::vector<FloatCartesianPoint>& points);
    bool finalizeCircularArcResults(const CircularArc& arc, std::vector<FloatCartesianPoint>& points,
                                    std::vector<FloatCartesianPoint>& rejects);

private:
    bool ExecuteCore(TY_TRANS_ROT_DATA* transRot);
    unsigned char component() const;
    void setStatus(StatRepGenCodeType generic, unsigned char specific);
    void PlotDewarpedImage(const Image<unsigned char>& sampled, const std::vector<Transition>& transitions) const;
    void PlotDebugImage(const Ribbon* movedRibbon) const;

    CartesianLineSegment measureLine;
    ProfileToolParams* m_params;
    ProfileToolResults* m_results;
    ProfileToolStats* m_stats;
    ProfileToolAnnotation* m_annotation;
    bool m_initialized = false;
    bool m_statsValid = false;
};

// Builds the boot host's name of a debug image, "host:<stem><tool name>.bmp",
// into buffer. False, leaving an empty buffer, when the name does not fit or
// would leave the boot host's volume.
bool buildProfileDebugPath(char* buffer, size_t size, const char* stem, const char* toolName);

// The step timer shared by all profile tools: restart, and a checkpoint that
// prints the milliseconds since the last one with its label when
// ProfilePrintTiming is set, then restarts.
void profileTimerRestart();
void profileTimerCheckpoint(const char* label);

}  // namespace lmsx

// Debug switches, set from the target shell; 0 at load.
extern "C" {
extern int ProfilePrintParams;
extern int ProfilePrintResults;
extern int ProfilePrintTiming;
extern int ProfileSaveDebugImage;
}
