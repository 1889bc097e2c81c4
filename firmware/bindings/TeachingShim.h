#pragma once
// TeachingShim: the part shared by the bindings whose tools learn a pattern
// from an image and hand the position of what they find to the tools that
// follow them (PatternFindShim, GeoShim). It answers the instance call,
// whose sets teach the tool again, and runs the tool: while tools may run,
// the binding's remote teach comes first, then the tool with the relocation
// of its rotation tool (or its own); otherwise its results are cleared.
//
// Tcl task only.
#include <cstdint>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class TeachingShim : public Shim {
public:
    // One word runs the tool; two read a key; three set a settable
    // parameter (read as an instance call reads it; the tool is taught
    // again, except for the remote-teach flag, which is the binding's alone)
    // and answer it, or answer a result key (its value, or 1 for the keys
    // that say so). Unknown keys answer an empty result.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;

protected:
    TeachingShim(const char* name, TOOLTYPE type, Tcl_HashTable* table);

    // The run step; its result in the interpreter is the manager's continue flag.
    int runTool(Tcl_Interp* interp);
    // True while the inspection manager is in remote-teach mode.
    bool inRemoteTeach() const;
    // Reads a key of the creation's list through setParameter.
    void applyParameter(ShimParameterList& list, Tcl_Interp* interp, const char* key);

    // ---- What each binding provides ----
    // The parameters an instance call may change.
    virtual bool isSettable(const char* key) const = 0;
    // Parses and stores a parameter as the creation (`creation`) or an
    // instance call reads it: false when the key is none; code is TCL_OK or
    // the refusal (words of no table at creation).
    virtual bool setParameter(Tcl_Interp* interp, const char* key, const char* word, bool creation, int& code) = 0;
    virtual bool answerParameter(Tcl_Interp* interp, const char* key) = 0;
    // `setting` for the three-word form; false when the key is none.
    virtual bool answerResult(Tcl_Interp* interp, const char* key, bool setting) = 0;
    // Hands the parameters to the tool, which learns from them.
    virtual void teach() = 0;
    // The binding's step in remote teach, at the start of every run.
    virtual void remoteTeach() = 0;
    // One run of the tool with this relocation, and the statistics.
    virtual void execute(TY_TRANS_ROT_DATA* relocation) = 0;
    // The relocation the tool runs with when it follows no rotation tool.
    virtual TY_TRANS_ROT_DATA* ownRelocation() = 0;

    Tcl_HashTable* m_table;
    InspMgrTask* m_inspmgr;
    ShimRotation m_rotation;
};

}  // namespace lmsx
