// Symbolic links in the volumes: one that leads out of its volume (or
// nowhere) is refused by the mapping, by every file call and by the FTP
// server over real sockets, and nothing outside is read or touched; links
// that stay inside keep working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "FtpTestClient.h"
#include "TempDataRoot.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/sockLib.h"

namespace fs = std::filesystem;

namespace {

// Every file below a host folder with its contents ("<dir>" for folders).
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] =
            entry.is_directory() ? "<dir>" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A data root whose volumes hold links out (to a folder of its own outside
// the root, standing for the host's files), a dangling link, a link into the
// other volume, and a relative link that stays inside.
class VolumeLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lmsx-outside-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        outside_ = pattern;
        std::ofstream(outside_ / "passwd") << "root:x:0:0\n";
        fs::create_directory(outside_ / "etc");
        const fs::path root = root_.path();
        fs::create_directories(root / "Tffs0/Sub");
        std::ofstream(root / "Tffs0/Sub/real.txt") << "inside";
        fs::create_symlink(outside_ / "passwd", root / "Tffs0/link_passwd");
        fs::create_directory_symlink(outside_, root / "RamDisk0/rootdir");
        fs::create_symlink(outside_ / "created.txt", root / "Tffs0/dangling");
        fs::create_directory_symlink("../RamDisk0", root / "Tffs0/toRam");
        fs::create_directory_symlink("Sub", root / "Tffs0/alias");
        before_ = snapshot(outside_);
    }
    void TearDown() override
    {
        EXPECT_EQ(snapshot(outside_), before_) << "something outside the volumes changed";
        std::error_code ec;
        fs::remove_all(outside_, ec);
    }

    TempDataRoot root_;
    fs::path outside_;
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
    };
    for (const char* name : refused) {
        EXPECT_FALSE(volumeResolve(name)) << name << " gave " << volumeResolve(name).value_or("");
    }
    const std::string root = root_.path();
    EXPECT_EQ(volumeResolve("/Tffs0/alias/real.txt"), root + "/Tffs0/alias/real.txt");
    EXPECT_EQ(volumeResolve("/tffs0/ALIAS/new.txt"), root + "/Tffs0/alias/new.txt");
    EXPECT_EQ(volumeResolve("/Tffs0/alias"), root + "/Tffs0/alias");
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
        {"opendir", [] { return ioOpendir("/RamDisk0/rootdir/") == nullptr; }},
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
    server.stop();
}

}  // namespace
