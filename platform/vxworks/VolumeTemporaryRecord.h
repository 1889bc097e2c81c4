#pragma once
// The record of the temporaries this program has made on the volumes and not
// yet renamed or removed (vxworks/ReplaceTemporary.h): each one's sensor name
// with the device and inode it was created with. It is a file in the data
// root, outside the volumes, where no FTP client or shell command reaches.
// The start after a crash or a kill removes only what the record names and
// still finds there, so a user's file is never removed for its name alone.
//
// The record is rewritten on each change, through ".temporaries.new" beside
// it renamed over it, and not synced: a kill leaves the record before or
// after a change, and a change lost to a power loss leaves a temporary
// behind, never removes another file. Callable from any task.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TemporaryRecordEntry {
    std::string name;  // a sensor name ("/Tffs0/a/.lmsx~<hex>.tmp", "host:b/...")
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const TemporaryRecordEntry&) const = default;
};

// Entries recorded at once; a temporary beyond them is not recorded (and
// would be left behind by a crash).
constexpr size_t kTemporaryRecordMaxEntries = 256;

// The record's text: a line "<device> <inode> <name>" an entry.
std::string temporaryRecordText(const std::vector<TemporaryRecordEntry>& entries);
// The entries of a record's text. Lines that are not whole entries (numbers
// out of range, an empty or overlong name, a name with a control character)
// are passed over, and so is everything after kTemporaryRecordMaxEntries
// entries or kTemporaryRecordMaxBytes bytes: a damaged record only leaves
// temporaries behind.
constexpr size_t kTemporaryRecordMaxBytes = 256 * 1024;
std::vector<TemporaryRecordEntry> temporaryRecordParse(const std::string& text);

// A temporary created at name, as fstat of its descriptor gives it.
void temporaryRecordAdd(const std::string& name, const struct stat& status);
// It was renamed or removed (or is no longer ours to remove).
void temporaryRecordDrop(const std::string& name, const struct stat& status);
// For the start, before anything writes: removes each recorded temporary
// that is still at its name, as a regular file with the recorded device and
// inode, and whose name (last component, as the volume finds it) isOurs
// says is one of our temporaries' (atomicReplaceIsTemporary); then empties
// the record. Links are not followed.
void temporaryRecordRemoveLeftovers(const std::function<bool(const std::string& fileName)>& isOurs);
