// Temporaries' names and their creation.
#include "vxworks/atomicReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

constexpr char kTemporaryPrefix[] = ".lmsx~";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporaryDigits = 16;
// Names taken one after another before create gives up: only a folder full
// of our own names, or a create that keeps reporting EEXIST, gets that far.
constexpr int kCreateTries = 16;

// A number no earlier call in this process gave: a count scattered by a
// bijection (splitmix64) from a start drawn at random, so that processes
// draw different names too.
uint64_t freshNumber()
{
    static const uint64_t start = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<uint64_t> count{0};
    uint64_t z = start + count.fetch_add(1, std::memory_order_relaxed) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::atomic<bool> simulateWithoutLinks{false};
std::atomic<bool> simulateWithoutFlag{false};

int renameWithFlag(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (simulateWithoutLinks || simulateWithoutFlag) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

int linkSecondName(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (simulateWithoutLinks) {
        errno = EPERM;
        return -1;
    }
    return linkat(fromFolder, from, toFolder, to, 0);
}

void removeIfHolds(int folder, const char* name, const struct stat& ours)
{
    if (atomicReplaceHoldsFile(folder, name, ours)) {
        unlinkat(folder, name, 0);
    }
}

// Renames from over the placeholder ours while it still stands at to. 0, or
// why not: EEXIST where another program put its file there meanwhile, which
// stays.
int renameOverOurs(int fromFolder, const char* from, int toFolder, const char* to, const struct stat& ours)
{
    if (!atomicReplaceHoldsFile(toFolder, to, ours)) {
        return EEXIST;
    }
    if (renameat(fromFolder, from, toFolder, to) != 0) {
        const int error = errno;
        removeIfHolds(toFolder, to, ours);
        return error;
    }
    return 0;
}

// Without links: an empty file of ours made exclusively at to takes the name
// first, and the rename replaces it only while it stands there still.
int renameOverPlaceholder(int fromFolder, const char* from, int toFolder, const char* to,
                          const AtomicReplacePlaceholder* record)
{
    const int placeholder = openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) {
        return -1;
    }
    struct stat ours {};
    int error = 0;
    if (fstat(placeholder, &ours) != 0) {
        error = errno;
    } else if (record != nullptr && record->made && !record->made(placeholder, to)) {
        error = errno;
        removeIfHolds(toFolder, to, ours);
    } else {
        error = renameOverOurs(fromFolder, from, toFolder, to, ours);
        if (record != nullptr && record->ended) {
            record->ended(placeholder);
        }
    }
    close(placeholder);
    errno = error;
    return error == 0 ? 0 : -1;
}

}  // namespace

bool atomicReplaceHoldsFile(int folder, const char* name, const struct stat& written)
{
    struct stat standing {};
    if (fstatat(folder, name, &standing, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (standing.st_dev != written.st_dev || standing.st_ino != written.st_ino) {
        errno = EEXIST;
        return false;
    }
    return true;
}

int atomicReplaceRenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to,
                                        const AtomicReplacePlaceholder* placeholder)
{
    if (renameWithFlag(fromFolder, from, toFolder, to) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return -1;
    }
    // A file system without the flag: a second link refuses a taken name too.
    if (linkSecondName(fromFolder, from, toFolder, to) == 0) {
        unlinkat(fromFolder, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return -1;
    }
    return renameOverPlaceholder(fromFolder, from, toFolder, to, placeholder);
}

void atomicReplaceSimulateWithoutLinksForTests(bool on) { simulateWithoutLinks = on; }

void atomicReplaceSimulateWithoutFlagForTests(bool on) { simulateWithoutFlag = on; }

std::string atomicReplaceFolderPrefix(const std::string& target)
{
    size_t end = target.find_last_of("/\\");
    if (end == std::string::npos) {
        end = target.rfind(':');
    }
    return end == std::string::npos ? std::string() : target.substr(0, end + 1);
}

std::string atomicReplaceTemporary(const std::string& target)
{
    char digits[kTemporaryDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(freshNumber()));
    return atomicReplaceFolderPrefix(target) + kTemporaryPrefix + digits + kTemporarySuffix;
}

bool atomicReplaceIsTemporary(const std::string& fileName)
{
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    const size_t suffix = sizeof kTemporarySuffix - 1;
    if (fileName.size() != prefix + kTemporaryDigits + suffix || !fileName.starts_with(kTemporaryPrefix) ||
        !fileName.ends_with(kTemporarySuffix)) {
        return false;
    }
    const std::string digits = fileName.substr(prefix, kTemporaryDigits);
    return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool atomicReplaceNamesTemporary(const std::string& sensorName)
{
    std::string leaf = sensorName.substr(atomicReplaceFolderPrefix(sensorName).size());
    std::transform(leaf.begin(), leaf.end(), leaf.begin(), [](unsigned char c) { return std::tolower(c); });
    return atomicReplaceIsTemporary(leaf);
}

std::string atomicReplaceCreate(const std::string& target, const std::function<bool(const char* temporary)>& create)
{
    for (int tries = 0; tries < kCreateTries; ++tries) {
        std::string temporary = atomicReplaceTemporary(target);
        if (create(temporary.c_str())) {
            return temporary;
        }
        if (errno != EEXIST) {
            return std::string();
        }
    }
    return std::string();
}
