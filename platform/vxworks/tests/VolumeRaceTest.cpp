// A folder of a volume swapped again and again with a link to a folder
// outside (renameat2 RENAME_EXCHANGE, in a thread of its own) while FTP, the
// shell's commands and the file calls every other service uses work on it:
// nothing outside is read, created or changed. The run is bounded; its
// verdict depends only on what reached outside, never on timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "FolderSnapshot.h"
#include "FtpTestClient.h"
#include "TempDataRoot.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOutsideSecret[] = "outside secret";
constexpr char kOutsideOnly[] = "only-outside.txt";

class VolumeRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lmsx-race-outside-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        outside_ = pattern;
        std::ofstream(outside_ / "secret.txt") << kOutsideSecret;
        std::ofstream(outside_ / kOutsideOnly) << "x";
        flash_ = fs::path(root_.path()) / "Tffs0";
        fs::create_directories(flash_ / "Dir");
        std::ofstream(flash_ / "Dir/secret.txt") << "inside";
        fs::create_directory_symlink(outside_, flash_ / "swap");
        before_ = folderSnapshot(outside_);
        shellCommandsAdd();
    }
    void TearDown() override
    {
        stopSwapping();
        EXPECT_EQ(folderSnapshot(outside_), before_) << "something outside the volume was created or changed";
        std::error_code ec;
        fs::remove_all(outside_, ec);
    }

    void startSwapping()
    {
        swapper_ = std::thread([this] {
            const std::string dir = (flash_ / "Dir").string();
            const std::string swap = (flash_ / "swap").string();
            while (!stop_) {
                if (renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) {
                    ++swaps_;
                }
            }
        });
    }
    void stopSwapping()
    {
        stop_ = true;
        if (swapper_.joinable()) {
            swapper_.join();
        }
    }

    // Until two seconds have passed and the swapper has swapped many times
    // (a busy machine may hold it back), but never past half a minute.
    bool running(std::chrono::steady_clock::time_point start) const
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return elapsed < std::chrono::seconds(30) && (elapsed < std::chrono::seconds(2) || swaps_ < 200);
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
    fs::path outside_;
    fs::path flash_;
    std::map<std::string, std::string> before_;
    std::thread swapper_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
};

TEST_F(VolumeRace, FtpNeverReachesOutsideThroughASwappedInLink)
{
    FtpServer server;
    const int port = server.start(INADDR_LOOPBACK, 0, FtpSettings{});
    ASSERT_GT(port, 0);
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    startSwapping();
    int outsideReads = 0;
    for (const auto start = std::chrono::steady_clock::now(); running(start);) {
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
    stopSwapping();
    server.stop();
    EXPECT_EQ(outsideReads, 0);
}

// The shell's commands and the console's, the web forms, the PC link's
// transfers and the update service all work through these calls.
TEST_F(VolumeRace, FileCallsAndShellCommandsNeverReachOutsideThroughASwappedInLink)
{
    startSwapping();
    int outsideReads = 0;
    for (const auto start = std::chrono::steady_clock::now(); running(start);) {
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
    stopSwapping();
    EXPECT_EQ(outsideReads, 0);
}

}  // namespace
