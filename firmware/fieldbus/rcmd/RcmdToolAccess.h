#pragma once
// RcmdToolAccess: what the remote-command task needs of the running script's
// tools. The tool package, which loads after this module, implements it over
// its shim table and hands it to the task when it initialises; until then
// every tool command finds no tool.
#include "script/ToolResultIds.h"

namespace lmsx {

class BaseTool;

class RcmdToolAccess {
public:
    // A tool found in the table, with the binding that runs it. Valid while
    // the table is held.
    struct Found {
        BaseTool* tool = nullptr;
        void* binding = nullptr;
    };

    // Longest tool name with its terminator.
    static constexpr int kNameSize = 256;

    virtual ~RcmdToolAccess() = default;

    // Holds the table still (waits); tools may be looked up and used until
    // releaseTable. Any task; not recursive across tasks.
    virtual void holdTable() = 0;
    virtual void releaseTable() = 0;
    // The name of the n-th tool (from 1) of the kind in script order into
    // name (kNameSize bytes); false, name untouched, when there is none.
    virtual bool toolNameByNumber(TOOLTYPE kind, int n, char* name) = 0;
    // The tool of the kind constructed with exactly this name; none found
    // gives a null tool.
    virtual Found findTool(TOOLTYPE kind, const char* name) = 0;
    // The binding's run mutex around any use of its tool (waits).
    virtual void takeRun(const Found& found) = 0;
    virtual void giveRun(const Found& found) = 0;
};

}  // namespace lmsx
