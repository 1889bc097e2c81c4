// What the edge and the object bindings share.
#include "bindings/LineScanShim.h"

#include <tcl.h>

#include <cstring>

#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "inspection/InspMgrTask.h"

namespace lmsx {

// Carries out creation, instance calls and runs for bindings that scan along a path, leaving the
// record and the tool calls to virtual functions. CreateShim reads the shared keys, then the own
// keys, and initialises the tool only if none was refused. AccessShim runs the tool for a single
// word and otherwise lets ParseTclRegression store and answer. The key array, table and name
// pointers are kept without copying what they point to, so these must outlive the shim.
LineScanShim::LineScanShim(const char* name, TOOLTYPE type, Tcl_HashTable* table, const char* array,
                           const LineScanNames& names, const char* const* ownKeys, size_t ownKeyCount)
    : Shim(name, type),
      m_inspmgr(InspMgrTask::Instance()),
      m_table(table),
      m_array(array),
      m_names(names),
      m_own_keys(ownKeys),
      m_own_key_count(ownKeyCount)
{
}

bool LineScanShim::isOwnKey(const char* key) const
{
    for (size_t i = 0; i < m_own_key_count; ++i) {
        if (std::strcmp(key, m_own_keys[i]) == 0) {
            return true;
        }
    }
    return false;
}

int LineScanShim::setKey(const char* key, const char* text, bool creation)
{
    // The struct is a local, but its members refer to the tool's record, so the store lasts.
    LineScanFields shared = fields();
    const int code = setLineScanKey(key, text, shared, m_names, creation);
    return code != kNotALineScanKey ? code : setOwnKey(key, text, creation);
}

int LineScanShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    ShimParameterList list(interp, m_array);
    if (list.load(objc, objv, "tool name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    LineScanFields shared = fields();
    readLineScanKeys(list, interp, shared, m_names, m_rotation, m_table);
    for (size_t i = 0; i < m_own_key_count; ++i) {
        const char* key = m_own_keys[i];
        list.apply(key, [&](const char* text) { return setOwnKey(key, text, true); });
    }
    // Leaves before initializeTool; values already parsed stay in the record.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    initializeTool();
    return TCL_OK;
}

int LineScanShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_tool(interp);
        return TCL_OK;
    }
    return ParseTclRegression(interp, objc, objv);
}

int LineScanShim::ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc > 3) {
        return wrongArgs(interp, "tool ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    const bool own = isOwnKey(key);
    if (objc == 3 && (own || lineScanKeySettable(key))) {
        setKey(key, Tcl_GetString(objv[2]), false);
        initializeTool();
    }
    // Answered after the store, so the caller sees the value as it was read, not the word it sent.
    if (own) {
        answerOwnKey(interp, key);
    } else if (!answerLineScanKey(interp, key, fields()) && !answerResult(interp, key, objc == 3)) {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

int LineScanShim::run_tool(Tcl_Interp* interp)
{
    // The teach update must come before executeTool, so that this run already uses the reloaded
    // path.
    runToolStep(*this, m_inspmgr, m_rotation, ownRelocation(), interp, [this](TY_TRANS_ROT_DATA* relocation) {
        RemoteTeachUpdate();
        executeTool(relocation);
    });
    return 0;
}

int LineScanShim::RemoteTeachUpdate()
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspmgr->get_inspection_mode(mode);
    if (mode == INSPECT_MODE_REMOTE_TEACH) {
        reload_FPGA();
    }
    return 1;
}

void LineScanShim::reload_FPGA() { reloadTool(); }

int LineScanShim::ResetResults()
{
    resetTool();
    return 0;
}

}  // namespace lmsx
