/*
 * Registers a maker for the focus tool type and answers its script command. Creation unpacks the
 * parameter list into a Tcl array, reads the region from it and removes the array again. Later
 * instance calls replace or return the stored region, through the same parser as the creation.
 */
#include "bindings/FocusShim.h"

#include <tcl.h>

#include <cstring>
#include <memory>

#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"

namespace lmsx {

namespace {

constexpr const char* kFocusShimArray = "tcl_focus";
constexpr const char* kRegionKey = "param_region";

Shim* makeFocusShim(const char* name, Tcl_HashTable*, TOOLTYPE) { return new FocusShim(name); }
const ShimMakerRegistration focusShimRegistration(TT_FOCUS, makeFocusShim);

}  // namespace

FocusShim::FocusShim(const char* name) : Shim(name, TT_FOCUS) {}

int FocusShim::setRegion(Tcl_Interp* interp, const char* text) { return ParseROI(interp, text, m_region); }

int FocusShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) {
        return wrongArgs(interp, "focus name ?parameters?");
    }
    // "array set" spreads the key and value list over the array; a list that cannot be paired is
    // refused here, before a region is read.
    const char* words[] = {"array", "set", kFocusShimArray, Tcl_GetString(objv[2])};
    if (TCLWrapper::TclInvoke(interp, 4, words) != TCL_OK) {
        return TCL_ERROR;
    }
    const char* text = TCLWrapper::Tcl_GetVar2(interp, kFocusShimArray, kRegionKey, 0);
    // A missing region key is no error. The code is held back so that the array is removed on both
    // outcomes.
    const int code = text != nullptr ? setRegion(interp, text) : TCL_OK;
    Tcl_UnsetVar(interp, kFocusShimArray, 0);
    return code;
}

int FocusShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        RunTool();
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "focus ?key? ?value?");
    }
    if (std::strcmp(Tcl_GetString(objv[1]), kRegionKey) != 0) {
        return TCL_OK;
    }
    if (objc == 3 && setRegion(interp, Tcl_GetString(objv[2])) != TCL_OK) {
        return TCL_ERROR;
    }
    // The text is formatted from m_region after any set, so a setting call answers the region as
    // stored, not the word it was given.
    std::unique_ptr<char[]> text(Region2String(m_region));
    setStringResult(interp, text != nullptr ? text.get() : "");
    return TCL_OK;
}

}  // namespace lmsx
