/*
 * Checks how Windows paths are turned into local ones below a temporary drive root. Real folders
 * and files are created first, because the spelling found on disk decides the case of the result;
 * parts that do not exist keep theirs. The drive root is global, so the test saves it and puts it
 * back.
 */
#include "engine/LocalPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FlashlaneTestSupport.h"

namespace flashlane {
namespace {

TEST(LocalPathTest, WindowsPathsLandUnderTheDriveRootInTheCaseFound)
{
    flashlane_test::EngineTempFolder folder;
    std::filesystem::create_directories(folder.File("Work/Temp_DeleteMe"));
    folder.Write("Work/Temp_DeleteMe/Bootup.txt", "x");
    // Two names differing only in case need a case-sensitive file system; the exact spelling must
    // win.
    folder.Write("Work/both", "lower");
    folder.Write("Work/BOTH", "upper");
    const std::string savedRoot = LocalDriveRoot();
    SetLocalDriveRoot(folder.path() + "/");
    const std::string root = folder.path();
    const std::pair<std::string, std::string> cases[] = {
        {"C:", root},
        {"C:\\", root + "/"},
        {"c:\\work\\TEMP_DELETEME\\bootup.TXT", root + "/Work/Temp_DeleteMe/Bootup.txt"},
        {"C:\\work\\temp_deleteMe\\", root + "/Work/Temp_DeleteMe/"},
        {"C:\\Work\\\\new\\file.bin", root + "/Work/new/file.bin"},
        {"C:\\Work\\both", root + "/Work/both"},
        {"C:\\Work\\BOTH", root + "/Work/BOTH"},
        {"D:/work/temp_deleteme", root + "/Work/Temp_DeleteMe"},
        {root + "/WORK/temp_deleteme/BOOTUP.TXT", root + "/Work/Temp_DeleteMe/Bootup.txt"},
        {"relative\\name", "relative/name"},
    };
    for (const auto& [windows, expected] : cases) {
        EXPECT_EQ(LocalPath(windows), expected) << windows;
    }
    SetLocalDriveRoot(savedRoot);
}

}  // namespace
}  // namespace flashlane
