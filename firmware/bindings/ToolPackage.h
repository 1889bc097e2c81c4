#pragma once
// The Tcl package "tool" 1.0 and its shim table. Tool_Init makes the
// inspection log and capture controls, so that the log answers from the
// Tcl task's start on, and registers the tool-type commands (each creates
// one shim per script instance and a command of the instance's name) and
// the house-keeping commands that the Tcl task runs around every script:
// qset, scriptset, cleanup, plus spawn and regression. The table maps
// instance names to shims and owns them; its mutex is held while shims are
// created or deleted and by any other task that walks the table or uses a
// shim it found there.
//
// All commands run in the Tcl task.
#include "script/ToolResultIds.h"
#include "vxworks/semLib.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class CMF_MessageQueue;
class Shim;

// The package's shim table and its mutex; null before Tool_Init.
Tcl_HashTable* shimTable();
SEM_ID shimTableSemaphore();

// The shim entered under name, or null. Touches no interpreter, so another
// task may call it while it holds the table's mutex.
Shim* FindShim(Tcl_HashTable* table, const char* name);
// As FindShim; a missing name appends "Unknown Pattern: " and the name to
// the interpreter result. Tcl task only.
Shim* GetShimPtr(Tcl_HashTable* table, Tcl_Interp* interp, const char* name);

// What qset and scriptset recorded for the inspection manager command: the
// Tcl task's queue (null before qset or outside the Tcl task's interpreter)
// and the running script's name ("" before scriptset).
CMF_MessageQueue* toolScriptQueue();
const char* toolScriptName();

// Command procedures (client data: the table where the package registers it
// with one). Exposed for the tests; scripts reach them by their words.
// SetShim keeps an instance whose parameter list its binding refused (the
// reason on the console) and answers its name. qset, scriptset, cleanup and
// regression answer the error code even when they succeed; the Tcl task
// ignores it.
int SetShim(void* table, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int GetShim(void* table, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int FlushHashTable(void* table, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int QueueSet(void* unused, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int ScriptSet(void* unused, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int Spawn(void* unused, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int Regression(void* unused, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

// How a tool-type command builds its shim with the binding's defaults.
// Each binding registers its maker for its tool type (a static
// ShimMakerRegistration in its source); a type without a maker has no
// binding and its command fails.
using ShimMaker = Shim* (*)(const char* name, Tcl_HashTable* table, TOOLTYPE type);
// Installs maker (null removes it) and returns the one it replaces.
ShimMaker registerShimMaker(TOOLTYPE type, ShimMaker maker);
ShimMaker shimMaker(TOOLTYPE type);

struct ShimMakerRegistration {
    ShimMakerRegistration(TOOLTYPE type, ShimMaker maker) { registerShimMaker(type, maker); }
};

}  // namespace lmsx

extern "C" {
// The package entry: Tcl_Init, the singletons, the table, the commands.
// TCL_OK, or TCL_ERROR when Tcl_Init fails.
int Tool_Init(Tcl_Interp* interp);
// Shell: hold the shim table still, and let it go (from the same task).
// HashSemTake waits at most two seconds; 1 when taken (or given), 0 when
// not.
int HashSemTake();
int HashSemGive();
int CamQueueSet();
}
