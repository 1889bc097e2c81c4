#pragma once
// The files and folders the updater makes for a while beside a file of the
// PC: named "<file>.tmp-" and six letters or digits, created fresh (never
// opened where something stood), recorded with their device and inode
// (engine/TemporaryRecord.h) and held with an exclusive lock (flock) for as
// long as the operation that made them runs. A crash or a kill gives the
// lock back, which is how a later clean-up tells what a dead operation left
// from what a running one (of another Flashlane) still uses; the record, not
// the name, tells what is ours.
#include <functional>
#include <string>

namespace flashlane {

// Creates, records and holds a fresh file "<target>.tmp-XXXXXX" (local path)
// with the mode the user's umask gives; its path in path. The descriptor is
// open for writing, and the hold lasts while it (or a duplicate) is open. The
// caller drops the entry (ForgetTemporary) when it removes or commits the
// file. -1 with errno set when the folder cannot take it.
int CreateTemporaryFile(const std::string& target, std::string& path);

// Creates, records and holds a fresh folder "<target>.tmp-XXXXXX" (mode
// 0700); its path in path. The hold lasts while the descriptor is open; the
// entry is the caller's to drop, as for a file. -1 with errno set when the
// folder cannot take it.
int CreateTemporaryFolder(const std::string& target, std::string& path);

// Renames from to to only when nothing stands at to, never replacing a file
// that appeared meanwhile, on file systems without the no-replace flag or
// hard links too: the sensor's rename for paths of the PC
// (atomicReplaceRenameWithoutReplacing, vxworks/atomicReplace.h). The empty
// placeholder that a file system without hard links needs at to is
// recorded and held as the temporaries are until the rename takes its
// place. False with errno set (EEXIST when something stands there,
// otherwise the cause of the step that failed).
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

// Tests: while on, RenameWithoutReplacing acts as on a file system without
// the no-replace flag (EINVAL) and without hard links (EPERM).
void SimulateRenameWithoutLinksForTest(bool on);
// Tests: called with the path of RenameWithoutReplacing's placeholder once it
// stands there, recorded and held, before the rename; an empty hook for none.
void SetPlaceholderHookForTest(std::function<void(const std::string& path)> hook);

}  // namespace flashlane
