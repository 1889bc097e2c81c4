// The temporaries in progress, recorded in the data root.
#include "vxworks/VolumeTemporaryRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <utility>

#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

constexpr char kRecordFile[] = "/.temporaries";
// Where the record is kept while something other than a regular file stands
// at its own name or at the name it is rewritten through.
constexpr char kFallbackRecordFile[] = "/.temporaries.fallback";
constexpr char kFreshSuffix[] = ".new";
// The device and inode of an entry that has only its name.
constexpr char kUnknown[] = "-";

// The entries in progress of every record this process writes (the data
// root may be set again), each with its record's path.
struct Recorded {
    std::string record;
    TemporaryRecordEntry entry;
};

std::mutex recordLock;
std::vector<Recorded>& recorded()
{
    static std::vector<Recorded> entries;
    return entries;
}

// Where the start of a data root chose to keep its record.
struct Keeping {
    std::string root;
    std::string record;
    bool written = true;  // false: neither name could hold it, so it is kept for this run only
};

Keeping& keeping()
{
    static Keeping kept;
    return kept;
}

// The record of the current data root; under recordLock.
std::string recordPath()
{
    const std::string root = volumeDataRoot();
    return keeping().root == root ? keeping().record : root + kRecordFile;
}

// Whether a line of the record holds name whole.
bool holdsName(const std::string& name)
{
    return !name.empty() && name.size() <= kTemporaryRecordMaxName &&
           std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

using Kind = TemporaryRecordEntry::Kind;

bool isPlaceholder(const TemporaryRecordEntry& entry) { return entry.kind == Kind::Placeholder; }

// The entry of a file made at name, as its status gives it.
TemporaryRecordEntry madeEntry(const std::string& name, const struct stat& status, Kind kind)
{
    return {name, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), kind};
}

// Whether a new entry of name, a placeholder's or a temporary's, goes into
// record, else false with errno; under recordLock. Temporaries and
// placeholders are bounded apart, each by the writes in progress: a
// placeholder never takes a write's place.
bool admits(const std::string& record, const std::string& name, bool placeholder)
{
    if (!holdsName(name)) {
        errno = name.size() > kTemporaryRecordMaxName ? ENAMETOOLONG : EINVAL;
        return false;
    }
    const auto& entries = recorded();
    const auto held = std::count_if(entries.begin(), entries.end(), [&](const Recorded& r) {
        return r.record == record && isPlaceholder(r.entry) == placeholder;
    });
    if (static_cast<size_t>(held) >= kTemporaryRecordMaxWrites) {
        errno = ENFILE;
        return false;
    }
    return true;
}

// Replaces the record by text, written beside it and renamed over it, so
// that a kill while writing leaves the record before or after the change,
// never an empty one. 0, or why it failed (the record then as it was).
int replaceRecord(const std::string& record, const std::string& text)
{
    // The lock and the data root's own lock keep the name beside it to this
    // writer: whatever a kill left there goes first, and nothing is opened
    // through what a hand put there since the start.
    const std::string fresh = record + kFreshSuffix;
    unlink(fresh.c_str());
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    size_t written = 0;
    while (error == 0 && written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else {
            error = n < 0 ? errno : EIO;
        }
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(fresh.c_str(), record.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(fresh.c_str());
    }
    return error;
}

void appendNumber(std::string& text, uint64_t value)
{
    char digits[20];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// An entry's line at the end of text.
void appendLine(std::string& text, const TemporaryRecordEntry& entry)
{
    if (isPlaceholder(entry)) {
        text.append(kTemporaryRecordPlaceholderMark).append(" ");
    }
    if (entry.kind == Kind::NameOnly) {
        text.append(kUnknown).append(" ").append(kUnknown);
    } else {
        appendNumber(text, entry.device);
        text += ' ';
        appendNumber(text, entry.inode);
    }
    text.append(" ").append(entry.name).append("\n");
}

// What stands at path when it is something other than a regular file, else null.
const char* notAFile(const std::string& path)
{
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0 || S_ISREG(found.st_mode)) {
        return nullptr;
    }
    if (S_ISDIR(found.st_mode)) {
        return "a folder";
    }
    if (S_ISLNK(found.st_mode)) {
        return "a symbolic link";
    }
    if (S_ISFIFO(found.st_mode)) {
        return "a FIFO";
    }
    return S_ISSOCK(found.st_mode) ? "a socket" : "a device";
}

// The names a record at record is written at, each with what stands there
// when that is not a regular file; none when the record can be kept there.
std::vector<std::pair<std::string, const char*>> inTheWayOf(const std::string& record)
{
    std::vector<std::pair<std::string, const char*>> found;
    for (const std::string& name : {record, record + kFreshSuffix}) {
        if (const char* what = notAFile(name)) {
            found.emplace_back(name, what);
        }
    }
    return found;
}

// A rewrite of record that failed with error: kTemporaryRecordInTheWay
// where something other than a regular file stands at either of its names,
// each named on the console, else error.
int whyNotWritten(const std::string& record, int error)
{
    const auto blocking = inTheWayOf(record);
    for (const auto& [name, what] : blocking) {
        conPrintf("temporaryRecord - %s is %s in the way of the record of temporaries; remove or rename it: until "
                  "then no file is written\n",
                  name.c_str(), what);
    }
    return blocking.empty() ? error : kTemporaryRecordInTheWay;
}

// Writes the entries of one record whole, or removes it when there are
// none; under recordLock. 0, or why it failed.
int rewrite(const std::string& record)
{
    if (!keeping().written && keeping().record == record) {
        return 0;
    }
    std::string text;
    for (const Recorded& r : recorded()) {
        if (r.record == record) {
            appendLine(text, r.entry);
        }
    }
    // Nothing in progress leaves nothing behind.
    const int error = text.empty() ? (unlink(record.c_str()) == 0 || errno == ENOENT ? 0 : errno)
                                   : replaceRecord(record, text);
    return error == 0 ? 0 : whyNotWritten(record, error);
}

// Removes an entry and rewrites its record; under recordLock.
void drop(std::vector<Recorded>::iterator found)
{
    const std::string record = found->record;
    recorded().erase(found);
    rewrite(record);
}

// Adds a new entry to record, if it admits it, and rewrites the record;
// under recordLock. False with errno, the entry gone again, when either fails.
bool addEntry(const std::string& record, const TemporaryRecordEntry& entry)
{
    if (!admits(record, entry.name, isPlaceholder(entry))) {
        return false;
    }
    auto& entries = recorded();
    entries.push_back({record, entry});
    const int error = rewrite(record);
    if (error != 0) {
        entries.pop_back();
        errno = error;
        return false;
    }
    return true;
}

bool parseNumber(const std::string& text, uint64_t& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// One line's entry, or false for a line that is not one.
bool parseLine(const std::string& line, TemporaryRecordEntry& entry)
{
    const std::string mark = std::string(kTemporaryRecordPlaceholderMark) + ' ';
    const size_t start = line.starts_with(mark) ? mark.size() : 0;
    const size_t first = line.find(' ', start);
    const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    const std::string device = line.substr(start, first - start);
    const std::string inode = line.substr(first + 1, second - first - 1);
    if (start != 0) {
        entry.kind = Kind::Placeholder;
    } else if (device == kUnknown && inode == kUnknown) {
        entry.kind = Kind::NameOnly;
    }
    if (entry.kind != Kind::NameOnly && (!parseNumber(device, entry.device) || !parseNumber(inode, entry.inode))) {
        return false;
    }
    entry.name = line.substr(second + 1);
    return holdsName(entry.name);
}

// The record's text; none when it is not a regular file (a FIFO there
// would hold the start until someone wrote to it).
std::string readRecord(const std::string& record)
{
    std::string text;
    const int fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char chunk[4096];
        ssize_t got = 0;
        while (text.size() < kTemporaryRecordMaxBytes && (got = read(fd, chunk, sizeof chunk)) > 0) {
            text.append(chunk, std::min(static_cast<size_t>(got), kTemporaryRecordMaxBytes - text.size()));
        }
    }
    close(fd);
    return text;
}

// Whether the file found at an entry's name is still the one recorded.
bool asMade(const TemporaryRecordEntry& entry, const struct stat& found)
{
    if (!S_ISREG(found.st_mode)) {
        return false;
    }
    const bool empty = found.st_size == 0 && found.st_nlink == 1;
    const bool same =
        static_cast<uint64_t>(found.st_dev) == entry.device && static_cast<uint64_t>(found.st_ino) == entry.inode;
    switch (entry.kind) {
        case Kind::Temporary:
            return same;
        case Kind::NameOnly:
            // Killed between its exclusive creation and its entry's completion,
            // before a byte was written: an empty file of our name and no other.
            return empty;
        case Kind::Placeholder:
            // At the user's chosen name: written into, or given another name,
            // it holds what is no longer ours alone.
            return same && empty;
    }
    return false;
}

// Removes the entry's file when it is still the one recorded. A placeholder
// has the target's name, not ours: its record alone tells it.
void removeIfStillOurs(const TemporaryRecordEntry& entry, const std::function<bool(const std::string&)>& isOurs)
{
    std::string leaf;
    const int folder = ioOpenFolderOf(entry.name.c_str(), &leaf);
    if (folder < 0) {
        return;
    }
    struct stat found {};
    if ((isPlaceholder(entry) || isOurs(leaf)) && fstatat(folder, leaf.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        asMade(entry, found)) {
        unlinkat(folder, leaf.c_str(), 0);
    }
    close(folder);
}

// Removes the file at path only while it is a regular file: what a hand
// put at a record's name stays.
void removeIfRegular(const std::string& path)
{
    struct stat found {};
    if (lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode)) {
        unlink(path.c_str());
    }
}

// Where the record of root is kept until its next start: at its own name,
// else at the fallback, else in memory alone. What stands in the way is left
// as it is and named on the console, with what its being there costs.
Keeping chooseRecord(const std::string& root, const std::string& record, const std::string& fallback)
{
    const auto atRecord = inTheWayOf(record);
    if (atRecord.empty()) {
        return {root, record};
    }
    auto blocking = atRecord;
    const auto atFallback = inTheWayOf(fallback);
    blocking.insert(blocking.end(), atFallback.begin(), atFallback.end());
    const std::string meanwhile = atFallback.empty() ? "the record is kept in " + fallback
                                                     : "files left by a crash cannot be cleaned up";
    for (const auto& [name, what] : blocking) {
        conPrintf("temporaryRecordRemoveLeftovers() - %s is %s in the way of the record of temporaries; remove or "
                  "rename it: until then %s\n",
                  name.c_str(), what, meanwhile.c_str());
    }
    return atFallback.empty() ? Keeping{root, fallback} : Keeping{root, record, false};
}

}  // namespace

std::string temporaryRecordText(const std::vector<TemporaryRecordEntry>& entries)
{
    std::string text;
    for (const TemporaryRecordEntry& entry : entries) {
        appendLine(text, entry);
    }
    return text;
}

std::vector<TemporaryRecordEntry> temporaryRecordParse(const std::string& text)
{
    std::vector<TemporaryRecordEntry> entries;
    const size_t size = std::min(text.size(), kTemporaryRecordMaxBytes);
    size_t start = 0;
    while (start < size && entries.size() < kTemporaryRecordMaxEntries) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos || end >= size) {
            break;  // a line cut short by a crash or the bound
        }
        TemporaryRecordEntry entry;
        if (parseLine(text.substr(start, end - start), entry)) {
            entries.push_back(std::move(entry));
        }
        start = end + 1;
    }
    return entries;
}

bool temporaryRecordReserve(const std::string& name)
{
    std::lock_guard hold(recordLock);
    if (!addEntry(recordPath(), {name, 0, 0, Kind::NameOnly})) {
        // Not EEXIST, which the temporary's creation takes for its name being taken.
        errno = errno == EEXIST ? EIO : errno;
        return false;
    }
    return true;
}

bool temporaryRecordAdd(const std::string& name, const struct stat& status)
{
    // The caller's name and status are read before the lock is taken.
    const TemporaryRecordEntry made = madeEntry(name, status, Kind::Temporary);
    std::lock_guard hold(recordLock);
    const std::string record = recordPath();
    auto& entries = recorded();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Recorded& r) {
        return r.record == record && !isPlaceholder(r.entry) && r.entry.name == name;
    });
    if (found == entries.end()) {
        return addEntry(record, made);
    }
    found->entry = made;
    const int error = rewrite(record);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

void temporaryRecordDrop(const std::string& name)
{
    std::lock_guard hold(recordLock);
    auto& entries = recorded();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Recorded& r) { return !isPlaceholder(r.entry) && r.entry.name == name; });
    if (found != entries.end()) {
        drop(found);
    }
}

bool temporaryRecordAddPlaceholder(const std::string& name, const struct stat& status)
{
    const TemporaryRecordEntry made = madeEntry(name, status, Kind::Placeholder);
    std::lock_guard hold(recordLock);
    return addEntry(recordPath(), made);
}

void temporaryRecordDropPlaceholder(const std::string& name, const struct stat& status)
{
    const TemporaryRecordEntry made = madeEntry(name, status, Kind::Placeholder);
    std::lock_guard hold(recordLock);
    auto& entries = recorded();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Recorded& r) { return r.entry == made; });
    if (found != entries.end()) {
        drop(found);
    }
}

void temporaryRecordRemoveLeftovers(const std::function<bool(const std::string& fileName)>& isOurs)
{
    std::lock_guard hold(recordLock);
    const std::string root = volumeDataRoot();
    const std::string records[] = {root + kRecordFile, root + kFallbackRecordFile};
    // A run kept its record at either name, whichever was free then.
    for (const std::string& record : records) {
        for (const TemporaryRecordEntry& entry : temporaryRecordParse(readRecord(record))) {
            removeIfStillOurs(entry, isOurs);
        }
    }
    auto& entries = recorded();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Recorded& r) { return std::ranges::count(records, r.record) != 0; }),
                  entries.end());
    for (const std::string& record : records) {
        removeIfRegular(record);
    }
    keeping() = chooseRecord(root, records[0], records[1]);
}
