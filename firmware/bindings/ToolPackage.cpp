// The package "tool": its entry, the shim table and the commands that
// create, reach and delete shims.
#include "bindings/ToolPackage.h"

#include <tcl.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/SysStat.h"
#include "acquisition/VideoBuf.h"
#include "bindings/CaptureLogControl.h"
#include "bindings/InspLogControl.h"
#include "bindings/IterationPreamble.h"
#include "bindings/RcmdShimAccess.h"
#include "bindings/Shim.h"
#include "bindings/TCLWrapper.h"
#include "inspection/TclTask.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/TaskList.h"
#include "script/ToolResults.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

// A shell call waits this long for the table rather than hang the shell
// behind a holder that never lets go.
constexpr int kShellWaitSeconds = 2;

struct PackageState {
    Tcl_HashTable* table = nullptr;
    SEM_ID tableSem = nullptr;
    CMF_MessageQueue* scriptQueue = nullptr;
    std::string scriptName;
    std::array<ShimMaker, TOOLTYPE_COUNT> makers{};
};

PackageState& state()
{
    static PackageState instance;
    return instance;
}

// The tool-type words in the order the package registers them.
constexpr const char* kFirstTypeWords[] = {"geo",  "barcode", "pattern", "avggray",    "blob",         "focus", "trigger",
                                           "camera", "measure", "coordinate", "test",  "inspmgr",      "locate", "edge",
                                           "object", "comm",    "math",       "colormatch", "averagecolor", "bead", "ocr"};
constexpr const char* kLastTypeWords[] = {"str", "profile_circle", "profile_line"};

bool validToolType(int type) { return type >= 0 && type < TOOLTYPE_COUNT; }

void toolPackageSetError(Tcl_Interp* interp, const std::string& text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

// Why an instance name cannot be used, or "" when it can.
std::string instanceNameProblem(Tcl_Interp* interp, Tcl_HashTable* table, const char* name)
{
    if (name[0] == '\0') {
        return "empty tool name";
    }
    if (std::strlen(name) >= Shim::NAME_SIZE) {
        return "tool name longer than 255 characters";
    }
    if (std::strstr(name, "::") != nullptr) {
        return std::string("tool name \"") + name + "\" may not name a namespace";
    }
    if (Tcl_FindHashEntry(table, name) != nullptr) {
        return std::string("tool name \"") + name + "\" is already in use";
    }
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, name, &info) != 0) {
        return std::string("tool name \"") + name + "\" is a Tcl command";
    }
    return "";
}

void registerTypeCommands(Tcl_Interp* interp, Tcl_HashTable* table, const char* const* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        Tcl_CreateObjCommand(interp, words[i], SetShim, table, nullptr);
    }
}

// The instance commands go with their shims, so that the next script may
// use the names again and a stale call cannot reach a deleted shim.
void deleteInstanceCommand(Tcl_Interp* interp, const char* name)
{
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, name, &info) != 0 && info.objProc == GetShim) {
        Tcl_DeleteCommand(interp, name);
    }
}

void makeSingletons()
{
    {
        MutexHold hold(VideoBuf::m_sync_videobuf_singleton);
        if (VideoBuf::mInstance_ == nullptr) {
            VideoBuf::mInstance_ = new VideoBuf();
        }
    }
    TaskList::Instance();
    SysStat::Instance();
    // The log's requests (strategy, counts) are served from the Tcl task's
    // start on, before any inspection has run.
    CaptureLogControl::Instance();
    InspLogControl::Instance();
}

}  // namespace

Tcl_HashTable* shimTable() { return state().table; }
SEM_ID shimTableSemaphore() { return state().tableSem; }

Shim* FindShim(Tcl_HashTable* table, const char* name)
{
    if (table == nullptr || name == nullptr) {
        return nullptr;
    }
    Tcl_HashEntry* entry = Tcl_FindHashEntry(table, name);
    return entry != nullptr ? static_cast<Shim*>(Tcl_GetHashValue(entry)) : nullptr;
}

Shim* GetShimPtr(Tcl_HashTable* table, Tcl_Interp* interp, const char* name)
{
    Shim* shim = FindShim(table, name);
    if (shim == nullptr && interp != nullptr) {
        Tcl_AppendResult(interp, "Unknown Pattern: ", name != nullptr ? name : "", nullptr);
    }
    return shim;
}

CMF_MessageQueue* toolScriptQueue() { return state().scriptQueue; }
const char* toolScriptName() { return state().scriptName.c_str(); }

ShimMaker registerShimMaker(TOOLTYPE type, ShimMaker maker)
{
    if (!validToolType(type)) {
        return nullptr;
    }
    ShimMaker previous = state().makers[type];
    state().makers[type] = maker;
    return previous;
}

ShimMaker shimMaker(TOOLTYPE type) { return validToolType(type) ? state().makers[type] : nullptr; }

int SetShim(void* clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    auto* table = static_cast<Tcl_HashTable*>(clientData);
    if (objc == 1 || objc > 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return TCL_ERROR;
    }
    int type = 0;
    if (Tcl_GetIndexFromObj(interp, objv[0], tooltypes, "option", 0, &type) != TCL_OK) {
        return TCL_ERROR;
    }
    MutexHold hold(state().tableSem);
    const char* name = Tcl_GetString(objv[1]);
    ShimMaker maker = shimMaker(static_cast<TOOLTYPE>(type));
    if (maker == nullptr) {
        toolPackageSetError(interp, std::string("no binding for tool type \"") + tooltypes[type] + "\"");
        return TCL_ERROR;
    }
    if (std::strcmp(name, "/?") == 0) {
        conPrintf("Error - tcl tool called with \"/?\" \n");
        return TCL_OK;
    }
    // A name taken twice would leave a shim nobody deletes or pointers to a
    // deleted one in the tools that named it; a name of a Tcl command would
    // replace that command for every later script.
    const std::string problem = instanceNameProblem(interp, table, name);
    if (!problem.empty()) {
        toolPackageSetError(interp, problem);
        return TCL_ERROR;
    }
    Shim* shim = maker(name, table, static_cast<TOOLTYPE>(type));
    if (shim == nullptr) {
        toolPackageSetError(interp, std::string("tool \"") + name + "\" could not be created");
        return TCL_ERROR;
    }
    if (objc == 3 && shim->CreateShim(interp, objc, objv) != 0) {
        // Stored inspections may hold values a binding refuses: the instance
        // stays with what the binding set before it stopped, and the script
        // goes on. The binding's reason goes to the console.
        conPrintf("Warning - tool %s: parameter list not fully applied: %s\n", name,
                  Tcl_GetStringResult(interp));
    }
    Tcl_ResetResult(interp);
    shim->AddShim(interp, table);
    Tcl_CreateObjCommand(interp, name, GetShim, table, nullptr);
    return TCL_OK;
}

int GetShim(void* clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    auto* table = static_cast<Tcl_HashTable*>(clientData);
    const char* name = Tcl_GetString(objv[0]);
    // Instances live in the global namespace, which a script may name.
    if (std::strncmp(name, "::", 2) == 0) {
        name += 2;
    }
    Shim* shim = GetShimPtr(table, interp, name);
    if (shim == nullptr) {
        return TCL_ERROR;
    }
    return shim->AccessShim(interp, objc, objv) == TCL_OK ? TCL_OK : TCL_ERROR;
}

int FlushHashTable(void* clientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    auto* table = static_cast<Tcl_HashTable*>(clientData);
    IterationPreamble* preamble = IterationPreamble::getInstance();
    MutexHold hold(state().tableSem);
    preamble->Reset();
    Tcl_HashSearch search;
    while (Tcl_HashEntry* entry = Tcl_FirstHashEntry(table, &search)) {
        deleteInstanceCommand(interp, static_cast<const char*>(Tcl_GetHashKey(table, entry)));
        auto* shim = static_cast<Shim*>(Tcl_GetHashValue(entry));
        Tcl_DeleteHashEntry(entry);
        delete shim;
    }
    Tcl_ResetResult(interp);
    return TCL_ERROR;
}

int QueueSet(void*, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    // The Tcl task leaves its queue with the interpreter as a pointer, never
    // as text a script could change.
    state().scriptQueue = TclTask::scriptQueue(interp);
    Tcl_ResetResult(interp);
    return TCL_ERROR;
}

int ScriptSet(void*, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    const char* name = Tcl_GetVar(interp, "scriptname", TCL_GLOBAL_ONLY);
    state().scriptName = name != nullptr ? name : "";
    Tcl_ResetResult(interp);
    return TCL_ERROR;
}

int Spawn(void*, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }

int Regression(void*, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    conPrintf("Compilation of the regression system is turned off by the BUILD_REGRESSION_SYSTEM\n");
    conPrintf("pre-preprocessor directive.  Enable it and recompile before running regression tests\n");
    Tcl_ResetResult(interp);
    return TCL_ERROR;
}

}  // namespace lmsx

using namespace lmsx;

extern "C" int Tool_Init(Tcl_Interp* interp)
{
    if (Tcl_Init(interp) == TCL_ERROR) {
        return TCL_ERROR;
    }
    makeSingletons();
    PackageState& package = state();
    if (package.tableSem == nullptr) {
        package.tableSem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    }
    if (package.table == nullptr) {
        package.table = reinterpret_cast<Tcl_HashTable*>(Tcl_Alloc(sizeof(Tcl_HashTable)));
        Tcl_InitHashTable(package.table, TCL_STRING_KEYS);
    }
    Tcl_HashTable* table = package.table;
    handToRemoteCommands();
    registerTypeCommands(interp, table, kFirstTypeWords, std::size(kFirstTypeWords));
    Tcl_CreateObjCommand(interp, "qset", QueueSet, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "scriptset", ScriptSet, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "spawn", Spawn, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "cleanup", FlushHashTable, table, nullptr);
    Tcl_CreateObjCommand(interp, "regression", Regression, nullptr, nullptr);
    registerTypeCommands(interp, table, kLastTypeWords, std::size(kLastTypeWords));
    return Tcl_PkgProvide(interp, "tool", "1.0");
}

extern "C" int HashSemTake()
{
    SEM_ID sem = state().tableSem;
    if (sem == nullptr || semTake(sem, kShellWaitSeconds * sysClkRateGet()) != OK) {
        conPrintf("HashSemTake: shim table not taken\n");
        return 0;
    }
    return 1;
}

extern "C" int HashSemGive()
{
    SEM_ID sem = state().tableSem;
    return sem != nullptr && semGive(sem) == OK ? 1 : 0;
}

extern "C" int CamQueueSet() { return 1; }

namespace {

// The Tcl task loads the package with "load {} Tool" once the module is in.
const bool kToolRegistered = [] {
    Tcl_FindExecutable(nullptr);
    Tcl_StaticPackage(nullptr, "Tool", Tool_Init, nullptr);
    return true;
}();

}  // namespace
