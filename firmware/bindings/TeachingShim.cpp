/*
 * Drives a tool that learns from images through hooks its binding supplies. A set runs
 * setParameter, then usually teach, then the same answer path as a plain read, so the caller gets
 * back what was stored. A run takes its step from beginToolRun, which also hands back the
 * relocation that execute needs, and finishToolRun closes it on both branches.
 */
#include "bindings/TeachingShim.h"

#include <tcl.h>

#include <cstring>

#include "bindings/ShimWords.h"
#include "inspection/InspMgrTask.h"

namespace lmsx {

TeachingShim::TeachingShim(const char* name, TOOLTYPE type, Tcl_HashTable* table)
    : Shim(name, type), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
}

int TeachingShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        return runTool(interp);
    }
    if (objc > 3) {
        return wrongArgs(interp, "instance ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    if (objc == 3 && isSettable(key)) {
        int code = TCL_OK;
        setParameter(interp, key, Tcl_GetString(objv[2]), false, code);
        if (code != TCL_OK) {
            // A refused value leaves here, before teach, so the tool does not learn from it.
            return code;
        }
        if (std::strcmp(key, "param_remote_teachable") != 0) {
            teach();
        }
    }
    if (answerParameter(interp, key) || answerResult(interp, key, objc == 3)) {
        return TCL_OK;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int TeachingShim::runTool(Tcl_Interp* interp)
{
    TY_TRANS_ROT_DATA* relocation = nullptr;
    const ToolRunStep step = beginToolRun(m_inspmgr, m_rotation, ownRelocation(), relocation);
    // Tests for NOT_RUNNING rather than RUN, so remote teach also happens on a step whose results
    // are then cleared.
    if (step != ToolRunStep::NOT_RUNNING) {
        remoteTeach();
    }
    if (step == ToolRunStep::RUN) {
        execute(relocation);
    } else {
        ResetResults();
    }
    finishToolRun(m_inspmgr, interp);
    return TCL_OK;
}

void TeachingShim::applyParameter(ShimParameterList& list, Tcl_Interp* interp, const char* key)
{
    list.apply(key, [&](const char* word) {
        int code = TCL_OK;
        setParameter(interp, key, word, true, code);
        return code;
    });
}

bool TeachingShim::inRemoteTeach() const
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspmgr->get_inspection_mode(mode);
    return mode == INSPECT_MODE_REMOTE_TEACH;
}

}  // namespace lmsx
