#include "engine/TemporaryNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "engine/TemporaryRecord.h"

namespace flashlane {

namespace {

constexpr std::string_view kMarker = ".tmp-";
constexpr size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;

// Takes the hold of what was just created under a fresh name. False (the
// descriptor closed) when a clean-up took it first and removes it: the
// caller then tries another name. A file system without locks holds nothing.
bool Hold(int descriptor)
{
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(descriptor);
        return false;
    }
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && status.st_nlink == 0) {
        close(descriptor);
        return false;
    }
    return true;
}

std::string FreshName(const std::string& target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name = target + std::string(kMarker);
    for (size_t i = 0; i < kSuffixLength; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::atomic<bool> simulateWithoutLinks{false};

int RenameWithFlag(const char* from, const char* to)
{
    if (simulateWithoutLinks) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int LinkSecondName(const char* from, const char* to)
{
    if (simulateWithoutLinks) {
        errno = EPERM;
        return -1;
    }
    return link(from, to);
}

// Without links: an empty file of ours made exclusively at to takes the name
// first, and the rename replaces it only while it stands there still.
bool RenameOverPlaceholder(const std::string& from, const std::string& to)
{
    const int placeholder = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) {
        return false;
    }
    struct stat ours {};
    struct stat standing {};
    int error = 0;
    if (fstat(placeholder, &ours) != 0) {
        error = errno;
    } else if (lstat(to.c_str(), &standing) != 0 || !SameFile(ours, standing)) {
        // Another program put its file there meanwhile: it stays.
        close(placeholder);
        errno = EEXIST;
        return false;
    } else if (rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
    }
    if (error != 0 && lstat(to.c_str(), &standing) == 0 && SameFile(ours, standing)) {
        unlink(to.c_str());
    }
    close(placeholder);
    errno = error;
    return error == 0;
}

}  // namespace

int CreateTemporaryFile(const std::string& target, std::string& path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = FreshName(target);
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            return -1;
        }
        if (descriptor >= 0 && Hold(descriptor)) {
            RecordTemporary(descriptor, path, RecordedTemporary::Kind::kFile);
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

int CreateTemporaryFolder(const std::string& target, std::string& path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string pattern = target + std::string(kMarker) + std::string(kSuffixLength, 'X');
        if (mkdtemp(pattern.data()) == nullptr) {
            return -1;
        }
        path = pattern;
        const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) {
            const int error = errno;
            rmdir(path.c_str());
            errno = error;
            return -1;
        }
        if (Hold(descriptor)) {
            RecordTemporary(descriptor, path, RecordedTemporary::Kind::kFolder);
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (RenameWithFlag(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    // A file system without the flag: a second link refuses a taken name too.
    if (LinkSecondName(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    return RenameOverPlaceholder(from, to);
}

void SimulateRenameWithoutLinksForTest(bool on)
{
    simulateWithoutLinks = on;
}

}  // namespace flashlane
