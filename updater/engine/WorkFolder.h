#pragma once
// A private folder of one operation, made fresh beside the file the
// operation writes ("<file>.tmp-XXXXXX", engine/TemporaryNames.h): the
// operation's work files take the sensor's names there, never in the user's
// folder, where a file of the same name (in any letter case) may be the
// user's own. Recorded and held while it exists (so that a kill leaves it
// to the next clean-up), removed with all it holds at the end.
#include <string>

namespace flashlane {

class WorkFolder {
public:
    WorkFolder() = default;
    // Removes the folder and everything in it.
    ~WorkFolder() { Remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes the folder beside the file (a local path). False, with Error()
    // set, when the file's folder cannot take it. Removes one made before.
    bool Create(const std::string& besideFile);
    // The folder's local path, without a trailing separator; empty when none.
    const std::string& Path() const { return m_path; }
    // Removes the folder and everything in it, if the path still names the
    // folder made (same device and inode); errors are ignored.
    void Remove();
    // The errno of the failed Create; 0 when none failed.
    int Error() const { return m_error; }

private:
    std::string m_path;
    int m_hold = -1;
    int m_error = 0;
};

}  // namespace flashlane
