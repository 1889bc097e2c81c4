#include "engine/TemporaryRecord.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "engine/ReplacementFile.h"
#include "engine/TemporaryNames.h"
#include "engine/WorkFolder.h"

namespace flashlane {
namespace {

using Kind = RecordedTemporary::Kind;

std::vector<RecordedTemporary> Recorded()
{
    return ParseTemporaryRecord(flashlane_test::FileBytes(TemporaryRecordFile()));
}

std::set<std::string> RecordedPaths()
{
    std::set<std::string> paths;
    for (const RecordedTemporary& entry : Recorded()) {
        paths.insert(entry.path);
    }
    return paths;
}

// Paths of any bytes but NUL read back as written; the largest numbers too.
TEST(TemporaryRecordTest, EntriesReadBackAsWritten)
{
    const std::vector<RecordedTemporary> entries = {
        {Kind::kFile, 2049, 1234567, "/home/u/backups/sensor.bk.tmp-AbC123"},
        {Kind::kFolder, UINT64_MAX, UINT64_MAX, "/home/u/My Backups/100%/a\nb\r\tc\x7f d.bk.tmp-Qw3rTy"},
        {Kind::kFile, 0, 0, "/h\xc3\xa9/\xff\x01.tmp-x"},
    };
    const std::string text = FormatTemporaryRecord(entries);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << "a line an entry, after the header";
    EXPECT_EQ(ParseTemporaryRecord(text), entries);
}

// A record that was cut, damaged or written by something else holds only the
// entries that read whole, and never more than the bounds.
TEST(TemporaryRecordTest, BadRecordsHoldOnlyWholeEntries)
{
    const std::string header = "flashlane temporaries 1\n";
    const RecordedTemporary good{Kind::kFile, 1, 2, "/a/b.tmp-AbC123"};
    const std::string goodLine = "F 1 2 /a/b.tmp-AbC123\n";
    const struct {
        const char* name;
        std::string text;
        size_t entries;
    } cases[] = {
        {"empty", "", 0},
        {"no header", goodLine, 0},
        {"another header", "flashlane temporaries 2\n" + goodLine, 0},
        {"good", header + goodLine, 1},
        {"last line cut", header + goodLine + "F 1 2 /a/c", 1},
        {"unknown kind", header + "X 1 2 /a/b\n" + goodLine, 1},
        {"relative path", header + "F 1 2 a/b\n" + goodLine, 1},
        {"empty path", header + "F 1 2 \n" + goodLine, 1},
        {"number too large", header + "F 18446744073709551616 2 /a\n" + goodLine, 1},
        {"number with a sign", header + "F -1 2 /a\n" + goodLine, 1},
        {"missing inode", header + "F 1 /a\n" + goodLine, 1},
        {"bad escape", header + "F 1 2 /a%2\n" + "F 1 2 /a%zz\n" + goodLine, 1},
        {"escaped NUL", header + "F 1 2 /a%00b\n" + goodLine, 1},
        {"path too long", header + "F 1 2 /" + std::string(kTemporaryRecordPathLimit, 'a') + "\n" + goodLine, 1},
        {"binary noise", header + std::string("\0\xff\n\n F\n", 7) + goodLine, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RecordedTemporary> entries = ParseTemporaryRecord(c.text);
        ASSERT_EQ(entries.size(), c.entries);
        if (c.entries == 1) {
            EXPECT_EQ(entries[0], good);
        }
    }
    std::string many = header;
    for (size_t i = 0; i <= kTemporaryRecordEntryLimit; ++i) {
        many += goodLine;
    }
    EXPECT_EQ(ParseTemporaryRecord(many).size(), kTemporaryRecordEntryLimit);
    std::string large = header + std::string(kTemporaryRecordSizeLimit, '\n') + goodLine;
    EXPECT_TRUE(ParseTemporaryRecord(large).empty()) << "read no further than the size bound";
}

// A damaged record file removes nothing and takes new entries again.
TEST(TemporaryRecordTest, ADamagedRecordRemovesNothingAndIsWrittenAfresh)
{
    const flashlane_test::TempUserFolders user;
    flashlane_test::EngineTempFolder folder;
    std::string path;
    const int held = CreateTemporaryFile(folder.File("a.bk"), path);
    ASSERT_GE(held, 0);
    close(held);
    ASSERT_EQ(RecordedPaths(), std::set<std::string>{path});
    const std::string usersFile = folder.Write("mine.tmp-AbC123", "mine");
    const std::string damaged = std::string("flashlane temporaries 1\nF 1 2 ") + usersFile + "%" + "\n\xff\xfe";
    {
        std::ofstream(TemporaryRecordFile(), std::ios::binary | std::ios::trunc) << damaged;
    }
    RemoveStaleTemporaries();
    EXPECT_EQ(flashlane_test::FileBytes(usersFile), "mine");
    EXPECT_TRUE(std::filesystem::exists(path)) << "no longer recorded: no longer ours to remove";

    ReplacementFile file;
    ASSERT_TRUE(file.Create(folder.File("b.bk")));
    EXPECT_EQ(RecordedPaths(), std::set<std::string>{file.Path()});
    file.Discard();
    EXPECT_TRUE(Recorded().empty());
}

// What a killed backup left on a stick that is not plugged in at the next
// start goes at a start when it is again; a record full of what is gone
// makes room for what is made.
TEST(TemporaryRecordTest, EntriesOutOfReachWaitAndAFullRecordMakesRoom)
{
    const flashlane_test::TempUserFolders user;
    flashlane_test::EngineTempFolder folder;
    std::filesystem::create_directory(folder.File("stick"));
    const std::vector<std::string> killed = flashlane_test::RunAndKill([&] {
        auto* archive = new ReplacementFile;
        return archive->Create(folder.File("stick/a.bk")) ? std::vector<std::string>{archive->Path()}
                                                          : std::vector<std::string>{};
    });
    ASSERT_EQ(killed.size(), 1u);
    std::filesystem::rename(folder.File("stick"), folder.File("unplugged"));
    RemoveStaleTemporaries();
    EXPECT_EQ(RecordedPaths(), std::set<std::string>{killed[0]});
    std::filesystem::rename(folder.File("unplugged"), folder.File("stick"));
    RemoveStaleTemporaries();
    EXPECT_FALSE(std::filesystem::exists(killed[0]));
    EXPECT_TRUE(Recorded().empty());

    std::vector<RecordedTemporary> gone;
    for (size_t i = 0; i < kTemporaryRecordEntryLimit; ++i) {
        gone.push_back({Kind::kFile, 1, i, folder.File("gone.tmp-" + std::to_string(i))});
    }
    {
        std::ofstream(TemporaryRecordFile(), std::ios::binary | std::ios::trunc) << FormatTemporaryRecord(gone);
    }
    ReplacementFile file;
    ASSERT_TRUE(file.Create(folder.File("b.bk")));
    EXPECT_EQ(RecordedPaths(), std::set<std::string>{file.Path()});
}

// Flashlanes that make and finish temporaries side by side keep each
// other's entries: each change is made whole under the record's lock.
TEST(TemporaryRecordTest, FlashlanesSideBySideKeepEachOthersEntries)
{
    const flashlane_test::TempUserFolders user;
    flashlane_test::EngineTempFolder folder;
    constexpr int kFlashlanes = 4;
    constexpr int kRounds = 24;
    std::vector<pid_t> children;
    for (int i = 0; i < kFlashlanes; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // Each keeps every other temporary it makes and finishes the rest.
            for (int round = 0; round < kRounds; ++round) {
                auto* file = new ReplacementFile;
                if (!file->Create(folder.File("f" + std::to_string(i) + ".bk"))) {
                    _exit(2);
                }
                if (round % 2 == 1) {
                    file->Discard();
                }
            }
            _exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> standing;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        standing.insert(item.path().string());
    }
    EXPECT_EQ(standing.size(), static_cast<size_t>(kFlashlanes * kRounds / 2));
    EXPECT_EQ(RecordedPaths(), standing);
    RemoveStaleTemporaries();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_TRUE(Recorded().empty());
}

// What a running Flashlane holds stays, and stays recorded: once that
// Flashlane is killed (its holds given back, its entries left), the next
// clean-up removes it.
TEST(TemporaryRecordTest, WhatARunningFlashlaneHoldsStaysRecordedUntilItEnds)
{
    const flashlane_test::TempUserFolders user;
    flashlane_test::EngineTempFolder folder;
    std::string file;
    std::string work;
    const int heldFile = CreateTemporaryFile(folder.File("a.bk"), file);
    const int heldWork = CreateTemporaryFolder(folder.File("a.bk"), work);
    ASSERT_GE(heldFile, 0);
    ASSERT_GE(heldWork, 0);
    RemoveStaleTemporaries();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(work));
    EXPECT_EQ(RecordedPaths(), (std::set<std::string>{file, work}));

    close(heldFile);
    close(heldWork);
    RemoveStaleTemporaries();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_TRUE(Recorded().empty());
}

// Another user's file or folder at a recorded path, with the recorded device
// and inode (the number given again once ours was gone), is not ours: it
// stays. Giving a file away takes root; the same fixture left ours is removed.
TEST(TemporaryRecordTest, AnotherUsersFileAtARecordedPathStays)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    constexpr uid_t kAnotherUser = 4242;
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "ours" : "another user's");
        const flashlane_test::TempUserFolders user;
        flashlane_test::EngineTempFolder folder;
        // Made by a Flashlane that was killed: nothing holds them.
        const std::vector<std::string> made = flashlane_test::RunAndKill([&] {
            std::string file;
            std::string work;
            if (CreateTemporaryFile(folder.File("a.bk"), file) < 0 ||
                CreateTemporaryFolder(folder.File("a.bk"), work) < 0) {
                return std::vector<std::string>{};
            }
            std::ofstream(work + "/Config.ini") << "inside";
            return std::vector<std::string>{file, work};
        });
        ASSERT_EQ(made.size(), 2u);
        if (!ours) {
            for (const std::string& path : {made[0], made[1], made[1] + "/Config.ini"}) {
                ASSERT_EQ(lchown(path.c_str(), kAnotherUser, kAnotherUser), 0) << path;
            }
        }
        RemoveStaleTemporaries();
        EXPECT_EQ(std::filesystem::exists(made[0]), !ours);
        EXPECT_EQ(std::filesystem::exists(made[1] + "/Config.ini"), !ours);
    }
}

}  // namespace
}  // namespace flashlane
