#pragma once
// Replacing a host file so that a crash or a power loss leaves the old or the
// new file, never a part: the new bytes go to a temporary file beside it,
// which is synced to the medium and renamed over the file; the folder is then
// synced so that the rename itself is kept. The board's files and the
// firmware's (board/AtomicFile.h) are replaced this way.
#include <cstdio>
#include <string>

// The temporary file beside a target: "<target>.tmp".
std::string atomicReplaceTemporary(const std::string& target);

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
