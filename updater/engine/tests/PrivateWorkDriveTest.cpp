#include "engine/PrivateWorkDrive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "FlashlaneTestSupport.h"
#include "engine/LocalPath.h"

namespace flashlane {
namespace {

// The work drive is a fresh private folder in the user's cache folder, else
// in the system's temporary folder; where neither can take one, the drive
// stands for a folder that does not exist, never for the current folder.
TEST(PrivateWorkDriveTest, TheDriveIsAFreshPrivateFolderOrNone)
{
    flashlane_test::EngineTempFolder folder;
    folder.Write("a-file", "");
    const std::string unmakeable = folder.File("a-file/below");
    struct Case {
        const char* name;
        std::string cache, temporary;
        std::string expectedParent;  // empty: no folder is made
    };
    const Case cases[] = {
        {"the user's cache folder", folder.File("cache"), folder.File("tmp"), folder.File("cache/flashlane")},
        {"no cache folder can be made", unmakeable, folder.File("tmp"), folder.File("tmp")},
        {"no folder can be made", unmakeable, unmakeable, ""},
    };
    std::filesystem::create_directories(folder.File("tmp"));
    const std::string rootBefore = LocalDriveRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const flashlane_test::ScopedVariable cache("XDG_CACHE_HOME", c.cache.c_str());
        const flashlane_test::ScopedVariable temporary("TMPDIR", c.temporary.c_str());
        std::string made;
        {
            PrivateWorkDrive drive;
            EXPECT_EQ(drive.Create(), !c.expectedParent.empty());
            made = LocalDriveRoot();
            if (c.expectedParent.empty()) {
                EXPECT_TRUE(drive.Path().empty());
                EXPECT_FALSE(std::filesystem::exists(made)) << made;
                EXPECT_EQ(LocalPath("C:\\Bootup.txt").rfind(made, 0), 0u);
                continue;
            }
            EXPECT_EQ(made, drive.Path());
            EXPECT_EQ(std::filesystem::path(made).parent_path().string(), c.expectedParent);
            struct stat status {};
            ASSERT_EQ(stat(made.c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
        EXPECT_FALSE(std::filesystem::exists(made));
        EXPECT_EQ(LocalDriveRoot(), rootBefore);
    }
}

}  // namespace
}  // namespace flashlane
