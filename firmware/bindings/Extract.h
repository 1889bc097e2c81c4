#pragma once
// The readers of one element of a binding's Tcl array (the script's
// parameter list after "array set") and of region, ribbon and colour texts.
// Each returns 0 when it stored a value and 1 when the element is missing
// (the output then keeps its value) or invalid; none raises a Tcl error,
// the invalid cases print to the console.
#include <vector>

#include "script/ScriptRecords.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ColorAnalysis.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

class AreaROI;
class Ribbon;
class Shim;

// The conversions of the readers below on a text, so that a binding reads a
// key with the same one at creation (an array element) and at run time (a
// value set on the instance). 0 stored, 1 invalid; the rules are the
// readers'.
int parseTrueFalseValue(const char* text, bool& value);
int parseUnsignedChar(const char* text, unsigned char& value);
int parseInt(const char* text, int& value);
int parseFloat(const char* text, float& value);
int parseRotationType(const char* text, ROTATIONTYPE& value);

// Exactly "false" or "true"; any other text stores false and returns 1.
int extractTrueFalseValue(Tcl_Interp* interp, const char* array, const char* element, bool& value);
int extractUnsignedChar(Tcl_Interp* interp, const char* array, const char* element, unsigned char& value);
int extractInt(Tcl_Interp* interp, const char* array, const char* element, int& value);
int extractFloat(Tcl_Interp* interp, const char* array, const char* element, float& value);
// The variable's own text: valid until the element is changed or unset.
int extractString(Tcl_Interp* interp, const char* array, const char* element, const char*& value);
// Exactly "absolute" or "relative".
int extractRotationType(Tcl_Interp* interp, const char* array, const char* element, ROTATIONTYPE& value);
// The element names an instance; a name not in the table stores null,
// appends "Unknown Pattern: " and the name to the result and returns 0.
int extractRotationTool(Tcl_Interp* interp, const char* array, const char* element, Shim*& value,
                        Tcl_HashTable* table);
// A list of {x y} lists, appended to points (not cleared first).
int extractPointVector(Tcl_Interp* interp, const char* array, const char* element,
                       std::vector<Point>& points);
// A region list text into a new region (the previous one is not deleted).
int extractSingleRegion(Tcl_Interp* interp, const char* list, AreaROI*& region);
// "param_region" minus "param_masks"; the previous region is deleted first.
int extractROIAndMasks(Tcl_Interp* interp, const char* array, AreaROI*& region);
// The previous ribbon is deleted first.
int extractCircularRibbonROI(Tcl_Interp* interp, const char* array, Ribbon*& ribbon);
int extractLinearRibbonROI(Tcl_Interp* interp, const char* array, Ribbon*& ribbon);
// A list of hue 0..359, saturation 0..100, intensity 0..255; the pixel is
// written only when all three are valid.
int extractHSIPixel(Tcl_Interp* interp, const char* list, HSIPixel& pixel);

}  // namespace lmsx
