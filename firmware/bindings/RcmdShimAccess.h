#pragma once
// The remote-command task's view of the shim table: tools found by kind and
// number (through the inspection manager command's script order) or by
// name, held still by the table's mutex and run under their binding's run
// mutex. handToRemoteCommands gives it to the task, when the task exists.
#include "fieldbus/rcmd/RcmdToolAccess.h"

namespace lmsx {

class RcmdShimAccess : public RcmdToolAccess {
public:
    void holdTable() override;
    void releaseTable() override;
    bool toolNameByNumber(TOOLTYPE kind, int n, char* name) override;
    Found findTool(TOOLTYPE kind, const char* name) override;
    void takeRun(const Found& found) override;
    void giveRun(const Found& found) override;
};

// Hands the package's table to the remote-command task (once the package's
// table exists); nothing when no task has been created.
void handToRemoteCommands();

// Tells the remote-command task of a communication tool of the script.
void noteCommToolForRemoteCommands(const char* name);

}  // namespace lmsx
