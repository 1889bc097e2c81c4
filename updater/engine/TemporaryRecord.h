#pragma once
// The per-user record of the temporary files and work folders Flashlane
// makes on the PC: what each is, its path, device and inode. An entry is
// made when the thing is made and dropped when its operation removes or
// commits it, so what a killed operation left is known by the record and
// never by its name: a user's file or folder of any name is never taken for
// ours. The record is "flashlane/temporaries" in the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state); every change rewrites it whole,
// under a lock, through a fresh file renamed over it, so Flashlanes running
// side by side keep each other's entries.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace flashlane {

struct RecordedTemporary {
    enum class Kind : char { kFile = 'F', kFolder = 'D' };
    Kind kind = Kind::kFile;
    uint64_t device = 0;
    uint64_t inode = 0;
    // Absolute.
    std::string path;

    bool operator==(const RecordedTemporary&) const = default;
};

// Bounds of the record as read: larger files are read up to the size, and
// entries beyond the count are not read; longer paths are refused.
constexpr size_t kTemporaryRecordSizeLimit = 1 << 20;
constexpr size_t kTemporaryRecordEntryLimit = 4096;
constexpr size_t kTemporaryRecordPathLimit = 4096;

// The record's text: a header line, then one line an entry, "<F|D> <device>
// <inode> <path>", the path's "%", control characters and DEL as "%XX".
std::string FormatTemporaryRecord(const std::vector<RecordedTemporary>& entries);
// The entries of a record's text, within the bounds above: a line that does
// not read whole as an entry (an unknown kind, a number out of range, a bad
// escape, a path that is not absolute or holds a NUL) is passed over; a text
// without the header holds none.
std::vector<RecordedTemporary> ParseTemporaryRecord(std::string_view text);

// The record's file; empty when the user has neither a state folder nor a
// home, and nothing is then recorded.
std::string TemporaryRecordFile();

// Records the file or folder just made at path (local, made absolute here),
// whose open descriptor gives its device and inode; a full record first
// drops the entries of what no longer stands as recorded. False when the
// record cannot take it: the thing then goes only by its own operation's end.
bool RecordTemporary(int descriptor, const std::string& path, RecordedTemporary::Kind kind);
// Drops the entry of the file or folder open at descriptor (its device and
// inode), when its operation has removed or committed it.
void ForgetTemporary(int descriptor);

// Removes what a killed operation of ours left: each recorded file or folder
// that still stands at its path (same device and inode, this user's, not a
// link) and that no running operation holds (engine/TemporaryNames.h), a
// folder with everything in it. What took the place of an entry, and every
// other file, stays. Entries of what is gone or replaced are dropped; those
// still held, and those whose folder cannot be opened now (a stick that is
// not plugged in), stay. Errors are ignored.
void RemoveStaleTemporaries();

}  // namespace flashlane
