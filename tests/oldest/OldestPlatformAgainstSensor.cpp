// Flashlane's engine against the oldest platform, as the pages run it:
//   OldestPlatform       an R7 (Vorn) sensor on its PowerPC 860 board is
//                        updated from R7Platform media made from this build,
//                        backed up with its firmware (the boot-ROM area
//                        extracted by Flashserve7) and restored with it;
//   VornBackupOnKestrel  a Kestrel sensor gets that backup's inspections,
//                        whose trigger timing is limited to 5000 on the way.
// Started by oldest-platform-end-to-end.sh, which boots the sensor of each
// group and names it and the media in the environment. The tests of a group
// run in their order and share the backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "RecordingEngine.h"
#include "engine/CurlFtpConnection.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "engine/ZipArchive.h"
#include "sensor/BootedSensor.h"
#include "storage/InspContainer.h"

namespace flashlane {
namespace {

namespace fs = std::filesystem;

using flashlane_test::FileBytes;
using flashlane_test::FromEnvironment;

// The R7 board's boot-ROM area within its 256 KiB flash file: from
// 0xFF800100 up to and including 0xFF83FFFE.
constexpr size_t kR7FlashBytes = 256 * 1024;
constexpr size_t kR7AreaOffset = 0x100;
constexpr size_t kR7AreaBytes = 261887;
// The pause after each firmware download on the oldest platform.
constexpr int kR7DownloadPauseMs = 1500;

// The engine of a page. Besides the reboot's countdown, the pause after each
// firmware download only costs time against the simulated sensor: it is
// recorded and counted instead of waited.
class PageEngine : public flashlane_test::SensorPacedEngine {
public:
    bool VerifyBackupFiles(FileEntryList manifest, FileEntryList unpacked) override
    {
        std::string failed;
        const bool verified = unpacked.AllKeysMatch(manifest, failed);
        EXPECT_TRUE(verified) << "the unpacked backup differs at " << failed;
        return verified;
    }

    int Count(int operation, Phase phase, const std::string& text = "") const
    {
        return static_cast<int>(std::count_if(reports.begin(), reports.end(), [&](const auto& report) {
            return report.operation == operation && report.phase == phase && (text.empty() || report.text == text);
        }));
    }
    std::string Failures() const
    {
        std::string text = std::to_string(GetErrorCode()) + " " + ErrorDetail();
        for (const flashlane_test::StatusReport& report : Reports(Phase::Failure)) {
            text += "\n  operation " + std::to_string(report.operation) + ": " + report.text;
        }
        return text;
    }

protected:
    void WaitPause(int milliseconds) override
    {
        if (milliseconds != kR7DownloadPauseMs) {
            SensorPacedEngine::WaitPause(milliseconds);
        }
    }
};

std::string TimingScript(int width, int delay, int hold)
{
    return "trigger thetrigger {\n     param_delay " + std::to_string(delay) + "\n     param_width " +
           std::to_string(width) + "\n}\ninspmgr theinspmgr {\n     param_fail_hold_time " + std::to_string(hold) +
           "\n}\n";
}

void WriteContainer(const fs::path& path, const std::string& name, const std::string& script)
{
    fs::remove(path);
    lmsx::InspectionContainer container(path.c_str(), lmsx::InspectionContainer::Replace);
    const std::string image = "BM" + std::string(2000, static_cast<char>(name.size()));
    ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", image.data(), static_cast<int32_t>(image.size()), false));
    ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false));
    ASSERT_TRUE(container.SetInspectionName(name.c_str()));
    ASSERT_TRUE(container.closeContainer());
}

std::string ContainerScript(const fs::path& path)
{
    lmsx::InspectionContainer container(path.c_str());
    char script[4096] = {};
    int32_t delivered = 0;
    if (!container.ReadDataBlock("Inspect.tcl", script, sizeof script, &delivered)) {
        return "(unreadable)";
    }
    return std::string(script, static_cast<size_t>(delivered));
}

// What the backup holds, shared by the tests in their order (the Kestrel
// group reads it back from the archive the first group left).
struct Backup {
    SensorIdentity identity;
    FileEntryList manifest;
    std::map<std::string, std::string> bytes;  // sensor path -> content when backed up
};
Backup theBackup;

class SensorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sensor_.Named()) << "started without a sensor";
        work_ = FromEnvironment("LMSX_WORK");
        media_ = FromEnvironment("LMSX_MEDIA");
        engine_.SetShellPort(std::atoi(FromEnvironment("LMSX_SENSOR_SHELL_PORT").c_str()));
        engine_.SetFtpConnector(CurlFtpConnector(std::atoi(FromEnvironment("LMSX_SENSOR_FTP_PORT").c_str())));
        engine_.SetServiceFolder(media_);
        engine_.BuildCatalogue();
        // The PC's drive "C:", where the engine fetches its work files.
        fs::create_directories(work_ + "/pc");
        SetLocalDriveRoot(work_ + "/pc");
    }
    void TearDown() override { engine_.Disconnect(); }

    // A flash file found without regard to letter case, as the sensor finds it.
    fs::path OnFlash(const std::string& name) const
    {
        const fs::path path = LocalPath(root_.string() + "/Tffs0/" + name);
        return fs::exists(path) ? path : fs::path();
    }
    std::string Archive() const { return work_ + "/vorn.bk"; }

    // The sensor as a page knows it: queried (with the media, when given), then let go.
    SensorIdentity Queried(const std::string& mediaRoot = "", std::vector<MediaEntry>* media = nullptr)
    {
        SensorIdentity sensor;
        std::vector<MediaEntry> entries;
        EXPECT_TRUE(engine_.QuerySensor("C:", mediaRoot, address_, sensor, entries, true, !mediaRoot.empty()))
            << engine_.Failures();
        if (media != nullptr) {
            *media = entries;
        }
        return sensor;
    }
    // The backup as the restore page reads it from the archive.
    void ReadBackup()
    {
        int hasFirmware = 0;
        int hasNote = 0;
        ASSERT_TRUE(engine_.ExtractBackupHeader(Archive(), work_ + "/page/", hasFirmware, hasNote));
        std::string version;
        theBackup.manifest = FileEntryList();
        FWProgrammer::ReadBackupInfo(work_ + "/page/SensorInfo", theBackup.identity, version, theBackup.manifest);
        fs::remove_all(work_ + "/page");
        ASSERT_FALSE(theBackup.manifest.empty());
    }

    const flashlane_test::BootedSensor sensor_{};
    const std::string& address_ = sensor_.address;
    const fs::path& root_ = sensor_.root;
    std::string work_;
    std::string media_;
    PageEngine engine_;
};

using OldestPlatform = SensorFixture;
using VornBackupOnKestrel = SensorFixture;

TEST_F(OldestPlatform, UpdateFromR7MediaInstallsItsFilesAndBootRom)
{
    std::vector<MediaEntry> media;
    SensorIdentity target = Queried(media_, &media);
    EXPECT_EQ(target.platformPath, "R7Platform");
    EXPECT_EQ(target.productId, "Vorn");
    // A fresh sensor's flash holds the whole firmware of its release: the
    // connect finds nothing missing.
    EXPECT_TRUE(engine_.MissingFirmwareFiles().empty()) << engine_.ErrorDetail();
    const auto entry = std::find_if(media.begin(), media.end(), [](const MediaEntry& m) { return m.productId == "Vorn"; });
    ASSERT_NE(entry, media.end()) << "no R7 media entry for the sensor";
    target.maxInspectionStore = entry->maxInspectionStore;
    target.bootRomVersion = entry->bootRomVersion;
    target.firmwareVersion = entry->firmwareVersion;
    const std::string flashBefore = FileBytes(root_ / "nvram/bootrom.bin");
    ASSERT_EQ(flashBefore.size(), kR7FlashBytes);

    engine_.reports.clear();
    // Not forced: files the sensor holds unchanged stay, the rest goes up.
    ASSERT_EQ(engine_.UpdateFirmware("C:", media_, address_, false, false, true, target, {}, ""), 1)
        << engine_.Failures();

    const fs::path folder = fs::path(media_) / "R7Platform/Vorn";
    for (const char* name : {"R7Vorn.gz", "Modloader.gz", "Gauges7.gz", "tgtldzip", "ZLIB.OUT", "QORLINEX.ZIP",
                             "HBFLEX.ZIP", "VXWORKS"}) {
        ASSERT_FALSE(OnFlash(name).empty()) << name << " is not on the flash";
        EXPECT_EQ(FileBytes(OnFlash(name)), FileBytes(folder / name)) << name;
    }
    ASSERT_FALSE(OnFlash("RUNLMSX.VXW").empty()) << "the loader package has no alias";
    EXPECT_EQ(FileBytes(OnFlash("RUNLMSX.VXW")), FileBytes(folder / "tgtldzip"));

    const std::string flash = FileBytes(root_ / "nvram/bootrom.bin");
    ASSERT_EQ(flash.size(), kR7FlashBytes);
    EXPECT_EQ(flash.substr(kR7AreaOffset, kR7AreaBytes), FileBytes(folder / "BOOTROM.BIN"));
    EXPECT_EQ(flash.substr(0, kR7AreaOffset), flashBefore.substr(0, kR7AreaOffset)) << "below the area";
    EXPECT_EQ(flash.back(), flashBefore.back()) << "the byte after the area";
    EXPECT_EQ(FileBytes(root_ / "nvram/bootrom.version"), FromEnvironment("LMSX_BOOT_ROM_VERSION"));

    EXPECT_EQ(engine_.Count(kOperationFreeSpace, Phase::Failure), 0) << "the R7 volume's free space label";
    EXPECT_EQ(engine_.Count(kOperationFreeSpace, Phase::Done), 1);
    EXPECT_EQ(engine_.Count(kOperationRebooting, Phase::Progress), 60) << "the oldest platform's countdown";
    const SensorIdentity updated = Queried();
    EXPECT_STREQ(updated.firmwareVersion.GetVersionText(), "2.1.2");
}

TEST_F(OldestPlatform, BackupCopiesTheR7BootRomAreaAndPausesAfterEachDownload)
{
    fs::create_directories(root_ / "Tffs0/InspRoot");
    WriteContainer(root_ / "Tffs0/InspRoot/Insp0001.ins", "Long pulses", TimingScript(6000, 7000, 90000));
    WriteContainer(root_ / "Tffs0/InspRoot/Insp0002.ins", "Short pulses", TimingScript(10, 5000, 30));
    // A flash whose every byte tells where it lies; the loader package
    // without its alias, as the flash of an older update leaves it.
    std::string flash(kR7FlashBytes, '\0');
    for (size_t i = 0; i < flash.size(); ++i) {
        flash[i] = static_cast<char>(i * 7 + i / 251);
    }
    std::ofstream(root_ / "nvram/bootrom.bin", std::ios::binary) << flash;
    ASSERT_TRUE(fs::remove(OnFlash("RUNLMSX.VXW")));

    FWProgrammer::BackupFailures failures;
    engine_.pauses.clear();
    ASSERT_EQ(engine_.CreateBackup(address_, Archive(), SensorIdentity(), true, u"oldest", failures), 1)
        << engine_.Failures();
    EXPECT_FALSE(failures.configuration || failures.firmware);
    EXPECT_EQ(failures.inspections, 0);

    const int downloads = engine_.Count(kOperationBackupFirmware, Phase::Progress, "Downloading Firmware Data");
    EXPECT_GT(downloads, 20) << "the flash's firmware files";
    EXPECT_EQ(std::count(engine_.pauses.begin(), engine_.pauses.end(), kR7DownloadPauseMs), downloads)
        << "a 1.5 s pause after each firmware download";

    const std::string inner = work_ + "/FirmwareBackup";
    ZipReader backup;
    ASSERT_TRUE(backup.Open(Archive()) && backup.Extract("FirmwareBackup", inner));
    ZipReader firmware;
    ASSERT_TRUE(firmware.Open(inner));
    std::vector<std::string> names;
    std::map<std::string, std::string> members;
    for (bool more = firmware.First(); more; more = firmware.Next()) {
        names.push_back(ToUpper(firmware.Name()));
        ASSERT_TRUE(firmware.ExtractCurrent(work_ + "/member"));
        members[names.back()] = FileBytes(work_ + "/member");
    }
    fs::remove(work_ + "/member");
    fs::remove(inner);
    EXPECT_EQ(members["BOOTROM.BIN"], flash.substr(kR7AreaOffset, kR7AreaBytes))
        << "the area from 0xFF800100 up to and including 0xFF83FFFE";
    const auto alias = std::find(names.begin(), names.end(), "RUNLMSX.VXW");
    ASSERT_NE(alias, names.end()) << "the loader package's alias is not in the copy";
    ASSERT_NE(alias + 1, names.end());
    EXPECT_EQ(*(alias + 1), "TGTLDZIP") << "the alias goes just before the package";
    EXPECT_EQ(members["RUNLMSX.VXW"], members["TGTLDZIP"]);

    ASSERT_NO_FATAL_FAILURE(ReadBackup());
    EXPECT_EQ(theBackup.identity.platformPath, "R7Platform");
    EXPECT_EQ(theBackup.identity.productId, "Vorn");
    for (const FileEntry& record : theBackup.manifest.entries) {
        theBackup.bytes[record.GetFullPath()] = FileBytes(LocalPath(root_.string() + record.GetFullPath()));
    }
}

TEST_F(OldestPlatform, RestoreWithTheFirmwareBringsTheSensorBack)
{
    ASSERT_FALSE(theBackup.manifest.empty());
    const fs::path module = OnFlash("Gauges7.gz");
    ASSERT_FALSE(module.empty());
    const std::string moduleBytes = FileBytes(module);
    std::ofstream(module, std::ios::binary | std::ios::trunc) << "damaged";
    WriteContainer(OnFlash("InspRoot/Insp0002.ins"), "Short pulses", TimingScript(11, 12, 13));

    const SensorIdentity sensor = Queried();
    engine_.reports.clear();
    // Optimized: only what differs from the backup goes up again.
    ASSERT_TRUE(engine_.RestoreBackup(address_, theBackup.manifest, Archive(), sensor, theBackup.identity, 1, true))
        << engine_.Failures();
    EXPECT_EQ(FileBytes(OnFlash("Gauges7.gz")), moduleBytes) << "the damaged module is whole again";
    for (const auto& [sensorPath, bytes] : theBackup.bytes) {
        const fs::path path = LocalPath(root_.string() + sensorPath);
        ASSERT_TRUE(fs::exists(path)) << sensorPath << " is missing";
        EXPECT_EQ(FileBytes(path), bytes) << sensorPath << " differs";
    }
    EXPECT_EQ(engine_.Count(kOperationRebooting, Phase::Progress), 60);
}

TEST_F(VornBackupOnKestrel, RestoreLimitsTheTriggerTimingOfEveryInspection)
{
    ASSERT_NO_FATAL_FAILURE(ReadBackup());
    const SensorIdentity sensor = Queried();
    ASSERT_EQ(sensor.productId, "Kestrel");
    ASSERT_TRUE(engine_.RestoreBackup(address_, theBackup.manifest, Archive(), sensor, theBackup.identity, 0, false))
        << engine_.Failures();
    EXPECT_GT(engine_.Count(kOperationTriggerTiming, Phase::Progress), 0);

    const struct {
        const char* file;
        std::string script;
    } expected[] = {
        {"InspRoot/Insp0001.ins", TimingScript(5000, 5000, 5000)},  // each above the limit
        {"InspRoot/Insp0002.ins", TimingScript(10, 5000, 30)},      // within it: as backed up
    };
    for (const auto& c : expected) {
        const fs::path path = OnFlash(c.file);
        ASSERT_FALSE(path.empty()) << c.file << " is not on the Kestrel sensor";
        const std::string script = ContainerScript(path);
        for (const char* parameter : {"param_width", "param_delay", "param_fail_hold_time"}) {
            const size_t at = c.script.find(parameter);
            const std::string line = c.script.substr(at, c.script.find('\n', at) - at);
            EXPECT_NE(script.find(line), std::string::npos) << c.file << " lacks " << line << ":\n" << script;
        }
    }
}

}  // namespace
}  // namespace flashlane
