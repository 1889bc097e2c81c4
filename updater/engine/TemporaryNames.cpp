#include "engine/TemporaryNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace flashlane {

namespace {

constexpr std::string_view kMarker = ".tmp-";
constexpr size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;

bool IsSuffixCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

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

// Removes the entry of the folder when it is a file or folder of ours that
// nothing holds, and still the one that was looked at.
void RemoveIfStale(int folder, const std::string& folderPath, const std::string& name)
{
    struct stat seen {};
    if (fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || seen.st_uid != geteuid() ||
        !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode))) {
        return;
    }
    const bool isFolder = S_ISDIR(seen.st_mode);
    const int descriptor = openat(folder, name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
    if (descriptor < 0) {
        return;
    }
    struct stat held {};
    struct stat now {};
    const bool stale = flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fstat(descriptor, &held) == 0 &&
                       SameFile(held, seen) && fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                       SameFile(now, seen);
    if (stale && isFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folderPath + "/" + name, ignored);
    } else if (stale) {
        unlinkat(folder, name.c_str(), 0);
    }
    close(descriptor);
}

}  // namespace

bool IsTemporaryName(std::string_view name)
{
    if (name.size() <= kMarker.size() + kSuffixLength) {
        return false;
    }
    const size_t suffix = name.size() - kSuffixLength;
    if (name.substr(suffix - kMarker.size(), kMarker.size()) != kMarker) {
        return false;
    }
    for (const char c : name.substr(suffix)) {
        if (!IsSuffixCharacter(c)) {
            return false;
        }
    }
    return true;
}

int CreateTemporaryFile(const std::string& target, std::string& path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = FreshName(target);
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            return -1;
        }
        if (descriptor >= 0 && Hold(descriptor)) {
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
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

void RemoveStaleTemporaries(const std::string& folder)
{
    const std::string path = folder.empty() ? "." : folder;
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (IsTemporaryName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : names) {
        RemoveIfStale(dirfd(listing), path, name);
    }
    closedir(listing);
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    // A file system without the flag: a second link refuses a taken name too.
    if (link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    unlink(from.c_str());
    return true;
}

}  // namespace flashlane
