// The profile tool's debug switches, step timer, parameter and result
// prints, and the two debug images written to the boot host.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ProfileDrawing.h"
#include "tools/inspection/ProfileTool.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/PlotAreaROIOnImage.h"
#include "vision/Utility/Timer.h"
#include "vxworks/ioLib.h"
#include "vxworks/timeBase.h"

extern "C" {
// C linkage keeps these four names unmangled, so they can be found by plain symbol name, for
// instance from the VxWorks shell. They start at zero, which means off. Of the functions below,
// only profileTimerCheckpoint tests a switch; the print and plot methods do not consult theirs, so
// the decision to run them lies with the caller.
int ProfilePrintParams = 0;
int ProfilePrintResults = 0;
int ProfilePrintTiming = 0;
int ProfileSaveDebugImage = 0;
}

namespace lmsx {

namespace {

// 180 divided by pi: an angle of 1.5708 radians prints as 1.5708 * 57.29578 = 90.00 degrees. The
// reciprocal below turns degree results back into the radians that CircularArc is given, so 180
// degrees becomes about 3.1416.
constexpr float kDebugDegreesPerRadian = 57.29578f;
constexpr float kDebugRadiansPerDegree = 0.017453292f;
// The images are drawn at this integer enlargement.
constexpr uint32_t kDebugScale = 1;
// Room for the path and its terminator. A path of 256 characters or more is refused by
// buildProfileDebugPath, not cut.
constexpr size_t kPathSize = 256;

// One set of ticks for the whole file: a call to profileTimerRestart moves the point from which
// the next checkpoint measures, whoever made the call.
struct {
    int running = 0;
    uint64_t startTick = 0;
    uint64_t stopTick = 0;
} profileTimer;

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Takes a result point to its place in the enlarged image, as a float.
FloatCartesianPoint scaled(const Point& p)
{
    return FloatCartesianPoint(static_cast<float>(p.x) * kDebugScale, static_cast<float>(p.y) * kDebugScale);
}

}  // namespace

// Starts a new interval at the current tick. It belongs before the first checkpoint, because until
// then startTick is 0 and the elapsed time would be counted from tick zero.
void profileTimerRestart()
{
    profileTimer.startTick = Timer::getCurrentTick();
    profileTimer.stopTick = profileTimer.startTick;
    profileTimer.running = 1;
}

// Prints the time since the last restart or checkpoint and then restarts, so a label reports its
// own step and not a running total. While ProfilePrintTiming is zero the starting point stays
// where it was, so the first line after switching on covers the time since the last restart.
void profileTimerCheckpoint(const char* label)
{
    if (ProfilePrintTiming == 0) {
        return;
    }
    const double elapsed = static_cast<double>(Timer::getCurrentTick() - profileTimer.startTick);
    // Ticks divided by ticks per second give seconds, and times 1000 milliseconds: 300 ticks at a
    // frequency of 60000 print as 5.00ms.
    std::printf("%8.2fms (%s)\n", elapsed / sysTimerClkFreq * 1000.0, label);
    // The clock is read again after the print, so the time spent in printf is not charged to the
    // next step.
    profileTimerRestart();
}

// Joins stem and tool name, so that profile_debug and Edge1 give host:profile_debugEdge1.bmp; a
// null tool name counts as empty. On success the buffer holds this unresolved name, as the
// resolved path serves only the check. On refusal the buffer is emptied, unless it is null or has
// no size.
bool buildProfileDebugPath(char* buffer, size_t size, const char* stem, const char* toolName)
{
    if (buffer == nullptr || size == 0) {
        return false;
    }
    // snprintf returns the length the full text needs, not the length it stored, so a result of
    // size or more reveals a cut name. With a size of 256, a result of 255 passes and 256 is
    // refused.
    const int written = std::snprintf(buffer, size, "host:%s%s.bmp", stem, toolName != nullptr ? toolName : "");
    // The tool name comes from the uploaded script: it must neither be cut
    // short nor lead out of the boot host's folder.
    const std::optional<std::string> path =
        written > 0 && static_cast<size_t>(written) < size ? volumeResolve(buffer) : std::nullopt;
    const std::optional<std::string> root = volumeResolve("host:");
    // Both lookups must have succeeded before either is dereferenced. The slash added to the root
    // makes the match end at a folder boundary: with root /a/b, the path /a/b/x.bmp passes and
    // /a/bc/x.bmp does not.
    if (!path || !root || path->compare(0, root->size() + 1, *root + "/") != 0) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

// Prints straight from m_params, which must be set. The transform argument is not used, so the
// region appears as it is stored in the parameters.
void ProfileTool::PrintParams(const TY_TRANS_ROT_DATA*) const
{
    const ProfileToolParams& p = *m_params;
    std::printf("\n\n");
    std::printf("Profile Tool Parameters (%s)\n", printableName());
    std::printf("=========================================\n");
    std::printf("profile tool type ---------- ");
    if (p.toolType == PROFILE_LINE_DETECT) {
        std::printf("Line Detect\n");
    } else if (p.toolType == PROFILE_CIRCLE_DETECT) {
        std::printf("Circle Detect\n");
    } else {
        std::printf("None/Unknown (%d)\n", p.toolType);
    }
    std::printf("roi ------------------------ ");
    // The null test has to come before getType. The type then decides which static_cast is made;
    // nothing checks that cast at run time, so getType must agree with the object's real class.
    if (p.roi == nullptr) {
        std::printf("NULL\n");
    } else if (p.roi->getType() == RibbonType::LINEAR) {
        const auto* ribbon = static_cast<const LinearRibbon*>(p.roi);
        std::printf("Linear Ribbon\n");
        std::printf("    start: %.2f, %.2f\n", ribbon->getStartPoint().x, ribbon->getStartPoint().y);
        std::printf("    end: %.2f, %.2f\n", ribbon->getEndPoint().x, ribbon->getEndPoint().y);
    } else if (p.roi->getType() == RibbonType::CIRCULAR) {
        const auto* ribbon = static_cast<const CircularRibbon*>(p.roi);
        std::printf("Circular Ribbon\n");
        std::printf("    center: %.2f, %.2f\n", ribbon->getCenterX(), ribbon->getCenterY());
        std::printf("    spine radius: %.2f\n", ribbon->getSpineRadius());
        std::printf("    start: %.2f degrees\n", ribbon->getStartAngleRadians() * kDebugDegreesPerRadian);
        std::printf("    end: %.2f degrees\n", ribbon->getEndAngleRadians() * kDebugDegreesPerRadian);
        std::printf("    spine direction: %s\n",
                    ribbon->getScanPositiveDirection() ? "positive (CW)" : "negative (CCW)");
        std::printf("    span direction: %s\n", ribbon->getScanOutwards() ? "outwards" : "inwards");
    } else {
        std::printf("Unknown\n");
    }
    if (p.roi != nullptr && (p.roi->getType() == RibbonType::LINEAR || p.roi->getType() == RibbonType::CIRCULAR)) {
        std::printf("    span: %.2f\n", p.roi->getSpan());
        std::printf("    spine rate: %.2f\n", p.roi->getSpineSampleRate());
        std::printf("    span rate: %.2f\n", p.roi->getSpanSampleRate());
    }
    std::printf("edge strength threshold ---- %d\n", p.edgeStrengthThreshold);
    std::printf("polarity ------------------- ");
    static const char* const kPolarities[] = {"Rising Transition\n", "Falling Transition\n",
                                              "Rising or Falling Transition\n"};
    // The range test guards the array index: 2 picks the last of the three texts, while 3 or -1
    // prints as Unknown with its number. searchFor is treated alike with 0 to 4, so a new value
    // needs both a text and a wider range.
    if (p.polarity >= 0 && p.polarity <= 2) {
        std::printf("%s", kPolarities[p.polarity]);
    } else {
        std::printf("Unknown (%d)\n", p.polarity);
    }
    std::printf("search for ----------------- ");
    static const char* const kSearches[] = {"Line, All Points\n", "Line, Best Points\n", "Circle, All Points\n",
                                            "Circle, Best Points\n", "Circular Arc\n"};
    if (p.searchFor >= 0 && p.searchFor <= 4) {
        std::printf("%s", kSearches[p.searchFor]);
    } else {
        std::printf("Unknown (%d)\n", p.searchFor);
    }
    std::printf("generate annotation -------- %s\n", yesNo(p.generateAnnotation));
    std::printf("\n");
}

// Success, status and time are printed for each run. The geometry follows only if profileFound is
// set, and toolType selects which group of fields is read. fitQuality serves both shapes as the
// rms error.
void ProfileTool::PrintResults() const
{
    const ProfileToolResults& r = *m_results;
    std::printf("\n\n");
    std::printf("Profile Tool Results (%s)\n", printableName());
    std::printf("=========================================\n");
    std::printf("success ------------------- %s\n", yesNo(r.success != 0));
    std::printf("status -------------------- %s\n", r.status.GetVerboseSpecificStatus());
    std::printf("execution time ------------ %.1fms\n", r.executionTime);
    if (r.profileFound == 0) {
        std::printf("    no profile found\n");
    } else if (r.toolType == 0) {
        std::printf("tool type ------------ Line Detect\n");
        std::printf("    start point ---- (%.2f, %.2f)\n", r.lineStartPoint.x, r.lineStartPoint.y);
        std::printf("    end point ------ (%.2f, %.2f)\n", r.lineEndPoint.x, r.lineEndPoint.y);
        std::printf("    mid point ------ (%.2f, %.2f)\n", r.lineMidPoint.x, r.lineMidPoint.y);
        std::printf("    length --------- %.2f px\n", r.lineLength);
        std::printf("    angle ---------- %.2f deg\n", r.lineAngleDegrees);
        std::printf("    rms error ------ %.2f px\n", r.fitQuality);
        std::printf("    worst point ---- %.2f px @ (%.2f, %.2f)\n", r.lineWorstPointDistance, r.lineWorstPoint.x,
                    r.lineWorstPoint.y);
    } else if (r.toolType == 1) {
        std::printf("result type ------------ Complete Circle\n");
        std::printf("    center --------- (%.2f, %.2f)\n", r.circleCenter.x, r.circleCenter.y);
        std::printf("    radius --------- %.2f px\n", r.circleRadius);
        std::printf("    start angle -- %.2f deg\n", r.circleStartAngleDegrees);
        std::printf("    end angle ---- %.2f deg\n", r.circleEndAngleDegrees);
        std::printf("    arc length ----- %.2f px, %.2f deg\n", r.circleArcLength, r.circleArcAngleDegrees);
        std::printf("    rms error ------ %.2f px\n", r.fitQuality);
        std::printf("    min radius ----- %.2f px @ (%.2f, %.2f)\n", r.circleMinRadius, r.circleMinRadiusPoint.x,
                    r.circleMinRadiusPoint.y);
        std::printf("    max radius ----- %.2f px @ (%.2f, %.2f)\n", r.circleMaxRadius, r.circleMaxRadiusPoint.x,
                    r.circleMaxRadiusPoint.y);
    } else {
        std::printf("Error: unknown tool type: %d\n", r.toolType);
    }
    std::printf("\n");
}

// Writes the sampled ribbon image in colour with the transitions as red points. The path is built
// first, so a refused tool name ends the call before an image is made.
void ProfileTool::PlotDewarpedImage(const Image<unsigned char>& sampled,
                                    const std::vector<Transition>& transitions) const
{
    char path[kPathSize];
    if (!buildProfileDebugPath(path, sizeof path, "profile_dewarped", GetName())) {
        std::printf(
            "ProfileTool::PlotDewarpedImage() - tool name refused for a "
            "debug file\n");
        return;
    }
    Image<RGBPixel> image(sampled.width, sampled.height);
    grayToRGB(sampled, image);
    scaleImageUp(image, kDebugScale);
    for (const Transition& t : transitions) {
        plot(FloatCartesianPoint(t.location.x * 1.0f, t.location.y * 1.0f), image, RGB_RED);
    }
    // The .bmp ending added by buildProfileDebugPath selects the file format.
    writeImageToFile(image, path, IMAGE_FILE_FROM_EXTENSION);
}

// Draws the ribbon, then the fitted shape in blue, then the fitted points in green and the others
// in yellow, so later marks cover earlier ones. Without an active source or a grey image it
// returns and writes no file.
void ProfileTool::PlotDebugImage(const Ribbon* movedRibbon) const
{
    char path[kPathSize];
    if (!buildProfileDebugPath(path, sizeof path, "profile_debug", GetName())) {
        std::printf("ProfileTool::PlotDebugImage() - tool name refused for a debug file\n");
        return;
    }
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* grey = source != nullptr ? source->getGrayImage() : nullptr;
    if (grey == nullptr) {
        return;
    }
    Image<RGBPixel> image(grey->width, grey->height);
    grayToRGB(*grey, image);
    // Enlarging comes before drawing, so the marks are not enlarged with the picture and their
    // coordinates must be multiplied by kDebugScale.
    scaleImageUp(image, kDebugScale);
    if (movedRibbon != nullptr) {
        // scaleUp changes the ribbon in place, so a clone is enlarged and the caller's region
        // stays as it is. The clone is deleted whether or not the cast to Ribbon succeeds.
        AreaROI* copy = movedRibbon->clone();
        if (auto* ribbon = dynamic_cast<Ribbon*>(copy)) {
            ribbon->scaleUp(static_cast<float>(kDebugScale));
            plotAreaROIOnImage(*ribbon, image, false, true, false, false, false);
        }
        delete copy;
    }
    const ProfileToolResults& r = *m_results;
    if (r.toolType == 0) {
        drawLine(scaled(r.lineStartPoint), scaled(r.lineEndPoint), image, RGB_BLUE);
    } else {
        const FloatCartesianCircle circle(scaled(r.circleCenter), r.circleRadius * kDebugScale);
        // An arc of more than 359.5 degrees is drawn as a closed circle: 359.8 gives the whole
        // circle, 350 an arc from the start angle.
        if (r.toolType == 1 && r.circleArcAngleDegrees > 359.5f) {
            plot(circle, image, RGB_BLUE, true, false);
        } else {
            plot(CircularArc(circle, r.circleStartAngleDegrees * kDebugRadiansPerDegree,
                             r.circleArcAngleDegrees * kDebugRadiansPerDegree),
                 image, RGB_BLUE);
        }
    }
    for (const FloatCartesianPoint& p : m_annotation->fittedPoints) {
        plot(FloatCartesianPoint(p.x * kDebugScale, p.y * kDebugScale), image, RGB_GREEN);
    }
    for (const FloatCartesianPoint& p : m_annotation->otherPoints) {
        plot(FloatCartesianPoint(p.x * kDebugScale, p.y * kDebugScale), image, RGB_YELLOW);
    }
    writeImageToFile(image, path, IMAGE_FILE_FROM_EXTENSION);
}

}  // namespace lmsx
