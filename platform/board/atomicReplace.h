#pragma once
// Replacing a host file so that a crash or a power loss leaves the old or the
// new file, never a part: the new bytes go to a temporary file beside it,
// which is synced to the medium and renamed over the file; the folder is then
// synced so that the rename itself is kept. The board's files and the
// firmware's (board/AtomicFile.h) are replaced this way.
//
// Each write has a temporary of its own, created exclusively under a fresh
// name of ours, so that two writers of one file never share one: each
// commits a whole file or nothing, and the last whole one wins. After a
// crash, only names of ours are removed (atomicReplaceIsTemporary), never a
// user's file that merely ends in ".tmp".
#include <cstdio>
#include <functional>
#include <string>

// target up to and with its last slash (of either kind), else up to and with
// the colon after a device name ("host:"); empty for a name in the current folder.
std::string atomicReplaceFolderPrefix(const std::string& target);
// A fresh name for a temporary beside target, in target's folder (a host
// path, or a sensor name: "/Tffs0/a/b", "host:b", "b"). Its last component
// is ".lmsx~<16 hex digits>.tmp": no other call in this process gives it, a
// user's file is unlikely to have it, and its length does not depend on
// target's, so any name the folder takes has a temporary that fits.
std::string atomicReplaceTemporary(const std::string& target);
// Whether a file name (its last component only) is one atomicReplaceTemporary gives.
bool atomicReplaceIsTemporary(const std::string& fileName);
// Creates a temporary of its own beside target: create makes the file it is
// given exclusively (O_CREAT | O_EXCL, so never through a link or over
// anything standing there) and returns whether it did; a name that is taken
// (errno EEXIST) is followed by a fresh one. The name created, or empty when
// create failed otherwise (errno as it left it) or no fresh name was free.
std::string atomicReplaceCreate(const std::string& target, const std::function<bool(const char* temporary)>& create);

// Flushes, syncs and closes stream (closed in any case): false when a step failed.
bool atomicReplaceFinish(FILE* stream);
// Syncs a folder's descriptor, so that a rename in it is kept. Some file
// systems cannot sync a folder (EINVAL): there the rename is as durable as
// they make it, and true.
bool atomicReplaceSyncFolder(int folder);

// Ends a replacement: flushes, syncs and closes stream, which holds the
// complete new bytes of the host file temporary, renames that over target and
// syncs target's folder. The stream is closed in any case. false when a step
// failed: the temporary is then removed, and the target is as it was unless
// only the folder's sync failed.
bool atomicReplaceCommit(FILE* stream, const std::string& temporary, const std::string& target);
