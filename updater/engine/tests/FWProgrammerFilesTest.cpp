#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "ScriptedFtpConnection.h"
#include "UpdateTestSupport.h"
#include "engine/CurlFtpConnection.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"

namespace flashlane {
namespace {

using flashlane_test::RecordingEngine;
using flashlane_test::ScriptedFtpConnection;
using flashlane_test::StatusReport;

// Gives all files the same directory and takes each name as it stands, so a test can also pass
// names that climb out of the folder.
FileEntryList NamedFiles(const std::string& directory, std::initializer_list<std::pair<const char*, int32_t>> files)
{
    FileEntryList list;
    for (const auto& [name, size] : files) {
        list.push_back(FileEntry(directory, name, size, ""));
    }
    return list;
}

void ExpectReports(const std::vector<StatusReport>& actual, const std::vector<StatusReport>& expected)
{
    // A failed ASSERT leaves only this helper, not the test that called it. It has to come first,
    // because the loop indexes both lists by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].operation, expected[i].operation) << i;
        EXPECT_EQ(actual[i].phase, expected[i].phase) << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << i;
        EXPECT_EQ(actual[i].position, expected[i].position) << i;
        EXPECT_EQ(actual[i].total, expected[i].total) << i;
    }
}

// An engine with a scripted FTP connection and the drive root in a
// temporary folder.
class EngineFilesTest : public ::testing::Test {
protected:
    // The plain pointer is taken before the move, which leaves the unique_ptr empty. From then on
    // the engine owns the connection, and ftp is valid only as long as the engine keeps it.
    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedFtpConnection>();
        ftp = scripted.get();
        engine.UseFtp(std::move(scripted));
    }

    // Declared before the engine and so destroyed after it: the drive root stays in place for as
    // long as the engine lives.
    flashlane_test::TempLocalDrive folder;
    RecordingEngine engine;
    // Not owned. The tests use it to set up replies and to read what the engine asked for.
    ScriptedFtpConnection* ftp = nullptr;
};

TEST_F(EngineFilesTest, SensorListingsBecomeFileAndFolderLists)
{
    // The listing mixes real entries with lines that must be skipped: two header lines, the dot
    // folders, a total and an empty line. Two files and one folder have to remain, with names in
    // upper case and the blank in "Sys Err.log" kept.
    ftp->listings["/Tffs0/"] = {
        "size          date       time       name",
        "--------       ------     ------    --------",
        "     512    JAN-01-2000  12:00:00  .                 <DIR>",
        "     512    JAN-01-2000  12:00:00  ..                <DIR>",
        "    1234    JAN-01-2000  12:00:00  lmsx.cam",
        "     512    JAN-01-2000  12:00:00  InspRoot          <DIR>",
        "total 3",
        "      77    FEB-02-2001  01:02:03  Sys Err.log",
        "",
    };
    FileEntryList files, folders;
    // An old entry shows that the list is cleared before it is filled: if it stayed, three files
    // would be counted instead of two.
    files.AddIfMissing("stale");
    ASSERT_TRUE(engine.ListSensorFolder("/Tffs0/", files, folders));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.entries[0].GetFullPath(), "/Tffs0/LMSX.CAM");
    EXPECT_EQ(files.entries[0].size, 1234);
    EXPECT_EQ(files.entries[1].name, "SYS ERR.LOG");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.entries[0].GetFullPath(), "/Tffs0/INSPROOT");

    // The lists still hold the entries of the call before, so a missing folder must empty both of
    // them and still count as success.
    ASSERT_TRUE(engine.ListSensorFolder("/Tffs0/Missing/", files, folders)) << "a missing folder is empty";
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(engine.GetErrorCode(), 0);

    // A listing lost once in transit is asked for again after a pause.
    ftp->listFailures = 1;
    ASSERT_TRUE(engine.ListSensorFolder("/Tffs0/", files, folders));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(engine.GetErrorCode(), 0);
    // The pauses were not cleared since the start of the test. A single entry therefore also shows
    // that the missing folder above was accepted at once, without a second try.
    EXPECT_EQ(engine.pauses, std::vector<int>{3000});

    ftp->brokenFolders.insert("/RamDisk0/");
    EXPECT_FALSE(engine.ListSensorFolder("/RamDisk0/", files, folders));
    EXPECT_EQ(engine.GetErrorCode(), 203);
    EXPECT_EQ(engine.ErrorDetail(), "The listing of /RamDisk0/ failed: Failure when receiving data from the peer");
    EXPECT_TRUE(engine.reports.empty()) << "a failed listing makes no report";

    // An engine that was never given a connection must fail with the same listing code.
    RecordingEngine unconnected;
    EXPECT_FALSE(unconnected.ListSensorFolder("/Tffs0/", files, folders));
    EXPECT_EQ(unconnected.GetErrorCode(), 203);
}

TEST_F(EngineFilesTest, LocalFoldersAndDeletion)
{
    std::filesystem::create_directories(folder.File("Media/Sub"));
    folder.Write("Media/b.bin", "12345");
    folder.Write("Media/A.txt", "1");
    FileEntryList files;
    // The folder is found although its case differs. The full path keeps the caller's spelling of
    // the folder, here C:\media\, and the disk's spelling of the file.
    ASSERT_TRUE(engine.ListLocalFolder("C:\\media\\", files));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.entries[0].GetFullPath(), "C:\\media\\A.txt");
    EXPECT_EQ(files.entries[1].name, "b.bin");
    EXPECT_EQ(files.entries[1].size, 5);
    // Subfolders are listed too. Sub comes after b.bin, where plain byte order would put the
    // capital S first.
    EXPECT_EQ(files.entries[2].name, "Sub");
    EXPECT_FALSE(engine.ListLocalFolder("C:\\nowhere\\", files));
    EXPECT_EQ(engine.GetErrorCode(), 400);

    // Missing files pass silently; a file that cannot go stops the deletion.
    FileEntryList doomed = NamedFiles("C:\\MEDIA\\", {{"a.TXT", 0}, {"gone.bin", 0}});
    // a.TXT has to match A.txt on disk, and gone.bin does not exist at all; neither may lead to a
    // report.
    ASSERT_TRUE(engine.DeleteLocalFiles(doomed));
    EXPECT_FALSE(std::filesystem::exists(folder.File("Media/A.txt")));
    EXPECT_TRUE(engine.reports.empty());
    // A file inside Sub keeps the folder from being removed, which makes it the entry that cannot
    // go.
    folder.Write("Media/Sub/inside", "x");
    doomed = NamedFiles("C:\\Media\\", {{"Sub", 0}, {"b.bin", 0}});
    EXPECT_FALSE(engine.DeleteLocalFiles(doomed));
    EXPECT_EQ(engine.GetErrorCode(), 401);
    // The total of 2 is the length of the list. b.bin comes after the failed entry, so it must
    // still be there.
    ExpectReports(engine.reports, {{14, Phase::Failure, "C:\\Media\\Sub", 0, 2}});
    EXPECT_TRUE(std::filesystem::exists(folder.File("Media/b.bin")));
}

TEST_F(EngineFilesTest, DeletionAndDownloadReportEachFile)
{
    const FileEntryList files = NamedFiles("/Tffs0/", {{"A.BIN", 1}, {"B.BIN", 2}});
    // The operation number passed in is the one the reports carry. Each file gives a pair of
    // reports, 0 before and 1 after its delete, so the positions are steps: 0 + 1 + 0 + 1 = 2, the
    // total.
    ASSERT_TRUE(engine.DeleteSensorFiles(15, files));
    EXPECT_EQ(ftp->deletes, (std::vector<std::string>{"/Tffs0/A.BIN", "/Tffs0/B.BIN"}));
    ExpectReports(engine.reports, {{15, Phase::Progress, "/Tffs0/A.BIN", 0, 2},
                                   {15, Phase::Progress, "/Tffs0/A.BIN", 1, 2},
                                   {15, Phase::Progress, "/Tffs0/B.BIN", 0, 2},
                                   {15, Phase::Progress, "/Tffs0/B.BIN", 1, 2}});
    // A file already gone when its delete comes (refused as missing) is
    // erased; one the sensor still lists after refusing its delete is not.
    engine.reports.clear();
    ftp->missingFiles.insert("/Tffs0/B.BIN");
    // The folder has no listing here, so nothing speaks against B.BIN being gone and the refused
    // delete counts as done.
    EXPECT_TRUE(engine.DeleteSensorFiles(17, files));
    EXPECT_EQ(engine.reports.back().phase, Phase::Progress);
    engine.reports.clear();
    // B.BIN is still refused as missing, but now the folder lists it. The listing outweighs the
    // refusal, and the deletion fails with 204.
    ftp->listings["/Tffs0/"] = {"       2    JAN-01-2000  12:00:00  B.BIN"};
    EXPECT_FALSE(engine.DeleteSensorFiles(17, files));
    EXPECT_EQ(engine.GetErrorCode(), 204);
    EXPECT_EQ(engine.reports.back().text, "/Tffs0/B.BIN");
    EXPECT_EQ(engine.reports.back().phase, Phase::Failure);
    EXPECT_EQ(engine.reports.back().operation, 17);

    std::filesystem::create_directories(folder.File("Temp"));
    engine.reports.clear();
    // The target is given without a closing separator and in another case, and still has to lead
    // into Temp.
    ASSERT_TRUE(engine.DownloadFiles(NamedFiles("/RamDisk0/", {{"Bootup.txt", 0}}), "C:\\TEMP"));
    // The scripted connection writes the path it was asked for into the file, so the content shows
    // which sensor file was fetched.
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("Temp/Bootup.txt")), "/RamDisk0/Bootup.txt");
    ExpectReports(engine.reports, {{19, Phase::Progress, "/RamDisk0/Bootup.txt", 0, 1},
                                   {19, Phase::Progress, "/RamDisk0/Bootup.txt", 1, 1}});

    engine.reports.clear();
    // B.BIN is still among the missing files, so A.BIN comes down and the second file ends the
    // run.
    EXPECT_FALSE(engine.DownloadFiles(NamedFiles("/Tffs0/", {{"A.BIN", 1}, {"B.BIN", 2}}), "C:\\Temp"));
    EXPECT_EQ(engine.GetErrorCode(), 205);
    EXPECT_EQ(engine.reports.back().phase, Phase::Failure);
    EXPECT_EQ(engine.reports.back().text, "/Tffs0/B.BIN");

    // A download lost once in transit is asked for again after a pause; lost
    // twice, it fails with the FTP client's message.
    for (const int failures : {1, 2}) {
        engine.pauses.clear();
        engine.reports.clear();
        ftp->getFailures = failures;
        EXPECT_EQ(engine.DownloadFiles(NamedFiles("/Tffs0/", {{"A.BIN", 1}}), "C:\\Temp"), failures == 1) << failures;
        // One pause in both runs: the wait stands between the two tries, and none follows the
        // second failure. The upload differs, as it also waits after its last try.
        EXPECT_EQ(engine.pauses, std::vector<int>{3000}) << failures;
        EXPECT_EQ(engine.reports.back().phase, failures == 1 ? Phase::Progress : Phase::Failure) << failures;
    }
    // These two checks see the state left by the last pass, the one with two failures.
    EXPECT_EQ(engine.GetErrorCode(), 205);
    EXPECT_EQ(engine.ErrorDetail(), "The download of /Tffs0/A.BIN failed: Failure when receiving data from the peer");

    // A name that would climb out of the folder is never fetched.
    ftp->gets.clear();
    EXPECT_FALSE(engine.DownloadFiles(NamedFiles("/Tffs0/", {{"..\\..\\evil", 1}}), "C:\\Temp"));
    EXPECT_EQ(engine.GetErrorCode(), 205);
    EXPECT_TRUE(ftp->gets.empty());
}

TEST_F(EngineFilesTest, UploadIsTriedTwiceThreeSecondsApart)
{
    folder.Write("one.bin", "1");
    // The file on disk holds one byte while its entry says 700. The last report shows 700, so the
    // progress goes by the size in the list.
    const FileEntryList files = NamedFiles("C:\\", {{"one.bin", 700}});
    // Becomes the total of the progress reports: 700 of 1000 once the file is up.
    engine.SetNeededBytes(1000);
    ftp->putFailures = 1;
    ASSERT_TRUE(engine.UploadFiles(files, "/Tffs0/"));
    // Failed tries are recorded as puts as well, hence two for one file.
    ASSERT_EQ(ftp->puts.size(), 2u);
    EXPECT_EQ(engine.pauses, std::vector<int>{3000});
    // The PC path has been turned into the real path in the temporary folder, while the sensor
    // path is the target folder plus the file name.
    EXPECT_EQ(ftp->puts[1].first, folder.File("one.bin"));
    EXPECT_EQ(ftp->puts[1].second, "/Tffs0/one.bin");
    ExpectReports(engine.reports, {{18, Phase::Progress, "/Tffs0/one.bin", 0, 1000},
                                   {18, Phase::Progress, "{Resending} /Tffs0/one.bin", 0, 1000},
                                   {18, Phase::Progress, "/Tffs0/one.bin", 700, 1000}});

    engine.reports.clear();
    engine.pauses.clear();
    ftp->puts.clear();
    ftp->putFailures = 2;
    EXPECT_FALSE(engine.UploadFiles(files, "/Tffs0/"));
    EXPECT_EQ(engine.GetErrorCode(), 206);
    EXPECT_EQ(ftp->puts.size(), 2u);
    EXPECT_EQ(engine.pauses, (std::vector<int>{3000, 3000})) << "a wait after each failed attempt";
    // The failure report carries 0 of 0, where the progress reports before it keep the needed
    // bytes as their total.
    ExpectReports(engine.reports, {{18, Phase::Progress, "/Tffs0/one.bin", 0, 1000},
                                   {18, Phase::Progress, "{Resending} /Tffs0/one.bin", 0, 1000},
                                   {18, Phase::Failure, "/Tffs0/one.bin", 0, 0}});

    ftp->puts.clear();
    EXPECT_FALSE(engine.UploadFiles(NamedFiles("C:\\", {{"../VXWORKS", 1}}), "/Tffs0/"));
    EXPECT_TRUE(ftp->puts.empty()) << "a name that leaves the sensor folder is never sent";
}

// The shell's free-space reply, played by the shell stand-in.
// A sensor whose lookup ends a moment after the name it lists: the rest of
// that reply must not be taken for the next command's.
TEST(FreeSpaceTest, ALookupThatEndsLateIsNotTheNextReply)
{
    // The late value line belongs to the lookup. Taken as the answer to dosFsConfigShow, it would
    // be a complete reply without a free-space label, and the 4,096 bytes that follow would be
    // lost.
    const std::vector<flashlane_test::ShellRule> rules = {
        {"lkup \"dosFsConfigShow\"", {"dosFsConfigShow            0x00123456 text\r\n"}, false,
         "\"late\": \"value = 0 = 0x0\\r\\n\", \"after\": 0.3"},
        {"dosFsConfigShow(\"/Tffs0/\")", {"free space on volume:  4,096 bytes\r\n" + flashlane_test::kValueZeroLine}},
    };
    flashlane_test::ScriptedSession session(flashlane_test::ShellScript(rules));
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    // Starts at a value no reply contains, so a count that was never written cannot pass the
    // check.
    int32_t bytes = -1;
    EXPECT_TRUE(session.engine.QueryFreeSpace("/Tffs0/", false, bytes)) << session.engine.GetErrorCode();
    EXPECT_EQ(bytes, 4096);
}

TEST(FreeSpaceTest, ReadsTheLabelledCount)
{
    const std::string freeLine = "free space on volume:      1,234,567 bytes\r\n";
    const std::string olderLine = "available space:  88,000 bytes\r\n";
    const std::string valueZero = "value = 0 = 0x0\r\n";
    struct Case {
        const char* name;
        std::string lookup;  // empty: the stand-in lists the name
        std::string reply;
        bool olderLabel;
        bool ok;
        int32_t bytes;
        int32_t error;
        const char* failure;
    };
    // The olderLabel flag chooses the label to look for, and a reply with the other one gives 305.
    // The last two cases both give 306: one lookup returns a value line but no name, and one reply
    // has the count but never its value line.
    const Case cases[] = {
        {"current label", "", "volume descriptor: 0x1\r\n" + freeLine + valueZero, false, true, 1234567, 0, ""},
        {"older label", "", olderLine + valueZero, true, true, 88000, 0, ""},
        {"label missing", "", freeLine + valueZero, true, false, 0, 305, "dosFsConfigShow Label Missing"},
        {"no command", valueZero, "", false, false, 0, 306, "(dosFsConfigShow Lookup Failed)"},
        {"no result", "", freeLine, false, false, 0, 306, "(dosFsConfigShow Response Not Received)"},
    };
    for (const Case& c : cases) {
        flashlane_test::ShellReplies replies{{"dosFsConfigShow(\"/Tffs0/\")", {c.reply}}};
        if (!c.lookup.empty()) {
            replies.push_back({"lkup \"dosFsConfigShow\"", {c.lookup}});
        }
        // The case without a value line can end only when the reply wait runs out, so that is the
        // wait named here.
        flashlane_test::EngineSession session(replies, flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        RecordingEngine& engine = session.engine;
        int32_t bytes = -1;
        EXPECT_EQ(engine.QueryFreeSpace("/Tffs0/", c.olderLabel, bytes), c.ok) << c.name;
        // The count goes from -1 to 0 in the failed cases, so the engine writes its output on
        // failure too.
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        ASSERT_FALSE(engine.reports.empty()) << c.name;
        EXPECT_EQ(engine.reports.front().phase, Phase::Start) << c.name;
        EXPECT_EQ(engine.reports.back().phase, c.ok ? Phase::Done : Phase::Failure) << c.name;
        EXPECT_EQ(engine.reports.back().text, c.failure) << c.name;
        // The last report stands at 5 of 5 on failure as well, so the position alone does not tell
        // success; the phase does.
        EXPECT_EQ(engine.reports.back().position, 5) << c.name;
        for (const StatusReport& report : engine.reports) {
            EXPECT_EQ(report.operation, 4) << c.name;
            EXPECT_EQ(report.total, 5) << c.name;
        }
    }
}

// The engine, on the short waits, to the FTP and shell stand-ins.
void UseStandIns(RecordingEngine& engine, const flashlane_test::FtpStandIn& server,
                 const flashlane_test::ShellStandIn& shell)
{
    engine.SetWaits(flashlane_test::ShortWaits());
    engine.SetFtpConnector(CurlFtpConnector(server.port()));
    engine.SetShellPort(shell.port());
}

// The engine against pyftpdlib: connection, listing, transfers, failures.
TEST(FtpPeerEngineTest, FilesMoveThroughTheEngine)
{
    // The folder root plays the sensor's disk and pc plays the PC's C: drive.
    flashlane_test::EngineTempFolder folder;
    std::filesystem::create_directories(folder.File("root/Tffs0/InspRoot"));
    std::filesystem::create_directories(folder.File("root/RamDisk0"));
    std::filesystem::create_directories(folder.File("pc"));
    folder.Write("root/Tffs0/lmsx.cam", "camera");
    folder.Write("pc/Flashserve.out", "module bytes");
    flashlane_test::FtpStandIn server("normal", folder.File("root"));
    flashlane_test::ShellStandIn shell({"normal"});
    // Without a port there is nothing to connect to. The test stops here while the drive root is
    // still untouched.
    ASSERT_GT(server.port(), 0);
    ASSERT_GT(shell.port(), 0);
    // The drive root is set outside the engine, so the old one has to be read before it is
    // replaced.
    const std::string savedRoot = LocalDriveRoot();
    SetLocalDriveRoot(folder.File("pc"));

    RecordingEngine engine;
    UseStandIns(engine, server, shell);
    ASSERT_TRUE(engine.Connect("127.0.0.1", true)) << engine.GetErrorCode();
    FileEntryList files, folders;
    ASSERT_TRUE(engine.ListSensorFolder("/Tffs0/", files, folders));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.entries[0].name, "LMSX.CAM");
    // The length of "camera", taken from the server's listing.
    EXPECT_EQ(files.entries[0].size, 6);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.entries[0].name, "INSPROOT");
    EXPECT_TRUE(engine.ListSensorFolder("/Tffs0/NoSuchFolder/", files, folders));
    EXPECT_TRUE(files.empty());

    // The file is fetched under the upper-case name from the listing, although the disk has
    // lmsx.cam, and is stored under that name. A bare C: has to work as the root of the drive.
    ASSERT_TRUE(engine.DownloadFiles(NamedFiles("/Tffs0/", {{"LMSX.CAM", 6}}), "C:"));
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("pc/LMSX.CAM")), "camera");
    // The PC file is found without regard to case, and the sensor's copy takes the spelling of the
    // list.
    ASSERT_TRUE(engine.UploadFiles(NamedFiles("C:\\", {{"FLASHSERVE.OUT", 12}}), "/RamDisk0/"));
    EXPECT_EQ(flashlane_test::FileBytes(folder.File("root/RamDisk0/FLASHSERVE.OUT")), "module bytes");
    ASSERT_TRUE(engine.DeleteSensorFiles(16, NamedFiles("/RamDisk0/", {{"FLASHSERVE.OUT", 12}})));
    EXPECT_FALSE(std::filesystem::exists(folder.File("root/RamDisk0/FLASHSERVE.OUT")));
    engine.Disconnect();

    // The new login takes effect with the next Connect, so the first connection is closed before
    // it. A refused password has its own code, 202, apart from the 203 of a failed listing.
    LoginTexts wrong;
    wrong.password = "not the password";
    engine.SetLogin(wrong);
    EXPECT_FALSE(engine.Connect("127.0.0.1", true));
    EXPECT_EQ(engine.GetErrorCode(), 202);
    SetLocalDriveRoot(savedRoot);
}

TEST(FtpPeerEngineTest, ATransportFailureFailsTheListing)
{
    flashlane_test::EngineTempFolder folder;
    // The folder exists, so the failure below comes from the broken transfer. It must not be
    // mistaken for a missing folder, which would count as empty and succeed.
    std::filesystem::create_directories(folder.File("root/Tffs0"));
    flashlane_test::FtpStandIn server("droplist", folder.File("root"));
    flashlane_test::ShellStandIn shell({"normal"});
    RecordingEngine engine;
    UseStandIns(engine, server, shell);
    ASSERT_TRUE(engine.Connect("127.0.0.1", true));
    FileEntryList files, folders;
    EXPECT_FALSE(engine.ListSensorFolder("/Tffs0/", files, folders));
    EXPECT_EQ(engine.GetErrorCode(), 203);
}

// The server's answer to a lost download carries one reply too many; the
// download asked for once more must not be answered with the replies meant
// for the commands before it.
TEST(FtpPeerEngineTest, ADownloadAskedForAgainIsAnsweredInStep)
{
    flashlane_test::EngineTempFolder folder;
    std::filesystem::create_directories(folder.File("root/Tffs0"));
    folder.Write("root/Tffs0/HWCONFIG.KEY", "hardware key");
    flashlane_test::FtpStandIn server("strayreply", folder.File("root"));
    flashlane_test::ShellStandIn shell({"normal"});
    // Gives this test its own C: drive to download into.
    flashlane_test::TempLocalDrive pc;
    RecordingEngine engine;
    UseStandIns(engine, server, shell);
    ASSERT_TRUE(engine.Connect("127.0.0.1", true));
    EXPECT_TRUE(engine.DownloadFiles(NamedFiles("/Tffs0/", {{"HWCONFIG.KEY", 12}}), "C:")) << engine.ErrorDetail();
    // Exactly one pause means exactly one further try. Downloads share the upload's retry wait.
    EXPECT_EQ(engine.pauses, std::vector<int>{engine.Waits().uploadRetryMs});
    // Success alone would not show that the replies are back in step; the content proves that the
    // right transfer was read.
    EXPECT_EQ(flashlane_test::FileBytes(pc.File("HWCONFIG.KEY")), "hardware key");
}

}  // namespace
}  // namespace flashlane
