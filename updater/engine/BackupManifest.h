#pragma once
// The manifest of a backup archive ("SensorInfo"): an INI text that
// describes the backed-up sensor and lists every sensor file of the backup
// (name, sensor folder, size, keyed digest). The writer gives the lines with
// LF ends; the text file they go to writes them as CR LF.
#include <string>

#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"

namespace flashlane {

// Member names of a backup archive and of its inner firmware archive.
namespace BackupMember {
constexpr const char* kSensorInfo = "SensorInfo";
constexpr const char* kBackupNote = "BackupNote";
constexpr const char* kFirmwareBackup = "FirmwareBackup";
}  // namespace BackupMember

// Format version of the layout, written as BackupRestoreVersion.
constexpr const char* kBackupRestoreVersion = "1";

// "[SensorInfo]", its twelve key lines, an empty line and "[FilePath]".
std::string SensorInfoText(const SensorIdentity& identity);

// Keys of the [FilePath] lines: F0000 for the camera file, F and the
// inspection's position in four digits, FConfig and ToolsConfig.
std::string InspectionManifestKey(int number);
constexpr const char* kConfigManifestKey = "FConfig";
constexpr const char* kToolsConfigManifestKey = "ToolsConfig";
// One [FilePath] line: "key = name|\tfolder|\tsize|\tdigest\n".
std::string ManifestFileLine(const std::string& key, const FileEntry& file);

// A [FilePath] value split at blanks, "|", TABs and LFs: name, folder,
// size and digest; a missing token gives an empty field (size 0).
FileEntry ParseManifestRecord(const std::string& value);

// The keyed digest of a local file as a manifest records it (32 lower-case
// hexadecimal digits); empty when the file cannot be read.
std::string LocalFileKey(const std::string& localPath);

// A record a restore may write back: a plain name in a folder of its kind,
// the camera file in "/Tffs0/", Config.ini and ToolsConfig.ini in
// "/Tffs0/Config/", inspection files in "/Tffs0/InspRoot/" or one of its
// location folders "InspLoc.NNN/" (letter case ignored). A backup from
// outside must not name any other sensor path, such as the boot ROM.
bool IsRestorableRecord(const FileEntry& record);

// Reads an extracted manifest into the identity, the format version and the
// file list (appended to). A file that cannot be read or a missing section
// leaves the outputs of that section as they were.
void ReadManifest(const std::string& path, SensorIdentity& identity, std::string& version, FileEntryList& files);

}  // namespace flashlane
