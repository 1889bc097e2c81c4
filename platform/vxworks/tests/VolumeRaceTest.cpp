// A folder of a volume, or the volume's own folder, swapped again and again
// with a link to a folder outside (LinkSwapper.h) while FTP, the shell's
// commands and the file calls every other service uses work on it: nothing
// outside is read, created or changed. The run is bounded; its verdict
// depends only on what reached outside, never on timing.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "FolderSnapshot.h"
#include "FtpTestClient.h"
#include "LinkSwapper.h"
#include "TempDataRoot.h"
#include "TempHostFolder.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOutsideSecret[] = "outside secret";
constexpr char kOutsideOnly[] = "only-outside.txt";

// The parameter names the folder swapped, below the data root. Outside, the
// folder's files are there both as the folder and as the volume.
class VolumeRace : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(outside_.path().empty());
        for (const fs::path& folder : {outside_.path(), outside_.path() / "Dir"}) {
            fs::create_directories(folder);
            std::ofstream(folder / "secret.txt") << kOutsideSecret;
            std::ofstream(folder / kOutsideOnly) << "x";
        }
        const fs::path folder = fs::path(root_.path()) / "Tffs0/Dir";
        fs::create_directories(folder);
        std::ofstream(folder / "secret.txt") << "inside";
        before_ = folderSnapshot(outside_.path());
        shellCommandsAdd();
        swapper_ = std::make_unique<LinkSwapper>(fs::path(root_.path()) / GetParam(), outside_.path());
    }
    void TearDown() override
    {
        swapper_->stop();
        EXPECT_EQ(folderSnapshot(outside_.path()), before_) << "something outside the volume was created or changed";
    }

    // A shell command by name, as a shell line calls it.
    static intptr_t shell(const char* command, const char* argument)
    {
        char* value = nullptr;
        SYM_TYPE type = 0;
        if (symFindByName(sysSymTbl, command, &value, &type) != OK) {
            ADD_FAILURE() << command << " is not in the symbol table";
            return -1;
        }
        return reinterpret_cast<intptr_t (*)(intptr_t)>(value)(reinterpret_cast<intptr_t>(argument));
    }

    TempDataRoot root_;
    TempHostFolder outside_{"lmsx-race-outside-"};
    std::map<std::string, std::string> before_;
    std::unique_ptr<LinkSwapper> swapper_;
};

TEST_P(VolumeRace, FtpNeverReachesOutsideThroughASwappedInLink)
{
    FtpServer server;
    const int port = server.start(INADDR_LOOPBACK, 0, FtpSettings{});
    ASSERT_GT(port, 0);
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    int outsideReads = 0;
    while (swapper_->running()) {
        const FtpTestClient::Transfer got = client.fetch("RETR /Tffs0/Dir/secret.txt");
        outsideReads += got.bytes.find(kOutsideSecret) != std::string::npos;
        outsideReads += client.fetch("LIST /Tffs0/Dir").bytes.find(kOutsideOnly) != std::string::npos;
        outsideReads += client.command("SIZE /Tffs0/Dir/secret.txt") == "213 14";
        client.store("/Tffs0/Dir/upload.txt", {"uploaded"});
        client.command("MKD /Tffs0/Dir/made");
        client.command("RMD /Tffs0/Dir/made");
        client.command("DELE /Tffs0/Dir/upload.txt");
        client.command("DELE /Tffs0/Dir/secret.txt");
    }
    swapper_->stop();
    server.stop();
    EXPECT_EQ(outsideReads, 0);
}

// The shell's commands and the console's, the web forms, the PC link's
// transfers and the update service all work through these calls.
TEST_P(VolumeRace, FileCallsAndShellCommandsNeverReachOutsideThroughASwappedInLink)
{
    int outsideReads = 0;
    while (swapper_->running()) {
        if (FILE* file = ioFopen("/Tffs0/dir/SECRET.TXT", "r")) {
            char text[32] = {};
            outsideReads += std::fread(text, 1, sizeof text - 1, file) > 0 && std::string(text) == kOutsideSecret;
            std::fclose(file);
        }
        if (DIR* dir = ioOpendir("/Tffs0/Dir")) {
            while (const dirent* entry = readdir(dir)) {
                outsideReads += std::string(entry->d_name) == kOutsideOnly;
            }
            closedir(dir);
        }
        struct stat st {};
        outsideReads += ioStat("/Tffs0/Dir/secret.txt", &st) == 0 && st.st_size == 14;
        if (FILE* file = ioFopen("/Tffs0/Dir/written.txt", "w")) {
            std::fputs("written", file);
            std::fclose(file);
        }
        ioRename("/Tffs0/Dir/written.txt", "/Tffs0/Dir/renamed.txt");
        ioRemove("/Tffs0/Dir/renamed.txt");
        ioRemove("/Tffs0/Dir/secret.txt");
        shell("mkdir", "/Tffs0/Dir/shellMade");
        shell("rmdir", "/Tffs0/Dir/shellMade");
        ioMkdir("/Tffs0/Dir/made");
        ioRmdir("/Tffs0/Dir/made");
    }
    swapper_->stop();
    EXPECT_EQ(outsideReads, 0);
}

INSTANTIATE_TEST_SUITE_P(Swapped, VolumeRace, ::testing::Values("Tffs0/Dir", "Tffs0"),
                         [](const auto& info) { return std::string(info.param) == "Tffs0" ? "Volume" : "Folder"; });

}  // namespace
