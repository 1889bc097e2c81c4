// The temporaries in progress, recorded in the data root.
#include "vxworks/VolumeTemporaryRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "vxworks/ioLib.h"

namespace {

constexpr char kRecordFile[] = "/.temporaries";
constexpr size_t kMaxName = 1024;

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

std::string recordPath() { return volumeDataRoot() + kRecordFile; }

// Writes the entries of one record whole, replacing what it held, or
// removes it when there are none; under recordLock.
void rewrite(const std::string& record)
{
    std::vector<TemporaryRecordEntry> entries;
    for (const Recorded& r : recorded()) {
        if (r.record == record && entries.size() < kTemporaryRecordMaxEntries) {
            entries.push_back(r.entry);
        }
    }
    if (entries.empty()) {
        unlink(record.c_str());  // nothing in progress leaves nothing behind
        return;
    }
    // Written beside it and renamed over it, so that a kill while writing
    // leaves the record before or after the change, never an empty one. The
    // lock and the data root's own lock keep the name to this writer.
    const std::string text = temporaryRecordText(entries);
    const std::string fresh = record + ".new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (close(fd) != 0 || written < text.size() || rename(fresh.c_str(), record.c_str()) != 0) {
        unlink(fresh.c_str());
    }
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
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos || !parseNumber(line.substr(0, first), entry.device) ||
        !parseNumber(line.substr(first + 1, second - first - 1), entry.inode)) {
        return false;
    }
    entry.name = line.substr(second + 1);
    return !entry.name.empty() && entry.name.size() <= kMaxName &&
           std::none_of(entry.name.begin(), entry.name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string readRecord(const std::string& record)
{
    std::string text;
    const int fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char chunk[4096];
    ssize_t got = 0;
    while (text.size() < kTemporaryRecordMaxBytes && (got = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, std::min(static_cast<size_t>(got), kTemporaryRecordMaxBytes - text.size()));
    }
    close(fd);
    return text;
}

// Removes the entry's file when it is still the temporary recorded.
void removeIfStillOurs(const TemporaryRecordEntry& entry, const std::function<bool(const std::string&)>& isOurs)
{
    std::string leaf;
    const int folder = ioOpenFolderOf(entry.name.c_str(), &leaf);
    if (folder < 0) {
        return;
    }
    struct stat status {};
    if (isOurs(leaf) && fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        static_cast<uint64_t>(status.st_dev) == entry.device && static_cast<uint64_t>(status.st_ino) == entry.inode) {
        unlinkat(folder, leaf.c_str(), 0);
    }
    close(folder);
}

}  // namespace

std::string temporaryRecordText(const std::vector<TemporaryRecordEntry>& entries)
{
    std::string text;
    for (const TemporaryRecordEntry& entry : entries) {
        text += std::to_string(entry.device) + " " + std::to_string(entry.inode) + " " + entry.name + "\n";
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

void temporaryRecordAdd(const std::string& name, const struct stat& status)
{
    // The caller's name and status are read before the lock is taken.
    Recorded entry{recordPath(), {name, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)}};
    std::lock_guard hold(recordLock);
    const std::string record = entry.record;
    recorded().push_back(std::move(entry));
    rewrite(record);
}

void temporaryRecordDrop(const std::string& name, const struct stat& status)
{
    const TemporaryRecordEntry dropped{name, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    std::lock_guard hold(recordLock);
    auto& entries = recorded();
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Recorded& r) { return r.entry == dropped; });
    if (found == entries.end()) {
        return;
    }
    const std::string record = found->record;
    entries.erase(found);
    rewrite(record);
}

void temporaryRecordRemoveLeftovers(const std::function<bool(const std::string& fileName)>& isOurs)
{
    std::lock_guard hold(recordLock);
    const std::string record = recordPath();
    for (const TemporaryRecordEntry& entry : temporaryRecordParse(readRecord(record))) {
        removeIfStillOurs(entry, isOurs);
    }
    auto& entries = recorded();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Recorded& r) { return r.record == record; }),
                  entries.end());
    rewrite(record);
}
