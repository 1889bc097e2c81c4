// The restore operation: the checks of the backup, then the sensor's
// inspections replaced by the backup's and a reboot.
#include "engine/FWProgrammer.h"
#include "engine/TextCase.h"

namespace flashlane {

namespace {

constexpr int kRestoreSteps = 6;
constexpr int kFirmwareRestoreSteps = 10;
constexpr const char* kNewerFormat =
    "Error: Restore operation terminated,\nInspection(s) in Backup are in Newer Format.\n\n"
    "Please Update Sensor Firmware and Try Again.";
constexpr const char* kOlderFormat =
    "Error: Restore operation terminated,\nInspection(s) in Backup are in Older Format.";
constexpr const char* kUploadFailed = "Error: Restore operation failed,\nNot every file of the Backup was installed.";

// The sensor's inspection files that a full restore erases: everything but
// its configuration files.
FileEntryList ErasableInspections(const FileEntryList& sensorFiles)
{
    FileEntryList erase;
    for (const FileEntry& file : sensorFiles.entries) {
        if (!EqualNoCase(file.name, "lmsx.cam") && !EqualNoCase(file.name, "Config.ini") &&
            !EqualNoCase(file.name, "ToolsConfig.ini")) {
            erase.push_back(file);
        }
    }
    return erase;
}

}  // namespace

bool FWProgrammer::RestoreBackup(const std::string& address, const FileEntryList& manifest,
                                 const std::string& archivePath, const SensorIdentity& sensor,
                                 const SensorIdentity& backup, int optimized, bool restoreFirmware)
{
    (void)optimized;  // every restore takes the full plan
    const int steps = restoreFirmware ? kFirmwareRestoreSteps : kRestoreSteps;
    const int storeClass = CompareStorageClass(backup.maxInspectionStore, sensor.maxInspectionStore);
    // What this restore cannot do is refused before anything is unpacked;
    // the firmware update brings the store class along itself.
    const char* refusal = restoreFirmware ? nullptr
                          : storeClass < 0  ? kNewerFormat
                          : storeClass > 0  ? kOlderFormat
                                            : nullptr;
    if (refusal != nullptr) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, refusal, 0, 1);
        return false;
    }
    std::string temporary;
    if (!PrepareRestore(archivePath, manifest, sensor, backup, restoreFirmware, steps, temporary)) {
        return false;
    }
    m_restoreTemporaryFolder = temporary;
    const auto finish = [&](bool restored) {
        Disconnect();
        if (restoreFirmware) {
            RemoveFirmwareFolders(temporary, backup);
        }
        DeleteTemporaryFiles(temporary);
        m_restoreTemporaryFolder.clear();
        return restored;
    };
    if (!Connect(address, true)) {
        return finish(false);
    }
    StopInspection();
    if (restoreFirmware) {
        const bool restored = RestoreWithFirmware(address, manifest, temporary, sensor, backup, optimized);
        m_restoreTemporaryFolder.clear();
        return restored;
    }
    ReportOperation(4, steps, "[Restore]");
    FileEntryList sensorFiles;
    if (!ListInspectionFiles(sensorFiles)) {
        return finish(false);
    }
    DeleteSensorFiles(kOperationEraseInspections, ErasableInspections(sensorFiles));
    ReportOperation(5, steps, "[Restore]");
    if (manifest.size() == 0) {
        return finish(true);
    }
    bool configOk = false;
    int32_t failed = 0;
    if (!UploadInstallFiles(manifest, temporary, configOk, failed) || failed > 0 || (!configOk && manifest.Contains("lmsx.cam"))) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, kUploadFailed, 0, 1);
        return finish(false);
    }
    ReportOperation(steps, steps, "[Restore]");
    return finish(RebootSensor());
}

}  // namespace flashlane
