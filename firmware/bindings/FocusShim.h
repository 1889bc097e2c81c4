#pragma once
// FocusShim: the script's focus command (tool type "focus"). It owns no
// tool: it keeps a focus region given in the script and gives it back.
// Runs in the Tcl task.
#include "bindings/Shim.h"
#include "script/ScriptRecords.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace lmsx {

class FocusShim : public Shim {
public:
    explicit FocusShim(const char* name);

    // "param_region" gives the region's text; with a value, the value is
    // taken first (a text that is no list is a Tcl error). Other keys do nothing.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // "param_region": the focus region.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // Has no effect outside the shim.
    int RunTool() override { return 0; }
    BaseTool* GetToolPtr() override { return nullptr; }

    const Tcl_Region& region() const { return m_region; }

private:
    // The one parser of "param_region".
    int setRegion(Tcl_Interp* interp, const char* text);

    Tcl_Region m_region{};
};

}  // namespace lmsx
