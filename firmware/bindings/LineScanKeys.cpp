// The keys the edge and object bindings share.
#include "bindings/LineScanKeys.h"

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <iterator>

#include "bindings/Shim.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Parses the path and scan parameters shared by several tools straight into the caller's record
// and formats stored values and results as Tcl answers. At creation readLineScanKeys offers each
// listed key to setLineScanKey. An instance call first asks lineScanKeySettable, then uses the
// same parser, and answerLineScanKey reads the stored value back. No state is kept here:
// LineScanFields holds references, so every store lands in the record of the tool being
// configured.
constexpr WordValue kDetectionTypes[] = {{"absolute", 0}, {"relative", 1}, {"edge_strength", 2}};
constexpr WordValue kFilterTypes[] = {{"none", 0},        {"smoothing_1", 1}, {"smoothing_2", 2},
                                      {"smoothing_3", 3}, {"smoothing_4", 4}, {"smoothing_5", 5}};

// The largest centre or axis the arc may have, in pixels.
constexpr double kArcCoordinateMax = 2992.0;
constexpr double kAngleLimit = 180.0;

// Keep this list in step with answerLineScanKey, which answers exactly these seven keys. A key
// listed here but not answered there could be stored by an instance call without its value being
// reported back.
constexpr const char* kSettable[] = {"param_start_point", "param_end_point",      "param_roi_width",
                                     "param_sample_rate", "param_detection_type", "param_detection_value",
                                     "param_filter_type"};

// A value outside its range: the console line the binding has always
// printed; the field then takes 0.
float withinRange(const char* tool, const char* what, double value, double low, double high)
{
    // Both limits are themselves allowed: with a range of 0 to 2992, 2992.0 is kept, while 2992.5
    // is printed and becomes 0. The caller still stores the 0, so the earlier field value is lost.
    if (value < low || value > high) {
        conPrintf("Error parsing TCL inspect script - %s invalid %s (%f) \n ", tool, what, value);
        return 0.0f;
    }
    return static_cast<float>(value);
}

// An "ellipse" or "circle" list of the region form makes the path an arc;
// any other list is reported and leaves the path as it is.
void setRegion(const char* text, LineScanFields& fields, const LineScanNames& names)
{
    // Counted from zero, words 3 and 4 are the axes, 5 and 6 the centre and 7 the rotation. For
    // example, "ellipse 0 0 40 20 300 200 15" gives axes 40 and 20, centre (300, 200) and 15
    // degrees.
    constexpr int kRegionWords = 8;
    const TclList list(text);
    if (!list.valid()) {
        conPrintf("%s::ParseRegion ERROR - Error parsing TCL inspect script \n", names.shim);
        return;
    }
    // The size is tested first, so the shape word is looked at only in a list of eight words. Case
    // matters here: "Circle" is refused.
    if (list.size() != kRegionWords || (list.text(0) != "ellipse" && list.text(0) != "circle")) {
        conPrintf("%s::ParseRegion ERROR - Invalid inputs list - %s \n ", names.shim, text != nullptr ? text : "");
        return;
    }
    // Set only after the list's form is accepted, but before its numbers are checked: a bad number
    // zeroes its own field and the path still becomes an arc.
    fields.pathKind = 1;
    // Elements 2 and 3 of the region form are not used by a path.
    fields.centerX = withinRange(names.tool, "center X", realOfWord(list.text(5).c_str()), 0.0, kArcCoordinateMax);
    fields.centerY = withinRange(names.tool, "center Y", realOfWord(list.text(6).c_str()), 0.0, kArcCoordinateMax);
    fields.xAxis = withinRange(names.tool, "X Axle", realOfWord(list.text(3).c_str()), 0.0, kArcCoordinateMax);
    fields.yAxis = withinRange(names.tool, "Y Axle", realOfWord(list.text(4).c_str()), 0.0, kArcCoordinateMax);
    fields.rotation = withinRange(names.tool, "theta", realOfWord(list.text(7).c_str()), -kAngleLimit, kAngleLimit);
}

// Stops at the smaller of count and the vector's size, so a count of 3 over two elements writes
// two. A zero or negative count gives "{}".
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

// The table must hold at least one entry, since its first word is read without looking at count.
// At creation "ABSOLUTE" therefore matches "absolute", whereas "Relative" gets no such leniency
// because it is the second word.
void setScanWord(const char* text, const WordValue* table, size_t count, bool creation, int32_t& value)
{
    if (creation && text != nullptr && strcasecmp(text, table[0].word) == 0) {
        value = table[0].value;
        return;
    }
    parseExactWord(text, table, count, value);
}

// A value that was reported or ignored still returns TCL_OK; only an unknown key gives
// kNotALineScanKey. Callers rely on that difference to go on to keys of their own.
int setLineScanKey(const char* key, const char* text, LineScanFields& fields, const LineScanNames& names,
                   bool creation)
{
    if (key == nullptr) {
        return kNotALineScanKey;
    }
    const std::string k = key;
    if (k == "param_region") {
        setRegion(text, fields, names);
    } else if (k == "param_start_angle") {
        fields.startAngle = withinRange(names.tool, "start angle", realOfWord(text), -kAngleLimit, kAngleLimit);
    } else if (k == "param_stop_angle") {
        fields.stopAngle = withinRange(names.tool, "stop angle", realOfWord(text), -kAngleLimit, kAngleLimit);
    } else if (k == "param_direction_cw") {
        // Anything but "true", including "TRUE", "1" and a missing value, stores 0.
        fields.clockwise = text != nullptr && std::strcmp(text, "true") == 0 ? 1 : 0;
    } else if (k == "param_start_point") {
        fields.start = pointOfWords(text);
    } else if (k == "param_end_point") {
        fields.end = pointOfWords(text);
    } else if (k == "param_roi_width") {
        fields.width = static_cast<int16_t>(integerOfWord(text));
    } else if (k == "param_sample_rate") {
        // The field has eight bits: 0 to 255 are kept as they are, and larger numbers wrap, so 300
        // is stored as 44.
        fields.sampleRate = static_cast<uint8_t>(integerOfWord(text));
    } else if (k == "param_detection_value") {
        fields.detectionValue = static_cast<uint8_t>(integerOfWord(text));
    } else if (k == "param_detection_type") {
        setScanWord(text, kDetectionTypes, std::size(kDetectionTypes), creation, fields.detectionType);
    } else if (k == "param_filter_type") {
        setScanWord(text, kFilterTypes, std::size(kFilterTypes), creation, fields.filterType);
    } else {
        return kNotALineScanKey;
    }
    return TCL_OK;
}

void readLineScanKeys(ShimParameterList& list, Tcl_Interp* interp, LineScanFields& fields,
                      const LineScanNames& names, ShimRotation& rotation, Tcl_HashTable* table)
{
    // Each name passed to this helper needs a branch in setLineScanKey; otherwise kNotALineScanKey
    // would reach the list as the key's return code.
    auto key = [&](const char* name) {
        list.apply(name, [&](const char* text) { return setLineScanKey(name, text, fields, names, true); });
    };
    for (const char* name : {"param_region", "param_start_angle", "param_stop_angle", "param_direction_cw",
                             "param_start_point", "param_end_point", "param_roi_width"}) {
        key(name);
    }
    list.apply("param_rotation_type", [&](const char* word) { return rotation.setType(interp, word); });
    // Returns TCL_OK whatever the name is, so of the two rotation keys only the type can be
    // refused through its return code.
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
    if (key == nullptr) {
        return false;
    }
    for (const char* settable : kSettable) {
        if (std::strcmp(key, settable) == 0) {
            return true;
        }
    }
    return false;
}

// Choice words are answered as their numbers: after "relative" was stored, param_detection_type
// answers 1. On false the interpreter's result is untouched, and the caller can try its other
// keys.
bool answerLineScanKey(Tcl_Interp* interp, const char* key, const LineScanFields& fields)
{
    if (key == nullptr) {
        return false;
    }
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

// Only the vector the key asks for is formatted, and text keeps its old content when the answer is
// false.
bool profileKeyText(const char* key, const std::vector<uint8_t>& line, const std::vector<int16_t>& strength,
                    const std::vector<uint8_t>& locations, std::string& text)
{
    if (key == nullptr) {
        return false;
    }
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

// Two edges at (1, 2) and (3.5, 4) give "{{1.00 2.00} {3.50 4.00}}".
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
        // The largest float needs 43 characters with its sign and two decimals, plus the
        // terminator, so 48 bytes hold any float in this format.
        char text[48];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(o.width));
        return std::string(text);
    });
}

}  // namespace lmsx
