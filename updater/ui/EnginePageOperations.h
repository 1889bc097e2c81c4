#pragma once
// The pages' operations carried out by the page's own engine: what the
// program runs. Each call is the engine's operation with the page's inputs
// put into the engine's form.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/PageOperations.h"

namespace flashlane {

class EnginePageOperations : public PageOperations {
public:
    // Disconnects when done and reads the media control files: every page
    // operation starts with a query of its own.
    bool QuerySensor(FWProgrammer& engine, const std::string& localFolder, const std::string& mediaRoot,
                     const std::string& address, SensorIdentity& identity, std::vector<MediaEntry>& media,
                     bool readMedia) override;
    // The note is UTF-8 here and UTF-16 in the archive; the engine's 1, 0
    // and -1 become kBackupComplete, kBackupCancelled and kBackupFailed.
    int CreateBackup(FWProgrammer& engine, const std::string& address, const std::string& path,
                     const SensorIdentity& sensor, bool includeFirmware, const std::string& note,
                     FWProgrammer::IncompleteBackup incomplete, BackupShortfall& shortfall) override;
    // An update from the media alone: no backup files are installed with it.
    int UpdateFirmware(FWProgrammer& engine, const FirmwareUpdateRequest& request) override;
    bool RestoreBackup(FWProgrammer& engine, const RestoreRequest& request) override;
};

}  // namespace flashlane
