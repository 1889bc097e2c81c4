#include "engine/CurlFtpConnection.h"


#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"

namespace flashlane {
namespace {

// A stand-in server over a temporary folder holding the two volumes.
class CurlFtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.File("root/Tffs0/InspRoot"));
        std::filesystem::create_directories(folder.File("root/RamDisk0"));
        // These 12 bytes are the size the listing test looks for in the file's line.
        folder.Write("root/Tffs0/lmsx.cam", "camera file\n");
    }
    // Starts the stand-in in that mode and logs in; null when either fails.
    std::unique_ptr<CurlFtpConnection> Connected(const std::string& mode)
    {
        // The server is kept in the fixture because it must outlive this call; a second call
        // replaces it. A failed login is reported here with its message, and the null result lets
        // the caller's ASSERT end the test.
        server = std::make_unique<flashlane_test::FtpStandIn>(mode, folder.File("root"));
        std::string message;
        auto ftp = CurlFtpConnection::Open("127.0.0.1", server->port(), LoginTexts(), message);
        EXPECT_NE(ftp, nullptr) << message;
        return ftp;
    }

    flashlane_test::EngineTempFolder folder;
    std::unique_ptr<flashlane_test::FtpStandIn> server;
};

TEST_F(CurlFtpTest, LoginOutcomes)
{
    // The connection is dropped at once, but the server stays up for the login attempts below.
    ASSERT_NE(Connected("normal"), nullptr);
    std::string message;

    LoginTexts wrong;
    wrong.password = "wrong";
    EXPECT_EQ(CurlFtpConnection::Open("127.0.0.1", server->port(), wrong, message), nullptr);
    EXPECT_NE(message.find("The login request was denied"), std::string::npos) << message;

    // The message still holds the denial from the attempt before, so this also shows that Open
    // replaces it: a port nobody listens on must not read as a wrong password.
    EXPECT_EQ(CurlFtpConnection::Open("127.0.0.1", flashlane_test::UnusedTcpPort(), LoginTexts(), message), nullptr);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("The login request was denied"), std::string::npos) << message;

    // Within a URL the slash would end the host name and begin a path, so such a host has to be
    // turned down.
    EXPECT_EQ(CurlFtpConnection::Open("127.0.0.1/x", server->port(), LoginTexts(), message), nullptr);
}

TEST_F(CurlFtpTest, ListingLinesArriveRaw)
{
    auto ftp = Connected("normal");
    ASSERT_NE(ftp, nullptr);
    std::vector<std::string> lines;
    ASSERT_EQ(ftp->List("/Tffs0/", lines), FtpOutcome::Ok) << ftp->LastMessage();
    // Two heading lines, then four entries. The empty /RamDisk0 gives 4 lines in all, so InspRoot
    // and lmsx.cam are the two that /Tffs0 adds.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "size          date       time       name");
    EXPECT_EQ(lines[1], "--------       ------     ------    --------");
    EXPECT_NE(lines[4].find("InspRoot"), std::string::npos);
    EXPECT_NE(lines[4].find("<DIR>"), std::string::npos);
    EXPECT_NE(lines[5].find("      12    "), std::string::npos) << lines[5];
    EXPECT_EQ(lines[5].back(), 'm') << "line ends are removed";

    EXPECT_EQ(ftp->List("/Tffs0", lines), FtpOutcome::Ok) << "a folder without its trailing slash";
    EXPECT_EQ(lines.size(), 6u);
    // The list still holds six lines from the call before, so finding it empty shows that a
    // refused listing clears it.
    EXPECT_EQ(ftp->List("/Tffs0/Missing/", lines), FtpOutcome::Refused);
    EXPECT_TRUE(lines.empty());
    // FTP ends a command at a line break, so this path would carry a second command, DELE. It must
    // fail as a whole instead.
    EXPECT_EQ(ftp->List("/Tffs0/a\r\nDELE x/", lines), FtpOutcome::Failed);
    EXPECT_EQ(ftp->List("/RamDisk0/", lines), FtpOutcome::Ok) << "the session survives a refusal";
    EXPECT_EQ(lines.size(), 4u);
}

TEST_F(CurlFtpTest, TransfersAreBinaryAndWhole)
{
    auto ftp = Connected("normal");
    ASSERT_NE(ftp, nullptr);
    std::string bytes;
    // The values run from 0 to 250 and so include zero, CR and LF. As 251 is odd, the pattern does
    // not line up with power-of-two blocks, and a lost or repeated block shows up as a difference.
    for (int i = 0; i < 300000; ++i) {
        bytes += static_cast<char>(i % 251);
    }
    // A transfer in text mode could alter these line ends; the comparison below demands them
    // unchanged.
    bytes += "\r\n\n\r";
    const std::string local = folder.Write("up load.bin", bytes);
    ASSERT_EQ(ftp->Put(local, "/Tffs0/up load.bin"), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("root/Tffs0/up load.bin")), bytes);

    // Changing the server's copy first proves that the second upload really writes; otherwise the
    // bytes of the first would pass the check.
    folder.Write("root/Tffs0/up load.bin", "replaced");
    ASSERT_EQ(ftp->Put(local, "/Tffs0/up load.bin"), FtpOutcome::Ok) << "an upload overwrites";
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("root/Tffs0/up load.bin")), bytes);

    const std::string copy = folder.Write("copy.bin", "old local copy");
    ASSERT_EQ(ftp->Get("/Tffs0/up load.bin", copy), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_EQ(flashlane_test::FileBytes(copy), bytes);

    // No content arrives for an empty file, yet the download still has to create the local copy.
    folder.Write("root/RamDisk0/empty.txt", "");
    ASSERT_EQ(ftp->Get("/RamDisk0/empty.txt", folder.File("empty.txt")), FtpOutcome::Ok);
    EXPECT_TRUE(std::filesystem::exists(folder.File("empty.txt")));
    EXPECT_EQ(std::filesystem::file_size(folder.File("empty.txt")), 0u);

    ASSERT_EQ(ftp->Delete("/Tffs0/up load.bin"), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_FALSE(std::filesystem::exists(folder.File("root/Tffs0/up load.bin")));
}

TEST_F(CurlFtpTest, FailedRequestsLoseNothing)
{
    auto ftp = Connected("normal");
    ASSERT_NE(ftp, nullptr);
    const std::string kept = folder.Write("kept.cam", "the local copy before");
    EXPECT_EQ(ftp->Get("/Tffs0/missing.cam", kept), FtpOutcome::Refused);
    EXPECT_EQ(flashlane_test::FileBytes(kept), "the local copy before");
    // The two entries are the server's root folder and kept.cam; a leftover temporary file would
    // make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2)
        << "no partial copy is left beside it";
    EXPECT_FALSE(ftp->LastMessage().empty());

    EXPECT_EQ(ftp->Delete("/Tffs0/missing.cam"), FtpOutcome::Refused);
    // The local file is missing, so this is Failed rather than Refused, and no empty x may appear
    // on the server.
    EXPECT_EQ(ftp->Put(folder.File("no such local file"), "/Tffs0/x"), FtpOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(folder.File("root/Tffs0/x")));
    EXPECT_EQ(ftp->Put(kept, "/Tffs0/x\r\nDELE lmsx.cam"), FtpOutcome::Failed);
    EXPECT_EQ(ftp->Delete("/Tffs0/x\nDELE /Tffs0/lmsx.cam"), FtpOutcome::Failed);
    // Had the text after either line break been run as a command, this file would be gone.
    EXPECT_TRUE(std::filesystem::exists(folder.File("root/Tffs0/lmsx.cam")));

    // Closing twice must be harmless, and a request afterwards reports Failed instead of
    // reconnecting.
    ftp->Close();
    ftp->Close();
    std::vector<std::string> lines;
    EXPECT_EQ(ftp->List("/Tffs0/", lines), FtpOutcome::Failed) << "a closed connection";
}

// A copy the PC cannot store is the PC's failure, not the sensor's: its own
// outcome, a message that names the cause, the older local copy kept and
// nothing left beside it; the session goes on.
TEST_F(CurlFtpTest, ADownloadThePcCannotStoreIsALocalFailure)
{
    auto ftp = Connected("normal");
    ASSERT_NE(ftp, nullptr);
    const std::string bytes(300000, 'x');
    folder.Write("root/Tffs0/large.bin", bytes);
    const std::string kept = folder.Write("copy.bin", "the local copy before");
    {
        // The limit of 65536 bytes is crossed partway through the 300000, so the write fails after
        // some data was stored. The block ends the limit's life before the second download, which
        // needs the full size.
        flashlane_test::FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(ftp->Get("/Tffs0/large.bin", kept), FtpOutcome::LocalWriteFailed);
    }
    EXPECT_EQ(ftp->LastMessage(), kept + " could not be written on the PC: File too large.");
    EXPECT_EQ(flashlane_test::FileBytes(kept), "the local copy before");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2)
        << "no partial copy is left beside it";
    ASSERT_EQ(ftp->Get("/Tffs0/large.bin", kept), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_EQ(flashlane_test::FileBytes(kept), bytes);
}

// A download takes the mode of the local copy it replaces, or the one the
// user's umask gives a new file.
TEST_F(CurlFtpTest, ADownloadTakesTheModeOfTheCopyItReplacesOrTheUmasks)
{
    auto ftp = Connected("normal");
    ASSERT_NE(ftp, nullptr);
    const flashlane_test::Umask mask(002);
    const std::string fresh = folder.File("fresh.cam");
    ASSERT_EQ(ftp->Get("/Tffs0/lmsx.cam", fresh), FtpOutcome::Ok) << ftp->LastMessage();
    // A new file starts from 0666, and the mask 002 takes away write for others: 0664.
    EXPECT_EQ(flashlane_test::FileMode(fresh), 0664u);
    const std::string kept = folder.Write("kept.cam", "the local copy before");
    // 0600 differs from the 0664 a new file would get here, so the check below can tell a kept
    // mode from a fresh one.
    chmod(kept.c_str(), 0600);
    ASSERT_EQ(ftp->Get("/Tffs0/lmsx.cam", kept), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_EQ(flashlane_test::FileBytes(kept), "camera file\n");
    EXPECT_EQ(flashlane_test::FileMode(kept), 0600u);
}

// A server that answered a failed transfer with one reply too many leaves the
// control connection a reply behind: each later command would be taken for
// the one before it ("RETR failed (reply 213)", SIZE's answer). After a
// failure the next request starts on a control connection of its own.
TEST_F(CurlFtpTest, AFailedRequestLeavesItsControlConnectionBehind)
{
    folder.Write("root/Tffs0/HWCONFIG.KEY", "hardware key");
    auto ftp = Connected("strayreply");
    ASSERT_NE(ftp, nullptr);
    const std::string local = folder.File("HWCONFIG.KEY");
    EXPECT_EQ(ftp->Get("/Tffs0/HWCONFIG.KEY", local), FtpOutcome::Failed);
    EXPECT_NE(ftp->LastMessage().find("reply 425"), std::string::npos) << ftp->LastMessage();
    EXPECT_FALSE(std::filesystem::exists(local));

    // The same request on the same object now succeeds, without the caller logging in again.
    ASSERT_EQ(ftp->Get("/Tffs0/HWCONFIG.KEY", local), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_EQ(flashlane_test::FileBytes(local), "hardware key");
    std::vector<std::string> lines;
    EXPECT_EQ(ftp->List("/Tffs0/", lines), FtpOutcome::Ok) << ftp->LastMessage();
    EXPECT_EQ(ftp->Get("/Tffs0/missing.cam", folder.File("missing.cam")), FtpOutcome::Refused)
        << "replies and commands stay in step";
}

TEST_F(CurlFtpTest, ALostSessionIsAFailureNotAMissingFolder)
{
    // Both modes break the session during the listing. The result must be Failed, since Refused is
    // what a missing folder gives. Each connection is destroyed at the end of its turn, before the
    // next call replaces the server.
    for (const char* mode : {"droplist", "logoutlist"}) {
        auto ftp = Connected(mode);
        ASSERT_NE(ftp, nullptr) << mode;
        std::vector<std::string> lines;
        EXPECT_EQ(ftp->List("/Tffs0/", lines), FtpOutcome::Failed) << mode << ": " << ftp->LastMessage();
    }
}

}  // namespace
}  // namespace flashlane
