#include "engine/TemporaryNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "engine/TemporaryRecord.h"
#include "vxworks/atomicReplace.h"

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

std::function<void(const std::string&)>& PlaceholderHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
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
    // A kill before the rename leaves the placeholder to the next clean-up,
    // not as an empty file under the user's name that no record holds; the
    // hold keeps another Flashlane's clean-up from it meanwhile.
    const AtomicReplacePlaceholder placeholder{
        [](int descriptor, const char* path) {
            flock(descriptor, LOCK_EX | LOCK_NB);
            RecordTemporary(descriptor, path, RecordedTemporary::Kind::kFile);
            if (PlaceholderHook()) {
                PlaceholderHook()(path);
            }
            // One the record cannot take goes by the rename's end, as the temporaries do.
            return true;
        },
        [](int descriptor) { ForgetTemporary(descriptor); }};
    return atomicReplaceRenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), &placeholder) == 0;
}

void SimulateRenameWithoutLinksForTest(bool on)
{
    atomicReplaceSimulateWithoutLinksForTests(on);
}

void SetPlaceholderHookForTest(std::function<void(const std::string& path)> hook)
{
    PlaceholderHook() = std::move(hook);
}

}  // namespace flashlane
