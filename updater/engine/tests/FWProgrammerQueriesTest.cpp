/*
 * Drives the engine's sensor queries against a scripted shell and a scripted FTP connection, and
 * checks what the engine returns, reports and sends. Most tests walk a table of cases: a session
 * is opened with the replies of that case, one query runs, and then the result, the error code,
 * the reports and, where they matter, the commands received are compared. A new session per case
 * keeps reports, pauses and error codes from leaking into the next one. Local digests need no
 * sensor, so they run on a recording engine alone. Expected codes and texts are literals, so
 * changing one in the engine means changing it here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "RecordingEngine.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"

namespace flashlane {
namespace {

using flashlane_test::EngineSession;
using flashlane_test::Md5sumKey;
using flashlane_test::ShellReplies;

// The shell's value line for zero has two uses here: as the answer to lkup it means the symbol is
// absent, and after a task list or a file key it is the line that closes the answer.
const std::string kQueryValueZero = "value = 0 = 0x0\r\n";

// Reduces the reports to their positions, in the order reported, so that a whole run of progress
// can be compared with one vector.
std::vector<int> Positions(const std::vector<flashlane_test::StatusReport>& reports)
{
    std::vector<int> positions;
    for (const auto& report : reports) {
        positions.push_back(report.position);
    }
    return positions;
}

// The address is read from the text after its label and returned in upper case. The reply counts
// as received only with a nonzero value line: with "value = 0" the wait runs out and the error is
// 306, although the address itself is well formed. Faults in a received reply give 307 with a text
// that tells them apart.
TEST(SensorQueriesTest, MacAddressFromIfShow)
{
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        const char* mac;
        int32_t error;
        const char* failure;
    };
    const std::string result = "value = 29 = 0x1d\r\n";
    // An address has 17 characters. In "short" the 5 characters of 00:1a and the prompt after them
    // stay below that, so the length check fails. In "not hexadecimal" the 16 characters are made
    // up to 17 by the prompt's dash, so the length passes and the format check has to catch it. An
    // address of zeros is not an error: its last five bytes become FF.
    const Case cases[] = {
        {"address", "fec (unit number 0):\r\n  Ethernet address is 00:1a:2b:3c:4d:5e\r\n" + result, true,
         "00:1A:2B:3C:4D:5E", 0, ""},
        {"all zero", "Ethernet address is 00:00:00:00:00:00\r\n" + result, true, "00:FF:FF:FF:FF:FF", 0, ""},
        {"no label", "Internet address: 127.0.0.2\r\n" + result, false, "", 307, "(ifShow MAC Address Label Missing)"},
        // The stand-in's prompt "-> " follows the reply.
        {"short", result + "Ethernet address is 00:1a", false, "", 307,
         "(ifShow MAC Address Result Length Too Small)"},
        {"dashes", "Ethernet address is 00-1a-2b-3c-4d-5e\r\n" + result, false, "", 307,
         "(ifShow MAC Address Format Invalid)"},
        {"not hexadecimal", result + "Ethernet address is 00:1a:2b:3c:4d:5", false, "", 307,
         "(ifShow MAC Address Format Invalid)"},
        {"no result", "Ethernet address is 00:1a:2b:3c:4d:5e\r\nvalue = 0 = 0x0\r\n", false, "", 306,
         "ifShow Response Not Received)"},
    };
    for (const Case& c : cases) {
        EngineSession session({{"ifShow", {c.reply}}}, flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        // Starts with a leftover value, so the comparison below also proves that a failed query
        // empties the output instead of leaving the old address in it.
        std::string mac = "stale";
        EXPECT_EQ(session.engine.QueryMacAddress(mac), c.ok) << c.name;
        EXPECT_EQ(mac, c.mac) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        // Success is expected to end with a Done report whose text is empty, which is why the good
        // cases have "" as their failure text.
        EXPECT_EQ(session.engine.reports.back().text, c.failure) << c.name;
        EXPECT_EQ(session.engine.reports.back().phase, c.ok ? Phase::Done : Phase::Failure) << c.name;
    }
}

// The console is optional. If lkup finds no runSerCtrl, or the console does not answer when
// started, the call still succeeds with error 0 and sends nothing more. Once the console has shown
// its prompt, a missing answer is a failure.
TEST(SensorQueriesTest, SerialControlConsoleIsPutIdleAndLeft)
{
    const std::string prompt = "\r\n >";
    struct Case {
        const char* name;
        ShellReplies replies;
        bool ok;
        int32_t error;
        std::vector<std::string> sent;
    };
    // The full dialogue in the order the engine must send it: look up, start, three console
    // commands that each wait for the prompt, and q to leave.
    const std::vector<std::string> all = {"lkup \"runSerCtrl\"", "runSerCtrl", "idle", "tm", "msnap", "q"};
    // The two failures differ by where the dialogue stops. "busy" instead of the prompt after tm
    // gives 352, and neither msnap nor q follows. An unanswered q gives 351 after the six commands
    // have gone out. The sent lists pin this down, so a command added or moved in the engine shows
    // up here.
    const Case cases[] = {
        {"no console", {{"lkup \"runSerCtrl\"", {kQueryValueZero}}}, true, 0, {"lkup \"runSerCtrl\""}},
        {"console",
         {{"runSerCtrl", {"Serial control" + prompt}},
          {"idle", {prompt}},
          {"tm", {prompt}},
          {"msnap", {prompt}},
          {"q", {kQueryValueZero}}},
         true,
         0,
         all},
        {"console silent", {{"runSerCtrl", {""}}}, true, 0, {"lkup \"runSerCtrl\"", "runSerCtrl"}},
        {"prompt missing",
         {{"runSerCtrl", {prompt}}, {"idle", {prompt}}, {"tm", {"busy"}}},
         false,
         352,
         {"lkup \"runSerCtrl\"", "runSerCtrl", "idle", "tm"}},
        {"exit unanswered",
         {{"runSerCtrl", {prompt}}, {"idle", {prompt}}, {"tm", {prompt}}, {"msnap", {prompt}}, {"q", {""}}},
         false,
         351,
         all},
    };
    for (const Case& c : cases) {
        EngineSession session(c.replies, flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        EXPECT_EQ(session.engine.RunSerialControl(), c.ok) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(session.shell.Received(), c.sent) << c.name;
        // The total stays 6, the length of the full dialogue, even when the run ends after the
        // first lookup.
        for (const auto& report : session.engine.reports) {
            EXPECT_EQ(report.operation, 3) << c.name;
            EXPECT_EQ(report.total, 6) << c.name;
        }
    }
}

// Three ways to reboot are tried in order: the update service, the rbc command, and the shell's
// own reboot. The first two are looked up before use, and reboot is sent only when both lookups
// answer zero.
TEST(SensorQueriesTest, RebootTakesTheServiceTheConsoleOrTheShell)
{
    const std::string absent = kQueryValueZero;
    struct Case {
        const char* name;
        ShellReplies replies;
        std::vector<std::string> sent;
    };
    // The service has accepted when it prints its Started line or returns 2. A return of 1 is a
    // refusal, and the engine then goes on to look up rbc as if the service were absent. Commands
    // without a scripted reply, such as the lookup in "update service", get the session's default
    // answer, which lets the engine go on.
    const Case cases[] = {
        {"update service", {{"UILogoutAndReboot(2000)", {"UILogoutAndReboot:  Started.\r\n"}}},
         {"lkup \"UILogoutAndReboot\"", "UILogoutAndReboot(2000)"}},
        {"service answers 2", {{"UILogoutAndReboot(2000)", {"value = 2 = 0x2\r\n"}}},
         {"lkup \"UILogoutAndReboot\"", "UILogoutAndReboot(2000)"}},
        {"service refuses", {{"UILogoutAndReboot(2000)", {"value = 1 = 0x1\r\n"}}},
         {"lkup \"UILogoutAndReboot\"", "UILogoutAndReboot(2000)", "lkup \"rbc\"", "rbc"}},
        {"console", {{"lkup \"UILogoutAndReboot\"", {absent}}},
         {"lkup \"UILogoutAndReboot\"", "lkup \"rbc\"", "rbc"}},
        {"shell only", {{"lkup \"UILogoutAndReboot\"", {absent}}, {"lkup \"rbc\"", {absent}}},
         {"lkup \"UILogoutAndReboot\"", "lkup \"rbc\"", "reboot"}},
    };
    for (const Case& c : cases) {
        EngineSession session(c.replies);
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        EXPECT_TRUE(session.engine.RebootSensor()) << c.name;
        EXPECT_TRUE(session.engine.LoginIncomplete()) << c.name << ": no logout after the reboot";
        // Exactly one pause is allowed, whichever way the reboot was started. A refused service
        // must not add a second one.
        EXPECT_EQ(session.engine.pauses, std::vector<int>{session.engine.Waits().afterRebootMs}) << c.name;
        // The last command is not answered: wait until the stand-in logged it.
        ktest::eventually([&] { return session.shell.Received().size() >= c.sent.size(); });
        EXPECT_EQ(session.shell.Received(), c.sent) << c.name;
        EXPECT_EQ(session.engine.reports.back().phase, Phase::Done) << c.name;
    }
}

// The check repeats the task list until the known tasks are present or its bound runs out. Error
// 550 means that no whole list ever came, 552 that at least one did but tasks were still missing.
TEST(SensorQueriesTest, KnownTasksOfARestartedSensor)
{
    // Eleven of the twelve required tasks; BackMon is the twelfth. Only the first name has a
    // leading t, and the mixed case is deliberate input too: the engine must recognise the names
    // in these forms.
    const std::string tasks =
        "  NAME        ENTRY       TID    PRI   STATUS\r\n"
        "tTriggerTask trigger   1 50 PEND\r\nFastTask x 2 51 PEND\r\nBIT x 3 52 READY\r\nSTQ x 4 53 PEND\r\n"
        "CamTask x 5 54 PEND\r\nCCPSVR x 6 55 PEND\r\nCommsMgr x 7 56 PEND\r\nTclTask x 8 57 PEND\r\n"
        "IdleCalc x 9 58 PEND\r\nDataXfer x 10 59 PEND\r\nBackXfer x 11 60 PEND\r\n";
    const std::string all = tasks + "BackMon x 12 61 PEND\r\n" + kQueryValueZero;
    const std::string starting = tasks + kQueryValueZero;
    // The lists come in turn, the last one repeated; a list without its
    // value line never completes.
    struct Case {
        const char* name;
        std::vector<std::string> lists;
        bool ok;
        int32_t error;
        const char* failure;
        size_t mostListings;  // the engine's bound: 20 listings
    };
    // CaptureTask and InspLogTask are optional, but only as a pair: both or neither passes, one
    // alone fails with 552. In "whole, then no more" the second listing never completes, so the
    // check stops after 2 listings, yet reports 552 because the first list was whole.
    const Case cases[] = {
        {"all", {all}, true, 0, "", 1},
        {"all with the pair", {tasks + "BackMon x\r\nCaptureTask x\r\nInspLogTask x\r\n" + kQueryValueZero}, true, 0,
         "", 1},
        {"complete on a later listing", {starting, starting, all}, true, 0, "", 3},
        {"capture alone", {tasks + "BackMon x\r\nCaptureTask x\r\n" + kQueryValueZero}, false, 552,
         "One Or More Know Tasks Not Found", 20},
        {"log alone", {tasks + "BackMon x\r\nInspLogTask x\r\n" + kQueryValueZero}, false, 552,
         "One Or More Know Tasks Not Found", 20},
        {"one missing", {starting}, false, 552, "One Or More Know Tasks Not Found", 20},
        {"never a whole list", {tasks}, false, 550, "Task Info Response Missing", 1},
        {"whole, then no more", {starting, tasks}, false, 552, "One Or More Know Tasks Not Found", 2},
    };
    for (const Case& c : cases) {
        // Only a list that never completes lets the bound run out.
        const bool expires = c.lists.back().find(kQueryValueZero) == std::string::npos;
        EngineSession session({{"i", c.lists}}, expires ? flashlane_test::ExpiringWaits({&EngineWaits::taskListReplyMs})
                                                        : flashlane_test::ShortWaits());
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        // Begins the count at zero, so that the pauses compared below belong to the task check.
        session.engine.pauses.clear();
        EXPECT_EQ(session.engine.CheckKnownTasks(), c.ok) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(session.engine.reports.back().text, c.failure) << c.name;
        // Asked again until the list is whole, within the list's bound in
        // listings and in the engine's pauses.
        const std::vector<std::string> sent = session.shell.Received();
        const size_t listings = static_cast<size_t>(std::count(sent.begin(), sent.end(), "i"));
        // Where the script decides the end, the number of listings is exact. Where tasks stay
        // missing, either the 20 listings or the time bound may end the check first, so only a
        // range from 2 to 20 can be required.
        if (c.ok || c.mostListings < 20) {
            EXPECT_EQ(listings, c.mostListings) << c.name;
        } else {
            EXPECT_GE(listings, 2u) << c.name;
            EXPECT_LE(listings, c.mostListings) << c.name;
        }
        const std::vector<int>& pauses = session.engine.pauses;
        // With n listings there may be at most n - 1 pauses, so 3 listings allow 2. The max keeps
        // the limit at no pauses if nothing was listed, where a bare comparison with 0 could not
        // hold.
        EXPECT_LT(pauses.size(), std::max<size_t>(listings, 1)) << c.name << ": pauses only between listings";
        EXPECT_LE(std::accumulate(pauses.begin(), pauses.end(), 0), session.engine.Waits().taskListReplyMs) << c.name;
    }
}

// A key is 32 hexadecimal digits in braces, stored in upper case. The engine asks up to three
// times for a usable answer and then gives up with 431.
TEST(SensorQueriesTest, FileKeysOfSensorFiles)
{
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    const std::string shortKey = "value = 0 = 0x0\r\n{0123}\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        bool ok;
        int32_t error;
        size_t sent;
    };
    // The four digits of shortKey and the key without its closing brace are both refused, although
    // their value line is present. The last answer is repeated, so "never" needs just one entry to
    // be asked 3 times.
    const Case cases[] = {
        {"first answer", {"{" + key + "}\r\n" + kQueryValueZero}, true, 0, 1},
        {"third answer", {shortKey, shortKey, "{" + key + "}\r\n" + kQueryValueZero}, true, 0, 3},
        {"never", {shortKey}, false, 431, 3},
        {"unclosed", {"{" + key + "\r\n" + kQueryValueZero}, false, 431, 3},
    };
    for (const Case& c : cases) {
        EngineSession session({{"UIGenerateFileKey(\"/Tffs0/{A}.BIN\")", c.answers}});
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        FileEntryList files;
        // The old key must not survive a failure: it would look like a key of the file on the
        // sensor. The check below expects it to be emptied.
        files.push_back(FileEntry("/Tffs0/", "{A}.BIN", 1, "stale"));
        EXPECT_EQ(session.engine.QuerySensorFileKeys(8, files), c.ok) << c.name;
        EXPECT_EQ(files.entries[0].key, c.ok ? "0123456789ABCDEF0123456789ABCDEF" : "") << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(session.shell.Received().size(), c.sent) << c.name;
    }

    // A path that would end the shell's argument early is never sent.
    EngineSession session({});
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    FileEntryList files;
    // The quote and bracket in this name would close the call, and the line break would make
    // reboot a command line of its own. The engine has to refuse the name before sending, with the
    // same 431 as for a key that never came.
    files.push_back(FileEntry("/Tffs0/", "A\")\nreboot\n(\"", 1, ""));
    EXPECT_FALSE(session.engine.QuerySensorFileKeys(8, files));
    EXPECT_EQ(session.engine.GetErrorCode(), 431);
    EXPECT_TRUE(session.shell.Received().empty());
}

// Compares the engine's key of a local file with one computed separately by the test support. The
// sizes cover an empty file, one just below 1024 bytes, one of exactly 1024 and one of 5000 that
// is no multiple of it.
TEST(SensorQueriesTest, LocalFileKeysAreTheKeyedDigest)
{
    flashlane_test::EngineTempFolder folder;
    std::string large;
    for (int i = 0; i < 5000; ++i) {
        // Steps of 7 wrap around at 256 and pass through all byte values before repeating, so zero
        // bytes, line ends and bytes above 127 are part of the data.
        large += static_cast<char>(i * 7);
    }
    folder.Write("empty.bin", "");
    folder.Write("k1000.bin", large.substr(0, 1000));
    folder.Write("k1024.bin", large.substr(0, 1024));
    folder.Write("large.bin", large);
    FileEntryList files;
    for (const char* name : {"empty.bin", "k1000.bin", "k1024.bin", "large.bin"}) {
        files.push_back(FileEntry(folder.path() + "/", name, 0, ""));
    }
    flashlane_test::RecordingEngine engine;
    ASSERT_TRUE(engine.ComputeLocalFileKeys(9, files));
    for (const FileEntry& entry : files.entries) {
        EXPECT_EQ(entry.key, Md5sumKey(entry.GetFullPath())) << entry.name;
        EXPECT_EQ(entry.key.size(), 32u);
    }
    // Progress starts again for each file: 0 before it and 1 after it, which makes eight reports
    // for four files.
    EXPECT_EQ(Positions(engine.reports), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));

    // One unreadable file fails the whole call with 430, even though the four before it can still
    // be read.
    files.push_back(FileEntry(folder.path() + "/", "missing.bin", 0, ""));
    EXPECT_FALSE(engine.ComputeLocalFileKeys(9, files));
    EXPECT_EQ(engine.GetErrorCode(), 430);
    EXPECT_EQ(engine.reports.back().phase, Phase::Failure);
}

// The numbered locations are listed first and InspRoot itself last. Entries marked <DIR> are left
// out, and file names come back in upper case while the folder part keeps its spelling.
TEST(SensorQueriesTest, InspectionFilesOfEveryLocation)
{
    EngineSession session({});
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    const std::string line = "    100    JAN-01-2000  12:00:00  ";
    session.ftp->listings["/Tffs0/InspRoot/InspLoc.001/"] = {line + "Inspect.tcl", line + "Sub <DIR>"};
    session.ftp->listings["/Tffs0/InspRoot/InspLoc.016/"] = {line + "RefImage.bmp"};
    session.ftp->listings["/Tffs0/InspRoot/"] = {line + "Config.ini", line + "InspLoc.001 <DIR>"};
    // A broken folder is tried a second time and then passed over. That explains the counts below:
    // 17 folders and one repeat make 18 listings, but only 17 pumps.
    session.ftp->brokenFolders.insert("/Tffs0/InspRoot/InspLoc.002/");
    FileEntryList files;
    ASSERT_TRUE(session.engine.ListInspectionFiles(files));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.entries[0].GetFullPath(), "/Tffs0/InspRoot/InspLoc.001/INSPECT.TCL");
    EXPECT_EQ(files.entries[1].GetFullPath(), "/Tffs0/InspRoot/InspLoc.016/REFIMAGE.BMP");
    EXPECT_EQ(files.entries[2].GetFullPath(), "/Tffs0/InspRoot/CONFIG.INI");
    EXPECT_EQ(session.engine.GetErrorCode(), 0) << "a location that cannot be listed only contributes nothing";
    EXPECT_EQ(session.ftp->listed.size(), 18u) << "the broken location is asked for twice";
    EXPECT_EQ(session.engine.pumps, 17);
    EXPECT_EQ(session.engine.reports.back().phase, Phase::Done);

    session.engine.pumps = 0;
    // Stopping after three pumps still gives four listings, because the broken second location is
    // asked for twice: 1 + 2 + 1.
    session.engine.abortAfterPumps = 3;
    session.ftp->listed.clear();
    EXPECT_FALSE(session.engine.ListInspectionFiles(files));
    EXPECT_EQ(session.ftp->listed.size(), 4u);
}

// The boot information of a sensor over the scripted FTP connection.
TEST(SensorQueriesTest, BootInformation)
{
    const std::string listed = "      80    JAN-01-2000  12:00:00  BOOTUP.TXT";
    const std::string good =
        "[SensorInfo]\r\nResource.ProductID=R8 TARN\r\nResource.FirmwareVersion=1.5.2\r\n"
        "Resource.MACAddress=00:1A:2B:3C:4D:5E\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> listing;  // empty: the listing fails
        std::string content;
        const char* knownProduct;  // the identity before the read, or null
        bool ok;
        int32_t error;
        const char* product;
    };
    // Products are compared without regard to case, and a known spelling is kept: "r8 tarn" stays
    // as it was. Error 600 stands for a missing entry, 601 for a product that is not known and 602
    // for one that differs from the identity. On 602 and on a missing address the product has
    // already been written to the identity, so a caller cannot take a failed read as leaving it
    // untouched.
    const Case cases[] = {
        {"good", {listed}, good, nullptr, true, 0, "R8 TARN"},
        {"same product", {listed}, good, "r8 tarn", true, 0, "r8 tarn"},
        {"none written", {"      80    JAN-01-2000  12:00:00  OTHER.TXT"}, good, nullptr, true, 0, ""},
        {"other product", {listed}, good, "R8 FENN", false, 602, "R8 FENN"},
        {"unknown product", {listed}, "[SensorInfo]\r\nResource.ProductID=R9\r\n", nullptr, false, 601, ""},
        {"no product", {listed}, "[Other]\r\nResource.ProductID=R8 TARN\r\n", nullptr, false, 600, ""},
        {"no address", {listed}, "[SensorInfo]\r\nResource.ProductID=R8 TARN\r\nResource.FirmwareVersion=1.5.2\r\n",
         nullptr, false, 600, "R8 TARN"},
        {"listing fails", {}, good, nullptr, false, 203, ""},
    };
    for (const Case& c : cases) {
        EngineSession session({});
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        // The drive root is shared beyond this session, so it is saved here and put back at the
        // end of the loop. It is changed only after the ASSERT, which would leave the test early;
        // the checks that follow are EXPECTs and always reach the restore.
        const std::string savedRoot = LocalDriveRoot();
        SetLocalDriveRoot(session.folder.path());
        session.engine.BuildCatalogue();
        if (c.listing.empty()) {
            session.ftp->brokenFolders.insert("/RamDisk0/");
        } else {
            session.ftp->listings["/RamDisk0/"] = c.listing;
        }
        // The content is there in every case, even when the listing lacks the file. "none written"
        // therefore shows that the listing decides: the good content is not read and the product
        // stays empty.
        session.ftp->files["/RamDisk0/Bootup.txt"] = c.content;
        SensorIdentity identity;
        if (c.knownProduct != nullptr) {
            identity.platformPath = "R8Platform";
            identity.productId = c.knownProduct;
        }
        EXPECT_EQ(session.engine.ReadBootupInfo("C:", identity), c.ok) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(identity.productId, c.product) << c.name;
        // "none written" succeeds without filling anything in, so there are no values to compare
        // for it.
        if (c.ok && std::string(c.name) != "none written") {
            EXPECT_EQ(identity.macAddress, "00:1A:2B:3C:4D:5E") << c.name;
            EXPECT_STREQ(identity.firmwareVersion.GetVersionText(), "1.5.2") << c.name;
            EXPECT_EQ(identity.platformPath, "R8Platform") << c.name;
            EXPECT_FALSE(std::filesystem::exists(session.folder.File("Bootup.txt"))) << c.name << ": copy deleted";
        }
        if (std::string(c.name) == "listing fails") {
            EXPECT_EQ(session.engine.reports.back().text, "(/RamDisk0/ Query File List Failed)");
        }
        SetLocalDriveRoot(savedRoot);
    }
}

// Installed files against the sensor's listing and the installation source.
TEST(SensorQueriesTest, VerificationOfInstalledFiles)
{
    const std::string row = "    JAN-01-2000  12:00:00  ";
    struct Case {
        const char* name;
        std::vector<std::string> sensor;
        const char* hardwareId;
        bool withKeys;
        std::string sensorKeyOfB;  // UIGenerateFileKey answer for B.GZ; empty: the local key
        bool ok;
        int32_t error;
        const char* failure;
    };
    // The sizes 5 and 3 match the source files written below. OLD.TXT is on the sensor but not
    // among the installed files, and it must not disturb the check.
    const std::vector<std::string> whole = {"5" + row + "A.OUT", "3" + row + "B.GZ", "9" + row + "OLD.TXT"};
    const Case cases[] = {
        {"sizes match", whole, "R8Type4", false, "", true, 0, ""},
        {"keys match", whole, "R8Type4", true, "", true, 0, ""},
        {"key differs", whole, "R8Type4", true, "{00000000000000000000000000000000}", false, 432,
         "Sensor vs Source File Checksum Mismatch: B.GZ"},
        {"missing on sensor", {"5" + row + "A.OUT"}, "R8Type4", false, "", false, 503, "Sensor Missing Updated Files"},
        {"size differs", {"5" + row + "A.OUT", "4" + row + "B.GZ"}, "R8Type4", false, "", false, 501,
         "Sensor vs Source File Size Comparison Failed: B.GZ"},
        {"other generation's image", whole, "r8type24", false, "", false, 504,
         "Updated Files Out Of Synch With Installation Source"},
    };
    for (const Case& c : cases) {
        flashlane_test::EngineTempFolder source;
        source.Write("A.OUT", "aaaaa");
        source.Write("B.GZ", "bbb");
        source.Write("DaleSony1C12.gz", "image");
        FileEntryList local;
        local.push_back(FileEntry(source.path() + "/", "A.OUT", 5, ""));
        local.push_back(FileEntry(source.path() + "/", "B.GZ", 3, ""));
        // A separate engine works out the source keys first, because the session's script needs
        // them as the sensor's answers. Its reports stay out of those checked below.
        flashlane_test::RecordingEngine keys;
        ASSERT_TRUE(keys.ComputeLocalFileKeys(20, local));
        const std::string keyOfB = c.sensorKeyOfB.empty() ? "{" + local.entries[1].key + "}" : c.sensorKeyOfB;
        EngineSession session({{"UIGenerateFileKey(\"/Tffs0/A.OUT\")", {"{" + local.entries[0].key + "}\r\n" +
                                                                         kQueryValueZero}},
                               {"UIGenerateFileKey(\"/Tffs0/B.GZ\")", {keyOfB + "\r\n" + kQueryValueZero}}});
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        session.ftp->listings["/Tffs0/"] = c.sensor;
        SensorIdentity identity;
        identity.hardwareId = c.hardwareId;
        FileEntryList installed;
        for (const char* name : {"A.OUT", "B.GZ"}) {
            // The sizes are left at 0 on purpose: the check has to take them from the listing and
            // the source, not from these entries.
            installed.push_back(FileEntry("/Tffs0/", name, 0, ""));
        }
        // The image is present in the source and on the sensor with the same 5 bytes, so presence
        // and size agree. What remains to fail is its fit with the hardware id, which gives 504.
        if (std::string(c.name) == "other generation's image") {
            installed.push_back(FileEntry("/Tffs0/", "DaleSony1C12.gz", 0, ""));
            session.ftp->listings["/Tffs0/"].push_back("5" + row + "DALESONY1C12.GZ");
        }
        EXPECT_EQ(session.engine.VerifyInstalledFiles(source.path() + "/", identity, installed, c.withKeys), c.ok)
            << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        // Two steps per file plus a fixed part, with one more step when keys are compared: two
        // files give 10 or 11, and the case with the extra image gives 12.
        const int total = 2 * static_cast<int>(installed.size()) + (c.withKeys ? 7 : 6);
        EXPECT_EQ(session.engine.reports.front().total, total) << c.name;
        // Unlike the other queries, a failed verification ends with a Progress report at position
        // 0 that carries the failure text, not with the Failure phase.
        EXPECT_EQ(session.engine.reports.back().phase, c.ok ? Phase::Done : Phase::Progress) << c.name;
        if (!c.ok) {
            EXPECT_EQ(session.engine.reports.back().text, c.failure) << c.name;
            EXPECT_EQ(session.engine.reports.back().position, 0) << c.name;
        }
    }

    // With nothing installed the answer is true at once, without a report. This engine was never
    // connected, so the call must not need the sensor either.
    flashlane_test::RecordingEngine engine;
    EXPECT_TRUE(engine.VerifyInstalledFiles("C:\\", SensorIdentity(), FileEntryList(), true));
    EXPECT_TRUE(engine.reports.empty());
}

}  // namespace
}  // namespace flashlane
