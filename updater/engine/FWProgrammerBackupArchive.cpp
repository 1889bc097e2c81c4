// The engine's operations on backup archives: the manifest head, the header
// and manifest readers of the restore page, and the unpacking of the restore.
#include "engine/BackupManifest.h"
#include "engine/CTextFile.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "engine/UnpackBounds.h"
#include "engine/ZipArchive.h"

namespace flashlane {

namespace {

// The manifest and the note are small texts (the page reads 10,240 units of
// the note): a member that declares more is not extracted.
constexpr uint64_t kMaxHeaderMemberBytes = 1 << 20;

bool NamedInManifest(const std::string& member, const FileEntryList& manifest)
{
    for (const FileEntry& record : manifest.entries) {
        if (EqualNoCase(record.name, member)) {
            return true;
        }
    }
    return false;
}

}  // namespace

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
            if (archive.DeclaredSize() > kMaxHeaderMemberBytes || !archive.ExtractCurrent(LocalPath(folder + name))) {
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

FWProgrammer::UnpackResult FWProgrammer::UnpackBackup(const std::string& archivePath, const std::string& folder,
                                                      const FileEntryList& manifest, FileEntryList& refused)
{
    refused.clear();
    ZipReader archive;
    if (!archive.Open(LocalPath(archivePath))) {
        refused.push_back(FileEntry("", archivePath, 0, ""));
        return UnpackResult::kCorrupt;
    }
    switch (CheckUnpackBounds(archive, folder)) {
    case UnpackBound::kDamaged:
        refused.push_back(FileEntry("", archivePath, 0, ""));
        return UnpackResult::kCorrupt;
    case UnpackBound::kNoRoom:
        m_errorCode = EngineError::kLocalWrite;
        return UnpackResult::kNoRoom;
    case UnpackBound::kFits:
        break;
    }
    const int total = archive.Count();
    ReportStatus(kOperationRestoreInspection, Phase::Start, "Started Unpacking Backup File", 0, total);
    for (bool more = archive.First(); more; more = archive.Next()) {
        // What the manifest does not name is never restored: it stays packed.
        // A name that is not plain is damage whether it is named or not.
        if (!archive.NameIsPlain() || (NamedInManifest(archive.Name(), manifest) &&
                                       !archive.ExtractCurrent(LocalPath(folder + archive.Name())))) {
            refused.push_back(FileEntry("", archive.Name(), 0, ""));
            // A member that is not whole makes the archive damaged: nothing
            // after it needs unpacking.
            break;
        }
        ReportStatus(kOperationRestoreInspection, Phase::Progress, "Unpacking Backup File", 1, total);
    }
    archive.Close();
    if (!refused.empty()) {
        return UnpackResult::kCorrupt;
    }
    ReportStatus(kOperationRestoreInspection, Phase::Done, "Backup file unpacked and ready to install", total, total);
    return UnpackResult::kUnpacked;
}

}  // namespace flashlane
