// Opening beneath a folder's descriptor, by openat2 and by the walk that
// stands in for it: the same table of paths and links gives the same result
// either way, and nothing outside the folder is opened, created or changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TempHostFolder.h"
#include "vxworks/openBeneath.h"

namespace fs = std::filesystem;

namespace {

using OpenCall = int (*)(int, const std::string&, const std::string&, int, mode_t);

// One way of opening, used as the test parameter. Both ways share a signature: the folder's
// descriptor, its path, the path to open beneath it, the open flags and the creation mode.
struct OpenWay {
    const char* name;
    OpenCall call;
};

// Reads in pieces of up to 256 bytes until read gives 0 or fails. The descriptor remains the
// caller's to close.
std::string contentsOf(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// top/vol is the folder; top/outside and top/vol.old (a sibling whose name
// starts with the folder's) stand for everything outside it.
class OpenBeneath : public ::testing::TestWithParam<OpenWay> {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_FALSE(topFolder_.path().empty());
        top_ = fs::canonical(topFolder_.path());
        vol_ = top_ / "vol";
        fs::create_directories(vol_ / "Sub");
        fs::create_directories(vol_ / "deep");
        fs::create_directories(top_ / "outside");
        fs::create_directories(top_ / "vol.old");
        std::ofstream(vol_ / "file.txt") << "inside";
        std::ofstream(vol_ / "Sub/real.txt") << "real";
        std::ofstream(top_ / "outside/secret") << "outside";
        std::ofstream(top_ / "vol.old/secret") << "sibling";
        // The target comes first and the link second. A relative target is resolved from the
        // folder that holds the link, so "../Sub" in deep/ still leads to vol/Sub.
        fs::create_directory_symlink("Sub", vol_ / "alias");
        fs::create_symlink("Sub/../file.txt", vol_ / "up");
        fs::create_directory_symlink("../Sub", vol_ / "deep/inner");
        fs::create_directory_symlink(vol_ / "Sub", vol_ / "absIn");
        fs::create_symlink(vol_ / "file.txt", vol_ / "deep/absUp");
        // From here on the links leave the folder by each route: an absolute target, a relative
        // one, and one that first goes down into Sub and then climbs two levels, to vol and then
        // to top.
        fs::create_directory_symlink(top_ / "outside", vol_ / "absOut");
        fs::create_directory_symlink("../outside", vol_ / "relOut");
        fs::create_directory_symlink("Sub/../../outside", vol_ / "dotsOut");
        // The sibling's path begins with the folder's own, so a check that compared the two as
        // text without a separator would take vol.old for a place inside vol.
        fs::create_directory_symlink("../vol.old", vol_ / "sibling");
        fs::create_directory_symlink(top_ / "vol.old", vol_ / "absSibling");
        // The kernel follows this link straight to the working directory instead of resolving its
        // text, so the link's text alone does not show where it leads.
        fs::create_directory_symlink("/proc/self/cwd", vol_ / "magic");
        fs::create_symlink("loop", vol_ / "loop");
        fs::create_symlink("missing.txt", vol_ / "dangling");
        // Its target does not exist yet. Opening it with O_CREAT and following the link would
        // create a file outside the folder.
        fs::create_symlink("../outside/new.txt", vol_ / "danglingOut");
        // O_PATH gives a descriptor that only names the folder: it serves as a starting point for
        // opening, but the folder's entries cannot be read through it.
        folder_ = open(vol_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override
    {
        close(folder_);
        // Checked after every test, so a file created or removed outside is noticed even where the
        // test itself looks only at the call's result.
        EXPECT_EQ(outsideNames(), (std::set<std::string>{"outside/secret", "vol.old/secret"}));
    }

    // Names are relative to the top folder, such as "outside/secret", so they compare equal
    // wherever the temporary folder lies.
    std::set<std::string> outsideNames() const
    {
        std::set<std::string> names;
        for (const char* folder : {"outside", "vol.old"}) {
            for (const auto& entry : fs::directory_iterator(top_ / folder)) {
                names.insert(fs::relative(entry.path(), top_).string());
            }
        }
        return names;
    }

    // The file's contents, or "errno <name>" when the open failed.
    std::string read(const std::string& path, int flags = O_RDONLY)
    {
        // The mode is 0 because these calls open existing files; it matters only with O_CREAT.
        const int fd = GetParam().call(folder_, vol_.string(), path, flags, 0);
        if (fd < 0) {
            // Gives the error's symbolic name, such as "ENOENT", so that the tables can hold
            // contents and errors in the same column.
            return std::string("errno ") + strerrorname_np(errno);
        }
        const std::string text = contentsOf(fd);
        close(fd);
        return text;
    }

    TempHostFolder topFolder_{"lmsx-beneath-"};
    fs::path top_;  // its real path: links into the folder name it so
    fs::path vol_;
    int folder_ = -1;
};

TEST_P(OpenBeneath, PathsAndLinksThatStayInsideOpenAndOthersAreRefused)
{
    // EXDEV stands for a path that would leave the folder, by "..", by an absolute path or through
    // a link. The other errors are the ordinary ones for paths that stay inside. "Sub/../file.txt"
    // climbs only back to the folder and opens, while "Sub/../../outside/secret" climbs one level
    // more and is refused.
    struct Case {
        const char* path;
        const char* result;
    } const cases[] = {
        {"file.txt", "inside"},
        {"./Sub//real.txt", "real"},
        {"Sub/../file.txt", "inside"},
        {"alias/real.txt", "real"},
        {"up", "inside"},
        {"deep/inner/real.txt", "real"},
        {"absIn/real.txt", "real"},
        {"deep/absUp", "inside"},  // from the folder's top, not from deep/
        {"dangling", "errno ENOENT"},
        {"nothing/real.txt", "errno ENOENT"},
        {"file.txt/x", "errno ENOTDIR"},
        {"loop", "errno ELOOP"},
        {"..", "errno EXDEV"},
        {"../outside/secret", "errno EXDEV"},
        {"Sub/../../outside/secret", "errno EXDEV"},
        {"/etc/passwd", "errno EXDEV"},
        {"absOut/secret", "errno EXDEV"},
        {"relOut/secret", "errno EXDEV"},
        {"dotsOut/secret", "errno EXDEV"},
        {"sibling/secret", "errno EXDEV"},
        {"absSibling/secret", "errno EXDEV"},
        {"magic/file.txt", "errno EXDEV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.path), c.result) << c.path;
    }
}

TEST_P(OpenBeneath, TheFolderItselfAndAbsolutePathsIntoItOpen)
{
    // Each spelling leads back to the folder. For "alias/.." the link is followed first, to Sub,
    // whose parent is the folder.
    for (const std::string path : {"", ".", "Sub/..", "alias/.."}) {
        const int fd = GetParam().call(folder_, vol_.string(), path, O_RDONLY | O_DIRECTORY, 0);
        ASSERT_GE(fd, 0) << path;
        struct stat opened {}, folder {};
        fstat(fd, &opened);
        fstat(folder_, &folder);
        // The same inode number shows that the descriptor is for the folder itself and not for one
        // of its subfolders.
        EXPECT_EQ(opened.st_ino, folder.st_ino) << path;
        close(fd);
    }
    // An absolute path is accepted when it begins with the folder's own path.
    EXPECT_EQ(read((vol_ / "Sub/real.txt").string()), "real");
}

TEST_P(OpenBeneath, FilesAreCreatedOnlyInside)
{
    // Creating through "dangling" makes the file its target names, missing.txt, so the place to
    // check differs from the path opened. The links that lead out must fail with EXDEV and create
    // nothing, which TearDown confirms.
    struct Case {
        const char* path;
        int error;       // 0: created
        const char* at;  // where, below the folder
    } const cases[] = {
        {"new.txt", 0, "new.txt"},
        {"alias/made.txt", 0, "Sub/made.txt"},
        {"dangling", 0, "missing.txt"},
        {"relOut/new.txt", EXDEV, nullptr},
        {"absOut/new.txt", EXDEV, nullptr},
        {"danglingOut", EXDEV, nullptr},
        {"sibling/new.txt", EXDEV, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        errno = 0;
        const int fd = GetParam().call(folder_, vol_.string(), c.path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (c.error != 0) {
            EXPECT_LT(fd, 0) << c.path;
            EXPECT_EQ(errno, c.error) << c.path;
            continue;
        }
        ASSERT_GE(fd, 0) << c.path << ": " << std::strerror(errno);
        close(fd);
        EXPECT_TRUE(fs::is_regular_file(vol_ / c.at)) << c.path;
    }
}

// O_NOFOLLOW and O_PATH open a last link itself, as openat does.
TEST_P(OpenBeneath, ALastLinkIsLeftUnfollowedWhenAsked)
{
    EXPECT_EQ(read("alias", O_RDONLY | O_NOFOLLOW), "errno ELOOP");
    // The link leads outside, yet the error is ELOOP and not EXDEV: with O_NOFOLLOW the link
    // itself is refused and its target does not come into it.
    EXPECT_EQ(read("absOut", O_RDONLY | O_NOFOLLOW), "errno ELOOP");
    // With O_PATH added, the call succeeds even for a link that leads out, because the descriptor
    // stands for the link and not for what it points to.
    const int fd = GetParam().call(folder_, vol_.string(), "absOut", O_PATH | O_NOFOLLOW, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    fstat(fd, &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    close(fd);
}

// Runs every test of the fixture once for each way, so a difference between the two shows up as a
// failure under one suffix only.
INSTANTIATE_TEST_SUITE_P(Ways, OpenBeneath,
                         ::testing::Values(OpenWay{"openat2", openBeneath}, OpenWay{"walk", openBeneathByWalk}),
                         [](const auto& info) { return std::string(info.param.name) == "walk" ? "Walk" : "Openat2"; });

// A folder's entries below it, its own last; links listed, not entered.
TEST(VisitBeneath, EntriesComeBeforeTheirFolderAndLinksAreNotEntered)
{
    const TempHostFolder folder{"lmsx-visit-"};
    ASSERT_FALSE(folder.path().empty());
    const fs::path& top = folder.path();
    fs::create_directories(top / "a/b");
    fs::create_directories(top / "outside");
    std::ofstream(top / "a/b/f") << "x";
    std::ofstream(top / "outside/g") << "x";
    // The link sits inside the visited folder and points to one beside it. If it were entered, "g"
    // would appear among the names seen.
    fs::create_directory_symlink(top / "outside", top / "a/link");
    const int a = open((top / "a").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    std::vector<std::string> seen;
    // Marks each name by its kind: "@" for a link, "/" for a folder and nothing for a file. The
    // link is recognised only because the stat describes the link itself and not its target.
    visitBeneath(a, [&seen](int, const std::string& name, const struct stat& st) {
        seen.push_back(name + (S_ISLNK(st.st_mode) ? "@" : S_ISDIR(st.st_mode) ? "/" : ""));
    });
    close(a);
    // Compared as a set, since the order of entries within one folder is not fixed. The starting
    // folder "a" is not among the names reported.
    const std::set<std::string> all(seen.begin(), seen.end());
    EXPECT_EQ(all, (std::set<std::string>{"f", "b/", "link@"}));
    // The one order that matters: "f" lies in "b" and must come first, so that a caller removing
    // entries as it goes finds each folder already emptied.
    EXPECT_LT(std::find(seen.begin(), seen.end(), "f"), std::find(seen.begin(), seen.end(), "b/"));
}

}  // namespace
