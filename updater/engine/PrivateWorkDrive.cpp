/*
 * Gives the local drive a temporary folder as its root for the lifetime of one object. Create
 * tries the candidate folders in order and roots the drive in the first that works; the destructor
 * removes the folder and puts the former root back.
 */
#include "engine/PrivateWorkDrive.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/LocalPath.h"

namespace flashlane {

namespace {

constexpr const char* kWorkFolderName = "/flashlane-work";
// Where the drive stands when no work folder can be made: nothing is there.
constexpr const char* kNoWorkFolder = "/flashlane-work.none";
constexpr const char* kNoCandidate = "/nonexistent";

// The folders that may hold the work folder, the user's own first.
std::vector<std::string> WorkDriveCandidates()
{
    std::vector<std::string> folders;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CACHE_HOME is passed over like an unset one, and HOME is tried instead.
    if (cache != nullptr && cache[0] == '/') {
        folders.push_back(std::string(cache) + "/flashlane");
    } else if (home != nullptr && home[0] == '/') {
        folders.push_back(std::string(home) + "/.cache/flashlane");
    }
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) {
        folders.push_back(temporary.string());
    }
    return folders;
}

bool MakeWorkDriveParent(const std::string& folder)
{
    std::error_code error;
    // The error is not looked at, because the stat below decides: a folder that already exists is
    // just as good.
    std::filesystem::create_directories(folder, error);
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

PrivateWorkDrive::~PrivateWorkDrive()
{
    m_folder.Remove();
    if (m_rooted) {
        SetLocalDriveRoot(m_savedRoot);
    }
}

bool PrivateWorkDrive::Create()
{
    // Only the first call saves the root; a second one would save the work folder itself as the
    // root to restore.
    if (!m_rooted) {
        m_savedRoot = LocalDriveRoot();
        m_rooted = true;
    }
    const std::vector<std::string> folders = WorkDriveCandidates();
    for (const std::string& folder : folders) {
        if (MakeWorkDriveParent(folder) && m_folder.Create(folder + kWorkFolderName)) {
            SetLocalDriveRoot(m_folder.Path());
            return true;
        }
    }
    SetLocalDriveRoot((folders.empty() ? std::string(kNoCandidate) : folders.front()) + kNoWorkFolder);
    return false;
}

}  // namespace flashlane
