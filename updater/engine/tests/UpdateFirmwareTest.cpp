// The firmware update's checks before it touches the sensor: a sensor that
// is not the target, media that hold nothing for it, too little flash and a
// free space that cannot be read all stop the update before the update
// service goes up or any sensor file is erased.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/LocalPath.h"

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

// A scripted FTP connection that leaves what was asked of it behind when the
// engine drops it.
class UfKeptFtp : public flashlane_test::ScriptedFtpConnection {
public:
    UfKeptFtp(std::vector<std::pair<std::string, std::string>>& keptPuts, std::vector<std::string>& keptDeletes)
        : keptPuts_(keptPuts), keptDeletes_(keptDeletes)
    {
    }
    ~UfKeptFtp() override
    {
        keptPuts_ = puts;
        keptDeletes_ = deletes;
    }

private:
    std::vector<std::pair<std::string, std::string>>& keptPuts_;
    std::vector<std::string>& keptDeletes_;
};

// A sensor (scripted shell and FTP over its "/Tffs0/" and "/RamDisk0/" files)
// and update media for it under the PC's "C:\Media".
class UpdateFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(pc.File("Work"));
        std::filesystem::create_directories(pc.File("Media/R8Platform/R8QUAY"));
        pc.Write("Media/R8Platform/R8QUAY/Version.txt",
                 "[MediaVersion]\nVersion=3\n[MediaContents]\nResource.ProductID=R8 QUAY\n"
                 "Resource.FirmwareVersion=1.3.0\nResource.BOOTROMVersion=BR 2\nVerifyBOOTROMVersion=NO\n"
                 "[AllowedPlatforms]\nEntry1=R8Type2\n");
        for (const char* name : {"VXWORKS", "VXWORKS.SYM", "InstallFlashFiles", "insprootcpy2cam", "R8Quay.gz"}) {
            pc.Write(std::string("Media/R8Platform/R8QUAY/") + name, std::string(4000, 'm'));
        }
        target.productId = "R8 QUAY";
        target.platformPath = "R8Platform";
        target.macAddress = kUfMac;
        target.bootRomVersion = "BR 2";
    }
    void TearDown() override
    {
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }

    int Update(const std::vector<ShellRule>& rules)
    {
        const std::map<std::string, std::string> files = {
            {"/Tffs0/R8Quay.gz", std::string(3000, 'o')},
            {"/Tffs0/VXWORKS", std::string(3000, 'o')},
            {"/RamDisk0/Bootup.txt", "[SensorInfo]\nResource.ProductID=R8 QUAY\nResource.FirmwareVersion=1.2.3\n"
                                     "Resource.MACAddress=" + kUfMac + "\n"},
            {"/Tffs0/HWCONFIG.KEY", "[SensorDescription]\nResource.HardwareID=R8Type2\n"}};
        shell = std::make_unique<flashlane_test::ScriptedShell>(pc, flashlane_test::ShellScript(rules));
        engine.SetShellPort(shell->port());
        engine.SetFtpConnector([this, files](const std::string&, const LoginTexts&, std::string&) {
            auto connection = std::make_unique<UfKeptFtp>(ftpPuts, ftpDeletes);
            for (const auto& [path, content] : files) {
                const size_t slash = path.find_last_of('/');
                connection->listings[path.substr(0, slash + 1)].push_back(
                    UfListingLine(path.substr(slash + 1), content.size()));
                connection->files[path] = content;
            }
            return std::unique_ptr<FtpConnection>(std::move(connection));
        });
        return engine.UpdateFirmware("C:\\Work", "C:\\Media", "127.0.0.1", false, false, true, target, {}, "");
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

    flashlane_test::TempLocalDrive pc;
    std::unique_ptr<flashlane_test::ScriptedShell> shell;
    flashlane_test::UpdateRecordingEngine engine;
    std::vector<std::pair<std::string, std::string>> ftpPuts;
    std::vector<std::string> ftpDeletes;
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
    };
    const Case cases[] = {
        {"another sensor", "9,000,000", "00:1A:2B:3C:4D:5F", "R8 QUAY", EngineError::kOtherSensor},
        {"media hold nothing for the target", "9,000,000", kUfMac, "R8 TARN", EngineError::kNoMediaForSensor},
        {"too little flash", "20,000", kUfMac, "R8 QUAY", EngineError::kTooLittleSpace},
        {"free space unreadable", "", kUfMac, "R8 QUAY", EngineError::kFreeSpaceLabel},
    };
    for (const Case& c : cases) {
        target.macAddress = c.mac;
        target.productId = c.product;
        ftpPuts.clear();
        ftpDeletes.clear();
        EXPECT_EQ(Update(UpdateSensorShell(c.freeBytes)), 3) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        EXPECT_FALSE(engine.IsConnected()) << c.name;
        ExpectSensorUntouched(c.name);
        engine.MarkLoginIncomplete();
        engine.Disconnect();
    }
}

}  // namespace
}  // namespace flashlane
