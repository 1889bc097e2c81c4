// The restore of a backup that brings its firmware back: the firmware update
// runs over the media tree unpacked from the backup and installs the backup's
// inspections and configuration after the firmware.
#include "engine/FWProgrammer.h"

namespace flashlane {

namespace {

constexpr int kUpdateDone = 1;

}  // namespace

bool FWProgrammer::RestoreWithFirmware(const std::string& address, const FileEntryList& manifest,
                                       const std::string& temporaryFolder, const SensorIdentity& sensor,
                                       SensorIdentity backup, int optimized)
{
    // The update refuses an identity that is not the connected sensor's.
    backup.macAddress = sensor.macAddress;
    const bool fullUpdate = optimized == 0;
    const int result = UpdateFirmware("C:", temporaryFolder + "Firmware\\", address, false, fullUpdate, false, backup,
                                      manifest, temporaryFolder);
    Disconnect();
    return result == kUpdateDone;
}

}  // namespace flashlane
