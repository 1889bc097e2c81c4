// The firmware update's checks before it touches the sensor: a sensor that
// is not the target, media that hold nothing for it or hold a damaged or
// mismatched file, too little flash, a free space that cannot be read and an
// update service missing on the PC all stop the update before the update
// service goes up or any sensor file is erased. A failure once the firmware
// files began to change says that the firmware is incomplete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "ScriptedFtpConnection.h"
#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"
#include "engine/BackupManifest.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"

namespace flashlane {
namespace {

using flashlane_test::ShellRule;

const std::string kUfValueZero = "value = 0 = 0x0\r\n";
const std::string kUfMac = "00:1A:2B:3C:4D:5E";

std::string UfListingLine(const std::string& name, size_t size)
{
    return std::string(8 - std::min<size_t>(8, std::to_string(size).size()), ' ') + std::to_string(size) +
           "    JAN-01-2000  12:00:00  " + name;
}

// A sensor without the serial console whose flash reports the free bytes
// (empty: the reply lacks the count).
std::vector<ShellRule> UpdateSensorShell(const std::string& freeBytes)
{
    std::vector<ShellRule> rules = {
        {"lkup \"runSerCtrl\"", {kUfValueZero}},
        {"ifShow", {"fec (unit number 0):\r\n  Ethernet address is 00:1a:2b:3c:4d:5e\r\nvalue = 29 = 0x1d\r\n"}},
        {"lkup \"ROV\"", {flashlane_test::Listed("ROV")}},
        {"ROV(\"ProtocolVersion\")", {"3\r\n" + kUfValueZero}},
        {"ROV(\"ReleaseLabel\")", {"R2.4\r\n" + kUfValueZero}},
        {"ROV(\"FirmwareVersion\")", {"1.2.3\r\n" + kUfValueZero}},
        {"mkdir \"/Tffs0/Config\"", {kUfValueZero}},
        {"mkdir \"/Tffs0/InspRoot\"", {kUfValueZero}},
    };
    rules.push_back({"dosFsConfigShow(\"/Tffs0/\")",
                     {freeBytes.empty() ? kUfValueZero
                                        : "free space on volume: " + freeBytes + " bytes\r\n" + kUfValueZero}});
    return rules;
}

// A scripted FTP connection over the sensor's files that keeps its listings
// as puts and deletes change them, and leaves what was asked of it behind
// (and every put and delete in order, "PUT path" or "DELE path") when the
// engine drops it. A put of the refused path fails; the server refuses its
// delete.
class UfKeptFtp : public flashlane_test::ScriptedFtpConnection {
public:
    UfKeptFtp(std::vector<std::pair<std::string, std::string>>& keptPuts, std::vector<std::string>& keptDeletes,
              std::vector<std::string>& actions, std::string refused)
        : keptPuts_(keptPuts), keptDeletes_(keptDeletes), actions_(actions), refused_(std::move(refused))
    {
    }
    ~UfKeptFtp() override
    {
        keptPuts_.insert(keptPuts_.end(), puts.begin(), puts.end());
        keptDeletes_.insert(keptDeletes_.end(), deletes.begin(), deletes.end());
    }
    Outcome Put(const std::string& localPath, const std::string& remotePath) override
    {
        actions_.push_back("PUT " + remotePath);
        if (remotePath == refused_) {
            return Outcome::Failed;
        }
        const Outcome outcome = ScriptedFtpConnection::Put(localPath, remotePath);
        std::error_code error;
        const auto size = std::filesystem::file_size(localPath, error);
        Unlist(remotePath);
        listings[Folder(remotePath)].push_back(UfListingLine(Name(remotePath), error ? 0 : size));
        return outcome;
    }
    Outcome Delete(const std::string& remotePath) override
    {
        actions_.push_back("DELE " + remotePath);
        if (remotePath == refused_) {
            return Outcome::Refused;
        }
        const Outcome outcome = ScriptedFtpConnection::Delete(remotePath);
        if (outcome == Outcome::Ok) {
            Unlist(remotePath);
        }
        return outcome;
    }

private:
    static std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }
    static std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
    void Unlist(const std::string& path)
    {
        std::vector<std::string>& lines = listings[Folder(path)];
        const std::string name = ToUpper(Name(path));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&name](const std::string& line) {
                                       return ToUpper(line).size() >= name.size() &&
                                              ToUpper(line).compare(line.size() - name.size(), name.size(), name) == 0;
                                   }),
                    lines.end());
    }

    std::vector<std::pair<std::string, std::string>>& keptPuts_;
    std::vector<std::string>& keptDeletes_;
    std::vector<std::string>& actions_;
    std::string refused_;
};

// A sensor (scripted shell and FTP over its "/Tffs0/" and "/RamDisk0/" files)
// and update media for it under the PC's "C:\Media".
class UpdateFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(pc.File("Work"));
        // The update service comes with the media; the program's folder is
        // one without it, so that no build output stands in.
        flashlane_test::WriteQuayMedia(
            pc, "[MediaVersion]\nVersion=3\n[MediaContents]\nResource.ProductID=R8 QUAY\n"
                "Resource.FirmwareVersion=1.3.0\nResource.BOOTROMVersion=BR 2\nVerifyBOOTROMVersion=NO\n"
                "[AllowedPlatforms]\nEntry1=R8Type2\n");
        std::filesystem::create_directories(pc.File("Program"));
        engine.SetMediaRoot("C:\\Media");
        engine.SetServiceFolder(pc.File("Program/"));
        target.productId = "R8 QUAY";
        target.platformPath = "R8Platform";
        target.macAddress = kUfMac;
        target.bootRomVersion = "BR 2";
        sensorFiles = {
            {"/Tffs0/R8Quay.gz", std::string(3000, 'o')},
            {"/Tffs0/VXWORKS", std::string(3000, 'o')},
            {"/RamDisk0/Bootup.txt", "[SensorInfo]\nResource.ProductID=R8 QUAY\nResource.FirmwareVersion=1.2.3\n"
                                     "Resource.MACAddress=" + kUfMac + "\n"},
            {"/Tffs0/HWCONFIG.KEY", "[SensorDescription]\nResource.HardwareID=R8Type2\n"}};
    }
    void TearDown() override
    {
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }

    // The update of the sensor (its files by path, and the folders of those
    // below "/Tffs0/" listed there) as the update page starts it.
    int Update(const std::vector<ShellRule>& rules, bool forceFullUpdate = false)
    {
        return Run(rules, forceFullUpdate, {});
    }
    // The restore of a backup (its files in the PC's "C:\Backup") by way of
    // the update.
    int Restore(const std::vector<ShellRule>& rules, const FileEntryList& backup)
    {
        return Run(rules, false, backup);
    }
    int Run(const std::vector<ShellRule>& rules, bool forceFullUpdate, const FileEntryList& backup,
            bool resetFactoryDefaults = false)
    {
        shell = std::make_unique<flashlane_test::ScriptedShell>(pc, flashlane_test::ShellScript(rules));
        engine.SetShellPort(shell->port());
        engine.SetFtpConnector([this](const std::string&, const LoginTexts&, std::string&) {
            auto connection = std::make_unique<UfKeptFtp>(ftpPuts, ftpDeletes, ftpActions, refused);
            connection->freezesAtDelete = freezesAt;
            connection->timeOuts = &timeOuts;
            for (const auto& [path, content] : sensorFiles) {
                const size_t slash = path.find_last_of('/');
                const std::string folder = path.substr(0, slash + 1);
                connection->listings[folder].push_back(UfListingLine(path.substr(slash + 1), content.size()));
                connection->files[path] = content;
                if (folder.rfind("/Tffs0/", 0) == 0 && folder.size() > 7) {
                    const std::string below = folder.substr(7, folder.size() - 8);
                    std::vector<std::string>& root = connection->listings["/Tffs0/"];
                    const std::string line = UfListingLine(below, 512) + "          <DIR>";
                    if (std::find(root.begin(), root.end(), line) == root.end()) {
                        root.push_back(line);
                    }
                }
            }
            return std::unique_ptr<FtpConnection>(std::move(connection));
        });
        return engine.UpdateFirmware("C:\\Work", "C:\\Media", "127.0.0.1", resetFactoryDefaults, forceFullUpdate,
                                     backup.empty(), target, backup, "C:\\Backup\\");
    }
    // Nothing of the update reached the sensor: no service loaded, no file
    // put or erased on the flash.
    void ExpectSensorUntouched(const char* name)
    {
        for (const std::string& line : shell->Received()) {
            EXPECT_NE(line.rfind("ld", 0), 0u) << name << " sent " << line;
        }
        for (const auto& put : ftpPuts) {
            EXPECT_NE(put.second.rfind("/Tffs0/", 0), 0u) << name << " put " << put.second;
            EXPECT_NE(put.second.rfind("/RamDisk0/Flashserve", 0), 0u) << name << " put " << put.second;
        }
        EXPECT_TRUE(ftpDeletes.empty()) << name;
    }

    std::vector<ShellRule> GoodRunRules();

    flashlane_test::TempLocalDrive pc;
    std::unique_ptr<flashlane_test::ScriptedShell> shell;
    flashlane_test::UpdateRecordingEngine engine;
    std::map<std::string, std::string> sensorFiles;
    std::vector<std::pair<std::string, std::string>> ftpPuts;
    std::vector<std::string> ftpDeletes;
    std::vector<std::string> ftpActions;
    std::string refused;  // the sensor path whose put or delete fails
    std::string freezesAt;  // the sensor path whose delete the sensor freezes at
    int timeOuts = 0;  // the requests it left unanswered
    SensorIdentity target;
};

TEST_F(UpdateFirmwareTest, RefusesBeforeTouchingTheSensor)
{
    struct Case {
        const char* name;
        std::string freeBytes;
        std::string mac;
        std::string product;
        int32_t error;
        std::string mediaFile = "";  // replaced by content for the case (renamed away when empty)
        std::string content = "";
        std::string detail = "";  // part of the error detail
        bool folder = false;      // mediaFile is made a folder instead
    };
    const std::string media = "Media/R8Platform/R8QUAY/";
    const std::string module = flashlane_test::FileBytes(pc.File(media + "R8Quay.gz"));
    std::string damaged = module;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    const std::string control = flashlane_test::FileBytes(pc.File(media + "Version.txt"));
    std::string otherBootRom = control;
    otherBootRom.replace(otherBootRom.find("BR 2"), 4, "BR 3");
    // Media whose control file names no boot ROM are not available.
    const std::string bootRomLine = "Resource.BOOTROMVersion=BR 2\n";
    std::string noBootRom = control;
    noBootRom.erase(noBootRom.find(bootRomLine), bootRomLine.size());
    const Case cases[] = {
        {"another sensor", "9,000,000", "00:1A:2B:3C:4D:5F", "R8 QUAY", EngineError::kOtherSensor},
        {"media hold nothing for the target", "9,000,000", kUfMac, "R8 TARN", EngineError::kNoMediaForSensor},
        {"media entry not available", "9,000,000", kUfMac, "R8 QUAY", EngineError::kNoMediaForSensor, "Version.txt",
         noBootRom},
        {"too little flash", "20,000", kUfMac, "R8 QUAY", EngineError::kTooLittleSpace},
        {"free space unreadable", "", kUfMac, "R8 QUAY", EngineError::kFreeSpaceLabel},
        {"product module damaged on the media", "9,000,000", kUfMac, "R8 QUAY", EngineError::kDamagedMedia,
         "R8Quay.gz", damaged, "R8Quay.gz does not decompress whole"},
        {"media control file names another boot ROM", "9,000,000", kUfMac, "R8 QUAY",
         EngineError::kMediaRecordsDisagree, "Version.txt", otherBootRom, "Version.txt no longer describes"},
        {"media of another product's module", "9,000,000", kUfMac, "R8 QUAY", EngineError::kMediaRecordsDisagree,
         "R8Quay.gz", "", "lacks R8Quay.gz"},
        // The boot ROM is installed before any firmware file changes: it is
        // checked with them.
        {"boot ROM damaged on the media", "9,000,000", kUfMac, "R8 QUAY", EngineError::kDamagedMedia, "BOOTROM.BIN",
         damaged, "BOOTROM.BIN does not decompress whole"},
        {"boot ROM a folder on the media", "9,000,000", kUfMac, "R8 QUAY", EngineError::kDamagedMedia, "BOOTROM.BIN",
         "", "BOOTROM.BIN is missing or no file", true},
    };
    for (const Case& c : cases) {
        target.macAddress = c.mac;
        target.productId = c.product;
        ftpPuts.clear();
        ftpDeletes.clear();
        if (c.folder) {
            std::filesystem::create_directories(pc.File(media + c.mediaFile));
        } else if (!c.mediaFile.empty() && !c.content.empty()) {
            pc.Write(media + c.mediaFile, c.content);
        } else if (!c.mediaFile.empty()) {
            std::filesystem::rename(pc.File(media + c.mediaFile), pc.File(media + "R8Tarn.gz"));
        }
        EXPECT_EQ(Update(UpdateSensorShell(c.freeBytes)), 3) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        EXPECT_NE(engine.ErrorDetail().find(c.detail), std::string::npos) << c.name << ": " << engine.ErrorDetail();
        EXPECT_FALSE(engine.IsConnected()) << c.name;
        ExpectSensorUntouched(c.name);
        engine.MarkLoginIncomplete();
        engine.Disconnect();
        if (!c.mediaFile.empty() && c.content.empty() && !c.folder) {
            std::filesystem::rename(pc.File(media + "R8Tarn.gz"), pc.File(media + c.mediaFile));
        }
        pc.Write(media + "R8Quay.gz", module);
        pc.Write(media + "Version.txt", control);
        std::filesystem::remove_all(pc.File(media + "BOOTROM.BIN"));
    }
}

// Another sensor answering at the address of the page's sensor is refused
// on its Ethernet address before anything reaches it that changes it: its
// serial console's idle would stop its inspection for good.
TEST_F(UpdateFirmwareTest, OtherSensorIsRefusedBeforeItsConsoleIsEntered)
{
    std::vector<ShellRule> rules = UpdateSensorShell("9,000,000");
    rules.erase(rules.begin());
    for (const ShellRule& console : flashlane_test::SerialConsoleRules()) {
        rules.push_back(console);
    }
    target.macAddress = "00:1A:2B:3C:4D:5F";
    FileEntryList backup;
    backup.push_back(FileEntry("C:\\Backup\\", "Config.ini", 40, ""));
    // Every choice of the page, and a restore by way of the update. The
    // sensor's shell keeps what every refused run sent it.
    std::vector<std::string> received;
    for (const FileEntryList& restored : {FileEntryList(), backup}) {
        for (const bool resetFactoryDefaults : {false, true}) {
            for (const bool forceFullUpdate : {false, true}) {
                SCOPED_TRACE(testing::Message() << "restore " << !restored.empty() << ", factory defaults "
                                                << resetFactoryDefaults << ", force full " << forceFullUpdate);
                EXPECT_EQ(Run(rules, forceFullUpdate, restored, resetFactoryDefaults), 3);
                EXPECT_EQ(engine.GetErrorCode(), EngineError::kOtherSensor);
                received.insert(received.end(), {"ifShow", "logout"});
                EXPECT_EQ(shell->Received(), received);
                EXPECT_TRUE(ftpPuts.empty());
                EXPECT_FALSE(engine.IsConnected());
            }
        }
    }
}

// A PC without the update service module is no sensor fault: it is found
// before the sensor is reached.
TEST_F(UpdateFirmwareTest, MissingUpdateServiceIsFoundBeforeConnecting)
{
    std::filesystem::remove(pc.File("Media/Flashserve.out"));
    EXPECT_EQ(Update(UpdateSensorShell("9,000,000")), 3);
    EXPECT_EQ(engine.GetErrorCode(), EngineError::kServiceModuleMissing);
    EXPECT_NE(engine.ErrorDetail().find("Flashserve.out is neither beside the program"), std::string::npos)
        << engine.ErrorDetail();
    EXPECT_TRUE(shell->Received().empty());

    // Beside the program it serves when the media root holds none.
    pc.Write("Program/Flashserve.out", std::string(100, 's'));
    EXPECT_EQ(engine.UpdateServicePath(false), pc.File("Program/Flashserve.out"));
    EXPECT_TRUE(engine.CheckUpdateServicePresent());
}

// The reply of the update service's key function.
std::string UfKeyReply(const std::string& key)
{
    return "{" + key + "}\r\n" + kUfValueZero;
}

// The sensor and media of a good run: the sensor holds an older product
// module, the media's kernel image, an obsolete module, an older media
// control file and its camera settings, and has lost its kernel symbols;
// its boot ROM is older than the media's.
std::vector<ShellRule> UpdateFirmwareTest::GoodRunRules()
{
    const std::string media = "Media/R8Platform/R8QUAY/";
    flashlane_test::WriteGzipped(pc, media + "R8Quay.gz", std::string(5000, 'n'));
    pc.Write(media + "VXWORKS", std::string(3000, 'o'));
    flashlane_test::WriteGzipped(pc, media + "Pixelbed.gz", std::string(7000, 'p'));
    pc.Write(media + "BOOTROM.BIN", std::string(2000, 'b'));
    pc.Write("Media/Flashserve.out", std::string(100, 's'));
    sensorFiles["/Tffs0/Obsolete.gz"] = "old module";
    sensorFiles["/Tffs0/Version.txt"] = "[MediaVersion]\nVersion=3\n";
    sensorFiles["/Tffs0/LMSX.CAM"] = "camera settings";
    sensorFiles["/Tffs0/Config/Config.ini"] = "[InspectionFormat]\ntype=INS\n[ConversionStatus]\nstatus=3\n";
    target.maxInspectionStore = 1000;
    const auto key = [this, &media](const std::string& name) { return LocalFileKey(pc.File(media + name)); };
    const std::string other = std::string(32, 'A');

    std::vector<ShellRule> rules = UpdateSensorShell("9,000,000");
    const std::vector<ShellRule> service = {
        {"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 1234 = 0x4d2\r\n"}},
        {"UIGetInterfaceVersion", {"value = 2 = 0x2\r\n"}},
        {"UIGenerateFileKey(\"/Tffs0/VXWORKS\")", {UfKeyReply(key("VXWORKS"))}},
        {"UIGenerateFileKey(\"/Tffs0/R8QUAY.GZ\")", {UfKeyReply(other)}},
        {"UIGenerateFileKey(\"/Tffs0/OBSOLETE.GZ\")", {UfKeyReply(other)}},
        {"UIGenerateFileKey(\"/Tffs0/VERSION.TXT\")", {UfKeyReply(other)}},
        {"UIGenerateFileKey(\"/Tffs0/R8Quay.gz\")", {UfKeyReply(key("R8Quay.gz"))}},
        {"UIGenerateFileKey(\"/Tffs0/VXWORKS.SYM\")", {UfKeyReply(key("VXWORKS.SYM"))}},
        {"UIGenerateFileKey(\"/Tffs0/Pixelbed.gz\")", {UfKeyReply(key("Pixelbed.gz"))}},
        {"UIGenerateFileKey(\"/Tffs0/Version.txt\")", {UfKeyReply(key("Version.txt"))}},
        {"UIGetBOOTROMVersion", {"{BR 1}\r\n" + kUfValueZero}},
        {"UIInstallBOOTROMFromFile(\"/RamDisk0/BOOTROM.BIN\")", {kUfValueZero}},
        {"UISetBOOTROMVersion(\"BR 2\")", {kUfValueZero}},
        {"lkup \"UILogoutAndReboot\"", {flashlane_test::Listed("UILogoutAndReboot")}},
        {"UILogoutAndReboot(2000)", {"UILogoutAndReboot:  Started.\r\n"}, false, "\"reboot\": true"},
        {"i", {"tTRIGGERTASK tFASTTASK tBIT tSTQ tCAMTASK tCCPSVR tCOMMSMGR tTCLTASK tIDLECALC tDATAXFER "
               "tBACKXFER tBACKMON\r\n" + kUfValueZero}},
    };
    rules.insert(rules.end(), service.begin(), service.end());
    return rules;
}

// The good run: the update service goes up, the boot ROM is installed, the
// obsolete files go, only what differs goes up and is verified, and the
// sensor reboots and runs.
TEST_F(UpdateFirmwareTest, GoodRunUpdatesWhatDiffersAndReboots)
{
    const std::vector<ShellRule> rules = GoodRunRules();
    ASSERT_EQ(Update(rules), 1) << engine.GetErrorCode();
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_FALSE(engine.IsConnected());
    const std::vector<std::string> expected = {
        "PUT /RamDisk0/Flashserve.out",
        "PUT /RamDisk0/BOOTROM.BIN",
        "DELE /RamDisk0/BOOTROM.BIN",
        "DELE /Tffs0/OBSOLETE.GZ",
        "DELE /Tffs0/Version.txt",
        "PUT /Tffs0/R8Quay.gz",
        "PUT /Tffs0/VXWORKS.SYM",
        "PUT /Tffs0/Pixelbed.gz",
        "PUT /Tffs0/Version.txt",
    };
    EXPECT_EQ(ftpActions, expected);

    // The shell's part in order: the service loaded before any key is
    // asked, the boot ROM installed, the sensor rebooted and its tasks seen.
    const std::vector<std::string> lines = shell->Received();
    const auto at = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const std::vector<std::string> order = {
        "ld(1,1,\"/RamDisk0/Flashserve.out\")", "UIGenerateFileKey(\"/Tffs0/VXWORKS\")",
        "UIInstallBOOTROMFromFile(\"/RamDisk0/BOOTROM.BIN\")", "UISetBOOTROMVersion(\"BR 2\")",
        "UIGenerateFileKey(\"/Tffs0/Pixelbed.gz\")", "UILogoutAndReboot(2000)", "i"};
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(at(order[i]), static_cast<std::ptrdiff_t>(lines.size())) << order[i] << " was not sent";
        if (i > 0) {
            EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
        }
    }
    // The lost kernel symbols have no key before the update (the service
    // would fail it): they are asked for once, when verified after their
    // upload.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UIGenerateFileKey(\"/Tffs0/VXWORKS.SYM\")"), 1);
    EXPECT_EQ(at("UIGenerateFileKey(\"/Tffs0/VXWORKS.SYM\")"), at("UIGenerateFileKey(\"/Tffs0/Pixelbed.gz\")") - 1);
    EXPECT_EQ(engine.ReportsOf(kOperationRebooting).size(), 32u) << "start, 30 seconds, done";
}

// A failure once firmware files were erased or written leaves the sensor
// with an incomplete firmware: the error says so (with the failing step's
// code), never a code whose advice is to cycle power. A failure before
// that keeps its own code.
TEST_F(UpdateFirmwareTest, FailureAmidTheFirmwareFilesSaysTheFirmwareIsIncomplete)
{
    struct Case {
        const char* name;
        std::string refused;  // the action that fails
        int32_t error;
        const char* detail;
        bool obsoleteOnSensor = true;  // a file to erase, deleted before the replaced ones
    };
    const Case cases[] = {
        {"a module's upload fails", "PUT /Tffs0/Pixelbed.gz", EngineError::kFirmwareIncomplete,
         "The step that failed reported error 206"},
        {"an obsolete file's delete fails", "DELE /Tffs0/OBSOLETE.GZ", EngineError::kFirmwareIncomplete,
         "The step that failed reported error 204"},
        // The first firmware change is that delete itself.
        {"a replaced file's delete fails, nothing erased before", "DELE /Tffs0/Version.txt",
         EngineError::kFirmwareIncomplete, "The step that failed reported error 204", false},
        {"the boot ROM's upload fails, no firmware file touched", "PUT /RamDisk0/BOOTROM.BIN", EngineError::kUpload,
         ""},
    };
    const std::vector<ShellRule> rules = GoodRunRules();
    for (const Case& c : cases) {
        if (c.obsoleteOnSensor) {
            sensorFiles["/Tffs0/Obsolete.gz"] = "old module";
        } else {
            sensorFiles.erase("/Tffs0/Obsolete.gz");
        }
        refused = c.refused.substr(c.refused.find(' ') + 1);
        ftpActions.clear();
        EXPECT_EQ(Update(rules), 3) << c.name;
        EXPECT_EQ(ftpActions.empty() ? "" : ftpActions.back(), c.refused) << c.name << " failed elsewhere";
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        EXPECT_NE(engine.ErrorDetail().find(c.detail), std::string::npos) << c.name << ": " << engine.ErrorDetail();
        EXPECT_FALSE(engine.IsConnected()) << c.name;
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

// A restore over a sensor whose firmware is the media's, with the update
// service up: only the backup's inspection is left to install. Its flash
// reports the free bytes in turn, the last repeated.
class RestoreFirmwareTest : public UpdateFirmwareTest {
protected:
    void SetUp() override
    {
        UpdateFirmwareTest::SetUp();
        const std::string media = "Media/R8Platform/R8QUAY/";
        pc.Write("Media/Flashserve.out", std::string(100, 's'));
        pc.Write(media + "BOOTROM.BIN", std::string(2000, 'b'));
        for (const char* name : {"VXWORKS", "VXWORKS.SYM", "R8Quay.gz", "Version.txt"}) {
            sensorFiles[std::string("/Tffs0/") + name] = flashlane_test::FileBytes(pc.File(media + name));
            keys.push_back({std::string("UIGenerateFileKey(\"/Tffs0/") + name + "\")",
                            {UfKeyReply(LocalFileKey(pc.File(media + name)))}});
        }
        sensorFiles["/Tffs0/Config/Config.ini"] = "[InspectionFormat]\ntype=INS\n[ConversionStatus]\nstatus=3\n";
        sensorFiles["/Tffs0/InspRoot/INSP0001.INS"] = std::string(3000, 'i');
        pc.Write("Backup/INSP0001.INS", std::string(3000, 'r'));
        backup.push_back(FileEntry("/Tffs0/InspRoot/", "INSP0001.INS", 3000, std::string(32, 'B')));
        target.maxInspectionStore = 1000;
    }
    std::vector<ShellRule> Rules(const std::vector<std::string>& freeBytes)
    {
        std::vector<ShellRule> rules = UpdateSensorShell("");
        for (ShellRule& rule : rules) {
            if (rule.line == "dosFsConfigShow(\"/Tffs0/\")") {
                rule.replies.clear();
                for (const std::string& bytes : freeBytes) {
                    rule.replies.push_back("free space on volume: " + bytes + " bytes\r\n" + kUfValueZero);
                }
            }
        }
        const std::vector<ShellRule> service = {
            {"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 1234 = 0x4d2\r\n"}},
            {"UIGetInterfaceVersion", {"value = 2 = 0x2\r\n"}},
            {"UIGetBOOTROMVersion", {"{BR 2}\r\n" + kUfValueZero}},
            {"UICompareBOOTROMToFile(\"/RamDisk0/BOOTROM.BIN\")", {"BOOTROMS_IDENTICAL\r\n" + kUfValueZero}},
            {"UIGenerateFileKey(\"/Tffs0/InspRoot/INSP0001.INS\")", {UfKeyReply(std::string(32, 'C'))}},
            {"UIGenerateFileKey(\"/Tffs0/Config/CONFIG.INI\")", {UfKeyReply(std::string(32, 'D'))}},
            {"lkup \"UILogoutAndReboot\"", {flashlane_test::Listed("UILogoutAndReboot")}},
            {"UILogoutAndReboot(2000)", {"UILogoutAndReboot:  Started.\r\n"}, false, "\"reboot\": true"},
            {"i", {"tTRIGGERTASK tFASTTASK tBIT tSTQ tCAMTASK tCCPSVR tCOMMSMGR tTCLTASK tIDLECALC tDATAXFER "
                   "tBACKXFER tBACKMON\r\n" + kUfValueZero}},
        };
        rules.insert(rules.end(), service.begin(), service.end());
        rules.insert(rules.end(), keys.begin(), keys.end());
        return rules;
    }

    FileEntryList backup;
    std::vector<ShellRule> keys;  // the sensor's firmware files, the media's digests
};

// A restore whose backup is not installed fails, whether or not the sensor
// changed, and says why.
TEST_F(RestoreFirmwareTest, BackupNotInstalledFailsTheRestore)
{
    struct Case {
        const char* name;
        std::vector<std::string> freeBytes;
        std::string refusedPut;
        int32_t error;
    };
    const Case cases[] = {
        {"the inspection's upload fails", {"9,000,000"}, "/Tffs0/InspRoot/INSP0001.INS", EngineError::kUpload},
        // The flash fills up after the update's own check: nothing is
        // installed and nothing else changed.
        {"too little flash for the inspection", {"9,000,000", "10,000"}, "", EngineError::kTooLittleSpace},
    };
    for (const Case& c : cases) {
        refused = c.refusedPut;
        EXPECT_EQ(Restore(Rules(c.freeBytes), backup), 3) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

// The backup's firmware restored over a sensor holding two inspections the
// backup does not, the first of which it will not let go: the restore tries
// every erase, installs the backup and restarts the sensor, then fails naming
// the file. Both erases of a restore: its plan's, and the one before the
// storage layout changes.
TEST_F(RestoreFirmwareTest, FileTheSensorKeepsFailsTheRestoreAfterEveryOtherStep)
{
    const std::string kept = "/Tffs0/InspRoot/INSP0002.INS";
    struct Case {
        const char* name;
        int32_t targetStore;
        std::string refused;
        int result;
    };
    const Case cases[] = {
        {"same layout, every erase succeeds", 1000, "", 1},
        {"same layout", 1000, kept, 3},
        {"layout changes, every erase succeeds", 12, "", 1},
        {"layout changes", 12, kept, 3},
    };
    sensorFiles[kept] = std::string(3000, 'k');
    sensorFiles["/Tffs0/InspRoot/INSP0003.INS"] = std::string(3000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShellRule> rules = Rules({"9,000,000"});
        for (const char* added : {"INSP0002.INS", "INSP0003.INS"}) {
            rules.push_back({"UIGenerateFileKey(\"/Tffs0/InspRoot/" + std::string(added) + "\")",
                             {UfKeyReply(std::string(32, 'E'))}});
        }
        rules.push_back({"rmdir(\"/Tffs0/Config/\")", {kUfValueZero}});
        for (int location = 1; location <= 12; ++location) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "mkdir(\"/Tffs0/InspRoot/InspLoc.%03d/\")", location);
            rules.push_back({folder, {kUfValueZero}});
        }
        target.maxInspectionStore = c.targetStore;
        refused = c.refused;
        ftpActions.clear();
        EXPECT_EQ(Restore(rules, backup), c.result) << engine.GetErrorCode();
        std::vector<std::string> inspections;
        for (const std::string& action : ftpActions) {
            if (action.find(" /Tffs0/InspRoot/") != std::string::npos) {
                inspections.push_back(action);
            }
        }
        // The backup's inspection goes up after every erase was tried.
        EXPECT_EQ(inspections, (std::vector<std::string>{"DELE /Tffs0/InspRoot/INSP0001.INS", "DELE " + kept,
                                                          "DELE /Tffs0/InspRoot/INSP0003.INS",
                                                          "PUT /Tffs0/InspRoot/INSP0001.INS"}));
        EXPECT_TRUE(shell->Received("UILogoutAndReboot(2000)"));
        if (c.result == 3) {
            EXPECT_EQ(engine.GetErrorCode(), EngineError::kSensorDelete);
            EXPECT_EQ(engine.ErrorDetail(), "The sensor still holds " + kept + ": the restore could not erase it.");
        }
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

// The sensor freezes at the second of its five inspections' deletes, in
// either erase of a firmware restore: nothing is tried after that delete, one
// time-out is waited, nothing goes up, the layout is not changed and the
// sensor is not rebooted. The restore fails with the delete's error, naming
// a few of the files the sensor may keep and counting the rest.
TEST_F(RestoreFirmwareTest, SensorLostAmidTheEraseEndsTheRestoreAtOnce)
{
    const std::string frozen = "/Tffs0/InspRoot/INSP0002.INS";
    const struct {
        const char* name;
        int32_t targetStore;
    } cases[] = {
        {"same layout", 1000},
        {"layout changes", 12},
    };
    for (const char* added : {"INSP0002.INS", "INSP0003.INS", "INSP0004.INS", "INSP0005.INS"}) {
        sensorFiles[std::string("/Tffs0/InspRoot/") + added] = std::string(3000, 'n');
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShellRule> rules = Rules({"9,000,000"});
        for (const char* added : {"INSP0002.INS", "INSP0003.INS", "INSP0004.INS", "INSP0005.INS"}) {
            rules.push_back({"UIGenerateFileKey(\"/Tffs0/InspRoot/" + std::string(added) + "\")",
                             {UfKeyReply(std::string(32, 'E'))}});
        }
        target.maxInspectionStore = c.targetStore;
        freezesAt = frozen;
        timeOuts = 0;
        ftpActions.clear();
        EXPECT_EQ(Restore(rules, backup), 3);
        std::vector<std::string> inspections;
        for (const std::string& action : ftpActions) {
            if (action.find(" /Tffs0/InspRoot/") != std::string::npos) {
                inspections.push_back(action);
            }
        }
        EXPECT_EQ(inspections, (std::vector<std::string>{"DELE /Tffs0/InspRoot/INSP0001.INS", "DELE " + frozen}));
        EXPECT_EQ(ftpActions.back(), "DELE " + frozen);
        EXPECT_EQ(timeOuts, 1);
        EXPECT_FALSE(shell->Received("mkdir(\"/Tffs0/InspRoot/InspLoc.001/\")"));
        EXPECT_FALSE(shell->Received("UILogoutAndReboot(2000)"));
        EXPECT_EQ(engine.GetErrorCode(), EngineError::kSensorDelete);
        EXPECT_EQ(engine.ErrorDetail(),
                  "The delete of " + frozen + " failed: Timeout was reached\n\nThe sensor may still hold " + frozen +
                      ", /Tffs0/InspRoot/INSP0003.INS, /Tffs0/InspRoot/INSP0004.INS and 1 more: it stopped "
                      "answering before the restore could erase them.");
        EXPECT_FALSE(engine.IsConnected());
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

}  // namespace
}  // namespace flashlane
