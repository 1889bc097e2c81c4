#pragma once
// A write's temporary beside the file it replaces, so that the file is either
// the old or the new one, never a part. The temporary's folder is opened once
// and held from the temporary's creation to its rename or removal; the
// temporary is created exclusively in it under a fresh name of ours
// (vxworks/atomicReplace.h). A commit flushes and syncs the bytes, gives the
// temporary the replaced file's permissions, checks that the temporary's name
// still holds the file written (the same device and inode) and renames it
// over the target within that folder, then syncs the folder. Whatever
// happens to the folder's path meanwhile (renamed, exchanged with another),
// the rename and a removal of the temporary happen where it was made, and
// another writer's file put at the temporary's name is never taken for ours.
// Temporaries on the volumes are recorded (vxworks/VolumeTemporaryRecord.h),
// by name before they are created and by device and inode once they are, so
// that the start after a kill at any instant removes them; a write the
// record cannot take is refused (too many in progress at once: said on the
// console). The empty placeholder that a commit without replacing makes at
// the target's name, on a file system without hard links, is recorded too,
// from its creation to the rename that takes its place; a commit whose
// placeholder the record cannot take fails. Used by one task at a time.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

class ReplaceTemporary {
public:
    // Beside target, a sensor name (vxworks/ioLib.h), whose folder is opened
    // beneath its volume. mode is a stdio writing mode ("w", "wb", "w+b").
    // permissions, as open()'s before the umask, are the file's whether it
    // replaces one or not; without them a new file gets 0666 before the
    // umask and a replaced one keeps its own.
    ReplaceTemporary(const char* target, const char* mode, std::optional<mode_t> permissions = std::nullopt);
    // Beside target, a name in the host folder open on folder (a board file);
    // the descriptor stays the caller's. Not recorded.
    ReplaceTemporary(int folder, const std::string& target, const char* mode);
    // Discards the temporary unless commit() succeeded.
    ~ReplaceTemporary();
    ReplaceTemporary(const ReplaceTemporary&) = delete;
    ReplaceTemporary& operator=(const ReplaceTemporary&) = delete;

    // The temporary's stream: null when it could not be created, and after commit or discard.
    FILE* stream() const { return stream_; }
    // The temporary's name beside the target, as target is spelt.
    const std::string& name() const { return name_; }
    // Why the temporary could not be created (an errno; ENFILE: too many
    // files are being written at once); 0 when it was.
    int error() const { return error_; }

    // Flushes, syncs and closes the stream and renames the temporary over the
    // target (replace), or onto it only where nothing stands at its name
    // (!replace, errno EEXIST otherwise); then syncs the folder. False when
    // a write, the flush, a sync or the rename failed, or when the
    // temporary's name no longer holds the file written (said on the
    // console): the target is then as it was (unless only the folder's sync
    // failed) and the temporary removed if it is still there, never another's
    // file at its name.
    bool commit(bool replace);
    // Closes and removes the temporary; the target stays as it was.
    void discard();

    // For tests, to act between a write and its commit: every commit first
    // calls hook with its temporary's name (as name() gives it); an empty
    // hook for none. Set while no commit runs.
    static void setCommitHookForTests(std::function<void(const std::string& name)> hook);
    // Likewise between a recorded temporary's creation and the completion
    // of its entry (its device and inode).
    static void setCreateHookForTests(std::function<void(const std::string& name)> hook);
    // Likewise once a recorded commit without replacing has made and
    // recorded its placeholder, before the rename; called with the
    // placeholder's name (the target's as the folder has it).
    static void setPlaceholderHookForTests(std::function<void(const std::string& name)> hook);

private:
    void create(const char* mode, bool record);
    // Creates the temporary exclusively, named in the record first when
    // record; its descriptor, or -1.
    int createFile(const char* mode, bool record);
    bool stillOurs() const;
    // Gives the temporary the permissions of the file it replaces, unless
    // the writer gave its own; true where there is none to keep.
    bool keepPermissions();
    bool renameOver(bool replace);
    // Renames onto the target only where nothing stands at its name.
    bool renameWithoutReplacing(const std::string& target);
    void removeIfOurs();
    void forget();

    int folder_ = -1;
    std::string target_;
    std::string targetLeaf_;
    std::string leaf_;
    std::string name_;
    std::optional<mode_t> permissions_;
    bool recorded_ = false;
    int error_ = 0;
    struct stat identity_ {};
    FILE* stream_ = nullptr;
};
