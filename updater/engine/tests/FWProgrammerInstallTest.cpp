/*
 * Checks the steps around installing a backup: stopping the running inspection, sending the files,
 * converting the directory structure, extracting the boot ROM and building paths. Apart from the
 * path test, each case opens a ScriptedSession whose shell answers only from the rules given and
 * whose FTP side is set through its listings and failure counts. After the call the tests compare
 * the result with the error code, the last report and, where it matters, the commands or transfers
 * that were made. The two conversion tests build their sensor folders from LocationNames and
 * InstallListing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"
#include "engine/TextCase.h"

namespace flashlane {
namespace {

using flashlane_test::kValueZeroLine;
using flashlane_test::Listed;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::UpdateRecordingEngine;

TEST(FWProgrammerInstallTest, StopInspectionNeedsTheCommand)
{
    struct Case {
        const char* name;
        std::vector<ShellRule> rules;
        bool result;
        int32_t error;
        const char* lastText;
    };
    // The engine first looks the command up by name. In the second case the lookup returns a value
    // line without the name, so there is nothing to run and the result is 306.
    const Case cases[] = {
        {"stopped",
         {{"lkup \"stop_inspection\"", {Listed("stop_inspection")}}, {"stop_inspection", {kValueZeroLine}}},
         true,
         0,
         "Running Inspection Stopped Successfully"},
        {"no such command", {{"lkup \"stop_inspection\"", {kValueZeroLine}}}, false, 306,
         "(Stop Inspection Lookup Failed)"},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        UpdateRecordingEngine& engine = session.engine;
        // Set after the session has connected, so the expiring reply wait does not touch the
        // connection itself.
        engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        EXPECT_EQ(engine.StopInspection(), c.result) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        ASSERT_FALSE(engine.reports.empty()) << c.name;
        EXPECT_EQ(engine.reports.back().text, c.lastText) << c.name;
    }
}

// A sensor folder listing with the given folders and files.
std::vector<std::string> InstallListing(const std::vector<std::string>& folders, const std::vector<std::string>& files)
{
    // Starts with the two header lines of a sensor listing, which are not entries. Sizes and dates
    // are fixed, since these tests look only at the names and at the folder mark.
    std::vector<std::string> lines{"size          date       time       name",
                                   "--------       ------     ------    --------"};
    for (const std::string& folder : folders) {
        lines.push_back("     512    JAN-01-2000  12:00:00  " + folder + "   <DIR>");
    }
    for (const std::string& file : files) {
        lines.push_back("    1234    JAN-01-2000  12:00:00  " + file);
    }
    return lines;
}

// Both ends are included, and a first number above the last gives an empty list. The conversion
// test relies on that for ranges such as 1 to 0 and 13 to 12.
std::vector<std::string> LocationNames(int first, int last)
{
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) {
        // Large enough for every int: 8 characters of prefix, at most 11 for the number and the
        // closing zero make 20. The number is padded to three digits, so 7 gives InspLoc.007.
        char name[24];
        std::snprintf(name, sizeof name, "InspLoc.%03d", i);
        names.push_back(name);
    }
    return names;
}

TEST(FWProgrammerInstallTest, InstallFilesReportWhatDidNotGoUp)
{
    struct Case {
        const char* name;
        std::vector<const char*> files;
        int putFailures;  // the first puts fail (each file is tried twice)
        bool result, configOk;
        int32_t failed;
        Phase phase;
        const char* text;
    };
    // Two failing puts use up both tries of the first file. With Insp0001.ins first, one
    // inspection is counted as failed while lmsx.cam and Insp0002.ins still go up. With LMSX.CAM
    // first the count stays 0, and configOk alone tells what was lost. A list without a
    // configuration is still a success, but its text gets a second line.
    const Case cases[] = {
        {"all", {"lmsx.cam", "Insp0001.ins"}, 0, true, true, 0, Phase::Done,
         "Success: Inspection and Configuration Installed\n"},
        {"no configuration in the list", {"Insp0001.ins"}, 0, true, false, 0, Phase::Done,
         "Success: Inspection and Configuration Installed\nFailed: Configuration was not install\n"},
        {"an inspection failed", {"Insp0001.ins", "lmsx.cam", "Insp0002.ins"}, 2, false, true, 1, Phase::Failure,
         "Failed: 1 Inspections were not install"},
        {"the configuration failed", {"LMSX.CAM", "Insp0001.ins"}, 2, false, false, 0, Phase::Failure,
         "Failed: Configuration was not install\n"},
    };
    for (const Case& c : cases) {
        // No shell rules are needed, as the files travel over FTP.
        ScriptedSession session(ShellScript({}));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        session.engine.ftp->putFailures = c.putFailures;
        FileEntryList list;
        for (const char* file : c.files) {
            // Compared without regard to case, so LMSX.CAM goes to the root folder like lmsx.cam
            // and everything else to InspRoot.
            list.push_back(FileEntry(EqualNoCase(file, "lmsx.cam") ? "/Tffs0/" : "/Tffs0/InspRoot/", file, 100, ""));
        }
        bool configOk = false;
        int32_t failed = 0;
        EXPECT_EQ(session.engine.UploadInstallFiles(list, "C:\\backup", configOk, failed), c.result) << c.name;
        EXPECT_EQ(configOk, c.configOk) << c.name;
        EXPECT_EQ(failed, c.failed) << c.name;
        ASSERT_FALSE(session.engine.reports.empty()) << c.name;
        EXPECT_EQ(session.engine.reports.back().phase, c.phase) << c.name;
        EXPECT_EQ(session.engine.reports.back().text, c.text) << c.name;
        // Every file was tried, each into its own sensor folder.
        EXPECT_EQ(session.engine.ftp->puts.back().second, list.entries.back().GetFullPath()) << c.name;
    }
}

TEST(FWProgrammerInstallTest, DirectoryConversionCommandsOnlyWhatIsMissing)
{
    // Makes one rule per location folder in the range, each answered with zero.
    const auto commands = [](const char* command, int first, int last) {
        std::vector<ShellRule> rules;
        for (const std::string& name : LocationNames(first, last)) {
            rules.push_back({std::string(command) + "(\"/Tffs0/InspRoot/" + name + "/\")", {kValueZeroLine}});
        }
        return rules;
    };
    struct Case {
        const char* name;
        bool grow;
        int present;  // location folders 1 to present exist
        const char* command;
        size_t sent;
    };
    // Growing removes the location folders that exist, so 7 present give 7 rmdir. Shrinking fills
    // up to twelve, so 5 present give 12 - 5 = 7 mkdir.
    const Case cases[] = {
        {"grow: all twelve go", true, 12, "rmdir", 12},
        {"grow: only the existing go", true, 7, "rmdir", 7},
        // The shell answers -1 for a folder that exists: it gets no mkdir.
        {"shrink: only the missing are made", false, 5, "mkdir", 7},
        {"shrink: nothing missing", false, 12, "mkdir", 0},
    };
    for (const Case& c : cases) {
        // The rules cover just the expected commands: 1 to present for growing, present + 1 to 12
        // for shrinking. With all twelve present the second range is 13 to 12 and adds none.
        std::vector<ShellRule> rules = commands(c.command, c.grow ? 1 : c.present + 1, c.grow ? c.present : 12);
        // Only shrinking adds these rules. The -1 is the shell's answer for a folder that is
        // already there.
        for (const std::string& name : LocationNames(1, c.grow ? 0 : c.present)) {
            rules.push_back({"mkdir(\"/Tffs0/InspRoot/" + name + "/\")", {"value = -1 = 0xffffffff\r\n"}});
        }
        ScriptedSession session(ShellScript(rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        // This listing is how the engine learns which location folders exist.
        session.engine.ftp->listings["/Tffs0/InspRoot/"] = InstallListing(LocationNames(1, c.present), {});
        session.engine.ftp->listings["/Tffs0/Config/"] = InstallListing({}, {"Config.ini"});
        EXPECT_TRUE(session.engine.ConvertDirectoryStructure(c.grow, true)) << c.name;
        size_t sent = 0;
        for (const std::string& line : session.shell.Lines()) {
            // The comparison adds 1 or 0. Matching from the start of the line up to InspRoot keeps
            // commands for other folders out of the count.
            sent += line.rfind(std::string(c.command) + "(\"/Tffs0/InspRoot/", 0) == 0;
        }
        EXPECT_EQ(sent, c.sent) << c.name;
        // The backup brings its own configuration record: the sensor's goes.
        ASSERT_EQ(session.engine.ftp->deletes.size(), 1u) << c.name;
        EXPECT_EQ(session.engine.ftp->deletes[0], "/Tffs0/Config/Config.ini") << c.name;
        EXPECT_EQ(session.engine.reports.back().text, "Completed Directory Structure Conversion") << c.name;
    }
}

// A listing that fails says nothing of what the sensor holds: the conversion
// stops instead of skipping folders it did not see.
TEST(FWProgrammerInstallTest, DirectoryConversionStopsWhenAListingFails)
{
    // Each of the three listings is broken in turn, for both directions.
    for (const char* broken : {"/Tffs0/Config/", "/Tffs0/", "/Tffs0/InspRoot/"}) {
        for (const bool grow : {true, false}) {
            // Only commands for the Config folder have rules. A command for a location folder
            // would still show up in the shell's lines below.
            ScriptedSession session(ShellScript({{"mkdir(\"/Tffs0/Config/\")", {kValueZeroLine}},
                                                 {"rmdir(\"/Tffs0/Config/\")", {kValueZeroLine}}}));
            ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << broken;
            // Six of the twelve exist, so both directions would have work to do: six to remove or
            // six to make. The absence of such commands therefore means that the run stopped.
            session.engine.ftp->listings["/Tffs0/InspRoot/"] = InstallListing(LocationNames(1, 6), {});
            session.engine.ftp->listings["/Tffs0/"] = InstallListing({"InspRoot"}, {});
            session.engine.ftp->brokenFolders.insert(broken);
            EXPECT_FALSE(session.engine.ConvertDirectoryStructure(grow, false)) << broken << " grow " << grow;
            EXPECT_EQ(session.engine.GetErrorCode(), EngineError::kSensorListing) << broken;
            for (const std::string& line : session.shell.Lines()) {
                EXPECT_EQ(line.find("InspLoc"), std::string::npos) << broken << ": " << line;
            }
            ASSERT_FALSE(session.engine.reports.empty()) << broken;
            EXPECT_EQ(session.engine.reports.back().phase, Phase::Failure) << broken;
        }
    }
}

TEST(FWProgrammerInstallTest, BootRomExtraction)
{
    // What both cases share: the module loads, its interface version is found and read as 2, and
    // the boot ROM version is 1.2.3. Only the reply to the extraction differs.
    const std::vector<ShellRule> service{{"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 1 = 0x1\r\n"}},
                                         {"lkup \"UIGetInterfaceVersion\"", {Listed("UIGetInterfaceVersion")}},
                                         {"UIGetInterfaceVersion", {"value = 2 = 0x2\r\n"}},
                                         {"UIGetBOOTROMVersion", {"{1.2.3}\r\n" + kValueZeroLine}}};
    struct Case {
        const char* name;
        const char* extractReply;
        bool result;
        int32_t error;
        const char* version;
    };
    // Both replies end with value 0, so the return value cannot tell them apart. The marker text
    // before it is what makes the second case fail with 335.
    const Case cases[] = {
        {"extracted", "value = 0 = 0x0\r\n", true, 0, "1.2.3"},
        // The copy on the RAM disk does not match the boot ROM.
        {"copy differs", "BOOTROMS_DIFFERENT\r\nvalue = 0 = 0x0\r\n", false, 335, ""},
    };
    for (const Case& c : cases) {
        std::vector<ShellRule> rules = service;
        rules.push_back({"UIExtractBOOTROMToFile(\"/RamDisk0/BOOTROM.BIN\")", {c.extractReply}});
        ScriptedSession session(ShellScript(rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        SensorIdentity identity;
        identity.platformPath = "R8Platform";
        EXPECT_EQ(session.engine.ExtractBootRom(session.folder.path(), identity), c.result) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        // The identity starts without a version and gets one only when the extraction succeeds.
        EXPECT_EQ(identity.bootRomVersion, c.version) << c.name;
        // The file is fetched from the RAM disk only after a good extraction; when the copy
        // differs, no download is made.
        EXPECT_EQ(session.engine.ftp->gets.size(), c.result ? 1u : 0u) << c.name;
    }
}

TEST(FWProgrammerInstallTest, PathsOfContainersAndPcFiles)
{
    // The number is padded to three digits after a fixed 0: 12 gives Insp0012 and 1000 gives
    // Insp01000. Number 0 is a case of its own and leads to the RAM disk.
    EXPECT_EQ(FWProgrammer::ContainerPath(12), "/Tffs0/InspRoot/Insp0012.ins");
    EXPECT_EQ(FWProgrammer::ContainerPath(0), "/RamDisk0/Inspect.tcl");
    EXPECT_EQ(FWProgrammer::ContainerPath(1000), "/Tffs0/InspRoot/Insp01000.ins");
    // The separator stays at the front of the name and also at the end of the folder, so joining
    // the two results as they are would double it. Without a separator the whole text is the name
    // and the folder is empty.
    EXPECT_EQ(FWProgrammer::FileNameOf("C:\\a\\b.bk"), "\\b.bk");
    EXPECT_EQ(FWProgrammer::FolderOf("C:\\a\\b.bk"), "C:\\a\\");
    EXPECT_EQ(FWProgrammer::FileNameOf("b.bk"), "b.bk");
    EXPECT_EQ(FWProgrammer::FolderOf("b.bk"), "");
    // The backup's work files go beside an archive chosen in this machine's form.
    EXPECT_EQ(FWProgrammer::FolderOf("/home/op/b.bk"), "/home/op/");
}

}  // namespace
}  // namespace flashlane
