#include "engine/ReplacementFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "engine/TemporaryRecord.h"

namespace flashlane {
namespace {

using flashlane_test::FileMode;
using flashlane_test::RenameWithoutLinks;
using flashlane_test::Umask;

std::vector<std::string> Names(const flashlane_test::EngineTempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file the user made private stays private when it is replaced, and a
// new file is as open as the user's umask makes new files: no wider (the
// user's other files are not readable to others either) and no narrower (a
// backup shared with colleagues stays shared).
TEST(ReplacementFileTest, ModeIsTheReplacedFilesOrTheOneTheUmaskGives)
{
    const struct {
        mode_t umask;
        std::optional<mode_t> before;  // the file at the target, when one stands there
        mode_t after;
    } cases[] = {
        {022, std::nullopt, 0644}, {002, std::nullopt, 0664}, {077, std::nullopt, 0600},
        {022, 0600, 0600},         {077, 0644, 0644},         {022, 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << ", before "
                                        << (c.before ? *c.before : 0));
        flashlane_test::EngineTempFolder folder;
        const std::string target = folder.File("sensor.bk");
        if (c.before) {
            folder.Write("sensor.bk", "older");
            chmod(target.c_str(), *c.before);
        }
        const Umask mask(c.umask);
        ReplacementFile file;
        ASSERT_TRUE(file.Create(target));
        ASSERT_EQ(write(file.Descriptor(), "new", 3), 3);
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(FileMode(target), c.after);
        EXPECT_EQ(flashlane_test::FileBytes(target), "new");
        EXPECT_EQ(Names(folder), std::vector<std::string>{"sensor.bk"});
    }
}

// Kept beside a file instead of over it: the first free name takes it, the
// file that stood there is as it was, and the copy beside it is as private.
// So too on a file system without the no-replace flag and without hard
// links (exFAT through FUSE).
TEST(ReplacementFileTest, CommitWithoutReplacingTakesTheFirstFreeName)
{
    const struct {
        const char* name;
        std::vector<std::string> standing;  // files there before, 0600 each
        std::string placed;
        mode_t mode;
    } cases[] = {
        {"nothing at the target", {}, "a.bk", 0644},
        {"the target taken", {"a.bk"}, "a.incomplete.bk", 0600},
        {"the first alternative taken too", {"a.bk", "a.incomplete.bk"}, "a.incomplete-2.bk", 0600},
    };
    const Umask mask(022);
    for (const auto& c : cases) {
        for (const bool withoutLinks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withoutLinks ? ", without links" : ""));
            const RenameWithoutLinks fileSystem(withoutLinks);
            flashlane_test::EngineTempFolder folder;
            for (const std::string& name : c.standing) {
                chmod(folder.Write(name, "older " + name).c_str(), 0600);
            }
            ReplacementFile file;
            ASSERT_TRUE(file.Create(folder.File("a.bk")));
            ASSERT_EQ(write(file.Descriptor(), "new", 3), 3);
            ASSERT_TRUE(
                file.CommitWithoutReplacing({folder.File("a.incomplete.bk"), folder.File("a.incomplete-2.bk")}));
            EXPECT_EQ(file.CommittedPath(), folder.File(c.placed));
            EXPECT_EQ(flashlane_test::FileBytes(folder.File(c.placed)), "new");
            EXPECT_EQ(FileMode(folder.File(c.placed)), c.mode);
            for (const std::string& name : c.standing) {
                EXPECT_EQ(flashlane_test::FileBytes(folder.File(name)), "older " + name);
                EXPECT_EQ(FileMode(folder.File(name)), 0600u);
            }
            EXPECT_EQ(Names(folder).size(), c.standing.size() + 1) << "nothing else is left";
        }
    }

    // Every name taken: nothing replaced, and the temporary file gone.
    const RenameWithoutLinks fileSystem(true);
    flashlane_test::EngineTempFolder folder;
    for (const char* name : {"a.bk", "a.incomplete.bk"}) {
        folder.Write(name, name);
    }
    ReplacementFile file;
    ASSERT_TRUE(file.Create(folder.File("a.bk")));
    EXPECT_FALSE(file.CommitWithoutReplacing({folder.File("a.incomplete.bk")}));
    EXPECT_EQ(file.Error(), EEXIST);
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("a.bk")), "a.bk");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.bk", "a.incomplete.bk"}));
}

// Another program's file put at the temporary's path between the write and
// the commit or the discard: it is neither renamed over the chosen file nor
// removed, the chosen file stays as it was, and the record keeps nothing of
// ours.
TEST(ReplacementFileTest, AFileAtTheTemporarysPathMeanwhileIsNotTakenForOurs)
{
    const struct {
        const char* what;
        std::function<bool(ReplacementFile&, const flashlane_test::EngineTempFolder&)> end;
        bool chosenStands;  // a file stands at the chosen path before
        int error;          // Error() after
    } cases[] = {
        {"a commit", [](ReplacementFile& file, const auto&) { return file.Commit(); }, true, EEXIST},
        {"a commit to a new file", [](ReplacementFile& file, const auto&) { return file.Commit(); }, false, EEXIST},
        {"a commit beside any file",
         [](ReplacementFile& file, const auto& folder) {
             return file.CommitWithoutReplacing({folder.File("a.incomplete.bk")});
         },
         true, EEXIST},
        {"a commit beside any file to a new file",
         [](ReplacementFile& file, const auto&) { return file.CommitWithoutReplacing({}); }, false, EEXIST},
        {"a discard",
         [](ReplacementFile& file, const auto&) {
             file.Discard();
             return false;
         },
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const flashlane_test::TempUserFolders user;
        flashlane_test::EngineTempFolder folder;
        std::vector<std::string> names = {"a.bk"};
        if (c.chosenStands) {
            folder.Write("a.bk", "older");
        }
        ReplacementFile file;
        ASSERT_TRUE(file.Create(folder.File("a.bk")));
        ASSERT_EQ(write(file.Descriptor(), "new", 3), 3);
        const std::string temporary = file.Path();
        // Saved over it by another program: a file of its own, another inode.
        ASSERT_EQ(std::rename(folder.Write("saved", "another program's").c_str(), temporary.c_str()), 0);
        names.push_back(std::filesystem::path(temporary).filename().string());
        std::sort(names.begin(), names.end());

        EXPECT_FALSE(c.end(file, folder));
        EXPECT_EQ(file.Error(), c.error);
        EXPECT_EQ(flashlane_test::FileBytes(temporary), "another program's");
        if (c.chosenStands) {
            EXPECT_EQ(flashlane_test::FileBytes(folder.File("a.bk")), "older");
        } else {
            names.erase(std::find(names.begin(), names.end(), "a.bk"));
        }
        EXPECT_EQ(Names(folder), names);
        EXPECT_TRUE(ParseTemporaryRecord(flashlane_test::FileBytes(TemporaryRecordFile())).empty());
    }
}

}  // namespace
}  // namespace flashlane
