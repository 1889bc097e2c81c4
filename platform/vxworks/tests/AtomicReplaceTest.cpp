// The temporaries' names, their exclusive creation, and the rename that
// never replaces a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "vxworks/atomicReplace.h"
#include "vxworks/tests/SimulatedRenameFileSystem.h"
#include "vxworks/tests/TempHostFolder.h"

namespace {

// A temporary is named in its target's folder, however the target is
// spelt, with a name of ours of one length whatever the target's.
TEST(AtomicReplaceNames, AreFreshNamesOfOursInTheTargetsFolder)
{
    const std::string longest(255, 'n');
    const struct {
        std::string target;
        const char* folder;  // what the temporary's name starts with
    } cases[] = {
        {"/Tffs0/Config/Config.ini", "/Tffs0/Config/"},
        {"/Tffs0/" + longest, "/Tffs0/"},
        {"host:unpacked.out", "host:"},
        {"host:c:/Software/mod.out", "host:c:/Software/"},
        {"InspRoot\\Insp0001.ins", "InspRoot\\"},
        {"lmsx.cam", ""},
        {"/var/sensor/nvram/nvram.bin", "/var/sensor/nvram/"},
    };
    std::set<std::string> given;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        for (int i = 0; i < 2; ++i) {
            const std::string temporary = atomicReplaceTemporary(c.target);
            ASSERT_TRUE(temporary.starts_with(c.folder)) << temporary;
            const std::string name = temporary.substr(std::string(c.folder).size());
            EXPECT_TRUE(atomicReplaceIsTemporary(name)) << name;
            EXPECT_EQ(name.size(), atomicReplaceTemporary("x").size());
            EXPECT_TRUE(given.insert(name).second) << name << " was given before";
        }
    }
}

// Only our whole name is ours: a user's file of the same length that ends in
// sixteen digits and ".tmp" (a time-stamped backup), or one that differs from
// ours in its prefix, its digits or its suffix, is not.
TEST(AtomicReplaceNames, OnlyOurWholeNameIsATemporary)
{
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".lmsx~0123456789abcdef.tmp", true},
        {"backup2026121716304512.tmp", false},
        {"_lmsx~0123456789abcdef.tmp", false},
        {".lmsx-0123456789abcdef.tmp", false},
        {".LMSX~0123456789abcdef.tmp", false},
        {".lmsx~0123456789ABCDEF.tmp", false},
        {".lmsx~0123456789abcdeg.tmp", false},
        {".lmsx~0123456789abcde.tmp", false},
        {".lmsx~0123456789abcdef0.tmp", false},
        {".lmsx~0123456789abcdef.TMP", false},
        {".lmsx~0123456789abcdef_tmp", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atomicReplaceIsTemporary(c.name), c.ours) << c.name;
    }
}

// A destination from outside is refused where its last component is spelt
// like a temporary's in any case, as the volumes match it, in whatever
// folder and however the folder is written; a name that only contains ours,
// or differs from it in a character, is the user's to take.
TEST(AtomicReplaceNames, ADestinationSpeltLikeATemporaryInAnyCaseIsOurs)
{
    const struct {
        const char* sensorName;
        bool reserved;
    } cases[] = {
        {"/Tffs0/.lmsx~0123456789abcdef.tmp", true},
        {"/Tffs0/.LMSX~0123456789ABCDEF.TMP", true},
        {"/RamDisk0/InspRoot/.Lmsx~0123456789AbCdEf.Tmp", true},
        {"host:.lmsx~FEDCBA9876543210.tmp", true},
        {"host:c:/Software/.lmsX~0123456789abcdeF.tmP", true},
        {"InspRoot\\.LMSX~0123456789abcdef.tmp", true},
        {".lmsx~0123456789ABCDEF.TMP", true},
        {"/Tffs0/.LMSX~0123456789ABCDEF.TMP/inside", false},
        {"/Tffs0/.LMSX~0123456789ABCDEG.TMP", false},
        {"/Tffs0/.LMSX~0123456789ABCDEF.TMP.bak", false},
        {"/Tffs0/LMSX~0123456789ABCDEF.TMP", false},
        {"/Tffs0/.LMSX~0123456789ABCDEF0.TMP", false},
        {"/Tffs0/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atomicReplaceNamesTemporary(c.sensorName), c.reserved) << c.sensorName;
    }
}

// A name that is taken (a file, a link or a folder of another's standing
// there) is followed by a fresh one; any other failure ends the tries.
TEST(AtomicReplaceCreate, TriesAFreshNameWhileOneIsTaken)
{
    const struct {
        const char* what;
        int failures;  // before create succeeds; -1: never
        int error;
        bool created;
        size_t tries;  // at most
    } cases[] = {
        {"free at once", 0, 0, true, 1},
        {"three names taken", 3, EEXIST, true, 4},
        {"every name taken", -1, EEXIST, false, 64},
        {"a full volume", -1, ENOSPC, false, 1},
        {"a missing folder", 2, ENOENT, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> tried;
        const std::string created = atomicReplaceCreate("/Tffs0/pcset.ini", [&](const char* temporary) {
            tried.push_back(temporary);
            if (c.failures >= 0 && static_cast<int>(tried.size()) > c.failures) {
                return true;
            }
            errno = c.error;
            return false;
        });
        EXPECT_EQ(!created.empty(), c.created);
        EXPECT_LE(tried.size(), c.tries);
        EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), tried.size()) << "a name tried twice";
        if (c.created) {
            EXPECT_EQ(tried.size(), c.tries);
            EXPECT_EQ(created, tried.back());
        }
    }
}

// A folder of the test, open for the *at calls, with files written into it.
class RenameFolder : public TempHostFolder {
public:
    RenameFolder() : TempHostFolder("lmsx-rename-"), fd_(open(path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~RenameFolder()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int fd() const { return fd_; }
    void write(const char* name, const std::string& bytes) const { std::ofstream(path() / name) << bytes; }
    std::string bytes(const char* name) const
    {
        std::ifstream in(path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t names() const
    {
        const std::filesystem::directory_iterator items(path());
        return static_cast<size_t>(std::distance(begin(items), end(items)));
    }

private:
    int fd_;
};

// Whichever stage does the work, the rename takes a free name and never a
// taken one, and leaves nothing else behind.
TEST(AtomicReplaceRename, TakesAFreeNameAndNeverATakenOne)
{
    const struct {
        const char* what;
        RenameFileSystem fileSystem;
    } fileSystems[] = {
        {"with the flag", RenameFileSystem::WithFlag},
        {"without the flag, with links", RenameFileSystem::WithoutFlag},
        {"without the flag or links", RenameFileSystem::WithoutFlagOrLinks},
    };
    for (const auto& f : fileSystems) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (taken ? ", the name taken" : ", the name free"));
            RenameFolder folder;
            ASSERT_GE(folder.fd(), 0);
            folder.write("from", "new");
            if (taken) {
                folder.write("to", "older");
            }
            const SimulatedRenameFileSystem fileSystem(f.fileSystem);
            errno = 0;
            const int result = atomicReplaceRenameWithoutReplacing(folder.fd(), "from", folder.fd(), "to");
            const int error = errno;
            EXPECT_EQ(result, taken ? -1 : 0);
            if (taken) {
                EXPECT_EQ(error, EEXIST);
                EXPECT_EQ(folder.bytes("from"), "new");
            }
            EXPECT_EQ(folder.bytes("to"), taken ? "older" : "new");
            EXPECT_EQ(folder.names(), taken ? 2u : 1u);
        }
    }
}

// Without links, the placeholder holds the name until the rename: a file
// that another program puts there after the placeholder was made stays,
// and the caller hears of the placeholder's end as of its making. A
// placeholder its caller refuses (one it cannot record) goes at once, and
// the rename fails with the caller's cause; another program's file put at
// its name stays then too, and the caller hears of no end.
TEST(AtomicReplaceRename, AFileThatTakesThePlaceholdersNameStays)
{
    const struct {
        const char* what;
        bool refused;
        bool taken;  // by another program's file once the placeholder is made
        int error;
    } cases[] = {
        {"a file put at its name", false, true, EEXIST},
        {"the placeholder refused", true, false, ENOSPC},
        {"a file put at its name, the placeholder refused", true, true, ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenameFolder folder;
        ASSERT_GE(folder.fd(), 0);
        folder.write("from", "new");
        folder.write("saved", "another program's");
        const SimulatedRenameFileSystem fileSystem(RenameFileSystem::WithoutFlagOrLinks);
        int made = 0;
        int ended = 0;
        const AtomicReplacePlaceholder placeholder{
            [&](int descriptor, const char* to) {
                ++made;
                struct stat standing {};
                struct stat opened {};
                EXPECT_EQ(fstatat(folder.fd(), to, &standing, AT_SYMLINK_NOFOLLOW), 0);
                EXPECT_EQ(fstat(descriptor, &opened), 0);
                EXPECT_EQ(standing.st_ino, opened.st_ino) << "made open on the placeholder";
                if (c.taken) {
                    EXPECT_EQ(renameat(folder.fd(), "saved", folder.fd(), to), 0);
                }
                errno = ENOSPC;
                return !c.refused;
            },
            [&](int) { ++ended; }};
        EXPECT_EQ(atomicReplaceRenameWithoutReplacing(folder.fd(), "from", folder.fd(), "to", &placeholder), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(std::filesystem::exists(folder.path() / "to"), c.taken);
        EXPECT_EQ(folder.bytes("to"), c.taken ? "another program's" : "");
        EXPECT_EQ(folder.bytes("from"), "new");
        EXPECT_EQ(folder.names(), 2u);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(ended, c.refused ? 0 : 1);
    }
}

}  // namespace
