#pragma once
// LineScanShim: what the edge and the object bindings share. Both write their
// parameters straight into their tool's record through the path and scan
// keys of LineScanKeys.h plus keys of their own, run the same way (in
// remote-teach mode the tool's path is loaded into the FPGA again first),
// answer the same forms of instance calls, and are no rotation source. A
// binding supplies its record's fields, its own keys and results, and the
// calls into its tool.
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <cstddef>

#include "bindings/LineScanKeys.h"
#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class LineScanShim : public Shim {
public:
    // One word runs the tool; otherwise ParseTclRegression.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list: the shared keys, then the binding's own, in their
    // order; 0 when every key was taken (the tool is then initialised), else
    // a Tcl error with the first refusal.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    void reload_FPGA() override;

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_tool(Tcl_Interp* interp);
    // In remote-teach mode: reload_FPGA. Returns 1.
    int RemoteTeachUpdate();
    // Keys of an instance call: a settable parameter with a value is read
    // as an instance call reads it (choice words as written), stored, and
    // the tool initialised again; the answer is the stored value. A
    // result key with a value changes nothing and answers the value, or 1
    // for the lists. An unknown key answers nothing.
    int ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

protected:
    // ownKeys: the binding's own parameter keys, in the list's order; all
    // may be set after creation.
    LineScanShim(const char* name, TOOLTYPE type, Tcl_HashTable* table, const char* array,
                 const LineScanNames& names, const char* const* ownKeys, size_t ownKeyCount);

    virtual LineScanFields fields() = 0;
    // One own key, as the creation (`creation`) or an instance call reads
    // it; TCL_OK.
    virtual int setOwnKey(const char* key, const char* text, bool creation) = 0;
    virtual void answerOwnKey(Tcl_Interp* interp, const char* key) = 0;
    // False for a key that is no result of the binding.
    virtual bool answerResult(Tcl_Interp* interp, const char* key, bool setting) = 0;
    virtual void initializeTool() = 0;
    // Runs the tool with the relocation (made its relocation in effect) and
    // updates the statistics.
    virtual void executeTool(TY_TRANS_ROT_DATA* relocation) = 0;
    virtual TY_TRANS_ROT_DATA* ownRelocation() = 0;
    virtual void resetTool() = 0;
    virtual void reloadTool() = 0;

    InspMgrTask* m_inspmgr;
    bool m_stats_started = false;

private:
    bool isOwnKey(const char* key) const;
    int setKey(const char* key, const char* text, bool creation);

    Tcl_HashTable* m_table;
    const char* m_array;
    LineScanNames m_names;
    const char* const* m_own_keys;
    size_t m_own_key_count;
    Tcl_Interp* m_interp = nullptr;
    ShimRotation m_rotation;
};

}  // namespace lmsx
