// Symbolic links in the volumes: one that leads out of its volume is refused
// by the mapping, by every file call and by the FTP server over real
// sockets, and nothing outside is read or touched; links that stay inside
// keep working, and a link itself can be removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "FolderSnapshot.h"
#include "FtpTestClient.h"
#include "TempDataRoot.h"
#include "TempHostFolder.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/sockLib.h"

namespace fs = std::filesystem;

namespace {

// A data root whose volumes hold links out (to a folder of its own outside
// the root, standing for the host's files), a dangling link, a link into the
// other volume, one to a sibling folder whose name starts with the volume's,
// and relative and absolute links that stay inside.
class VolumeLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(outside_.path().empty());
        std::ofstream(outside_.path() / "passwd") << "root:x:0:0\n";
        fs::create_directory(outside_.path() / "etc");
        const fs::path root = root_.path();
        fs::create_directories(root / "Tffs0/Sub");
        std::ofstream(root / "Tffs0/Sub/real.txt") << "inside";
        fs::create_symlink(outside_.path() / "passwd", root / "Tffs0/link_passwd");
        fs::create_directory_symlink(outside_.path(), root / "RamDisk0/rootdir");
        fs::create_symlink(outside_.path() / "created.txt", root / "Tffs0/dangling");
        fs::create_directory_symlink("../RamDisk0", root / "Tffs0/toRam");
        fs::create_directory_symlink("Sub", root / "Tffs0/alias");
        fs::create_directory_symlink(root / "Tffs0/Sub", root / "Tffs0/absAlias");
        fs::create_symlink(root / "Tffs0/Sub/real.txt", root / "Tffs0/Sub/absReal");
        fs::create_directories(root / "Tffs0.old");
        std::ofstream(root / "Tffs0.old/passwd") << "old flash\n";
        fs::create_directory_symlink("../Tffs0.old", root / "Tffs0/old");
        before_ = outsideFiles();
    }
    void TearDown() override
    {
        EXPECT_EQ(outsideFiles(), before_) << "something outside the volumes changed";
    }

    std::map<std::string, std::string> outsideFiles() const
    {
        std::map<std::string, std::string> files = folderSnapshot(outside_.path());
        files.merge(folderSnapshot(fs::path(root_.path()) / "Tffs0.old"));
        return files;
    }

    TempDataRoot root_;
    TempHostFolder outside_{"lmsx-outside-"};
    std::map<std::string, std::string> before_;
};

TEST_F(VolumeLinks, TheMappingRefusesLinksThatLeaveTheirVolume)
{
    const char* refused[] = {
        "/Tffs0/link_passwd",
        "/TFFS0/LINK_PASSWD",
        "link_passwd",
        "/RamDisk0/rootdir",
        "/RamDisk0/rootdir/",
        "/RamDisk0/rootdir/passwd",
        "/ramdisk0/ROOTDIR/etc/new.txt",  // a file that does not exist yet
        "/Tffs0/dangling",
        "/Tffs0/toRam",
        "/Tffs0/toRam/x",
        "/Tffs0/old/passwd",
        "/Tffs0/OLD/new.txt",
    };
    for (const char* name : refused) {
        EXPECT_FALSE(volumeResolve(name)) << name << " gave " << volumeResolve(name).value_or("");
    }
    const std::string root = root_.path();
    EXPECT_EQ(volumeResolve("/Tffs0/alias/real.txt"), root + "/Tffs0/alias/real.txt");
    EXPECT_EQ(volumeResolve("/tffs0/ALIAS/new.txt"), root + "/Tffs0/alias/new.txt");
    EXPECT_EQ(volumeResolve("/Tffs0/alias"), root + "/Tffs0/alias");
    EXPECT_EQ(volumeResolve("/Tffs0/absalias/REAL.TXT"), root + "/Tffs0/absAlias/real.txt");
}

TEST_F(VolumeLinks, EveryFileCallFailsThroughALinkOut)
{
    struct stat st {};
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"fopen read", [] { return ioFopen("/Tffs0/link_passwd", "r") == nullptr; }},
        {"fopen write", [] { return ioFopen("/RamDisk0/rootdir/passwd", "w") == nullptr; }},
        {"fopen create", [] { return ioFopen("/RamDisk0/rootdir/new.txt", "w") == nullptr; }},
        {"fopen dangling", [] { return ioFopen("/Tffs0/dangling", "w") == nullptr; }},
        {"open", [] { return ioOpen("/Tffs0/link_passwd", O_RDONLY, 0) < 0; }},
        {"creat", [] { return ioCreat("/RamDisk0/rootdir/new.txt", 0644) < 0; }},
        {"remove", [] { return ioRemove("/RamDisk0/rootdir/passwd") != 0; }},
        {"rename from", [] { return ioRename("/RamDisk0/rootdir/passwd", "/Tffs0/stolen") != 0; }},
        {"rename to", [] { return ioRename("/Tffs0/Sub/real.txt", "/RamDisk0/rootdir/planted") != 0; }},
        {"mkdir", [] { return ioMkdir("/RamDisk0/rootdir/newdir") != 0; }},
        {"rmdir", [] { return ioRmdir("/RamDisk0/rootdir/etc") != 0; }},
        {"stat", [&st] { return ioStat("/RamDisk0/rootdir", &st) != 0; }},
        {"lstat through", [&st] { return ioLstat("/RamDisk0/rootdir/passwd", &st) != 0; }},
        {"statfs", [] { struct statvfs fs {}; return ioStatfs("/RamDisk0/rootdir/", &fs) != 0; }},
        {"opendir", [] { return ioOpendir("/RamDisk0/rootdir/") == nullptr; }},
        {"sibling read", [] { return ioFopen("/Tffs0/old/passwd", "r") == nullptr; }},
        {"sibling create", [] { return ioOpen("/Tffs0/old/new.txt", O_WRONLY | O_CREAT, 0644) < 0; }},
        {"sibling mkdir", [] { return ioMkdir("/Tffs0/old/newdir") != 0; }},
    };
    for (const auto& [what, refused] : calls) {
        errno = 0;
        EXPECT_TRUE(refused()) << what;
        EXPECT_EQ(errno, ENOENT) << what;
    }
    EXPECT_TRUE(fs::exists(fs::path(root_.path()) / "Tffs0/Sub/real.txt"));

    // A link that stays inside works for every call.
    FILE* file = ioFopen("/Tffs0/alias/real.txt", "r");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(ioMkdir("/Tffs0/alias/Inner"), 0);
    EXPECT_TRUE(fs::is_directory(fs::path(root_.path()) / "Tffs0/Sub/Inner"));
    file = ioFopen("/Tffs0/absAlias/real.txt", "r");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // An absolute link below the volume's top is taken from the top, not from its own folder.
    file = ioFopen("/Tffs0/Sub/absReal", "r");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

// Removing a link that leads out is safe: the link goes, its target stays.
TEST_F(VolumeLinks, ALinkOutIsRemovedItselfAndNothingItLeadsTo)
{
    struct stat st {};
    ASSERT_EQ(ioLstat("/Tffs0/link_passwd", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    for (const char* link : {"/Tffs0/link_passwd", "/RamDisk0/ROOTDIR", "/Tffs0/dangling", "/Tffs0/old"}) {
        EXPECT_EQ(ioRemove(link), 0) << link;
        EXPECT_NE(ioLstat(link, &st), 0) << link;
    }
}

// The RAM disk is emptied on descriptors: a link in it goes, what it leads to stays.
TEST_F(VolumeLinks, ClearingTheRamDiskRemovesLinksNotTheirTargets)
{
    volumeClearRamDisk();
    EXPECT_TRUE(fs::is_empty(fs::path(root_.path()) / "RamDisk0"));
}

TEST_F(VolumeLinks, FtpRefusesEveryCommandThroughALinkOut)
{
    FtpServer server;
    const int port = server.start(INADDR_LOOPBACK, 0, FtpSettings{});
    ASSERT_GT(port, 0);
    FtpTestClient peer(port);
    ASSERT_TRUE(peer.login());

    const char* refused[] = {
        "RETR /Tffs0/link_passwd",
        "RETR /tffs0/LINK_PASSWD",
        "RETR /RamDisk0/rootdir/passwd",
        "LIST /RamDisk0/rootdir/",
        "LIST /RamDisk0/rootdir/etc",
        "STOR /RamDisk0/rootdir/planted.txt",
        "STOR /RamDisk0/rootdir/passwd",
        "STOR /Tffs0/dangling",
        "STOR /TFFS0/Link_Passwd",
        "STOR /Tffs0/toRam",
        "MKD /RamDisk0/rootdir/newdir",
        "RMD /RamDisk0/rootdir/etc",
        "DELE /RamDisk0/rootdir/passwd",
        "RETR /Tffs0/old/passwd",
        "LIST /Tffs0/old",
        "STOR /Tffs0/old/planted.txt",
        "MKD /Tffs0/OLD/newdir",
        "DELE /Tffs0/toRam/x",
        "SIZE /Tffs0/link_passwd",
        "CWD /RamDisk0/rootdir",
        "CWD /Tffs0/toRam",
    };
    for (const char* line : refused) {
        // A data connection is offered each time: the refusal must come before it is used.
        EXPECT_EQ(peer.fetch(line).opened.substr(0, 4), "550 ") << line;
    }
    EXPECT_EQ(peer.command("PWD"), "257 \"/\" is current directory");

    // A link that stays inside still serves its file.
    const FtpTestClient::Transfer got = peer.fetch("RETR /Tffs0/alias/real.txt");
    EXPECT_EQ(got.opened.substr(0, 4), "150 ");
    EXPECT_EQ(got.bytes, "inside");
    EXPECT_EQ(got.closed.substr(0, 4), "226 ");

    // So does one by its absolute path into the volume.
    EXPECT_EQ(peer.fetch("RETR /Tffs0/absAlias/real.txt").bytes, "inside");

    // An operator can remove a planted link: the link goes, never its target.
    EXPECT_EQ(peer.command("DELE /Tffs0/link_passwd").substr(0, 4), "250 ");
    EXPECT_EQ(peer.command("DELE /TFFS0/OLD").substr(0, 4), "250 ");
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(root_.path()) / "Tffs0/link_passwd")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(root_.path()) / "Tffs0/old")));
    server.stop();
}

}  // namespace
