/*
 * Runs the whole sensor query against a scripted shell and scripted FTP files, with the PC's
 * folders on a temporary drive. Each test describes a sensor by its shell answers and its files,
 * calls Query, and then looks at the identity, the media list, the error code and the connection.
 * The shell, engine, identity and media list belong to the fixture and outlive a single query, so
 * tests that query in a loop disconnect at the end of each pass.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "ScriptedFtpConnection.h"
#include "UpdateTestSupport.h"
#include "WritableConfigRecord.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"

namespace flashlane {
namespace {

using flashlane_test::BootInfo;
using flashlane_test::QuerySensorShell;
using flashlane_test::ShellRule;

// The shell's answer that stands for a symbol it does not list, as used for ROV and runSerCtrl
// below.
const std::string kQsValueZero = "value = 0 = 0x0\r\n";
const std::string kQsMac = "00:1A:2B:3C:4D:5E";

// A sensor played by a scripted shell and a scripted FTP connection over
// the given files ("/Tffs0/NAME" or "/RamDisk0/NAME" to content), with the
// PC's drive in a temporary folder.
class QuerySensorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(pc.File("Work"));
    }
    void TearDown() override
    {
        // Tests with loops do this themselves after each pass, but a failed ASSERT leaves the test
        // body at once. Doing it here as well ends the connection while the shell and the drive
        // still exist.
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }

    bool Query(const std::vector<ShellRule>& rules, const std::map<std::string, std::string>& files,
               bool readMedia = false)
    {
        // The new shell replaces the one from an earlier query, so the engine must be given the
        // new port each time.
        shell = std::make_unique<flashlane_test::ScriptedShell>(pc, flashlane_test::ShellScript(rules));
        engine.SetShellPort(shell->port());
        // The files are captured by value, so the connector does not depend on the caller's map
        // and gives each connection the same starting content.
        engine.SetFtpConnector([this, files](const std::string&, const LoginTexts&, std::string&) {
            auto connection = flashlane_test::SensorFilesConnection(files);
            ftp = connection.get();
            return std::unique_ptr<FtpConnection>(std::move(connection));
        });
        return engine.QuerySensor("C:\\Work", "C:\\Media", "127.0.0.1", identity, media, false, readMedia);
    }
    // The three archive files of a record with the given platform, imager and product.
    std::map<std::string, std::string> SystemArchive(int32_t platform, int32_t imager, const std::string& product)
    {
        // The record is written outside the Work folder, so building it cannot disturb the checks
        // that Work is left empty.
        const std::string folder = pc.File("archive");
        std::filesystem::create_directories(folder);
        flashlane_test::WritableConfigRecord record(folder);
        record.Load(true);
        record.platform.SetFrom(&platform, sizeof platform);
        record.imager.SetFrom(&imager, sizeof imager);
        record.product.SetText(product);
        record.ForcePersistence();
        record.Save(true);
        std::map<std::string, std::string> files;
        for (const char* extension : {".NVM", ".NVA", ".NVB"}) {
            // The keys are paths on the sensor, so the map can serve directly as the file list of
            // a query.
            files[std::string("/Tffs0/LMSX_SYS") + extension] = flashlane_test::FileBytes(folder + "/LMSX_SYS" + extension);
        }
        // The next call then starts without the archive of the previous one, whose values could
        // otherwise be loaded into the new record.
        std::filesystem::remove_all(folder);
        return files;
    }

    // Members are destroyed in reverse order, so the engine goes before the shell and the drive it
    // works with.
    flashlane_test::TempLocalDrive pc;
    std::unique_ptr<flashlane_test::ScriptedShell> shell;
    flashlane_test::UpdateRecordingEngine engine;
    flashlane_test::ScriptedFtpConnection* ftp = nullptr;
    SensorIdentity identity;
    std::vector<MediaEntry> media;
};

// The rows run through the sources of the product: boot information with a module, a module alone,
// the system archive, and the file of the oldest platform. Firmware comes from the boot
// information when there is any, such as 1.2.3, and otherwise from the shell's 2.6.0. Boot
// information that contradicts the sensor does not fall back to another source; it fails with its
// own code: 602 for the product, 603 for the MAC address, 600 for a missing one.
TEST_F(QuerySensorTest, IdentifiesTheSensorByEachRoute)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool ok;
        int32_t error;
        const char* product;
        const char* platform;
        const char* firmware;
        bool mapped;
    };
    const std::string config = "[SensorDescription]\nResource.HardwareID=R8Type4\n";
    // Platform 2 with imager 2 and no product text is enough to identify R8 TARN. Without the .NVB
    // file the same values are not used, and the query ends with 101.
    std::map<std::string, std::string> archive = SystemArchive(2, 2, "");
    std::map<std::string, std::string> twoArchiveFiles = archive;
    twoArchiveFiles.erase("/Tffs0/LMSX_SYS.NVB");
    const Case cases[] = {
        {"boot information",
         {{"/Tffs0/R8Quay.gz", "m"}, {"/RamDisk0/Bootup.txt", BootInfo("R8 QUAY", "1.2.3", kQsMac)}},
         true, 0, "R8 QUAY", "R8Platform", "1.2.3", false},
        {"module without boot information", {{"/Tffs0/R8Fenn.gz", "m"}}, true, 0, "R8 FENN", "R8Platform", "2.6.0",
         false},
        {"earlier module row wins", {{"/Tffs0/R8Fenn.gz", "m"}, {"/Tffs0/R8Tarn.gz", "m"}}, true, 0, "R8 TARN",
         "R8Platform", "2.6.0", false},
        {"extended product maps to its plain media",
         {{"/Tffs0/R8TarnQuix.gz", "m"}, {"/RamDisk0/Bootup.txt", BootInfo("R8 TARN QUIX", "1.5.0", kQsMac)}},
         true, 0, "R8 TARN", "R8Platform", "1.5.0", true},
        {"system archive, empty product text", archive, true, 0, "R8 TARN", "R8Platform", "2.6.0", false},
        {"two archive files are no archive", twoArchiveFiles, false, 101, "", "", "", false},
        {"oldest-platform files", {{"/Tffs0/HBFLEX.ZIP", "z"}}, true, 0, "Vorn", "R7Platform", "2.6.0", false},
        {"nothing to go by", {{"/Tffs0/lmsx.cam", "c"}}, false, 101, "", "", "", false},
        {"boot information names another product",
         {{"/Tffs0/R8Quay.gz", "m"}, {"/RamDisk0/Bootup.txt", BootInfo("R8 DALE", "1.2.3", kQsMac)}}, false,
         602, "", "", "", false},
        {"boot information lacks the MAC address",
         {{"/Tffs0/R8Quay.gz", "m"}, {"/RamDisk0/Bootup.txt", "[SensorInfo]\nResource.ProductID=R8 QUAY\n"
                                                              "Resource.FirmwareVersion=1.2.3\n"}},
         false, 600, "", "", "", false},
        {"MAC address differs",
         {{"/Tffs0/R8Quay.gz", "m"},
          {"/RamDisk0/Bootup.txt", BootInfo("R8 QUAY", "1.2.3", "00:1a:2b:3c:4d:5f")}},
         false, 603, "", "", "", false},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = c.files;
        // Each row gets the hardware file, including those that must fail, which shows that a
        // hardware ID alone does not identify the product.
        files["/Tffs0/HWCONFIG.KEY"] = config;
        const bool ok = Query(QuerySensorShell("2.6.0"), files);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(engine.IsConnected(), c.ok) << c.name << ": a failed query disconnects";
        if (c.ok) {
            EXPECT_EQ(identity.productId, c.product) << c.name;
            EXPECT_EQ(identity.platformPath, c.platform) << c.name;
            EXPECT_STREQ(identity.firmwareVersion.GetVersionText(), c.firmware) << c.name;
            EXPECT_EQ(identity.mappedProduct != 0, c.mapped) << c.name;
            EXPECT_EQ(identity.macAddress, kQsMac) << c.name;
            EXPECT_EQ(identity.hardwareId, "R8Type4") << c.name;
            EXPECT_EQ(identity.protocol, "3") << c.name;
            // The list holds the sensor's own product even though no control files are read here.
            // For the extended product it names the plain one, R8 TARN, which is also what the
            // identity carries.
            ASSERT_EQ(media.size(), 1u) << c.name;
            EXPECT_EQ(media[0].productId, c.product) << c.name;
            EXPECT_EQ(media[0].platformPath, c.platform) << c.name;
        } else {
            // The list is shared by all rows, so after a successful row this also proves that a
            // failing query does not leave the earlier entry behind.
            EXPECT_TRUE(media.empty()) << c.name;
        }
        // Whatever the query fetched into the work folder must be gone afterwards, on failure as
        // well as on success.
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(pc.File("Work"))) {
            left.push_back(item.path().filename().string());
        }
        EXPECT_TRUE(left.empty()) << c.name << ": " << ::testing::PrintToString(left);
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

// A product text in the archive is kept as it is, and only an empty one is derived. Platform 1000
// or 0 then gives Vorn; platform 2 gives a product only with the right imager, so imager 3 leaves
// the text empty but still sets R8Platform. An unknown type such as 7 keeps the text and leaves
// the platform path empty.
TEST_F(QuerySensorTest, SystemArchiveGivesProductAndPlatform)
{
    struct Case {
        const char* name;
        int32_t platform, imager;
        const char* text;
        const char* product;
        const char* path;
    };
    const Case cases[] = {
        {"product text kept", 2, 3, "R8 MOOR", "R8 MOOR", "R8Platform"},
        {"oldest platform by 1000", 1000, 0, "", "Vorn", "R7Platform"},
        {"unset platform", 0, 0, "", "Vorn", "R7Platform"},
        {"R8 with another imager stays unknown", 2, 3, "", "", "R8Platform"},
        {"unknown platform type", 7, 2, "R8 TARN", "R8 TARN", ""},
    };
    for (const Case& c : cases) {
        const std::map<std::string, std::string> files = SystemArchive(c.platform, c.imager, c.text);
        const std::string work = pc.File("Work");
        for (const auto& [remote, content] : files) {
            // Only the name after the last slash is used, which puts the files where a download
            // would have left them.
            pc.Write("Work/" + remote.substr(remote.find_last_of('/') + 1), content);
        }
        // The archive is read directly here, without the query, so the test builds the catalogue
        // itself.
        engine.BuildCatalogue();
        SensorIdentity read;
        // A version no archive here contains; finding 0.0.0 afterwards proves that the reading
        // overwrote it. In a full query the shell's version still prevails, as the archive row
        // above shows with 2.6.0.
        read.firmwareVersion.SetVersion("9.9.9");
        engine.ReadSystemArchive("C:\\Work", read);
        EXPECT_EQ(read.productId, c.product) << c.name;
        EXPECT_EQ(read.platformPath, c.path) << c.name;
        EXPECT_STREQ(read.firmwareVersion.GetVersionText(), "0.0.0") << c.name << ": the archive's version";
        // Removing the folder keeps one row's archive from being read in the next; it is made
        // again because the next row writes into it.
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
    }
}

// A console that gives no version is tolerated, but one that does not confirm its exit is not. In
// the first case the query succeeds with version 0.0.0 and error 0; in the second it fails,
// reports the console and disconnects.
TEST_F(QuerySensorTest, ConsoleLeftRunningByTheVersionQueryFailsTheQuery)
{
    const std::string prompt = "\r\n >";
    // When the exit gets an empty answer, only the end of the reply wait can tell the engine so.
    engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
    for (const bool leaves : {true, false}) {
        // No ROV for the firmware version: the serial console is asked,
        // gives no version, and its exit is answered or not.
        std::vector<ShellRule> rules = QuerySensorShell("");
        // These two replacements go by position and depend on the order in which QuerySensorShell
        // lists its rules. If that order changes, they would overwrite other rules and leave the
        // old answers in place.
        rules[0] = ShellRule("lkup \"runSerCtrl\"", {kQsValueZero, flashlane_test::Listed("runSerCtrl")});
        rules[2] = ShellRule("lkup \"ROV\"", {flashlane_test::Listed("ROV"), kQsValueZero});
        rules.push_back(ShellRule("runSerCtrl", {prompt}));
        rules.push_back(ShellRule("version", {"\r\n >"}));
        rules.push_back(ShellRule("q", {leaves ? kQsValueZero : ""}));
        const bool ok = Query(rules, {{"/Tffs0/R8Quay.gz", "m"},
                                      {"/RamDisk0/Bootup.txt", BootInfo("R8 QUAY", "0.0.0", kQsMac)}});
        EXPECT_EQ(ok, leaves) << "console left: " << !leaves;
        EXPECT_TRUE(shell->Received("q"));
        if (leaves) {
            EXPECT_EQ(engine.GetErrorCode(), 0) << "the failed version query does not outlive the query";
            EXPECT_STREQ(identity.firmwareVersion.GetVersionText(), "0.0.0");
        } else {
            EXPECT_EQ(engine.GetErrorCode(), EngineError::kSerialControlExit);
            EXPECT_TRUE(engine.Reported(Phase::Failure, "(Serial Console Left Running)"));
            EXPECT_FALSE(engine.IsConnected());
        }
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

// Asking for media makes them a condition: when no entry fits the sensor, the whole query fails
// with kNoUsableMedia. The firmware need not agree, since 1.3.0 media serve a sensor at 1.2.3, and
// the missing release label does not matter either.
TEST_F(QuerySensorTest, MediaOfTheSensorAreRead)
{
    // The text stops after the equals sign so that each pass can add the allowed hardware. The
    // boot-ROM check is off because no image lies beside the file.
    const std::string control =
        "[MediaVersion]\nVersion=3\n[MediaContents]\nResource.ProductID=R8 QUAY\nResource.FirmwareVersion=1.3.0\n"
        "Resource.BOOTROMVersion=BR 2\nVerifyBOOTROMVersion=NO\n[AllowedPlatforms]\nEntry1=";
    const std::map<std::string, std::string> files = {
        {"/Tffs0/R8Quay.gz", "m"}, {"/RamDisk0/Bootup.txt", BootInfo("R8 QUAY", "1.2.3", kQsMac)},
        {"/Tffs0/HWCONFIG.KEY", "[SensorDescription]\nResource.HardwareID=R8Type2\n"}};
    std::filesystem::create_directories(pc.File("Media/R8Platform/R8QUAY"));
    for (const char* allowed : {"R8Type2", "R8Type4"}) {
        pc.Write("Media/R8Platform/R8QUAY/Version.txt", control + allowed + "\n");
        const bool ok = Query(QuerySensorShell("2.6.0"), files, true);
        EXPECT_EQ(ok, std::string(allowed) == "R8Type2") << allowed;
        if (ok) {
            ASSERT_EQ(media.size(), 1u);
            EXPECT_STREQ(media[0].firmwareVersion.GetVersionText(), "1.3.0");
            EXPECT_TRUE(media[0].allowed && media[0].usable);
        } else {
            EXPECT_EQ(engine.GetErrorCode(), EngineError::kNoUsableMedia);
        }
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

// The files a sensor's flash lacks are those its own release needs: media
// of another release may bring files the sensor's release never had.
TEST_F(QuerySensorTest, MissingFirmwareFilesAreThoseOfTheSensorsOwnRelease)
{
    // This local name hides the fixture's media list, which Query still fills.
    const std::string media = "Media/R8Platform/R8QUAY/";
    std::filesystem::create_directories(pc.File(media));
    for (const char* name : {"VXWORKS", "VXWORKS.SYM", "InstallFlashFiles", "insprootcpy2cam", "R8Quay.gz",
                             "Ironlayer.gz"}) {
        pc.Write(media + name, "m");
    }
    // The flash lacks Ironlayer.gz, InstallFlashFiles and insprootcpy2cam, but only the first is
    // expected below as missing.
    const std::map<std::string, std::string> files = {
        {"/Tffs0/R8Quay.gz", "m"},
        {"/Tffs0/VXWORKS", "m"},
        {"/Tffs0/VXWORKS.SYM", "m"},
        {"/RamDisk0/Bootup.txt", BootInfo("R8 QUAY", "1.2.3", kQsMac)},
        {"/Tffs0/HWCONFIG.KEY", "[SensorDescription]\nResource.HardwareID=R8Type2\n"}};
    struct Case {
        const char* mediaRelease;
        std::vector<std::string> missing;
    };
    // With media of the sensor's own release, 1.2.3, the absent file is reported; with 1.3.0 media
    // the same flash has nothing missing.
    const Case cases[] = {{"1.2.3", {"Ironlayer.gz"}}, {"1.3.0", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaRelease);
        pc.Write(media + "Version.txt", std::string("[MediaVersion]\nVersion=3\n[MediaContents]\n"
                                                    "Resource.ProductID=R8 QUAY\nResource.FirmwareVersion=") +
                                            c.mediaRelease +
                                            "\nResource.BOOTROMVersion=BR 2\nVerifyBOOTROMVersion=NO\n"
                                            "[AllowedPlatforms]\nEntry1=R8Type2\n");
        // Missing files do not fail the query; they are only listed for the caller to fetch
        // afterwards.
        ASSERT_TRUE(Query(QuerySensorShell("1.2.3"), files, true)) << engine.GetErrorCode();
        std::vector<std::string> missing;
        for (const FileEntry& file : engine.MissingFirmwareFiles().entries) {
            missing.push_back(file.name);
        }
        EXPECT_EQ(missing, c.missing);
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

}  // namespace
}  // namespace flashlane
