// A temporary in a held folder, renamed over its target only while it is still the file written.
#include "vxworks/ReplaceTemporary.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

// open()'s access for a stdio writing mode.
int accessOf(const char* mode) { return std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY; }

// The bytes must be on the medium before the rename makes them the file.
bool flushAndSync(FILE* stream)
{
    return std::fflush(stream) == 0 && std::ferror(stream) == 0 && fsync(fileno(stream)) == 0;
}

// Some file systems cannot sync a folder (EINVAL): there the rename is as
// durable as they make it.
bool syncFolder(int folder) { return fsync(folder) == 0 || errno == EINVAL; }

// A write refused because the record of temporaries holds as many as the
// servers' caps allow at once: the writer's own report of a file it could
// not open would not say why. (A record that cannot be written, on a full
// or broken disk, refuses the write as the disk would.)
void sayIfTooMany(const std::string& target, int error)
{
    if (error == ENFILE) {
        conPrintf("ReplaceTemporary - %s not written: too many files are being written at once\n", target.c_str());
    }
}

std::function<void(const std::string&)>& commitHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<void(const std::string&)>& createHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::function<void(const std::string&)>& placeholderHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

void ReplaceTemporary::setCommitHookForTests(std::function<void(const std::string& name)> hook)
{
    commitHook() = std::move(hook);
}

void ReplaceTemporary::setCreateHookForTests(std::function<void(const std::string& name)> hook)
{
    createHook() = std::move(hook);
}

void ReplaceTemporary::setPlaceholderHookForTests(std::function<void(const std::string& name)> hook)
{
    placeholderHook() = std::move(hook);
}

ReplaceTemporary::ReplaceTemporary(const char* target, const char* mode, std::optional<mode_t> permissions)
    : permissions_(permissions)
{
    if (target == nullptr || mode == nullptr) {
        error_ = EINVAL;
        return;
    }
    target_ = target;
    folder_ = ioOpenFolderOf(target, &targetLeaf_);
    if (folder_ >= 0) {
        create(mode, true);
    } else {
        error_ = errno;
    }
}

ReplaceTemporary::ReplaceTemporary(int folder, const std::string& target, const char* mode)
    : target_(target), targetLeaf_(target.substr(atomicReplaceFolderPrefix(target).size()))
{
    folder_ = mode != nullptr ? fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
    if (folder_ >= 0) {
        create(mode, false);
    } else {
        error_ = mode != nullptr ? errno : EINVAL;
    }
}

ReplaceTemporary::~ReplaceTemporary()
{
    discard();
    if (folder_ >= 0) {
        close(folder_);
    }
}

int ReplaceTemporary::createFile(const char* mode, bool record)
{
    const size_t prefix = atomicReplaceFolderPrefix(target_).size();
    int fd = -1;
    bool refused = false;
    name_ = atomicReplaceCreate(target_, [&](const char* temporary) {
        // Named in the record before it exists, so that a kill at any
        // instant leaves no temporary the next start does not know.
        if (record && !temporaryRecordReserve(temporary)) {
            refused = true;
            return false;
        }
        fd = openat(folder_, temporary + prefix, accessOf(mode) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    permissions_.value_or(0666));
        if (fd < 0 && record) {
            const int error = errno;
            temporaryRecordDrop(temporary);
            errno = error;
        }
        return fd >= 0;
    });
    if (fd < 0) {
        error_ = errno;
        if (refused) {
            sayIfTooMany(target_, error_);
        }
        return -1;
    }
    leaf_ = name_.substr(prefix);
    recorded_ = record;
    return fd;
}

void ReplaceTemporary::create(const char* mode, bool record)
{
    const int fd = createFile(mode, record);
    if (fd < 0) {
        return;
    }
    if (fstat(fd, &identity_) != 0) {
        error_ = errno;
        close(fd);
        unlinkat(folder_, leaf_.c_str(), 0);
        forget();
        return;
    }
    if (createHook()) {
        createHook()(name_);
    }
    if (record && !temporaryRecordAdd(name_, identity_)) {
        error_ = errno;
        sayIfTooMany(target_, error_);
        close(fd);
        removeIfOurs();
        return;
    }
    stream_ = fdopen(fd, mode);
    if (stream_ == nullptr) {
        error_ = errno;
        close(fd);
        removeIfOurs();
        return;
    }
    // Used by one task at a time, as ioFopen's streams are (vxworks/ioLib.cpp).
    __fsetlocking(stream_, FSETLOCKING_BYCALLER);
}

bool ReplaceTemporary::stillOurs() const { return atomicReplaceHoldsFile(folder_, leaf_.c_str(), identity_); }

bool ReplaceTemporary::commit(bool replace)
{
    if (stream_ == nullptr) {
        return false;
    }
    if (commitHook()) {
        commitHook()(name_);
    }
    bool ok = flushAndSync(stream_) && (!replace || keepPermissions());
    ok = std::fclose(std::exchange(stream_, nullptr)) == 0 && ok;
    if (!ok) {
        removeIfOurs();
        return false;
    }
    if (!stillOurs()) {
        conPrintf("ReplaceTemporary::commit() - %s no longer holds the file written; %s left as it was\n",
                  name_.c_str(), target_.c_str());
        forget();
        return false;
    }
    if (!renameOver(replace)) {
        removeIfOurs();
        return false;
    }
    forget();
    return syncFolder(folder_);
}

bool ReplaceTemporary::keepPermissions()
{
    struct stat old {};
    const std::string target = ioNameIn(folder_, targetLeaf_);
    if (permissions_ || fstatat(folder_, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) {
        return true;
    }
    return fchmod(fileno(stream_), old.st_mode & 07777) == 0;
}

bool ReplaceTemporary::renameOver(bool replace)
{
    // The target's name as the volume matches it, looked up in the folder now.
    const std::string target = ioNameIn(folder_, targetLeaf_);
    return replace ? renameat(folder_, leaf_.c_str(), folder_, target.c_str()) == 0 : renameWithoutReplacing(target);
}

bool ReplaceTemporary::renameWithoutReplacing(const std::string& target)
{
    if (!recorded_) {
        return atomicReplaceRenameWithoutReplacing(folder_, leaf_.c_str(), folder_, target.c_str()) == 0;
    }
    // The placeholder is recorded as soon as it stands at the target's name,
    // before the rename, so that a kill before the rename's end leaves it to
    // the next start rather than as an empty file of the user's name.
    std::string name;
    struct stat made {};
    const AtomicReplacePlaceholder placeholder{
        [&](int descriptor, const char* to) {
            name = atomicReplaceFolderPrefix(target_) + to;
            if (fstat(descriptor, &made) != 0 || !temporaryRecordAddPlaceholder(name, made)) {
                return false;
            }
            if (placeholderHook()) {
                placeholderHook()(name);
            }
            return true;
        },
        [&](int) { temporaryRecordDropPlaceholder(name, made); }};
    return atomicReplaceRenameWithoutReplacing(folder_, leaf_.c_str(), folder_, target.c_str(), &placeholder) == 0;
}

void ReplaceTemporary::discard()
{
    if (stream_ == nullptr) {
        return;
    }
    std::fclose(std::exchange(stream_, nullptr));
    removeIfOurs();
}

void ReplaceTemporary::removeIfOurs()
{
    if (stillOurs()) {
        unlinkat(folder_, leaf_.c_str(), 0);
    }
    forget();
}

void ReplaceTemporary::forget()
{
    if (recorded_) {
        temporaryRecordDrop(name_);
        recorded_ = false;
    }
}
