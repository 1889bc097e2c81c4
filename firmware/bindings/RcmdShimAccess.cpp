// The shim table as the remote-command task reaches the script's tools.
#include "bindings/RcmdShimAccess.h"

#include <tcl.h>

#include <cstring>

#include "bindings/InspMgrTool.h"
#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"
#include "fieldbus/RemoteCommandChannel.h"
#include "tools/inspection/BaseTool.h"

namespace lmsx {

namespace {

// The first shim of the kind, or of the kind whose tool has the name.
Shim* firstShimOf(TOOLTYPE kind, const char* toolName)
{
    // With no table the caller gets null, the same answer as for a kind that has no shim.
    Tcl_HashTable* table = shimTable();
    if (table == nullptr) {
        return nullptr;
    }
    Tcl_HashSearch search;
    // The walk follows the hash table's own order, not the script's, so with a null toolName any
    // shim of the kind may come first. No lock is taken here: the caller must hold the table
    // still, because an entry added or deleted during the walk would upset the search.
    for (Tcl_HashEntry* entry = Tcl_FirstHashEntry(table, &search); entry != nullptr;
         entry = Tcl_NextHashEntry(&search)) {
        auto* shim = static_cast<Shim*>(Tcl_GetHashValue(entry));
        if (shim == nullptr || shim->GetType() != kind) {
            continue;
        }
        if (toolName == nullptr) {
            return shim;
        }
        // The name compared is the tool's own, not the key the shim is stored under, and a binding
        // without a tool is passed over.
        BaseTool* tool = shim->GetToolPtr();
        if (tool != nullptr && tool->GetName() != nullptr && std::strcmp(tool->GetName(), toolName) == 0) {
            return shim;
        }
    }
    return nullptr;
}

RcmdShimAccess& access()
{
    // Built on the first call and kept until the program ends, so the pointer given to the
    // remote-command task stays valid.
    static RcmdShimAccess instance;
    return instance;
}

}  // namespace

void RcmdShimAccess::holdTable()
{
    if (SEM_ID sem = shimTableSemaphore()) {
        semTake(sem, WAIT_FOREVER);
    }
}

void RcmdShimAccess::releaseTable()
{
    if (SEM_ID sem = shimTableSemaphore()) {
        semGive(sem);
    }
}

bool RcmdShimAccess::toolNameByNumber(TOOLTYPE kind, int n, char* name)
{
    // The cast of a null pointer gives null, so a missing manager and a shim of another class both
    // end in false below, with name left untouched.
    auto* manager = dynamic_cast<InspMgrTool*>(firstShimOf(TT_INSPMGR, nullptr));
    char found[Shim::NAME_SIZE] = {};
    if (manager == nullptr || manager->getToolNameByNumber(kind, n, found) == 0) {
        return false;
    }
    // The caller's buffer must hold kNameSize characters. strncpy writes no terminator when the
    // source fills the space, so the last byte is set by hand.
    std::strncpy(name, found, kNameSize - 1);
    name[kNameSize - 1] = '\0';
    return true;
}

RcmdToolAccess::Found RcmdShimAccess::findTool(TOOLTYPE kind, const char* name)
{
    Shim* shim = firstShimOf(kind, name != nullptr ? name : "");
    if (shim == nullptr) {
        return {};
    }
    // Both pointers belong to the table's shim, so they are good only while that shim exists.
    return Found{shim->GetToolPtr(), shim};
}

// The binding must be one that findTool filled in from a shim; the cast relies on it.
void RcmdShimAccess::takeRun(const Found& found) { static_cast<Shim*>(found.binding)->takeRunSem(); }

void RcmdShimAccess::giveRun(const Found& found) { static_cast<Shim*>(found.binding)->giveRunSem(); }

void handToRemoteCommands() { offerToolAccessToRemoteCommands(&access()); }

void noteCommToolForRemoteCommands(const char* name) { noteCommToolToRemoteCommands(name); }

}  // namespace lmsx
