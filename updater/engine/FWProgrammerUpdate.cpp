// The firmware update: brings one sensor to the firmware of the update media.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "engine/UpdatePlan.h"

namespace flashlane {

namespace {

constexpr int kResultDone = 1;
constexpr int kResultFailed = 3;

int32_t ClampedBytes(int64_t bytes)
{
    return static_cast<int32_t>(std::clamp<int64_t>(bytes, INT32_MIN, INT32_MAX));
}

}  // namespace

// One run's state: the operation reports and the failure exit.
struct FWProgrammer::UpdateRun {
    FWProgrammer& engine;
    const std::string& address;
    int index;
    int count;
    std::string title;
    // From the first erase or upload of firmware files until they are all
    // on the sensor and verified: a failure then leaves the flash with an
    // incomplete firmware, which a power cycle would not start.
    bool firmwareOpen = false;

    void Operation() { engine.ReportOperation(index++, count, title); }
    int Fail(int32_t error = 0)
    {
        if (error != 0) {
            engine.m_errorCode = error;
        }
        if (firmwareOpen) {
            const std::string cause = engine.m_errorDetail;
            engine.m_errorDetail = "The step that failed reported error " + std::to_string(engine.m_errorCode) +
                                   (cause.empty() ? "." : ": " + cause);
            engine.m_errorCode = EngineError::kFirmwareIncomplete;
        }
        engine.Disconnect();
        engine.HoldCommandPort(address, false);
        return kResultFailed;
    }
    // A restore's erase that lost the sensor ends the run at once, naming
    // what the sensor may keep: nothing more would answer, not even a reboot.
    int FailLostSensor()
    {
        engine.EndRestore(false);
        return Fail();
    }
};

int FWProgrammer::UpdateFirmware(const std::string& workFolder, const std::string& mediaRoot,
                                 const std::string& address, bool resetFactoryDefaults, bool forceFullUpdate,
                                 bool standaloneUpdate, SensorIdentity& target, FileEntryList backupFiles,
                                 std::string backupFolder)
{
    UpdateRun run{*this, address, standaloneUpdate ? 2 : 4, standaloneUpdate ? 8 : 10,
                  standaloneUpdate ? "[Update]" : "[Restore]"};
    m_errorDetail.clear();
    m_restoreUnerased.clear();
    m_restoreUnreached.clear();
    if (!CheckUpdateServicePresent()) {
        return kResultFailed;
    }
    HoldCommandPort(address, true);
    run.Operation();
    SensorIdentity sensor;
    std::vector<MediaEntry> media;
    m_expectedMac = target.macAddress;
    const bool queried = QuerySensor(workFolder, mediaRoot, address, sensor, media, false, true);
    m_expectedMac.clear();
    if (!queried) {
        HoldCommandPort(address, false);
        return kResultFailed;
    }
    // What the query found missing is what this update installs anyway.
    m_errorDetail.clear();
    if (!IsExpectedSensor(sensor.macAddress, target.macAddress)) {
        return run.Fail();
    }
    if (!FindUsableMedia(media, target)) {
        return run.Fail(EngineError::kNoMediaForSensor);
    }
    const bool r7 = EqualNoCase(sensor.platformPath, "R7Platform");

    UpdatePlan plan;
    plan.PlanSensorFiles(m_sensorFiles, m_fixed, m_catalogue, resetFactoryDefaults);
    const std::string mediaFolder = UpdateMediaFolder(mediaRoot, target, PlatformFoldersEnabled());
    FileEntryList mediaFiles;
    if (!ListLocalFolder(mediaFolder, mediaFiles)) {
        return run.Fail();
    }
    FileEntryList loaderAlias;
    if (NeedsRunAlias(mediaFiles, r7)) {
        // The loader package copied under the start-up script's name; a copy
        // that fails only leaves the alias out.
        const FileEntry* package = mediaFiles.Find(r7 ? "tgtldzip" : "r8_tgtldzip");
        std::error_code error;
        std::filesystem::copy_file(LocalPath(package->GetFullPath()), LocalPath(workFolder + "\\RUNLMSX.VXW"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error) {
            loaderAlias.push_back(FileEntry(workFolder + "\\", "RUNLMSX.VXW", package->size, ""));
        }
    }
    if (const int32_t error = plan.PlanMediaFiles(mediaFiles, mediaFolder, sensor.hardwareId, m_fixed, m_catalogue)) {
        return run.Fail(error);
    }
    // A kernel file the sensor has lost has no key to ask for, and nothing
    // to overwrite: it goes up like a new file, so that the update repairs
    // such a sensor instead of failing on it.
    FileEntryList lost;
    for (const FileEntry& entry : plan.overwritten.entries) {
        if (!m_sensorFiles.Contains(entry.name)) {
            lost.push_back(entry);
        }
    }
    plan.overwritten.RemoveAll(lost);
    if (!standaloneUpdate) {
        plan.neededBytes += backupFiles.SizeOnDisk(kFlashUnit);
    }
    // Before any key is taken: the keys then vouch for checked files, and
    // the verification after the upload for the sensor's copies of them.
    FileEntryList installing = plan.core;
    installing.Append(plan.media);
    if (!CheckMediaFiles(mediaFolder, installing, sensor, target)) {
        return run.Fail();
    }

    run.Operation();
    const int keyCount = static_cast<int>(plan.core.size() + plan.media.size());
    ReportStatus(kOperationMediaKeys, Phase::Start, "", 0, keyCount);
    if (!ComputeLocalFileKeys(kOperationMediaKeys, plan.core) || !ComputeLocalFileKeys(kOperationMediaKeys, plan.media)) {
        return run.Fail();
    }
    ReportStatus(kOperationMediaKeys, Phase::Done, "", keyCount, keyCount);

    PrepareNewLayout(sensor);
    if (!ReadInspectionFormat(sensor)) {
        return run.Fail(EngineError::kUnknownInspectionFormat);
    }
    FileEntryList inspections;
    if ((resetFactoryDefaults || !standaloneUpdate || target.maxInspectionStore != sensor.maxInspectionStore) &&
        !ListInspectionFiles(inspections)) {
        return run.Fail();
    }
    if (standaloneUpdate && !resetFactoryDefaults) {
        plan.AddInspectionChange(EstimateInspectionSpaceChange(sensor, target, inspections));
    } else {
        plan.freedBytes += inspections.SizeOnDisk(kFlashUnit);
    }
    // A free space that cannot be read is no reason to go on blind: the
    // update would fill the flash.
    int32_t freeBytes = 0;
    if (!QueryFreeSpace(kFlashFolder, r7, freeBytes)) {
        return run.Fail();
    }
    if (!plan.Fits(freeBytes)) {
        return run.Fail(EngineError::kTooLittleSpace);
    }
    m_freedBytes = ClampedBytes(plan.freedBytes);
    m_neededBytes = ClampedBytes(plan.neededBytes);
    bool changed = resetFactoryDefaults;
    int32_t serviceVersion = 0;
    if (!LoadUpdateService(r7, serviceVersion)) {
        return run.Fail();
    }

    run.Operation();
    const int sensorKeyCount = static_cast<int>(plan.overwritten.size() + plan.erase.size() + plan.replaced.size());
    ReportStatus(kOperationSensorKeys, Phase::Start, "", 0, sensorKeyCount);
    if (!QuerySensorFileKeys(kOperationSensorKeys, plan.overwritten) ||
        !QuerySensorFileKeys(kOperationSensorKeys, plan.erase) ||
        !QuerySensorFileKeys(kOperationSensorKeys, plan.replaced)) {
        return run.Fail();
    }
    ReportStatus(kOperationSensorKeys, Phase::Done, "", sensorKeyCount, sensorKeyCount);

    bool installed = false;
    if (!ProcessBootRom(mediaFolder, target.bootRomVersion, installed)) {
        return run.Fail();
    }
    changed = changed || installed;
    bool headUpdated = false;
    if (!UpdateCameraHead(mediaFolder, sensor, target, headUpdated)) {
        return run.Fail();
    }
    changed = changed || headUpdated;
    if (!forceFullUpdate) {
        plan.DropIdenticalFiles();
    }

    const size_t obsolete = plan.replaced.size() + plan.erase.size() + inspections.size();
    run.Operation();
    if (obsolete > 0) {
        ReportStatus(kOperationErase, Phase::Start, "", 0, static_cast<int>(obsolete));
        if (!inspections.empty() && resetFactoryDefaults) {
            changed = true;
            if (!DeleteSensorFiles(kOperationEraseInspections, inspections)) {
                return run.Fail();
            }
        }
        if (!plan.erase.empty()) {
            changed = true;
            run.firmwareOpen = true;
            if (!DeleteSensorFiles(kOperationErase, plan.erase)) {
                return run.Fail();
            }
        }
    }
    bool layoutConverted = false;
    if (standaloneUpdate) {
        if (!ConvertInspections(sensor, target)) {
            return run.Fail(EngineError::kConversionFailed);
        }
    } else if (const int32_t storeChange = CompareStorageClass(sensor.maxInspectionStore, target.maxInspectionStore);
               storeChange != 0) {
        if (!EraseForRestore(inspections)) {
            return run.FailLostSensor();
        }
        ConvertDirectoryStructure(storeChange > 0, backupFiles.Contains("Config.ini"));
        layoutConverted = true;
    }
    if (obsolete > 0) {
        if (!plan.replaced.empty()) {
            changed = true;
            run.firmwareOpen = true;
            if (!DeleteSensorFiles(kOperationErase, plan.replaced)) {
                return run.Fail();
            }
        }
        ReportStatus(kOperationErase, Phase::Done, "", static_cast<int>(obsolete), static_cast<int>(obsolete));
    }

    FileEntryList verification = plan.core;
    verification.Append(plan.media);
    run.Operation();
    if (!verification.empty()) {
        const int32_t total = verification.TotalSize();
        m_neededBytes = ClampedBytes(plan.neededBytes);
        ReportStatus(kOperationUpload, Phase::Start, "", 0, total);
        for (const FileEntryList* uploads : {&plan.core, &plan.media}) {
            if (!uploads->empty()) {
                changed = true;
                run.firmwareOpen = true;
                if (!UploadFiles(*uploads, kFlashFolder)) {
                    return run.Fail();
                }
            }
        }
        ReportStatus(kOperationUpload, Phase::Done, "", total, total);
        if (!VerifyInstalledFiles(mediaFolder, target, verification, true)) {
            return run.Fail();
        }
    }
    if (!loaderAlias.empty()) {
        if (!UploadFiles(loaderAlias, kFlashFolder)) {
            return run.Fail();
        }
        DeleteLocalFiles(loaderAlias);
    }
    run.firmwareOpen = false;

    run.Operation();
    bool installFailed = false;
    if (!backupFiles.empty()) {
        bool installed = false;
        const bool listAgain = !resetFactoryDefaults && target.maxInspectionStore == sensor.maxInspectionStore;
        installFailed = !InstallRestoreFiles(backupFiles, backupFolder, inspections, sensor, forceFullUpdate,
                                             layoutConverted, listAgain, installed);
        changed = changed || installed;
        if (!m_restoreUnreached.empty()) {
            return run.FailLostSensor();
        }
    }

    run.Operation();
    if (!changed && !RebootNeeded()) {
        UnloadUpdateService(r7);
        Disconnect();
        HoldCommandPort(address, false);
        // A restore whose files were not installed, or that left files it
        // had to erase, fails even where the sensor did not change.
        return EndRestore(!installFailed) ? kResultDone : kResultFailed;
    }
    HoldCommandPort(address, false);
    if (!RebootAndWait(address, sensor)) {
        m_errorCode = EngineError::kRebootFailed;
        return kResultFailed;
    }
    // Files of a restore that did not go up or stayed on the sensor leave
    // the restore failed, although the firmware is in place.
    return EndRestore(!installFailed) ? kResultDone : kResultFailed;
}

}  // namespace flashlane
