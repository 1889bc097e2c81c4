#include "engine/TemporaryNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "engine/WorkFolder.h"

namespace flashlane {
namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a killed backup or download of ours left goes; everything else in
// the folder stays, the user's files that look like ours and what a running
// operation (of another Flashlane) holds included.
TEST(TemporaryNamesTest, OnlyOurTemporariesThatNothingHoldsAreRemoved)
{
    flashlane_test::EngineTempFolder folder;
    const auto file = [&](const std::string& name) { return folder.Write(name, "bytes of " + name); };
    const std::vector<std::string> stale = {
        "old.bk.tmp-AbC123",               // a backup's archive
        "old.bk.tmp-X1y2Z3.tmp-q9W8e7",    // the update page's archive within its own
        "old.bk.tmp-Qw3rTy",               // a backup's work folder
        "BOOTROM.BIN.tmp-a1B2c3",          // a download into the folder
    };
    for (const std::string& name : stale) {
        file(name);
    }
    std::filesystem::remove(folder.File("old.bk.tmp-Qw3rTy"));
    std::filesystem::create_directory(folder.File("old.bk.tmp-Qw3rTy"));
    file("old.bk.tmp-Qw3rTy/BOOTROM.BIN");
    file("old.bk.tmp-Qw3rTy/SensorInfo");

    std::vector<std::string> kept = {"notes.tmp",          "old.bk",          "old.bk.tmp",
                                     "old.bk.tmp-12345",   "old.bk.tmp-abcdefg", "old.bk.tmp_abcdef",
                                     "old.bk.tmp-ab_def",  ".tmp-abcdef",     "user.txt"};
    for (const std::string& name : kept) {
        file(name);
    }
    // A link of our naming is not followed, nor is what it names removed; a
    // pipe is never opened.
    ASSERT_EQ(symlink(folder.File("user.txt").c_str(), folder.File("link.tmp-Abc123").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.File("pipe.tmp-Abc123").c_str(), 0600), 0);
    kept.push_back("link.tmp-Abc123");
    kept.push_back("pipe.tmp-Abc123");
    // What running operations hold.
    std::string heldFile;
    const int held = CreateTemporaryFile(folder.File("new.bk"), heldFile);
    ASSERT_GE(held, 0);
    WorkFolder work;
    ASSERT_TRUE(work.Create(folder.File("new.bk")));
    kept.push_back(std::filesystem::path(heldFile).filename().string());
    kept.push_back(std::filesystem::path(work.Path()).filename().string());
    std::sort(kept.begin(), kept.end());

    RemoveStaleTemporaries(folder.path());
    EXPECT_EQ(Names(folder.path()), kept);
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("user.txt")), "bytes of user.txt");
    close(held);
}

}  // namespace
}  // namespace flashlane
