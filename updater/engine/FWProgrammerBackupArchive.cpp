// The engine's operations on backup archives: the manifest head, the header
// and manifest readers of the restore page, and the unpacking of the restore.
#include "engine/BackupManifest.h"
#include "engine/CTextFile.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/ZipArchive.h"

namespace flashlane {

void FWProgrammer::WriteSensorInfo(CTextFile* file, const SensorIdentity& identity)
{
    if (file != nullptr) {
        file->WriteString(SensorInfoText(identity));
    }
}

bool FWProgrammer::ExtractBackupHeader(const std::string& archivePath, const std::string& folder, int& hasFirmware,
                                       int& hasNote)
{
    ZipReader archive;
    if (!archive.Open(LocalPath(archivePath))) {
        return false;
    }
    bool extracted = false;
    int seen = 0;
    for (bool more = archive.First(); more && seen < 3; more = archive.Next()) {
        const std::string& name = archive.Name();
        if (name == BackupMember::kSensorInfo || name == BackupMember::kBackupNote) {
            ++seen;
            if (!archive.ExtractCurrent(LocalPath(folder + name))) {
                continue;
            }
            RegisterTemporaryFile(name, folder);
            if (name == BackupMember::kSensorInfo) {
                extracted = true;
            } else {
                hasNote = 1;
            }
        } else if (name == BackupMember::kFirmwareBackup) {
            ++seen;
            hasFirmware = 1;
        }
    }
    return extracted;
}

bool FWProgrammer::ReadBackupInfo(const std::string& path, SensorIdentity& identity, std::string& version,
                                  FileEntryList& files)
{
    ReadManifest(LocalPath(path), identity, version, files);
    return true;
}

FileEntryList FWProgrammer::UnpackBackup(const std::string& archivePath, const std::string& folder)
{
    FileEntryList refused;
    ZipReader archive;
    if (!archive.Open(LocalPath(archivePath))) {
        refused.push_back(FileEntry("", archivePath, 0, ""));
        return refused;
    }
    const int total = archive.Count();
    ReportStatus(kOperationRestoreInspection, Phase::Start, "Started Unpacking Backup File", 0, total);
    for (bool more = archive.First(); more; more = archive.Next()) {
        if (!archive.ExtractCurrent(LocalPath(folder + archive.Name()))) {
            refused.push_back(FileEntry("", archive.Name(), 0, ""));
        }
        ReportStatus(kOperationRestoreInspection, Phase::Progress, "Unpacking Backup File", 1, total);
    }
    archive.Close();
    ReportStatus(kOperationRestoreInspection, Phase::Done, "Backup file unpacked and ready to install", total, total);
    return refused;
}

}  // namespace flashlane
