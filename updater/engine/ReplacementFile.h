#pragma once
// A file of the PC written under a fresh name beside the file it is to
// replace, and renamed over that file only once it is whole: until then, and
// after any failure, the file at the target path is exactly as it was.
#include <string>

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
    // it was.
    bool Commit(Durability durability = Durability::kSynced);
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();
    // The errno of the step that failed last; 0 when none failed.
    int Error() const { return m_error; }

private:
    std::string m_target;
    std::string m_path;
    int m_descriptor = -1;
    int m_error = 0;
};

// The sentence that names why a file of the PC could not be written, from
// the errno of the write that failed: a full disk is said plainly.
std::string LocalWriteFailure(const std::string& path, int error);

}  // namespace flashlane
