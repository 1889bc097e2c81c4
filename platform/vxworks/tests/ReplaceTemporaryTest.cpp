// A write's temporary and its commit: the new bytes or, on any failure, the
// old file and no temporary of ours left; a commit renames only the file it
// wrote, in the folder it was made in, and the replaced file keeps its
// permissions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "vxworks/ReplaceTemporary.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/console.h"
#include "vxworks/tests/TakenTemporary.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder spelt like our temporaries.
int temporariesAt(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        count += atomicReplaceIsTemporary(entry.path().filename().string()) ? 1 : 0;
    }
    return count;
}

// A stream error that the commit must refuse, as a short write leaves one:
// reading a stream opened for writing.
void spoil(FILE* stream) { std::fgetc(stream); }

// The board's files: a host folder's descriptor and a name in it.
TEST(ReplaceTemporaryInAFolder, CommitsTheBytesOrKeepsTheOldFile)
{
    const struct {
        const char* what;
        bool spoilt;
        bool targetIsFolder;
        bool committed;
    } cases[] = {
        {"whole", false, false, true},
        {"a refused write", true, false, false},
        {"a refused rename onto a folder that holds a file", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataRoot root;
        const fs::path target = fs::path(root.path()) / (c.targetIsFolder ? "folder" : "board.bin");
        if (c.targetIsFolder) {
            fs::create_directories(target);
            std::ofstream(target / "inside") << "kept";
        } else {
            std::ofstream(target) << "old";
        }
        const int folder = open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ReplaceTemporary file(folder, target.string(), "wb");
        close(folder);
        ASSERT_NE(file.stream(), nullptr);
        std::fputs("new", file.stream());
        if (c.spoilt) {
            spoil(file.stream());
        }
        EXPECT_EQ(file.commit(true), c.committed);
        EXPECT_EQ(c.targetIsFolder ? contentOf(target / "inside") : contentOf(target),
                  c.targetIsFolder ? "kept" : (c.committed ? "new" : "old"));
        EXPECT_EQ(temporariesAt(root.path()), 0);
    }
}

// What becomes of the temporary's name between the write and the commit:
// the commit goes ahead only while the name holds the file written, and
// otherwise leaves the target, and whatever now stands at the name, alone.
TEST(ReplaceTemporary, ACommitRenamesOnlyTheFileItWrote)
{
    enum class Meanwhile { Nothing, AnotherFileTakesTheName, TheTemporaryIsRemoved };
    const struct {
        const char* what;
        Meanwhile meanwhile;
        bool replace;
    } cases[] = {
        {"nothing happens", Meanwhile::Nothing, true},
        {"another file takes the name", Meanwhile::AnotherFileTakesTheName, true},
        {"another file takes the name of a write that must not replace", Meanwhile::AnotherFileTakesTheName, false},
        {"the temporary is removed", Meanwhile::TheTemporaryIsRemoved, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataRoot root;
        const fs::path folder = fs::path(root.path()) / "Tffs0";
        if (c.replace) {
            std::ofstream(folder / "pcset.ini") << "old";
        }
        ConsoleCapture console;
        ReplaceTemporary file("/Tffs0/pcset.ini", "wb");
        ASSERT_NE(file.stream(), nullptr);
        std::fputs("new", file.stream());
        std::fflush(file.stream());
        const fs::path temporary = folder / fs::path(file.name()).filename();
        if (c.meanwhile == Meanwhile::AnotherFileTakesTheName) {
            TakenTemporary taken;
            EXPECT_FALSE(file.commit(c.replace));
            EXPECT_TRUE(taken.otherFilesKept());
            EXPECT_NE(console.text().find("ReplaceTemporary::commit() - "), std::string::npos) << console.text();
        } else {
            if (c.meanwhile == Meanwhile::TheTemporaryIsRemoved) {
                fs::remove(temporary);
            }
            EXPECT_EQ(file.commit(c.replace), c.meanwhile == Meanwhile::Nothing);
        }
        const bool committed = c.meanwhile == Meanwhile::Nothing;
        if (c.replace || committed) {
            EXPECT_EQ(contentOf(folder / "pcset.ini"), committed ? "new" : "old");
        } else {
            EXPECT_FALSE(fs::exists(folder / "pcset.ini"));
        }
    }
}

// The target's folder exchanged with another while the write is open: a
// commit renames, and a failed commit or a discard removes, the temporary in
// the folder it was made in, whatever name that folder has now, and touches
// nothing in the other.
TEST(ReplaceTemporary, AFailedCommitUnderAFolderExchangeLeavesNoTemporary)
{
    const struct {
        const char* what;
        std::function<void(ReplaceTemporary&)> end;
        const char* made;  // what the folder it was made in holds at the target's name after
    } cases[] = {
        {"a failed commit", [](ReplaceTemporary& file) {
             spoil(file.stream());
             EXPECT_FALSE(file.commit(true));
         }, "old in A"},
        {"a discard", [](ReplaceTemporary& file) { file.discard(); }, "old in A"},
        {"a commit", [](ReplaceTemporary& file) { EXPECT_TRUE(file.commit(true)); }, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataRoot root;
        const fs::path a = fs::path(root.path()) / "Tffs0/A";
        const fs::path b = fs::path(root.path()) / "Tffs0/B";
        fs::create_directories(a);
        fs::create_directories(b);
        std::ofstream(a / "pcset.ini") << "old in A";
        std::ofstream(b / "pcset.ini") << "old in B";
        ReplaceTemporary file("/Tffs0/A/pcset.ini", "wb");
        ASSERT_NE(file.stream(), nullptr);
        std::fputs("new", file.stream());
        // B's user keeps a file spelt like ours, which must stay.
        std::ofstream(b / fs::path(file.name()).filename()) << "B's own";
        ASSERT_EQ(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0);
        c.end(file);
        EXPECT_EQ(temporariesAt(b), 0) << "the folder the temporary was made in";
        EXPECT_EQ(temporariesAt(a), 1) << "the other folder's file";
        EXPECT_EQ(contentOf(a / fs::path(file.name()).filename()), "B's own");
        EXPECT_EQ(contentOf(a / "pcset.ini"), "old in B");
        EXPECT_EQ(contentOf(b / "pcset.ini"), c.made);
    }
}

// A replaced file keeps who may read and write it, on every volume; a new
// file gets the permissions a created file gets.
TEST(ReplaceTemporary, AReplacedFileKeepsItsPermissions)
{
    const mode_t mask = umask(022);
    const struct {
        const char* target;
        const char* hostPath;  // below the data root
        int mode;              // of the file replaced; -1: none there
        mode_t expected;
    } cases[] = {
        {"/Tffs0/secret.ini", "Tffs0/secret.ini", 0600, 0600},
        {"/Tffs0/shared.ini", "Tffs0/shared.ini", 0664, 0664},
        {"host:c/secret.out", "host/c/secret.out", 0600, 0600},
        {"/RamDisk0/tool.bin", "RamDisk0/tool.bin", 0750, 0750},
        {"/Tffs0/new.ini", "Tffs0/new.ini", -1, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TempDataRoot root;
        const fs::path path = fs::path(root.path()) / c.hostPath;
        fs::create_directories(path.parent_path());
        if (c.mode >= 0) {
            std::ofstream(path) << "old";
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        ReplaceTemporary file(c.target, "wb");
        ASSERT_NE(file.stream(), nullptr);
        std::fputs("new", file.stream());
        ASSERT_TRUE(file.commit(true));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(contentOf(path), "new");
    }
    umask(mask);
}

}  // namespace
