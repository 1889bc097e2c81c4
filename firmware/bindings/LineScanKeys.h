#pragma once
// The keys that the edge and the object bindings share: the path (a line
// between two points, or an elliptical arc given as a region list) and the
// scan settings, written straight into the tool's parameter record. One
// parser per key serves the parameter list and the instance call; none
// refuses a word: numbers read as atoi and atof read them, a word of no
// table leaves the field as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "bindings/ShimWords.h"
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

// Parses and stores a shared key: TCL_OK, or kNotALineScanKey (also for a
// null key; a null text is a missing value).
// "param_region" takes an "ellipse" or "circle" list of the region form
// and makes the path an arc; another list, or a text that is no list, is
// reported on the console and leaves the path as it is. A centre or axis
// outside 0-2992, a rotation or an arc angle outside -180-180 is reported
// and read as 0. "param_direction_cw"
// is set by exactly "true". A choice word's first table word is read in
// any letter case at creation (`creation`), every other word as written.
int setLineScanKey(const char* key, const char* text, LineScanFields& fields, const LineScanNames& names,
                   bool creation);
// A choice word of a scan table as setLineScanKey reads it: the field is
// left as it was for a word of no table.
void setScanWord(const char* text, const WordValue* table, size_t count, bool creation, int32_t& value);
// Reads the shared keys of a parameter list in their order, the rotation
// type and tool among them, keeping each refusal in the list.
void readLineScanKeys(ShimParameterList& list, Tcl_Interp* interp, LineScanFields& fields,
                      const LineScanNames& names, ShimRotation& rotation, Tcl_HashTable* table);
// Whether an instance call may set the key (the region, the arc angles and
// the direction are given at creation only).
bool lineScanKeySettable(const char* key);
// Sets the result to the value of a settable shared key; false for others.
bool answerLineScanKey(Tcl_Interp* interp, const char* key, const LineScanFields& fields);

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
