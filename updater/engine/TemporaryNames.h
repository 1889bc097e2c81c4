#pragma once
// The files and folders the updater makes for a while beside a file of the
// PC: named "<file>.tmp-" and six letters or digits, created fresh (never
// opened where something stood), and held with an exclusive lock
// (flock) for as long as the operation that made them runs. A crash or a
// kill gives the lock back, which is how a later clean-up tells what a dead
// operation left from what a running one (of another Flashlane) still uses.
#include <string>
#include <string_view>

namespace flashlane {

// Whether the name is one of ours: "<name>.tmp-" and six letters or digits
// (a temporary of a temporary, "x.tmp-AbC123.tmp-dEf456", too).
bool IsTemporaryName(std::string_view name);

// Creates and holds a fresh file "<target>.tmp-XXXXXX" (local path) with the
// mode the user's umask gives; its path in path. The descriptor is open for
// writing, and the hold lasts while it (or a duplicate) is open. -1 with
// errno set when the folder cannot take it.
int CreateTemporaryFile(const std::string& target, std::string& path);

// Creates and holds a fresh folder "<target>.tmp-XXXXXX" (mode 0700); its
// path in path. The hold lasts while the descriptor is open. -1 with errno
// set when the folder cannot take it.
int CreateTemporaryFolder(const std::string& target, std::string& path);

// Removes, from the folder (local path), the files and folders of our naming
// that no running operation holds: what a killed backup or download left.
// Only regular files and folders of this user are taken; links and every
// other name are left alone. Errors are ignored.
void RemoveStaleTemporaries(const std::string& folder);

// Renames from to to only when nothing stands at to, never replacing a file
// that appeared meanwhile. False with errno set (EEXIST when something stands
// there).
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace flashlane
