#pragma once
// The PC side's paths as the updater's operations write them: a drive work
// folder ("C:"), backslash separators, names that Windows finds without
// regard to letter case. This is the one place where they become paths of
// this machine.
#include <string>

namespace flashlane {

// The folder that a drive ("C:", any letter) stands for; the current folder
// until set. The program sets it at start-up to a private folder of its run
// (engine/PrivateWorkDrive.h), tests per test.
void SetLocalDriveRoot(const std::string& folder);
const std::string& LocalDriveRoot();

// The path of this machine for a path in Windows form: a leading drive
// becomes the drive root, every "\" a "/", and each name that exists in
// another letter case is taken in the case found (an exact match first).
// Names that do not exist stay as given, so the result also names files
// still to be made. A trailing separator is kept.
std::string LocalPath(const std::string& windowsPath);

}  // namespace flashlane
