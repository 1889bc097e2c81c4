/*
 * Passes the pages' four operations to the FWProgrammer they hand in and holds no state of its
 * own. Inputs are put into the form the engine takes, such as a UTF-16 note, and the engine's
 * integer results are mapped to the constants the pages use. The two calls that return bool hand
 * the engine's answer back as it is.
 */
#include "ui/EnginePageOperations.h"

#include <QString>

namespace flashlane {

namespace {

// The engine's result codes, kept apart from the pages' own constants so that neither side's
// numbering depends on the other.
constexpr int kEngineBackupWritten = 1;
constexpr int kEngineBackupAborted = 0;
constexpr int kEngineUpdateDone = 1;

}  // namespace

bool EnginePageOperations::QuerySensor(FWProgrammer& engine, const std::string& localFolder,
                                       const std::string& mediaRoot, const std::string& address,
                                       SensorIdentity& identity, std::vector<MediaEntry>& media, bool readMedia)
{
    // The sixth argument is fixed at true; of the two flags a page chooses just readMedia.
    return engine.QuerySensor(localFolder, mediaRoot, address, identity, media, true, readMedia);
}

int EnginePageOperations::CreateBackup(FWProgrammer& engine, const std::string& address, const std::string& path,
                                       const SensorIdentity& sensor, bool includeFirmware, const std::string& note,
                                       FWProgrammer::IncompleteBackup incomplete, BackupShortfall& shortfall)
{
    FWProgrammer::BackupFailures failures;
    const int result = engine.CreateBackup(address, path, sensor, includeFirmware,
                                           QString::fromStdString(note).toStdU16String(), failures, incomplete);
    // Copied before the result is looked at, so a cancelled or failed backup reports its shortfall
    // too.
    shortfall.configurationMissing = failures.configuration;
    shortfall.inspectionsMissing = failures.inspections;
    shortfall.firmwareMissing = failures.firmware;
    shortfall.keptBeside = failures.keptBeside;
    switch (result) {
    case kEngineBackupWritten:
        return kBackupComplete;
    case kEngineBackupAborted:
        return kBackupCancelled;
    default:
        return kBackupFailed;
    }
}

int EnginePageOperations::UpdateFirmware(FWProgrammer& engine, const FirmwareUpdateRequest& request)
{
    // The engine works on a copy, which leaves the caller's request unchanged.
    SensorIdentity target = request.target;
    const int result = engine.UpdateFirmware(request.localFolder, request.mediaRoot, request.address,
                                             request.resetFactoryDefaults, request.forceFullUpdate,
                                             request.standalone, target, FileEntryList(), std::string());
    // A result other than 1 counts as a failed update.
    return result == kEngineUpdateDone ? kUpdateCompleted : kUpdateFailed;
}

bool EnginePageOperations::RestoreBackup(FWProgrammer& engine, const RestoreRequest& request)
{
    return engine.RestoreBackup(request.address, request.manifest, request.archivePath, request.sensor,
                                request.backup, request.optimized, request.restoreFirmware);
}

}  // namespace flashlane
