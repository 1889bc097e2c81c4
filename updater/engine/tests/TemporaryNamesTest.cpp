#include "engine/TemporaryNames.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "engine/ReplacementFile.h"
#include "engine/TemporaryRecord.h"
#include "engine/WorkFolder.h"

namespace flashlane {
namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(item.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// What a killed backup or download of ours left goes, known by the record
// of what it made; everything else stays whatever its name: the user's
// files, folders and links named like ours, what took the place of one of
// ours after the kill, and what a running operation (of another Flashlane)
// holds.
TEST(TemporaryNamesTest, OnlyRecordedTemporariesThatNothingHoldsAreRemoved)
{
    const flashlane_test::TempUserFolders user;
    flashlane_test::EngineTempFolder folder;
    const auto file = [&](const std::string& name) { return folder.Write(name, "bytes of " + name); };
    std::vector<std::string> kept = {"notes.tmp",         "notes.tmp-backup",   "report.pdf.tmp-final1",
                                     "Q4.tmp-2026ab",     "old.bk",             "old.bk.tmp-AbC123",
                                     "old.bk.tmp-12345",  "old.bk.tmp_abcdef",  ".tmp-abcdef",
                                     "user.txt",          "photos.tmp-2026ab",  "photos.tmp-2026ab/a.jpg",
                                     "photos.tmp-2026ab/trip", "photos.tmp-2026ab/trip/b.jpg"};
    std::filesystem::create_directories(folder.File("photos.tmp-2026ab/trip"));
    for (const std::string& name : kept) {
        if (!std::filesystem::is_directory(folder.File(name))) {
            file(name);
        }
    }
    ASSERT_EQ(symlink(folder.File("user.txt").c_str(), folder.File("link.tmp-Abc123").c_str()), 0);
    ASSERT_EQ(symlink(folder.File("photos.tmp-2026ab").c_str(), folder.File("album.tmp-Abc123").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.File("pipe.tmp-Abc123").c_str(), 0600), 0);
    kept.insert(kept.end(), {"link.tmp-Abc123", "album.tmp-Abc123", "pipe.tmp-Abc123"});

    // A backup killed with its archive, its work folder (holding a link to
    // the user's pictures) and a second archive whose place a file of the
    // user's took after the kill.
    const std::vector<std::string> made = flashlane_test::RunAndKill([&] {
        auto* written = new ReplacementFile;
        auto* work = new WorkFolder;
        auto* other = new ReplacementFile;
        if (!written->Create(folder.File("new.bk")) || !work->Create(folder.File("new.bk")) ||
            !other->Create(folder.File("new.bk")) ||
            symlink(folder.File("photos.tmp-2026ab").c_str(), (work->Path() + "/pictures").c_str()) != 0) {
            return std::vector<std::string>{};
        }
        std::filesystem::create_directory(work->Path() + "/InspRoot");
        std::ofstream(work->Path() + "/InspRoot/INSP0001.INS") << "inspection";
        return std::vector<std::string>{written->Path(), work->Path(), other->Path()};
    });
    ASSERT_EQ(made.size(), 3u);
    ASSERT_TRUE(std::filesystem::is_directory(made[1] + "/InspRoot")) << made[1];
    // Saved over it by another program: a file of its own, another inode.
    std::filesystem::rename(folder.Write("saved", "bytes of " + FileName(made[2])), made[2]);
    kept.push_back(FileName(made[2]));

    // What running operations hold.
    std::string heldFile;
    const int held = CreateTemporaryFile(folder.File("new.bk"), heldFile);
    ASSERT_GE(held, 0);
    WorkFolder heldWork;
    ASSERT_TRUE(heldWork.Create(folder.File("new.bk")));
    kept.push_back(FileName(heldFile));
    kept.push_back(FileName(heldWork.Path()));
    std::sort(kept.begin(), kept.end());

    RemoveStaleTemporaries();
    EXPECT_EQ(Names(folder.path()), kept);
    for (const std::string& name : kept) {
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(folder.File(name))) &&
            name != FileName(heldFile)) {
            EXPECT_EQ(flashlane_test::FileBytes(folder.File(name)), "bytes of " + name) << name;
        }
    }
    close(held);
}

// A file system without the no-replace flag and without hard links (exFAT
// through FUSE): the rename still never replaces a file, and names its cause.
// A work folder goes with all it holds at its end, but only while its path
// still names the folder made: a folder another program put there after ours
// was moved away stays with its contents, and so does ours where it went.
TEST(TemporaryNamesTest, AWorkFolderRemovesOnlyTheFolderItMade)
{
    const flashlane_test::TempUserFolders user;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "another folder at the path" : "the folder made");
        flashlane_test::EngineTempFolder folder;
        WorkFolder work;
        ASSERT_TRUE(work.Create(folder.File("new.bk")));
        const std::string path = work.Path();
        std::ofstream(path + "/Bootup.txt") << "fetched";
        if (swapped) {
            ASSERT_EQ(rename(path.c_str(), folder.File("moved").c_str()), 0);
            std::filesystem::create_directory(path);
            std::ofstream(path + "/user.txt") << "the user's";
        }
        work.Remove();
        const std::vector<std::string> expected =
            swapped ? std::vector<std::string>{"moved", "moved/Bootup.txt", FileName(path), FileName(path) + "/user.txt"}
                    : std::vector<std::string>{};
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Names(folder.path()), sorted);
    }
}

TEST(TemporaryNamesTest, RenameWithoutReplacingWorksWithoutTheFlagAndWithoutLinks)
{
    struct Case {
        const char* name;
        bool simulated;
        bool taken;
    };
    const Case cases[] = {
        {"new name", false, false},
        {"taken name", false, true},
        {"new name, no flag and no links", true, false},
        {"taken name, no flag and no links", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flashlane_test::EngineTempFolder folder;
        const std::string from = folder.Write("from", "new bytes");
        const std::string to = folder.File("to.bk");
        if (c.taken) {
            folder.Write("to.bk", "older");
        }
        SimulateRenameWithoutLinksForTest(c.simulated);
        errno = 0;
        const bool renamed = RenameWithoutReplacing(from, to);
        const int error = errno;
        SimulateRenameWithoutLinksForTest(false);
        EXPECT_EQ(renamed, !c.taken);
        if (c.taken) {
            EXPECT_EQ(error, EEXIST);
        }
        EXPECT_EQ(flashlane_test::FileBytes(to), c.taken ? "older" : "new bytes");
        EXPECT_EQ(Names(folder.path()), c.taken ? (std::vector<std::string>{"from", "to.bk"})
                                                : std::vector<std::string>{"to.bk"});
    }

    // A folder where nothing can be made: its own cause, not the missing link.
    flashlane_test::EngineTempFolder folder;
    const std::string from = folder.Write("from", "new bytes");
    SimulateRenameWithoutLinksForTest(true);
    EXPECT_FALSE(RenameWithoutReplacing(from, folder.File("missing/to.bk")));
    EXPECT_EQ(errno, ENOENT);
    SimulateRenameWithoutLinksForTest(false);
}

// Without links, the no-replace rename's placeholder stands at the chosen
// name until the rename takes its place: it is recorded and held as the
// temporaries are, so that a kill there leaves it to the next start's
// clean-up (which removes it only while it still stands as recorded), and a
// clean-up by another Flashlane meanwhile leaves it alone.
TEST(TemporaryNamesTest, ThePlaceholderIsRecordedAndHeldUntilTheRename)
{
    enum class AtThePlaceholder { Killed, KilledThenSavedOver, CleanedUpMeanwhile };
    const struct {
        const char* what;
        AtThePlaceholder at;
    } cases[] = {
        {"killed, then started", AtThePlaceholder::Killed},
        {"killed, then saved over by another program, then started", AtThePlaceholder::KilledThenSavedOver},
        {"a clean-up by another Flashlane meanwhile", AtThePlaceholder::CleanedUpMeanwhile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const flashlane_test::TempUserFolders user;
        flashlane_test::EngineTempFolder folder;
        const std::string chosen = folder.File("a.bk");
        const auto backUp = [&](const std::function<void(const std::string&)>& atThePlaceholder) {
            const flashlane_test::RenameWithoutLinks fileSystem(true);
            SetPlaceholderHookForTest(atThePlaceholder);
            auto* file = new ReplacementFile;
            const bool committed = file->Create(chosen) && write(file->Descriptor(), "new", 3) == 3 &&
                                   file->CommitWithoutReplacing({});
            SetPlaceholderHookForTest(nullptr);
            delete file;
            return committed;
        };
        if (c.at == AtThePlaceholder::CleanedUpMeanwhile) {
            EXPECT_TRUE(backUp([](const std::string&) { RemoveStaleTemporaries(); }));
            EXPECT_EQ(flashlane_test::FileBytes(chosen), "new");
            EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"a.bk"});
            EXPECT_TRUE(ParseTemporaryRecord(flashlane_test::FileBytes(TemporaryRecordFile())).empty());
            continue;
        }
        flashlane_test::RunAndKill([&] {
            backUp([](const std::string&) { raise(SIGKILL); });
            return std::vector<std::string>{};
        });
        ASSERT_TRUE(std::filesystem::exists(chosen) && std::filesystem::is_empty(chosen))
            << "killed with the placeholder standing";
        std::vector<std::string> recorded;
        for (const RecordedTemporary& entry : ParseTemporaryRecord(flashlane_test::FileBytes(TemporaryRecordFile()))) {
            recorded.push_back(entry.path);
        }
        EXPECT_TRUE(std::find(recorded.begin(), recorded.end(), chosen) != recorded.end())
            << "the placeholder is recorded";
        const bool savedOver = c.at == AtThePlaceholder::KilledThenSavedOver;
        if (savedOver) {
            std::filesystem::rename(folder.Write("saved", "another program's"), chosen);
        }
        RemoveStaleTemporaries();
        EXPECT_EQ(Names(folder.path()), savedOver ? std::vector<std::string>{"a.bk"} : std::vector<std::string>{});
        if (savedOver) {
            EXPECT_EQ(flashlane_test::FileBytes(chosen), "another program's");
        }
    }
}

}  // namespace
}  // namespace flashlane
