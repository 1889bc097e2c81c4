// The array-element, region, ribbon and colour readers of the bindings.
#include "bindings/Extract.h"

#include <tcl.h>

#include <cstdlib>
#include <cstring>

#include "bindings/Shim.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

const char* element(Tcl_Interp* interp, const char* array, const char* name)
{
    return TCLWrapper::Tcl_GetVar2(interp, array, name, 0);
}

}  // namespace

int extractTrueFalseValue(Tcl_Interp* interp, const char* array, const char* name, bool& value)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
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
    value = false;
    return 1;
}

int extractUnsignedChar(Tcl_Interp* interp, const char* array, const char* name, unsigned char& value)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    value = static_cast<unsigned char>(std::atoi(text));
    return 0;
}

int extractInt(Tcl_Interp* interp, const char* array, const char* name, int& value)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    value = std::atoi(text);
    return 0;
}

int extractFloat(Tcl_Interp* interp, const char* array, const char* name, float& value)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    value = static_cast<float>(std::atof(text));
    return 0;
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
    const char* text = element(interp, array, name);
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

int extractRotationTool(Tcl_Interp* interp, const char* array, const char* name, Shim*& value, Tcl_HashTable* table)
{
    const char* text = element(interp, array, name);
    if (text == nullptr) {
        return 1;
    }
    value = GetShimPtr(table, interp, text);
    return 0;
}

int extractPointVector(Tcl_Interp*, const char*, const char*, std::vector<Point>&) { return 1; }
int extractSingleRegion(Tcl_Interp*, const char*, AreaROI*&) { return 1; }
int extractROIAndMasks(Tcl_Interp*, const char*, AreaROI*&) { return 1; }
int extractCircularRibbonROI(Tcl_Interp*, const char*, Ribbon*&) { return 1; }
int extractLinearRibbonROI(Tcl_Interp*, const char*, Ribbon*&) { return 1; }
int extractHSIPixel(Tcl_Interp*, const char*, HSIPixel&) { return 1; }

}  // namespace lmsx
