#pragma once
// The engine operations the pages run (sensor query, backup, firmware
// update, restore). The pages reach them only through this seam: the
// program's pages run the engine's own operations (EnginePageOperations, the
// default of every page), tests can answer them without a sensor.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FWProgrammer.h"
#include "engine/PlatformProduct.h"

namespace flashlane {

// What the update start hands to the engine's firmware update.
struct FirmwareUpdateRequest {
    std::string localFolder;
    std::string mediaRoot;
    std::string address;
    bool resetFactoryDefaults = false;
    bool forceFullUpdate = false;
    bool standalone = true;
    SensorIdentity target;
};

// What the restore page hands to the engine's restore.
struct RestoreRequest {
    std::string address;
    FileEntryList manifest;
    std::string archivePath;
    SensorIdentity sensor;
    SensorIdentity backup;
    int optimized = 0;
    bool restoreFirmware = false;
};

// What a backup could not save; an archive with any of it is incomplete.
struct BackupShortfall {
    bool configurationMissing = false;
    int32_t inspectionsMissing = 0;
    bool firmwareMissing = false;
    // Where an incomplete archive was kept beside the file at the path
    // (which stays as it was); empty when it took the path or was not kept.
    std::string keptBeside;
    bool Any() const { return configurationMissing || inspectionsMissing != 0 || firmwareMissing; }
};

class PageOperations {
public:
    static constexpr int kUpdateCompleted = 1;
    static constexpr int kUpdateFailed = 3;
    static constexpr int kBackupComplete = 1;
    static constexpr int kBackupCancelled = 0;
    static constexpr int kBackupFailed = -1;

    virtual ~PageOperations() = default;
    // Reads the sensor's identity and, with readMedia, the media entries it
    // may take (a sensor without usable media then fails the query).
    virtual bool QuerySensor(FWProgrammer& engine, const std::string& localFolder, const std::string& mediaRoot,
                             const std::string& address, SensorIdentity& identity, std::vector<MediaEntry>& media,
                             bool readMedia) = 0;
    // Writes a backup archive: kBackupComplete when written (the shortfall
    // telling what it could not save), kBackupCancelled when the operator
    // cancelled, kBackupFailed. The archive takes the path only when written:
    // after the last two the path holds what it held before (a file the user
    // chose to replace, or nothing), and nothing of the backup is left. An
    // incomplete archive is placed as incomplete says: never over a file.
    virtual int CreateBackup(FWProgrammer& engine, const std::string& address, const std::string& path,
                             const SensorIdentity& sensor, bool includeFirmware, const std::string& note,
                             FWProgrammer::IncompleteBackup incomplete, BackupShortfall& shortfall) = 0;
    // kUpdateCompleted or kUpdateFailed.
    virtual int UpdateFirmware(FWProgrammer& engine, const FirmwareUpdateRequest& request) = 0;
    // True when the sensor was restored from the backup.
    virtual bool RestoreBackup(FWProgrammer& engine, const RestoreRequest& request) = 0;
    // The error code of the last failure.
    virtual int32_t ErrorCode(const FWProgrammer& engine) const { return engine.GetErrorCode(); }
    // The files of its firmware the last query with media found missing on
    // the sensor's flash.
    virtual FileEntryList MissingFirmwareFiles(const FWProgrammer& engine) const
    {
        return engine.MissingFirmwareFiles();
    }
    // What the last failure or finding names beyond its code.
    virtual std::string ErrorDetail(const FWProgrammer& engine) const { return engine.ErrorDetail(); }
};

// Fails every operation with the generic error; tests derive from it to
// answer only the operations they look at.
class UnavailablePageOperations : public PageOperations {
public:
    static constexpr int32_t kGenericError = 999999;
    bool QuerySensor(FWProgrammer&, const std::string&, const std::string&, const std::string&, SensorIdentity&,
                     std::vector<MediaEntry>&, bool) override
    {
        return false;
    }
    int CreateBackup(FWProgrammer&, const std::string&, const std::string&, const SensorIdentity&, bool,
                     const std::string&, FWProgrammer::IncompleteBackup, BackupShortfall&) override
    {
        return 0;
    }
    int UpdateFirmware(FWProgrammer&, const FirmwareUpdateRequest&) override { return kUpdateFailed; }
    bool RestoreBackup(FWProgrammer&, const RestoreRequest&) override { return false; }
    int32_t ErrorCode(const FWProgrammer&) const override { return kGenericError; }
};

}  // namespace flashlane
