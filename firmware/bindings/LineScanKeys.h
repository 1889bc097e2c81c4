#pragma once
// The keys that the edge and the object bindings share: the path (a line
// between two points, or an elliptical arc given as a region list) and the
// scan settings, written straight into the tool's parameter record. One
// parser per key serves the parameter list and the instance call; each
// refuses a word it does not take with a Tcl error naming the key and
// changes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScriptRecords.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

class ShimParameterList;
struct ShimRotation;

// The record's fields of the shared keys.
struct LineScanFields {
    int32_t& pathKind;  // 0 line, 1 elliptical arc
    float& centerX;
    float& centerY;
    float& xAxis;
    float& yAxis;
    float& rotation;  // degrees
    float& startAngle;
    float& stopAngle;
    int32_t& clockwise;
    Point& start;
    Point& end;
    int16_t& width;
    uint8_t& sampleRate;
    int32_t& detectionType;
    uint8_t& detectionValue;
    int32_t& filterType;
};

// The binding's and the tool's names in the console messages
// ("EdgeShim", "Edge Tool").
struct LineScanNames {
    const char* shim;
    const char* tool;
};

// Answer of setLineScanKey for a key that is none of the shared ones.
constexpr int kNotALineScanKey = -1;

// Parses and stores a shared key: TCL_OK, a Tcl error, or kNotALineScanKey.
// "param_region" takes an "ellipse" or "circle" list of the region form
// (centre and axes 0-2992, rotation -180-180) and makes the path an arc; a
// well-formed list of another shape is reported and leaves the path as it
// is.
int setLineScanKey(Tcl_Interp* interp, const char* key, const char* text, LineScanFields& fields,
                   const LineScanNames& names);
// Reads the shared keys of a parameter list in their order, the rotation
// type and tool among them, keeping each refusal in the list.
void readLineScanKeys(ShimParameterList& list, Tcl_Interp* interp, LineScanFields& fields,
                      const LineScanNames& names, ShimRotation& rotation, Tcl_HashTable* table);
// Whether an instance call may set the key (the region, the arc angles and
// the direction are given at creation only).
bool lineScanKeySettable(const char* key);
// Sets the result to the value of a settable shared key; false for others.
bool answerLineScanKey(Tcl_Interp* interp, const char* key, const LineScanFields& fields);

// The shared choice words: detection and filter type.
bool parseDetectionType(const char* text, int32_t& value);
bool parseFilterType(const char* text, int32_t& value);
// A decimal integer within low..high.
bool parseBoundedInteger(const char* text, int32_t low, int32_t high, int32_t& value);

// The profile keys both tools answer ("result_line_profile",
// "result_edge_strength_profile", "result_edge_locations_profile") as
// lists of numbers; false for any other key.
bool profileKeyText(const char* key, const std::vector<uint8_t>& line, const std::vector<int16_t>& strength,
                    const std::vector<uint8_t>& locations, std::string& text);

// "{" + one "{%.2f %.2f}" per element, separated by blanks, + "}", over the
// first `count` elements.
std::string framedPointList(const std::vector<TY_EDGE_ELEMENT>& edges, int32_t count);
std::string framedPointList(const std::vector<TY_OBJECT_ELEMENT>& objects, int32_t count);
// "{" + one "%.2f" width per object, separated by blanks, + "}".
std::string framedWidthList(const std::vector<TY_OBJECT_ELEMENT>& objects, int32_t count);

}  // namespace lmsx
