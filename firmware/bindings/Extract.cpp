// The array-element, region, ribbon and colour readers of the bindings.
#include "bindings/Extract.h"

#include <tcl.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "bindings/Shim.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/Trigonometry.h"
#include "vxworks/console.h"
#include "vxworks/sensorAtoi.h"

namespace lmsx {

namespace {

// Turns elements of a script's Tcl array into numbers, flags, points, regions, ribbons and
// colours. The simple readers look up the element's text and pass it to a parse function, which a
// binding can also call directly on a text. The region and ribbon builders combine several
// elements and give the caller a new heap object. They first delete the object the caller's
// pointer refers to, so that pointer must be null or own its object on entry.
const char* element(Tcl_Interp* interp, const char* array, const char* name)
{
    return TCLWrapper::Tcl_GetVar2(interp, array, name, 0);
}

// A missing element returns 1 and leaves value; a present one converts.
template <class T>
int extractWith(Tcl_Interp* interp, const char* array, const char* name, int (*parse)(const char*, T&), T& value)
{
    const char* text = element(interp, array, name);
    return text == nullptr ? 1 : parse(text, value);
}

// Degrees to radians, in single precision.
constexpr float kRadiansPerDegree = TRIG_PI / 180.0f;

// Only prints: the caller carries on with the value its variable was initialized with.
void reportMissing(int missing, const char* message)
{
    if (missing != 0) {
        conPrintf("%s", message);
    }
}

// A rate below 1 would ask the ribbon for endless samples.
bool sampleRateValid(int rate, const char* ribbon)
{
    if (rate >= 1) {
        return true;
    }
    conPrintf("ERROR: invalid sample rate %d when parsing %s ribbon from tcl\n", rate, ribbon);
    return false;
}

// Ribbon geometry beyond this many pixels from the origin (or not a number)
// is no image's: the ribbon's sample counts would overflow.
constexpr double kRibbonCoordinateLimit = 100000.0;

bool ribbonGeometryValid(std::initializer_list<double> values, const char* ribbon)
{
    for (double value : values) {
        // Written as a negated <= because every comparison with NaN is false: NaN is refused here,
        // while a plain > test would let it through. 100000 still passes, -100001 does not.
        if (!(std::fabs(value) <= kRibbonCoordinateLimit)) {
            conPrintf("ERROR: %s ribbon from tcl lies outside any image\n", ribbon);
            return false;
        }
    }
    return true;
}

}  // namespace

int parseTrueFalseValue(const char* text, bool& value)
{
    // strcmp and the %s below need a real string, so null is replaced and then handled as text.
    if (text == nullptr) {
        text = "";
    }
    if (std::strcmp(text, "false") == 0) {
        value = false;
        return 0;
    }
    if (std::strcmp(text, "true") == 0) {
        value = true;
        return 0;
    }
    conPrintf("ERROR: '%s' is a bad string in extractTrueFalseValue, defaulting to %s\n", text, "false");
    // Stored as well as reported, so a caller that ignores the return value still has a defined
    // flag.
    value = false;
    return 1;
}

int parseUnsignedChar(const char* text, unsigned char& value)
{
    // The cast keeps the low eight bits and no range is checked: 300 is stored as 44 and -1 as
    // 255, both with return value 0.
    value = static_cast<unsigned char>(sensorAtoi(text));
    return 0;
}

int parseInt(const char* text, int& value)
{
    value = sensorAtoi(text);
    return 0;
}

int parseFloat(const char* text, float& value)
{
    value = static_cast<float>(realOfWord(text));
    return 0;
}

// Unlike parseTrueFalseValue, a bad text leaves value as it was and prints nothing.
int parseRotationType(const char* text, ROTATIONTYPE& value)
{
    if (text == nullptr) {
        return 1;
    }
    if (std::strcmp(text, "absolute") == 0) {
        value = ROTATION_ABSOLUTE;
        return 0;
    }
    if (std::strcmp(text, "relative") == 0) {
        value = ROTATION_RELATIVE;
        return 0;
    }
    return 1;
}

int extractTrueFalseValue(Tcl_Interp* interp, const char* array, const char* name, bool& value)
{
    return extractWith(interp, array, name, parseTrueFalseValue, value);
}

int extractUnsignedChar(Tcl_Interp* interp, const char* array, const char* name, unsigned char& value)
{
    return extractWith(interp, array, name, parseUnsignedChar, value);
}

int extractInt(Tcl_Interp* interp, const char* array, const char* name, int& value)
{
    return extractWith(interp, array, name, parseInt, value);
}

int extractFloat(Tcl_Interp* interp, const char* array, const char* name, float& value)
{
    return extractWith(interp, array, name, parseFloat, value);
}

int extractString(Tcl_Interp* interp, const char* array, const char* name, const char*& value)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    value = text;
    return 0;
}

int extractRotationType(Tcl_Interp* interp, const char* array, const char* name, ROTATIONTYPE& value)
{
    return extractWith(interp, array, name, parseRotationType, value);
}

int extractRotationTool(Tcl_Interp* interp, const char* array, const char* name, Shim*& value, Tcl_HashTable* table)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    // A return of 0 says only that the element exists; the caller still has to test value for
    // null.
    value = GetShimPtr(table, interp, text);
    return 0;
}

int extractPointVector(Tcl_Interp* interp, const char* array, const char* name, std::vector<Point>& points)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    // The text "{10 20} {30 40}" adds the points (10, 20) and (30, 40), after any that the vector
    // already holds.
    const TclList list(text);
    for (int i = 0; i < list.size(); ++i) {
        const TclList pair(list.text(i).c_str());
        Point point;
        point.x = pair.toDouble(0);
        point.y = pair.toDouble(1);
        points.push_back(point);
    }
    return 0;
}

int extractSingleRegion(Tcl_Interp*, const char* text, AreaROI*& region)
{
    const TclList list(text);
    if (!list.valid() || list.size() == 0) {
        return 1;
    }
    // Word 0 is the shape, words 1 to 4 are two pairs read as integers, and word 7 is the angle in
    // degrees; words 5 and 6 are not used here. The second pair goes to a rectangle unchanged, but
    // for an ellipse or circle it holds full axis lengths and is halved.
    const int shape = tclRegionShape(list.text(0));
    const auto x1 = static_cast<float>(list.toInt(1));
    const auto y1 = static_cast<float>(list.toInt(2));
    const auto x2 = static_cast<float>(list.toInt(3));
    const auto y2 = static_cast<float>(list.toInt(4));
    float angle = static_cast<float>(list.toDouble(7));
    if (shape == TCL_RECTANGLE) {
        region = new RectangularROI(FloatCartesianPoint(x1, y1), FloatCartesianPoint(x2, y2), angle * kRadiansPerDegree);
        return 0;
    }
    if (shape == TCL_ELLIPSE || shape == TCL_CIRCLE) {
        // The first semi-axis is always the larger one.
        float first = x2 / 2.0f;
        float second = y2 / 2.0f;
        // Exchanging the axes and turning by 90 degrees describes the same ellipse. With lengths
        // 40 and 100 at 30 degrees, the halves 20 and 50 become 50 and 20, and the angle becomes
        // -60.
        if (second > first) {
            angle -= 90.0f;
            std::swap(first, second);
        }
        region = new EllipticalROI(FloatCartesianEllipse(FloatCartesianPoint(x1, y1), first, second,
                                                         angle * kRadiansPerDegree));
        return 0;
    }
    conPrintf("extractSingleRegion: unknown region type (%s)\n", list.text(0).c_str());
    return 1;
}

int extractROIAndMasks(Tcl_Interp* interp, const char* array, AreaROI*& region)
{
    // Deleting and clearing come before any check, so each failure below leaves the caller with
    // null instead of a pointer to a deleted region.
    delete region;
    region = nullptr;
    const char* text = element(interp, array, "param_region");
    if (text == nullptr) {
        return 1;
    }
    AreaROI* built = nullptr;
    if (extractSingleRegion(interp, text, built) != 0) {
        return 1;
    }
    // Masks are optional: without the element the plain region is returned.
    const char* masks = element(interp, array, "param_masks");
    if (masks != nullptr) {
        const TclList list(masks);
        for (int i = 0; i < list.size(); ++i) {
            AreaROI* mask = nullptr;
            // One bad mask rejects the whole region. The part built so far is deleted here because
            // the caller has not been given it yet.
            if (extractSingleRegion(interp, list.text(i).c_str(), mask) != 0) {
                delete built;
                return 1;
            }
            // The mask object is deleted straight after this call, so addMask has to take what it
            // needs from it and must not keep its address.
            built->addMask(*mask);
            delete mask;
        }
    }
    region = built;
    return 0;
}

int extractCircularRibbonROI(Tcl_Interp* interp, const char* array, Ribbon*& ribbon)
{
    delete ribbon;
    ribbon = nullptr;
    float start = 0.0f;
    float stop = 0.0f;
    float width = 0.0f;
    int rate = 0;
    reportMissing(extractFloat(interp, array, "param_start_angle", start),
                  "ERROR: no start angle when parsing circular ribbon from tcl\n");
    reportMissing(extractFloat(interp, array, "param_stop_angle", stop),
                  "ERROR: no stop angle when parsing circular ribbon from tcl\n");
    reportMissing(extractFloat(interp, array, "param_roi_width", width),
                  "ERROR: no span when parsing circular ribbon from tcl\n");
    // A missing rate stays 0, which sampleRateValid refuses below. A missing angle or width also
    // stays 0 but does not end the call by itself.
    reportMissing(extractInt(interp, array, "param_profile_sample_rate", rate),
                  "ERROR: no sample rate when parsing circular ribbon from tcl\n");
    const char* text = element(interp, array, "param_region");
    if (text == nullptr || !sampleRateValid(rate, "circular")) {
        return 1;
    }
    const TclList list(text);
    // Only a circle will do: an ellipse, which extractSingleRegion accepts, is refused here.
    if (tclRegionShape(list.text(0)) != TCL_CIRCLE) {
        return 1;
    }
    const auto centerX = static_cast<float>(list.toDouble(1));
    const auto centerY = static_cast<float>(list.toDouble(2));
    // Word 3 is the diameter, so 50 gives a radius of 25. These words are read as doubles, so
    // fractions count, unlike the integer reading in extractSingleRegion.
    const auto radius = static_cast<float>(list.toDouble(3) / 2.0);
    if (!ribbonGeometryValid({centerX, centerY, radius, width}, "circular")) {
        return 1;
    }
    auto* circular = new CircularRibbon(centerX, centerY, radius, start * kRadiansPerDegree, stop * kRadiansPerDegree,
                                        true, true);
    circular->setSpan(width);
    circular->updateBoundingBox();
    circular->setSpanSampleRate(1.0f);
    // The script's rate is inverted for the spine: 1 gives 1.0 and 4 gives 0.25. The earlier check
    // for at least 1 also keeps this division from meeting zero.
    circular->setSpineSampleRate(1.0f / static_cast<float>(rate));
    ribbon = circular;
    return 0;
}

int extractLinearRibbonROI(Tcl_Interp* interp, const char* array, Ribbon*& ribbon)
{
    delete ribbon;
    ribbon = nullptr;
    float width = 0.0f;
    int rate = 0;
    reportMissing(extractFloat(interp, array, "param_roi_width", width),
                  "ERROR: no span when parsing linear ribbon from tcl\n");
    reportMissing(extractInt(interp, array, "param_profile_sample_rate", rate),
                  "ERROR: no sample rate when parsing linear ribbon from tcl\n");
    const char* startText = element(interp, array, "param_start_point");
    const char* endText = element(interp, array, "param_end_point");
    // Both end points and a usable rate are required before anything is parsed; the ribbon is
    // already null at this point, so returning 1 leaves the caller with none.
    if (startText == nullptr || endText == nullptr || !sampleRateValid(rate, "linear")) {
        return 1;
    }
    const TclList start(startText);
    const TclList end(endText);
    const auto startX = static_cast<float>(start.toDouble(0));
    const auto startY = static_cast<float>(start.toDouble(1));
    const auto endX = static_cast<float>(end.toDouble(0));
    const auto endY = static_cast<float>(end.toDouble(1));
    if (!ribbonGeometryValid({startX, startY, endX, endY, width}, "linear")) {
        return 1;
    }
    // The rate is inverted as for the circular ribbon, here through the constructor: 4 gives 0.25.
    ribbon = new LinearRibbon(FloatCartesianPoint(startX, startY), FloatCartesianPoint(endX, endY), width, 1.0f,
                              static_cast<float>(1.0 / rate));
    return 0;
}

int extractHSIPixel(Tcl_Interp*, const char* text, HSIPixel& pixel)
{
    const TclList list(text);
    if (!list.valid()) {
        conPrintf("ERROR: extractHSIPixel got null list length\n");
        return 1;
    }
    if (list.size() != 3) {
        conPrintf("ERROR: extractHSIPixel got a list length of %d\n", list.size());
        return 1;
    }
    // Unsigned comparisons: negative values fail them too.
    const int hue = list.toInt(0);
    // As an unsigned number, -1 becomes a huge value and fails the same test as 360, so one
    // comparison covers both ends of the range 0 to 359.
    if (static_cast<unsigned>(hue) > 359u) {
        conPrintf("ERROR: extractHSIPixel got invalid hue: %d\n", hue);
        return 1;
    }
    const int saturation = list.toInt(1);
    if (static_cast<unsigned>(saturation) > 100u) {
        conPrintf("ERROR: extractHSIPixel got invalid saturation: %d\n", saturation);
        return 1;
    }
    const int intensity = list.toInt(2);
    if (static_cast<unsigned>(intensity) > 255u) {
        conPrintf("ERROR: extractHSIPixel got invalid intensity: %d\n", intensity);
        return 1;
    }
    // Assigned only after the last check, so a failure leaves the caller's pixel untouched. The
    // checked ranges also fit the narrower types: 359 in 16 signed bits, 100 and 255 in 8 unsigned
    // bits.
    pixel.hue = static_cast<int16_t>(hue);
    pixel.saturation = static_cast<uint8_t>(saturation);
    pixel.intensity = static_cast<uint8_t>(intensity);
    return 0;
}

}  // namespace lmsx
