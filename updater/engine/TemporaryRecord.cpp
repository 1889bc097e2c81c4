/*
 * Keeps a per-user list of temporaries on disk and removes those that no live process holds.
 * RecordTemporary, ForgetTemporary and RemoveStaleTemporaries each hand a callback to
 * ChangeRecord, which takes the lock, reads and parses the list, lets the callback edit it and
 * writes it back only when the callback returns true. The callbacks run with the lock held and
 * must not call ChangeRecord again: a second flock through another descriptor would wait for the
 * first without end. Clean-up goes by device and inode, and tells a running owner from a dead one
 * by trying the lock on the object itself.
 */
#include "engine/TemporaryRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/WriteAll.h"

namespace flashlane {

namespace {

constexpr std::string_view kRecordHeader = "flashlane temporaries 1\n";
// The largest 64-bit value, 18446744073709551615, has 20 digits, so a longer text is refused
// before it is read.
constexpr size_t kRecordNumberDigits = 20;
// Deeper trees in a work folder of ours are not ours: the sensor's folders
// are few levels deep.
constexpr int kRecordRemoveDepth = 32;
constexpr char kRecordHexDigits[] = "0123456789ABCDEF";

// A raw newline would end the entry's line early, and a raw "%" would read back as an escape.
// Blanks need none, since the path is the last field, and bytes from 0x80 up pass unchanged.
bool NeedsRecordEscape(unsigned char c)
{
    return c == '%' || c < 0x20 || c == 0x7f;
}

int RecordHexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseRecordNumber(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > kRecordNumberDigits) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the value never wraps. With 1844674407370955161 read so
        // far, a next digit 5 just fits, while for 6 the bound is 1844674407370955160 and the
        // number is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

bool UnescapeRecordPath(std::string_view text, std::string& path)
{
    path.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie within the text: "%41" gives 4 * 16 + 1 = 65, "A", while a
            // final "%4" is refused. The second digit is looked up only when the first is good,
            // which keeps the index in range.
            const int high = i + 2 < text.size() ? RecordHexValue(text[i + 1]) : -1;
            const int low = high >= 0 ? RecordHexValue(text[i + 2]) : -1;
            if (low < 0) {
                return false;
            }
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%00" is refused like a raw NUL, which would cut the path
        // short at c_str(). The limit counts decoded bytes.
        if (c == '\0' || path.size() == kTemporaryRecordPathLimit) {
            return false;
        }
        path.push_back(c);
    }
    return !path.empty() && path[0] == '/';
}

// One line without its end: "<kind> <device> <inode> <path>".
bool ParseRecordLine(std::string_view line, RecordedTemporary& entry)
{
    if (line.size() < 2 || line[1] != ' ') {
        return false;
    }
    if (line[0] != static_cast<char>(RecordedTemporary::Kind::kFile) &&
        line[0] != static_cast<char>(RecordedTemporary::Kind::kFolder)) {
        return false;
    }
    entry.kind = static_cast<RecordedTemporary::Kind>(line[0]);
    std::string_view rest = line.substr(2);
    // Each round takes the digits up to the next blank. "F 5 9 /tmp/a b" leaves "/tmp/a b" as the
    // path, its own blank kept; two blanks in a row give an empty number and fail.
    for (uint64_t* number : {&entry.device, &entry.inode}) {
        const size_t blank = rest.find(' ');
        if (blank == std::string_view::npos || !ParseRecordNumber(rest.substr(0, blank), *number)) {
            return false;
        }
        rest = rest.substr(blank + 1);
    }
    return UnescapeRecordPath(rest, entry.path);
}

// Both numbers are needed: an inode number is unique only within its device.
bool IsSameObject(const struct stat& status, uint64_t device, uint64_t inode)
{
    return static_cast<uint64_t>(status.st_dev) == device && static_cast<uint64_t>(status.st_ino) == inode;
}

// Every missing level of the folder, made private to the user.
bool MakeRecordFolders(const std::string& folder)
{
    std::string made;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) {
            end = folder.size();
        }
        made = folder.substr(0, end);
        struct stat level {};
        // For "/a/b" the prefixes are "", which is skipped, "/a" and "/a/b". EEXIST is accepted
        // because another process may make the level between stat and mkdir.
        if (!made.empty() && stat(made.c_str(), &level) != 0 && mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        start = end + 1;
    }
    // EEXIST also comes when something other than a folder has the name, so the end result is
    // checked.
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<RecordedTemporary> ReadRecordFile(const std::string& file)
{
    // A record that does not exist yet reads as no entries, which is how the first change starts.
    const int descriptor = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    std::string text(kTemporaryRecordSizeLimit, '\0');
    size_t filled = 0;
    // One read may deliver less than asked for, so reading goes on until the end of the file or
    // the size limit.
    while (filled < text.size()) {
        const ssize_t got = read(descriptor, text.data() + filled, text.size() - filled);
        if (got <= 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    close(descriptor);
    text.resize(filled);
    return ParseTemporaryRecord(text);
}

bool WriteWholeText(int descriptor, const std::string& text)
{
    return WriteAll(descriptor, text.data(), text.size()) == text.size();
}

// The new record goes to a file of a fixed name, which the lock keeps to
// one writer, and takes the record's place whole.
bool WriteRecordFile(const std::string& file, const std::vector<RecordedTemporary>& entries)
{
    // The fresh file lies in the record's own folder, so the rename stays within one file system
    // and swaps the record in one step. O_TRUNC clears what a killed writer may have left under
    // this name.
    const std::string fresh = file + ".new";
    const int descriptor = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    const bool written = WriteWholeText(descriptor, FormatTemporaryRecord(entries));
    // The close comes first so that the descriptor is closed on every path and a write error
    // reported only then still counts. The rename is reached only with the whole text written;
    // otherwise the old record stays.
    if (close(descriptor) != 0 || !written || rename(fresh.c_str(), file.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

// Changes the record under its lock: change gets the entries read and says
// whether to write them back. False when the record cannot be reached.
bool ChangeRecord(const std::function<bool(std::vector<RecordedTemporary>&)>& change)
{
    const std::string file = TemporaryRecordFile();
    if (file.empty() || !MakeRecordFolders(file.substr(0, file.find_last_of('/')))) {
        return false;
    }
    // The lock is on a file of its own because each change replaces the record: a lock on the old
    // record's inode would not keep out a process that opens the new one.
    const std::string lockFile = file + ".lock";
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        return false;
    }
    int locked = -1;
    do {
        locked = flock(lock, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    bool done = false;
    if (locked == 0) {
        std::vector<RecordedTemporary> entries = ReadRecordFile(file);
        // A change that asks for no write counts as done, not as a failure.
        done = !change(entries) || WriteRecordFile(file, entries);
    }
    // Closing the descriptor gives the lock back, after the new record is in place.
    close(lock);
    return done;
}

// Removes everything in the open folder, by descriptor: a link is removed,
// never followed.
void RemoveFolderContents(int folder, int depth)
{
    // closedir closes the descriptor that fdopendir took over, so the listing gets a duplicate and
    // folder stays open for the calls below.
    const int listed = dup(folder);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) {
            close(listed);
        }
        return;
    }
    // The names are gathered first, so that nothing is removed while readdir still walks the
    // folder.
    std::vector<std::string> names;
    while (const dirent* item = readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(listing);
    for (const std::string& name : names) {
        struct stat status {};
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            unlinkat(folder, name.c_str(), 0);
            continue;
        }
        // A folder met at this depth is left standing. Its parents are then not empty, their
        // removal fails too, and the entry ends as kNotRemoved.
        if (depth >= kRecordRemoveDepth) {
            continue;
        }
        const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            RemoveFolderContents(inner, depth + 1);
            close(inner);
            unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        }
    }
}

// kUnreachable: its folder cannot be opened now (a stick that is not
// plugged in); a later clean-up may reach it.
enum class CleanUpOutcome { kGone, kHeld, kRemoved, kNotRemoved, kUnreachable };

// Whether what stands at the entry's path is the entry's own: this user's
// file or folder (not a link) of the recorded device and inode.
bool IsRecordedObject(int parent, const std::string& leaf, const RecordedTemporary& entry)
{
    struct stat status {};
    if (fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !IsSameObject(status, entry.device, entry.inode) || status.st_uid != geteuid()) {
        return false;
    }
    // The kind must match as well, since a file system may give the inode number of a removed
    // object to a new one of another kind.
    return entry.kind == RecordedTemporary::Kind::kFolder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode);
}

// The entry's folder and name: false when the path has no name to remove.
bool SplitEntryPath(const RecordedTemporary& entry, std::string& parentPath, std::string& leaf)
{
    // A slash is always found, because parsed paths start with one. "/tmp/x" splits into "/tmp"
    // and "x", "/x" into "/" and "x"; a path ending in a slash has an empty name and is refused.
    const size_t slash = entry.path.find_last_of('/');
    parentPath = slash == 0 ? "/" : entry.path.substr(0, slash);
    leaf = entry.path.substr(slash + 1);
    return !leaf.empty() && leaf != "." && leaf != "..";
}

// An entry whose folder cannot be opened counts as not standing here, whereas RemoveIfStale
// reports it as kUnreachable and it is kept.
bool StandsAsRecorded(const RecordedTemporary& entry)
{
    std::string parentPath;
    std::string leaf;
    const int parent =
        SplitEntryPath(entry, parentPath, leaf) ? open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const bool stands = parent >= 0 && IsRecordedObject(parent, leaf, entry);
    if (parent >= 0) {
        close(parent);
    }
    return stands;
}

CleanUpOutcome RemoveIfStale(const RecordedTemporary& entry)
{
    std::string parentPath;
    std::string leaf;
    if (!SplitEntryPath(entry, parentPath, leaf)) {
        return CleanUpOutcome::kGone;
    }
    const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return CleanUpOutcome::kUnreachable;
    }
    const bool folder = entry.kind == RecordedTemporary::Kind::kFolder;
    // The outcome moves on only as checks pass: a matching object becomes kHeld or kNotRemoved by
    // its lock, and kNotRemoved becomes kRemoved once the unlink succeeds.
    CleanUpOutcome outcome = CleanUpOutcome::kGone;
    // The name may change hands between the check and the open: O_NOFOLLOW refuses a link, and
    // O_NONBLOCK keeps the open from hanging on a FIFO. The fstat below then checks what was
    // really opened.
    const int object = IsRecordedObject(parent, leaf, entry)
                           ? openat(parent, leaf.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0))
                           : -1;
    struct stat opened {};
    if (object >= 0 && fstat(object, &opened) == 0 && IsSameObject(opened, entry.device, entry.inode)) {
        // A running operation (of this or another Flashlane) holds what it uses.
        outcome = flock(object, LOCK_EX | LOCK_NB) != 0 ? CleanUpOutcome::kHeld : CleanUpOutcome::kNotRemoved;
    }
    // Checked again under the lock, since the owner may have renamed or removed its object before
    // letting go, and the name could now belong to something else.
    if (outcome == CleanUpOutcome::kNotRemoved && IsRecordedObject(parent, leaf, entry)) {
        if (folder) {
            // Emptied first, because AT_REMOVEDIR removes only an empty folder.
            RemoveFolderContents(object, 0);
        }
        if (unlinkat(parent, leaf.c_str(), folder ? AT_REMOVEDIR : 0) == 0) {
            outcome = CleanUpOutcome::kRemoved;
        }
    }
    if (object >= 0) {
        close(object);
    }
    close(parent);
    return outcome;
}

}  // namespace

std::string FormatTemporaryRecord(const std::vector<RecordedTemporary>& entries)
{
    std::string text(kRecordHeader);
    for (const RecordedTemporary& entry : entries) {
        text += static_cast<char>(entry.kind);
        text += ' ' + std::to_string(entry.device) + ' ' + std::to_string(entry.inode) + ' ';
        // A folder "/tmp/a%b" with device 5 and inode 9 becomes "D 5 9 /tmp/a%25b": "%" is 0x25,
        // whose halves 2 and 5 pick the two digits.
        for (const char c : entry.path) {
            if (NeedsRecordEscape(static_cast<unsigned char>(c))) {
                text += '%';
                text += kRecordHexDigits[static_cast<unsigned char>(c) >> 4];
                text += kRecordHexDigits[static_cast<unsigned char>(c) & 0xf];
            } else {
                text += c;
            }
        }
        text += '\n';
    }
    return text;
}

std::vector<RecordedTemporary> ParseTemporaryRecord(std::string_view text)
{
    std::vector<RecordedTemporary> entries;
    // A line cut by this limit has lost its end, so the loop below drops it instead of reading a
    // shortened path.
    text = text.substr(0, kTemporaryRecordSizeLimit);
    if (!text.starts_with(kRecordHeader)) {
        return entries;
    }
    text.remove_prefix(kRecordHeader.size());
    // A last line without its end was cut off: it is not read.
    while (entries.size() < kTemporaryRecordEntryLimit) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            break;
        }
        RecordedTemporary entry;
        // Lines passed over do not count towards the entry limit.
        if (ParseRecordLine(text.substr(0, end), entry)) {
            entries.push_back(std::move(entry));
        }
        text.remove_prefix(end + 1);
    }
    return entries;
}

std::string TemporaryRecordFile()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base folder specification: a relative path is to be ignored.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/flashlane/temporaries";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/flashlane/temporaries";
    }
    // ChangeRecord takes the empty name as a failure before it touches the disk.
    return "";
}

bool RecordTemporary(int descriptor, const std::string& path, RecordedTemporary::Kind kind)
{
    struct stat status {};
    std::error_code error;
    // A relative path is completed with the current folder, so that a later process started
    // elsewhere finds the same place.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (fstat(descriptor, &status) != 0 || error) {
        return false;
    }
    // Not normalised: ".." after a link would name another folder.
    RecordedTemporary entry{kind, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                            absolute.string()};
    // The same limit as in UnescapeRecordPath, so no entry is written that could not be read back.
    if (entry.path.size() > kTemporaryRecordPathLimit) {
        return false;
    }
    bool added = false;
    ChangeRecord([&](std::vector<RecordedTemporary>& entries) {
        if (entries.size() >= kTemporaryRecordEntryLimit) {
            // A full record makes room by what no longer stands as recorded.
            std::erase_if(entries, [](const RecordedTemporary& old) { return !StandsAsRecorded(old); });
        }
        added = entries.size() < kTemporaryRecordEntryLimit;
        if (added) {
            entries.push_back(entry);
        }
        return added;
    });
    return added;
}

// Needs the descriptor still open. The match is by device and inode, so it works after the file
// was renamed to its final name or unlinked.
void ForgetTemporary(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return;
    }
    ChangeRecord([&status](std::vector<RecordedTemporary>& entries) {
        const auto gone = std::remove_if(entries.begin(), entries.end(), [&status](const RecordedTemporary& entry) {
            return IsSameObject(status, entry.device, entry.inode);
        });
        // Taken before the erase, which invalidates gone.
        const bool changed = gone != entries.end();
        entries.erase(gone, entries.end());
        return changed;
    });
}

void RemoveStaleTemporaries()
{
    ChangeRecord([](std::vector<RecordedTemporary>& entries) {
        const size_t before = entries.size();
        std::vector<RecordedTemporary> kept;
        for (RecordedTemporary& entry : entries) {
            const CleanUpOutcome outcome = RemoveIfStale(entry);
            // Held, not removed and unreachable entries stay for a later clean-up.
            if (outcome != CleanUpOutcome::kGone && outcome != CleanUpOutcome::kRemoved) {
                kept.push_back(std::move(entry));
            }
        }
        entries = std::move(kept);
        // Entries are only dropped here, never altered, so an equal count means there is nothing
        // to write.
        return entries.size() != before;
    });
}

}  // namespace flashlane
