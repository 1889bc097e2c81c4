// A booted simulated sensor backed up and restored by the engine: stored
// inspections and settings put on its flash, a backup with the firmware
// (checked by unzip), inspections and settings changed and deleted, then a
// restore of the inspections only and one with the firmware, after each of
// which every backed-up file is on the sensor again byte for byte. The tests
// run in this order and share the backup. Started by
// backup-restore-end-to-end.sh, which names the sensor and the update
// media (for the update service) in the environment.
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

#include "FlashlaneTestSupport.h"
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

// The engine as the restore page runs it, paced by the sensor: the unpacked
// files are checked against the manifest's digests.
class PageLikeEngine : public flashlane_test::SensorPacedEngine {
public:
    bool VerifyBackupFiles(FileEntryList manifest, FileEntryList unpacked) override
    {
        std::string failed;
        const bool verified = unpacked.AllKeysMatch(manifest, failed);
        EXPECT_TRUE(verified) << "the unpacked backup differs at " << failed;
        return verified;
    }
};

// A path under the sensor's flash folder, found without regard to letter
// case as the sensor's file system finds it; empty when there is none.
fs::path OnFlash(const fs::path& root, const std::string& sensorPath)
{
    const fs::path path = LocalPath(root.string() + sensorPath);
    return fs::exists(path) ? path : fs::path();
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A stored inspection as the sensor keeps it: name, script, reference image
// and the flag that keeps the image in SRAM.
void WriteContainer(const fs::path& path, const std::string& name, const std::string& script)
{
    fs::remove(path);
    lmsx::InspectionContainer container(path.c_str(), lmsx::InspectionContainer::Replace);
    std::string image = "BM";
    for (int i = 0; i < 3000; ++i) {
        image += static_cast<char>(i * 7 + name.size());
    }
    ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", image.data(), static_cast<int32_t>(image.size()), false));
    ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false));
    ASSERT_TRUE(container.SetInspectionName(name.c_str()));
    ASSERT_TRUE(container.SetUseSramForRefImage());
    ASSERT_TRUE(container.closeContainer());
}

// What the backup holds, shared by the tests in their order.
struct Backup {
    std::string archive;
    SensorIdentity identity;
    FileEntryList manifest;
    std::map<std::string, std::string> bytes;  // sensor path -> content when backed up
};
Backup theBackup;

class BackupRestoreAgainstSensor : public ::testing::Test {
protected:
    void SetUp() override
    {
        address_ = FromEnvironment("LMSX_SENSOR_ADDRESS");
        root_ = FromEnvironment("LMSX_SENSOR_ROOT");
        work_ = FromEnvironment("LMSX_WORK");
        ASSERT_FALSE(address_.empty() || root_.empty() || work_.empty()) << "started without a sensor";
        engine_.SetShellPort(std::atoi(FromEnvironment("LMSX_SENSOR_SHELL_PORT").c_str()));
        engine_.SetFtpConnector(CurlFtpConnector(std::atoi(FromEnvironment("LMSX_SENSOR_FTP_PORT").c_str())));
        engine_.SetMediaRoot(FromEnvironment("LMSX_MEDIA"));
        engine_.BuildCatalogue();
        // The PC's drive "C:", where the engine fetches its work files.
        fs::create_directories(work_ + "/pc");
        SetLocalDriveRoot(work_ + "/pc");
        fs::create_directories(work_ + "/backups");
    }

    fs::path Flash(const std::string& name) const { return root_ / "Tffs0" / name; }

    // The sensor as the restore page knows it: queried, then let go.
    SensorIdentity QueriedSensor()
    {
        SensorIdentity sensor;
        std::vector<MediaEntry> media;
        EXPECT_TRUE(engine_.QuerySensor("C:", "", address_, sensor, media, true, false))
            << engine_.GetErrorCode() << Failures();
        return sensor;
    }

    // The engine's failure reports, for the message of a failed step.
    std::string Failures() const
    {
        std::string text = " " + engine_.ErrorDetail();
        for (const flashlane_test::StatusReport& report : engine_.Reports(Phase::Failure)) {
            text += "\n  operation " + std::to_string(report.operation) + ": " + report.text;
        }
        return text;
    }

    // Waits, bounded, until the rebooted sensor lets the engine log in again
    // and runs its tasks.
    void WaitForTheSensor()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (engine_.Connect(address_, true)) {
                const bool running = engine_.CheckKnownTasks();
                engine_.Disconnect();
                if (running) {
                    return;
                }
            }
        }
        FAIL() << "the sensor did not come back";
    }

    // Restores the backup onto the sensor as the restore page does and waits
    // for its return: every file of the backup is on the sensor as it was
    // backed up, and nothing but the backup is left beside it.
    void RestoreAndCompare(bool withFirmware)
    {
        const SensorIdentity sensor = QueriedSensor();
        ASSERT_TRUE(engine_.RestoreBackup(address_, theBackup.manifest, theBackup.archive, sensor,
                                          theBackup.identity, 0, withFirmware))
            << engine_.GetErrorCode() << Failures();
        WaitForTheSensor();
        ASSERT_FALSE(theBackup.bytes.empty());
        for (const auto& [sensorPath, bytes] : theBackup.bytes) {
            const fs::path path = OnFlash(root_, sensorPath);
            ASSERT_FALSE(path.empty()) << sensorPath << " is missing";
            EXPECT_EQ(FileBytes(path), bytes) << sensorPath << " differs";
        }
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(work_ + "/backups")) {
            left.push_back(item.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"sensor.bk"}) << "the temporary folder goes";
    }

    std::string address_;
    fs::path root_;
    std::string work_;
    PageLikeEngine engine_;
};

// Another sensor answering at the address of the page's sensor is refused
// before anything reaches it that changes it: its serial console is not
// entered (whose idle would stop its inspection and write its camera file),
// its camera file stays as it was and it keeps running its tasks.
TEST_F(BackupRestoreAgainstSensor, AnotherSensorAtTheAddressIsLeftAsItWas)
{
    const flashlane_test::BootedSensor sensor;
    const flashlane_test::BootedSensor::CameraFile camera = sensor.CameraFileState();
    SensorIdentity connected;
    connected.macAddress = sensor.OtherSensorsMac();
    FWProgrammer::BackupFailures failures;
    EXPECT_EQ(engine_.CreateBackup(address_, work_ + "/backups/other.bk", connected, false, u"", failures), -1);
    EXPECT_EQ(engine_.GetErrorCode(), EngineError::kOtherSensor) << Failures();
    for (const flashlane_test::StatusReport& report : engine_.reports) {
        EXPECT_NE(report.operation, kOperationInstallMode) << "the serial console was entered";
    }
    EXPECT_TRUE(sensor.CameraFileState() == camera) << "the camera file was written";
    EXPECT_FALSE(fs::exists(work_ + "/backups/other.bk"));
    ASSERT_TRUE(engine_.Connect(address_, false)) << engine_.GetErrorCode() << Failures();
    EXPECT_TRUE(engine_.CheckKnownTasks()) << Failures();
    engine_.Disconnect();
}

TEST_F(BackupRestoreAgainstSensor, BackupWithTheFirmwareHoldsEveryInspectionAndSetting)
{
    fs::create_directories(Flash("InspRoot"));
    WriteContainer(Flash("InspRoot/Insp0001.ins"), "Bottle caps", "set limit 17\n");
    WriteContainer(Flash("InspRoot/Insp0002.ins"), "Labels", "set limit 4\nset text \"two\"\n");
    WriteContainer(Flash("InspRoot/Insp0003.ins"), "Seals", "set limit 99\n");
    Write(Flash("Config/ToolsConfig.ini"), "[Tools]\r\nBlobLimit=12\r\n");

    theBackup.archive = work_ + "/backups/sensor.bk";
    FWProgrammer::BackupFailures failures;
    ASSERT_EQ(engine_.CreateBackup(address_, theBackup.archive, SensorIdentity(), true, u"end to end", failures), 1)
        << engine_.GetErrorCode() << Failures();
    EXPECT_FALSE(failures.configuration);
    EXPECT_EQ(failures.inspections, 0);
    EXPECT_FALSE(failures.firmware);
    const int tested = std::system(("unzip -tq " + theBackup.archive + " >/dev/null").c_str());
    EXPECT_EQ(tested, 0) << "unzip finds the archive faulty";

    int hasFirmware = 0;
    int hasNote = 0;
    ASSERT_TRUE(engine_.ExtractBackupHeader(theBackup.archive, work_ + "/page/", hasFirmware, hasNote));
    EXPECT_EQ(hasFirmware, 1);
    EXPECT_EQ(hasNote, 1);
    std::string version;
    FWProgrammer::ReadBackupInfo(work_ + "/page/SensorInfo", theBackup.identity, version, theBackup.manifest);
    fs::remove_all(work_ + "/page");
    std::vector<std::string> names;
    for (const FileEntry& record : theBackup.manifest.entries) {
        const fs::path path = OnFlash(root_, record.GetFullPath());
        ASSERT_FALSE(path.empty()) << record.GetFullPath();
        theBackup.bytes[record.GetFullPath()] = FileBytes(path);
        names.push_back(ToUpper(record.name));
    }
    for (const char* name : {"LMSX.CAM", "CONFIG.INI", "TOOLSCONFIG.INI", "INSP0001.INS", "INSP0002.INS",
                             "INSP0003.INS"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not in the backup";
    }
}

TEST_F(BackupRestoreAgainstSensor, RestoreOfTheInspectionsUndoesChangesAndDeletions)
{
    ASSERT_FALSE(theBackup.manifest.empty());
    WriteContainer(OnFlash(root_, "/Tffs0/InspRoot/Insp0001.ins"), "Bottle caps", "set limit 18\n");
    fs::remove(OnFlash(root_, "/Tffs0/InspRoot/Insp0002.ins"));
    WriteContainer(Flash("InspRoot/Insp0005.ins"), "Added later", "set limit 5\n");
    fs::remove(OnFlash(root_, "/Tffs0/Config/ToolsConfig.ini"));

    ASSERT_NO_FATAL_FAILURE(RestoreAndCompare(false));
    EXPECT_TRUE(OnFlash(root_, "/Tffs0/InspRoot/Insp0005.ins").empty())
        << "an inspection the backup lacks goes" << Failures();
}

TEST_F(BackupRestoreAgainstSensor, RestoreWithTheFirmwareBringsBackFirmwareAndInspections)
{
    ASSERT_FALSE(theBackup.manifest.empty());
    fs::remove(OnFlash(root_, "/Tffs0/InspRoot/Insp0003.ins"));
    WriteContainer(OnFlash(root_, "/Tffs0/InspRoot/Insp0002.ins"), "Labels", "set limit 5\n");
    const fs::path symbols = OnFlash(root_, "/Tffs0/VXWORKS.SYM");
    ASSERT_FALSE(symbols.empty());
    const std::string symbolBytes = FileBytes(symbols);
    Write(symbols, "damaged");

    ASSERT_NO_FATAL_FAILURE(RestoreAndCompare(true));
    const fs::path restored = OnFlash(root_, "/Tffs0/VXWORKS.SYM");
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(FileBytes(restored), symbolBytes) << "the damaged firmware file is whole again";

    // Every file of the firmware copy is on the flash as it was copied; the
    // copy's own files (boot ROM image, markers, loader alias) are not.
    const std::string inner = work_ + "/FirmwareBackup";
    ZipReader backup;
    ASSERT_TRUE(backup.Open(theBackup.archive) && backup.Extract("FirmwareBackup", inner));
    ZipReader firmware;
    ASSERT_TRUE(firmware.Open(inner));
    int compared = 0;
    for (bool more = firmware.First(); more; more = firmware.Next()) {
        const std::string name = firmware.Name();
        if (EqualNoCase(name, "BOOTROM.BIN") || EqualNoCase(name, "InstallFlashFiles") ||
            EqualNoCase(name, "insprootcpy2cam") || EqualNoCase(name, "RUNLMSX.VXW")) {
            continue;
        }
        ASSERT_TRUE(firmware.ExtractCurrent(work_ + "/copied"));
        const fs::path onFlash = OnFlash(root_, "/Tffs0/" + name);
        ASSERT_FALSE(onFlash.empty()) << name << " is not on the flash";
        EXPECT_EQ(FileBytes(onFlash), FileBytes(work_ + "/copied")) << name << " differs";
        ++compared;
    }
    EXPECT_GT(compared, 20) << "the firmware copy holds the flash's modules";
    fs::remove(inner);
    fs::remove(work_ + "/copied");
}

}  // namespace
}  // namespace flashlane
