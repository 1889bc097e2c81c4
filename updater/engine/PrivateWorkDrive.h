#pragma once
// The running Flashlane's own work folder as the drive "C:" (engine/LocalPath.h):
// the operations' files under the sensor's names (the query's Bootup.txt,
// HWCONFIG.KEY and system archive, the restore's unpacked backup) go there,
// never into the working folder or another folder of the user's. The folder
// is made fresh and private (mode 0700) in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache, else the system's temporary folder),
// recorded and held as every work folder of ours is (engine/WorkFolder.h),
// so that what a killed Flashlane left there goes at the next start.
#include <string>

#include "engine/WorkFolder.h"

namespace flashlane {

class PrivateWorkDrive {
public:
    PrivateWorkDrive() = default;
    // Removes the folder with all it holds and gives the drive back the
    // root it had before Create.
    ~PrivateWorkDrive();
    PrivateWorkDrive(const PrivateWorkDrive&) = delete;
    PrivateWorkDrive& operator=(const PrivateWorkDrive&) = delete;

    // Makes the folder and the drive root it. False when no folder can be
    // made: the drive then stands for a folder that does not exist, so an
    // operation's writes fail rather than land among the user's files.
    bool Create();
    // The folder's path; empty when none was made.
    const std::string& Path() const { return m_folder.Path(); }

private:
    WorkFolder m_folder;
    std::string m_savedRoot;
    bool m_rooted = false;
};

}  // namespace flashlane
