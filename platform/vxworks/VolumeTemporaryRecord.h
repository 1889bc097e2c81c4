#pragma once
// The record of the temporaries this program makes on the volumes and has
// not yet renamed or removed (vxworks/ReplaceTemporary.h). It is a file in
// the data root, outside the volumes, where no FTP client or shell command
// reaches. A temporary's name goes in before the temporary is created, and
// its device and inode once it is: a kill at any instant leaves no
// temporary that the record does not name. The start after a crash or a
// kill removes only what the record names and still finds there as made, so
// a user's file is never removed for its name alone.
//
// A commit that must not replace a file, on a file system without hard
// links, first holds the target's name with an empty placeholder of its own
// (vxworks/atomicReplace.h). The placeholder is entered, with its device and
// inode, as soon as it is made, before the rename that takes its place, and
// dropped once that rename is done. It has the user's chosen name, not a
// temporary's: the start removes it only while it is still the empty file
// made, with no other name, so a file put there since, or the placeholder
// written into, stays. Unlike a temporary's, its name is not recorded before
// it is made, since no rule could act on such an entry: at the name recorded
// alone the start may find an empty file that another writer put there first
// (its creation is what made ours fail, and the kill came before the entry
// went), and a user's file is never removed for its name alone. So a kill in
// the instant between the placeholder's creation and its entry leaves an
// empty file at the target's name that no record holds; from its entry on, a
// kill leaves nothing that the start does not know.
//
// The record is rewritten on each change, through ".temporaries.new" beside
// it renamed over it, and not synced: a kill leaves the record before or
// after a change, and a change lost to a power loss leaves a temporary
// behind, never removes another file.
//
// Something other than a regular file (a folder, a link, a FIFO) at
// ".temporaries" or ".temporaries.new" is put there only by a hand on the
// host. The start leaves it as it is, says on the console what stands there,
// and keeps the record at ".temporaries.fallback" beside it until the next
// start; with that name taken the same way too, the record is kept for the
// run alone and a crash leaves its temporaries behind. Writes go on either
// way. Every start reads the record at both names, so what a run left is
// cleaned up whichever name is free then. A folder put at the record's name
// or at ".temporaries.new" while the sensor runs stops the record's
// rewrites: until it goes (or the next start keeps the record elsewhere)
// every write is refused with kTemporaryRecordInTheWay, and each refusal
// names it on the console. Callable from any task.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vxworks/serviceSettings.h"

struct TemporaryRecordEntry {
    enum class Kind {
        Temporary,    // a temporary, with its device and inode
        NameOnly,     // a temporary recorded before it was created: device and inode unknown
        Placeholder,  // a placeholder at a target's name, with its device and inode
    };

    std::string name;  // a sensor name ("/Tffs0/a/.lmsx~<hex>.tmp", "host:b/...")
    uint64_t device = 0;
    uint64_t inode = 0;
    Kind kind = Kind::Temporary;

    bool operator==(const TemporaryRecordEntry&) const = default;
};

// The sensor's own tasks that write files (the web server's among them):
// its task list has 20, and the boot, conversion, comm-port and image
// transfer tasks beside them stay well below this. Each writes one file at
// a time.
constexpr size_t kSensorTaskWriters = 64;
// Writes in progress at once, as the servers' caps allow them: an upload in
// each FTP session and a call's write in each telnet session (at most
// kServiceMaxSessions each), one in the console's shell, and the sensor's
// own tasks'. A write beyond them is refused, never left unrecorded.
constexpr size_t kTemporaryRecordMaxWrites = 2 * kServiceMaxSessions + 1 + kSensorTaskWriters;
// Entries at once: each write's temporary and, while its commit holds the
// target's name with a placeholder, that placeholder. A placeholder is
// made only by a write whose temporary is recorded, so it never makes the
// record refuse a write.
constexpr size_t kTemporaryRecordMaxEntries = 2 * kTemporaryRecordMaxWrites;
// The longest name recorded; a temporary or placeholder with a longer one is refused.
constexpr size_t kTemporaryRecordMaxName = 1024;
// The errno of a write refused because something other than a regular file
// stands at a name the record is written at; no file operation gives it.
constexpr int kTemporaryRecordInTheWay = ENOTRECOVERABLE;
// The first word of a placeholder's line.
constexpr char kTemporaryRecordPlaceholderMark[] = "placeholder";
// The longest record: as many of the longest lines as there are entries,
// each a placeholder's mark, two numbers of 20 digits, their spaces, a name
// and a line end.
constexpr size_t kTemporaryRecordMaxBytes =
    kTemporaryRecordMaxEntries * (sizeof kTemporaryRecordPlaceholderMark + 2 * (20 + 1) + kTemporaryRecordMaxName + 1);

// The record's text, a line an entry: "<device> <inode> <name>" for a
// temporary, "- - <name>" for one that has only its name, and
// "placeholder <device> <inode> <name>" for a placeholder.
std::string temporaryRecordText(const std::vector<TemporaryRecordEntry>& entries);
// The entries of a record's text. Lines that are not whole entries (numbers
// out of range, a name missing, overlong or with a control character, a
// placeholder without its device and inode) are passed over, and so is
// everything after kTemporaryRecordMaxEntries entries or
// kTemporaryRecordMaxBytes bytes: a damaged record only leaves temporaries
// behind.
std::vector<TemporaryRecordEntry> temporaryRecordParse(const std::string& text);

// Before a temporary is created exclusively at name: records the name alone.
// False when the temporary must not be created, with errno ENFILE where
// kTemporaryRecordMaxWrites are in progress, ENAMETOOLONG or EINVAL for a
// name a line cannot hold (longer than kTemporaryRecordMaxName, or with a
// control character), kTemporaryRecordInTheWay (above), else why the
// record could not be written.
bool temporaryRecordReserve(const std::string& name);
// The temporary was created at name, as fstat of its descriptor gives it:
// its entry gets its device and inode (or is added). False, with errno, when
// the record could not take it: the temporary must then be removed.
bool temporaryRecordAdd(const std::string& name, const struct stat& status);
// Its temporary was renamed or removed, or never created.
void temporaryRecordDrop(const std::string& name);
// A recorded temporary's commit made its placeholder at name, the target's
// sensor name, as fstat of its descriptor gives it: adds its entry. False,
// with errno (ENAMETOOLONG or EINVAL for a name a line cannot hold, ENFILE
// beyond one a write in progress, else why the record could not be
// written), when the record could not take it: the placeholder must then be
// removed and the commit given up.
bool temporaryRecordAddPlaceholder(const std::string& name, const struct stat& status);
// That placeholder was renamed over or removed.
void temporaryRecordDropPlaceholder(const std::string& name, const struct stat& status);
// For the start, before anything writes: removes what the record names that
// isOurs says is named as our temporaries are (atomicReplaceIsTemporary, on
// the last component as the volume finds it) and that is still a regular
// file as recorded: with the recorded device and inode, or, for an entry
// that has only its name, empty and with no other name (a kill came between
// its creation and its entry's completion, before anything was written).
// A placeholder, whatever its name, goes only while it is a regular file
// with the recorded device and inode, empty and with no other name.
// Then empties the record and chooses where it is kept until the next start
// (above), naming on the console what stands in its way. Links are not
// followed; a record that is not a regular file is neither read nor removed.
void temporaryRecordRemoveLeftovers(const std::function<bool(const std::string& fileName)>& isOurs);
