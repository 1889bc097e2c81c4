// The keys the edge and object bindings share.
#include "bindings/LineScanKeys.h"

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bindings/Shim.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr WordValue kDetectionTypes[] = {{"absolute", 0}, {"relative", 1}, {"edge_strength", 2}};
constexpr WordValue kFilterTypes[] = {{"none", 0},        {"smoothing_1", 1}, {"smoothing_2", 2},
                                      {"smoothing_3", 3}, {"smoothing_4", 4}, {"smoothing_5", 5}};

// The largest centre or axis the arc may have, in pixels.
constexpr double kArcCoordinateMax = 2992.0;
constexpr double kAngleLimit = 180.0;

constexpr const char* kSettable[] = {"param_start_point", "param_end_point",      "param_roi_width",
                                     "param_sample_rate", "param_detection_type", "param_detection_value",
                                     "param_filter_type"};

// A value outside its range: the console line the binding has always
// printed, and a Tcl error with the same text.
int outOfRange(Tcl_Interp* interp, const char* tool, const char* what, double value)
{
    char text[160];
    std::snprintf(text, sizeof text, "Error parsing TCL inspect script - %s invalid %s (%f)", tool, what, value);
    conPrintf("%s \n ", text);
    setStringResult(interp, text);
    return TCL_ERROR;
}

int setRegion(Tcl_Interp* interp, const char* text, LineScanFields& fields, const LineScanNames& names)
{
    if (!validRegionList(text)) {
        return badValue(interp, "param_region", text);
    }
    const TclList list(text);
    if (list.text(0) != "ellipse" && list.text(0) != "circle") {
        conPrintf("%s::ParseRegion ERROR - Invalid inputs list - %s \n ", names.shim, text);
        return TCL_OK;
    }
    // Elements 2 and 3 of the region form are not used by a path.
    const struct {
        int element;
        const char* what;
        double low;
        double high;
        float& field;
    } values[] = {{5, "center X", 0.0, kArcCoordinateMax, fields.centerX},
                  {6, "center Y", 0.0, kArcCoordinateMax, fields.centerY},
                  {3, "X Axle", 0.0, kArcCoordinateMax, fields.xAxis},
                  {4, "Y Axle", 0.0, kArcCoordinateMax, fields.yAxis},
                  {7, "theta", -kAngleLimit, kAngleLimit, fields.rotation}};
    for (const auto& v : values) {
        const double value = list.toDouble(v.element);
        if (value < v.low || value > v.high) {
            return outOfRange(interp, names.tool, v.what, value);
        }
    }
    for (const auto& v : values) {
        v.field = static_cast<float>(list.toDouble(v.element));
    }
    fields.pathKind = 1;
    return TCL_OK;
}

int setAngle(Tcl_Interp* interp, const char* key, const char* what, const char* text, float& field,
             const LineScanNames& names)
{
    double value = 0.0;
    if (!parseRealWord(text, value)) {
        return badValue(interp, key, text);
    }
    if (value < -kAngleLimit || value > kAngleLimit) {
        return outOfRange(interp, names.tool, what, value);
    }
    field = static_cast<float>(value);
    return TCL_OK;
}

template <class Field>
int setBounded(Tcl_Interp* interp, const char* key, const char* text, int32_t low, int32_t high, Field& field)
{
    int32_t value = 0;
    if (!parseBoundedInteger(text, low, high, value)) {
        return badValue(interp, key, text);
    }
    field = static_cast<Field>(value);
    return TCL_OK;
}

int setChoice(Tcl_Interp* interp, const char* key, const char* text, bool (*parse)(const char*, int32_t&),
              int32_t& field)
{
    if (!parse(text, field)) {
        return badValue(interp, key, text);
    }
    return TCL_OK;
}

template <class Element, class Format>
std::string framed(const std::vector<Element>& elements, int32_t count, Format format)
{
    std::string text = "{";
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < elements.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += format(elements[static_cast<size_t>(i)]);
    }
    return text + "}";
}

}  // namespace

bool parseDetectionType(const char* text, int32_t& value)
{
    return parseWordChoice(text, kDetectionTypes, std::size(kDetectionTypes), value);
}

bool parseFilterType(const char* text, int32_t& value)
{
    return parseWordChoice(text, kFilterTypes, std::size(kFilterTypes), value);
}

bool parseBoundedInteger(const char* text, int32_t low, int32_t high, int32_t& value)
{
    int32_t parsed = 0;
    if (!parseDecimalWord(text, parsed) || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

int setLineScanKey(Tcl_Interp* interp, const char* key, const char* text, LineScanFields& fields,
                   const LineScanNames& names)
{
    const std::string k = key;
    if (k == "param_region") {
        return setRegion(interp, text, fields, names);
    }
    if (k == "param_start_angle") {
        return setAngle(interp, key, "start angle", text, fields.startAngle, names);
    }
    if (k == "param_stop_angle") {
        return setAngle(interp, key, "stop angle", text, fields.stopAngle, names);
    }
    if (k == "param_direction_cw") {
        bool clockwise = false;
        if (!parseFlagWord(text, clockwise)) {
            return badValue(interp, key, text);
        }
        fields.clockwise = clockwise ? 1 : 0;
        return TCL_OK;
    }
    if (k == "param_start_point" || k == "param_end_point") {
        if (!parsePointWords(text, k == "param_start_point" ? fields.start : fields.end)) {
            return badValue(interp, key, text);
        }
        return TCL_OK;
    }
    if (k == "param_roi_width") {
        return setBounded(interp, key, text, 1, INT16_MAX, fields.width);
    }
    if (k == "param_sample_rate") {
        return setBounded(interp, key, text, 0, UINT8_MAX, fields.sampleRate);
    }
    if (k == "param_detection_value") {
        return setBounded(interp, key, text, 0, UINT8_MAX, fields.detectionValue);
    }
    if (k == "param_detection_type") {
        return setChoice(interp, key, text, parseDetectionType, fields.detectionType);
    }
    if (k == "param_filter_type") {
        return setChoice(interp, key, text, parseFilterType, fields.filterType);
    }
    return kNotALineScanKey;
}

void readLineScanKeys(ShimParameterList& list, Tcl_Interp* interp, LineScanFields& fields,
                      const LineScanNames& names, ShimRotation& rotation, Tcl_HashTable* table)
{
    auto key = [&](const char* name) {
        list.apply(name, [&](const char* text) { return setLineScanKey(interp, name, text, fields, names); });
    };
    for (const char* name : {"param_region", "param_start_angle", "param_stop_angle", "param_direction_cw",
                             "param_start_point", "param_end_point", "param_roi_width"}) {
        key(name);
    }
    list.apply("param_rotation_type", [&](const char* word) { return rotation.setType(interp, word); });
    list.apply("param_rotation_tool", [&](const char* name) {
        rotation.setTool(table, name);
        return TCL_OK;
    });
    for (const char* name :
         {"param_sample_rate", "param_detection_type", "param_detection_value", "param_filter_type"}) {
        key(name);
    }
}

bool lineScanKeySettable(const char* key)
{
    for (const char* settable : kSettable) {
        if (std::strcmp(key, settable) == 0) {
            return true;
        }
    }
    return false;
}

bool answerLineScanKey(Tcl_Interp* interp, const char* key, const LineScanFields& fields)
{
    const std::string k = key;
    if (k == "param_start_point" || k == "param_end_point") {
        setNewedStringResult(interp, Shim::Point2String(k == "param_start_point" ? fields.start : fields.end));
    } else if (k == "param_roi_width") {
        setIntResult(interp, fields.width);
    } else if (k == "param_sample_rate") {
        setIntResult(interp, fields.sampleRate);
    } else if (k == "param_detection_value") {
        setIntResult(interp, fields.detectionValue);
    } else if (k == "param_detection_type") {
        setIntResult(interp, fields.detectionType);
    } else if (k == "param_filter_type") {
        setIntResult(interp, fields.filterType);
    } else {
        return false;
    }
    return true;
}

bool profileKeyText(const char* key, const std::vector<uint8_t>& line, const std::vector<int16_t>& strength,
                    const std::vector<uint8_t>& locations, std::string& text)
{
    const std::string k = key;
    if (k == "result_line_profile") {
        text = takeNewedText(Shim::Vector2String(line));
    } else if (k == "result_edge_strength_profile") {
        text = takeNewedText(Shim::Vector2String(strength));
    } else if (k == "result_edge_locations_profile") {
        text = takeNewedText(Shim::Vector2String(locations));
    } else {
        return false;
    }
    return true;
}

std::string framedPointList(const std::vector<TY_EDGE_ELEMENT>& edges, int32_t count)
{
    return framed(edges, count, [](const TY_EDGE_ELEMENT& e) { return pointText(e.x, e.y); });
}

std::string framedPointList(const std::vector<TY_OBJECT_ELEMENT>& objects, int32_t count)
{
    return framed(objects, count, [](const TY_OBJECT_ELEMENT& o) { return pointText(o.x, o.y); });
}

std::string framedWidthList(const std::vector<TY_OBJECT_ELEMENT>& objects, int32_t count)
{
    return framed(objects, count, [](const TY_OBJECT_ELEMENT& o) {
        char text[48];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(o.width));
        return std::string(text);
    });
}

}  // namespace lmsx
