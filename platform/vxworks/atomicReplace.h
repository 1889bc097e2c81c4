#pragma once
// The temporaries that every write through one uses (vxworks/ReplaceTemporary.h,
// board/AtomicFile.h, the FTP server's uploads, the board's files): their
// names and their exclusive creation.
//
// Each write has a temporary of its own, created exclusively under a fresh
// name of ours, so that two writers of one file never share one: each
// commits a whole file or nothing, and the last whole one wins. After a
// crash, only what a write recorded as its own is removed
// (vxworks/VolumeTemporaryRecord.h), never a file by its name alone.
#include <sys/stat.h>

#include <functional>
#include <string>

// target up to and with its last slash (of either kind), else up to and with
// the colon after a device name ("host:"); empty for a name in the current folder.
std::string atomicReplaceFolderPrefix(const std::string& target);
// A fresh name for a temporary beside target, in target's folder (a host
// path, or a sensor name: "/Tffs0/a/b", "host:b", "b"). Its last component
// is ".lmsx~<16 hex digits>.tmp": no other call in this process gives it, a
// user's file is unlikely to have it, and its length does not depend on
// target's, so any name the folder takes has a temporary that fits.
std::string atomicReplaceTemporary(const std::string& target);
// Whether a file name (its last component only) is one atomicReplaceTemporary gives.
bool atomicReplaceIsTemporary(const std::string& fileName);
// Whether a sensor name's last component is spelt like a temporary's in any
// case (the volumes match names case-blind): a destination given from
// outside (an upload, a decompression, a copy) must not take such a name.
bool atomicReplaceNamesTemporary(const std::string& sensorName);
// Creates a temporary of its own beside target: create makes the file it is
// given exclusively (O_CREAT | O_EXCL, so never through a link or over
// anything standing there) and returns whether it did; a name that is taken
// (errno EEXIST) is followed by a fresh one. The name created, or empty when
// create failed otherwise (errno as it left it) or no fresh name was free.
std::string atomicReplaceCreate(const std::string& target, const std::function<bool(const char* temporary)>& create);

// Renames from (in fromFolder) onto to (in toFolder) only where nothing
// stands at to, never replacing a file put there meanwhile; the folders as
// the *at calls take them (AT_FDCWD for paths). The file system's
// no-replace rename where it has one; else a second link and the old name's
// removal; where it has no hard links either (exFAT through FUSE), a
// placeholder of ours made exclusively at to, which the rename replaces only
// while it is still the one made. 0, or -1 with errno (EEXIST where
// something stands at to, otherwise the cause of the step that failed).
// A caller that records what it makes (so that a kill leaves nothing no
// record holds) passes placeholder: made once the placeholder stands at to,
// open on descriptor, before the rename; false (errno set) where it must not
// stay, unrecorded: it is then removed and the rename fails with that errno.
// ended once the rename took its place or it is gone, after a made that
// returned true.
struct AtomicReplacePlaceholder {
    std::function<bool(int descriptor, const char* to)> made;
    std::function<void(int descriptor)> ended;
};
int atomicReplaceRenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to,
                                        const AtomicReplacePlaceholder* placeholder = nullptr);
// Tests: while on, the rename above acts as on a file system without the
// no-replace flag (EINVAL) and without hard links (EPERM).
void atomicReplaceSimulateWithoutLinksForTests(bool on);
// Tests: while on, it acts as on one without the flag but with hard links
// (NFS, older kernels' FAT and CIFS mounts).
void atomicReplaceSimulateWithoutFlagForTests(bool on);

// Whether name (in folder, as the *at calls take it; a link not followed)
// still holds the file written, as fstat gave it: the same device and inode.
// A commit renames, and a removal removes, only such a name: another
// writer's file put there meanwhile is never taken for ours. False with
// errno ENOENT where nothing stands there, EEXIST where another file does.
bool atomicReplaceHoldsFile(int folder, const char* name, const struct stat& written);
