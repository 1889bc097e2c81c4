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
constexpr const char* kNotInstalled = "Error: Restore operation failed,\nNot every file of the Backup was installed.";
// The files a notice names; the rest are counted, so that it fits the screen.
constexpr size_t kNamedFiles = 3;

// "The sensor <holds> <paths>: <why> it." (them, for more than one file).
std::string LeftOnSensor(const std::string& holds, const FileEntryList& files, const std::string& why)
{
    std::string paths;
    for (size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
        paths += (paths.empty() ? "" : ", ") + files.entries[i].GetFullPath();
    }
    if (files.size() > kNamedFiles) {
        paths += " and " + std::to_string(files.size() - kNamedFiles) + " more";
    }
    return "The sensor " + holds + " " + paths + ": " + why + (files.size() == 1 ? " it." : " them.");
}

}  // namespace

bool FWProgrammer::RestoreBackup(const std::string& address, const FileEntryList& manifest,
                                 const std::string& archivePath, const SensorIdentity& sensor,
                                 const SensorIdentity& backup, int optimized, bool restoreFirmware)
{
    const int steps = restoreFirmware ? kFirmwareRestoreSteps : kRestoreSteps;
    const int storeClass = CompareStorageClass(backup.maxInspectionStore, sensor.maxInspectionStore);
    // What this restore cannot do is refused before anything is unpacked;
    // the firmware update brings the store class along itself.
    if (!restoreFirmware && storeClass < 0) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, kNewerFormat, 0, 1);
        return false;
    }
    // Both load the update service on the sensor: a PC without its module
    // is found before the archive is unpacked or the sensor reached.
    if ((restoreFirmware || storeClass > 0) && !CheckUpdateServicePresent()) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, m_errorDetail, 0, 1);
        return false;
    }
    std::string temporary;
    if (!PrepareRestore(archivePath, manifest, sensor, backup, restoreFirmware, steps, temporary)) {
        return false;
    }
    m_restoreTemporaryFolder = temporary;
    m_restoreUnerased.clear();
    m_restoreUnreached.clear();
    // Each restore ends disconnected; what was unpacked goes in any case.
    bool restored = false;
    if (Connect(address, true) && ReachedConnectedSensor(sensor)) {
        StopInspection();
        if (restoreFirmware) {
            restored = RestoreWithFirmware(address, manifest, temporary, sensor, backup, optimized);
        } else if (storeClass > 0) {
            restored = RestoreOlderInspections(address, temporary, sensor, backup, steps);
        } else {
            restored = RestoreInspections(address, manifest, temporary, sensor, backup, optimized, steps);
        }
    }
    restored = EndRestore(restored);
    if (restoreFirmware) {
        RemoveFirmwareFolders(temporary, backup);
    }
    DeleteTemporaryFiles(temporary);
    m_restoreTemporaryFolder.clear();
    return restored;
}

bool FWProgrammer::EndRestore(bool restored)
{
    std::string held;
    if (!m_restoreUnerased.empty()) {
        held = LeftOnSensor("still holds", m_restoreUnerased, "the restore could not erase");
    }
    if (!m_restoreUnreached.empty()) {
        held += (held.empty() ? "" : "\n\n") + LeftOnSensor("may still hold", m_restoreUnreached,
                                                          "it stopped answering before the restore could erase");
    }
    m_restoreUnerased.clear();
    m_restoreUnreached.clear();
    if (held.empty()) {
        return restored;
    }
    if (restored) {
        m_errorCode = EngineError::kSensorDelete;
        m_errorDetail = held;
    } else {
        // The failure that ended the restore keeps its code; the files left
        // are said beside it.
        m_errorDetail += (m_errorDetail.empty() ? "" : "\n\n") + held;
    }
    return false;
}

bool FWProgrammer::ReachedConnectedSensor(const SensorIdentity& sensor)
{
    std::string mac;
    if (QueryMacAddress(mac) && IsExpectedSensor(mac, sensor.macAddress)) {
        return true;
    }
    Disconnect();
    return false;
}

bool FWProgrammer::IsExpectedSensor(const std::string& mac, const std::string& expected)
{
    if (EqualNoCase(mac, expected)) {
        return true;
    }
    m_errorCode = EngineError::kOtherSensor;
    m_errorDetail.clear();
    return false;
}

bool FWProgrammer::RestoreInspections(const std::string& address, const FileEntryList& manifest,
                                      const std::string& temporaryFolder, const SensorIdentity& sensor,
                                      const SensorIdentity& backup, int optimized, int steps)
{
    ReportOperation(4, steps, "[Restore]");
    FileEntryList sensorFiles;
    if (!ListInspectionFiles(sensorFiles)) {
        Disconnect();
        return false;
    }
    FileEntryList install;
    const InstallPlan plan = PlanInspectionInstall(optimized != 0, true, install, manifest, sensorFiles, sensor);
    ReportOperation(5, steps, "[Restore]");
    if (plan == InstallPlan::kFailed) {
        Disconnect();
        return false;
    }
    if (install.empty()) {
        // The sensor holds the backup unchanged.
        Disconnect();
        return plan == InstallPlan::kPlanned;
    }
    bool configOk = false;
    int32_t failed = 0;
    const bool installed = UploadInstallFiles(install, temporaryFolder, configOk, failed);
    if (!installed) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, kNotInstalled, 0, 1);
    }
    ReportOperation(steps, steps, "[Restore]");
    // A sensor with part of the backup still restarts its inspection.
    const bool restarted = RebootAndWait(address, backup);
    return restarted && installed && plan == InstallPlan::kPlanned;
}

bool FWProgrammer::RestoreOlderInspections(const std::string& address, const std::string& temporaryFolder,
                                           const SensorIdentity& sensor, const SensorIdentity& backup, int steps)
{
    const bool installed = ConvertBackupInspections(temporaryFolder);
    if (!installed) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, kNotInstalled, 0, 1);
    }
    ReportOperation(steps, steps, "[Restore]");
    int32_t version = 0;
    if (!LoadUpdateService(EqualNoCase(sensor.platformPath, "R7Platform"), version)) {
        Disconnect();
        return false;
    }
    return RebootAndWait(address, backup) && installed;
}

}  // namespace flashlane
