#pragma once
// A file of the PC written under a fresh name beside the file it is to
// replace, and renamed over that file only once it is whole: until then, and
// after any failure, the file at the target path is exactly as it was. The
// fresh name is one of ours (engine/TemporaryNames.h), recorded and held
// until the file is committed or discarded. A file that replaces another keeps that file's
// mode; a new one gets the mode the user's umask gives. A commit renames,
// and a discard removes, the temporary only while its path still holds the
// file written (vxworks/atomicReplace.h): another program's file put there
// meanwhile is never taken for ours.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace flashlane {

class ReplacementFile {
public:
    // Whether Commit puts the bytes on the medium first: a file the user
    // keeps is synced, a work file that is gone again soon need not be.
    enum class Durability { kSynced, kCached };

    ReplacementFile() = default;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile() { Discard(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates a fresh empty file beside target ("<target>.tmp-" and a
    // suffix no file had), open for writing through Descriptor(). False, with
    // Error() set, when the folder cannot take it. Discards one created before.
    bool Create(const std::string& target);
    // The temporary file's path and descriptor; empty and -1 when there is none.
    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_descriptor; }
    // Closes the temporary file (its bytes put on the medium first when
    // synced) and renames it over the target. False, with Error() set, when a
    // step failed: the temporary file is then removed and the target left as
    // it was. Error() is ENOENT or EEXIST when the temporary's path no longer
    // holds the file written (gone, or another file stands there, which stays).
    bool Commit(Durability durability = Durability::kSynced);
    // As Commit, but never over a file: the temporary file takes the target
    // path when nothing stands there, otherwise the first free path of the
    // alternatives. Beside a file that stands at the target it takes that
    // file's mode (no more readable than the file it did not replace).
    // False with Error() EEXIST when every path is taken.
    bool CommitWithoutReplacing(const std::vector<std::string>& alternatives,
                                Durability durability = Durability::kSynced);
    // The path the last commit put the file at; empty before.
    const std::string& CommittedPath() const { return m_committed; }
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();
    // The errno of the step that failed last; 0 when none failed.
    int Error() const { return m_error; }

private:
    // Closes the whole temporary file with the mode of the file at the
    // target (when one stands there) and puts it in place with rename, which
    // gives the path it took, or false with errno set.
    bool Place(Durability durability, const std::function<bool(std::string&)>& rename);
    bool StillOurs() const;

    std::string m_target;
    std::string m_committed;
    std::string m_path;
    // The file written, as it was created: its device and inode.
    struct stat m_written {};
    int m_descriptor = -1;
    int m_error = 0;
};

// The sentence that names why a file of the PC could not be written, from
// the errno of the write that failed: a full disk is said plainly.
std::string LocalWriteFailure(const std::string& path, int error);

}  // namespace flashlane
