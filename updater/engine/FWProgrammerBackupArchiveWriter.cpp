// The backup's archive: everything a backup takes from the sensor after the
// sensor query, in the order of the archive format.
#include <cstdio>

#include "engine/BackupArchive.h"
#include "engine/BackupManifest.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/ReplacementFile.h"
#include "engine/WorkFolder.h"

namespace flashlane {

namespace {

// The archive's folder with its separator; the current folder for a bare name.
std::string FolderOfPath(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? ".\\" : path.substr(0, separator + 1);
}

}  // namespace

int FWProgrammer::WriteBackupArchive(const std::string& address, const std::string& archivePath,
                                     SensorIdentity identity, const FirmwareCopy& firmware,
                                     const std::u16string& note, const FileEntryList& inspections, int firstStep,
                                     int steps, BackupFailures& failures, IncompleteBackup incomplete)
{
    const std::string archiveFolder = FolderOfPath(archivePath);
    const std::string localArchive = LocalPath(archivePath);
    // The manifest, the note and the sensor's files wait here, under their
    // own names, until they are in the archive.
    WorkFolder work;
    std::string folder;
    int step = firstStep;
    const auto status = [this](Phase phase, const std::string& text, int position, int total) {
        ReportStatus(kOperationBackupInspection, phase, text, position, total);
    };
    BackupArchive backup;
    bool holding = false;
    // Every exit but success: nothing of the backup is left behind.
    const auto end = [&](int result) {
        backup.Discard();
        Disconnect();
        if (holding) {
            HoldCommandPort(address, false);
        }
        return result;
    };
    const auto aborted = [this]() {
        PumpMessages();
        return IsAbortRequested();
    };
    // The PC could not take the backup (a full disk, most often): said as
    // such, not as trouble with the sensor.
    const auto noteUnwritten = [&]() {
        m_errorCode = EngineError::kLocalWrite;
        m_errorDetail = LocalWriteFailure(archivePath, backup.WriteError());
    };
    const auto unwritten = [&]() {
        noteUnwritten();
        return end(-1);
    };

    ReportOperation(step, steps, "[Backup]");
    status(Phase::Start, "Create Backup Configuration file", 0, 1);
    if (!work.Create(localArchive)) {
        m_errorCode = EngineError::kLocalWrite;
        m_errorDetail = LocalWriteFailure(archivePath, work.Error());
        return end(-1);
    }
    folder = work.Path() + "/";
    if (!backup.CreateManifest(folder + BackupMember::kSensorInfo)) {
        return unwritten();
    }
    status(Phase::Done, "Created Backup Configuration file", 1, 1);
    if (aborted()) {
        return end(0);
    }
    RegisterTemporaryFile(BackupMember::kSensorInfo, folder);
    ReportOperation(++step, steps, "[Backup]");
    status(Phase::Start, "Creating Backup Container", 0, 1);
    if (!backup.CreateArchive(localArchive)) {
        return unwritten();
    }
    status(Phase::Done, "Created Backup Container", 1, 1);
    // The archive takes its path only when whole: what the page cleans up
    // after an abort is its temporary file, never a file the path held before.
    const std::string& temporary = backup.TemporaryPath();
    RegisterTemporaryFile(temporary.substr(temporary.find_last_of('/') + 1), archiveFolder);
    if (aborted()) {
        return end(0);
    }
    // Held once, from here to the end: the firmware copy, the longest part,
    // is under it too.
    HoldCommandPort(address, true);
    holding = true;
    if (firmware) {
        ReportOperation(++step, steps, "[Backup]");
        std::string innerArchive;
        const int copied = firmware(identity, innerArchive);
        if (copied != 1) {
            failures.firmware = copied < 0;
            return end(copied);
        }
        status(Phase::Start, "Inserting Firmware into Backup", 0, 1);
        if (!backup.AddMember(LocalPath(innerArchive), BackupMember::kFirmwareBackup)) {
            return unwritten();
        }
        status(Phase::Done, "Firmware Inserted into Backup", 1, 1);
    }
    ReportOperation(++step, steps, "[Backup]");
    // The identity as the firmware copy completed it.
    backup.WriteManifestHead(identity);

    if (!note.empty()) {
        ReportOperation(++step, steps, "[Backup]");
        status(Phase::Start, "Inserting Backup Note", 0, 1);
        const std::string notePath = folder + BackupMember::kBackupNote;
        CTextFile noteFile;
        const bool written = noteFile.Open(notePath, CTextFile::modeCreate | CTextFile::modeWrite) &&
                             noteFile.WriteString(note, 1) && noteFile.Close();
        if (!written || !backup.AddMember(notePath, BackupMember::kBackupNote)) {
            return unwritten();
        }
        status(Phase::Done, "Backup Note Inserted", 0, 1);
        if (aborted()) {
            return end(0);
        }
    }

    // What became of one sensor file. The backup cannot go on (goOn false)
    // when the PC cannot store it or the sensor gave no answer (the error
    // code and detail then say why); a file the sensor refuses is missed,
    // and the backup goes on.
    struct Taken {
        bool goOn = true;
        bool fetched = false;
        bool missed = true;  // not in the archive as the sensor vouches for it
    };
    // Fetches one sensor file and adds it under the key.
    const auto take = [&](const FileEntry& file, const std::string& key) {
        Taken taken;
        const FtpOutcome outcome = FetchForBackup(file, work.Path());
        taken.fetched = outcome == FtpOutcome::Ok;
        if (!taken.fetched) {
            taken.goOn = outcome == FtpOutcome::Refused;
            return taken;
        }
        // The sensor vouches for the digest the archive took of the copy.
        std::string archivedKey;
        const BackupAddResult added = backup.AddSensorFile(key, file, LocalPath(folder + file.name), &archivedKey);
        if (added == BackupAddResult::WriteFailed) {
            noteUnwritten();
            taken.goOn = false;
            return taken;
        }
        const bool vouched = FetchedCopyAgrees(file, archivedKey);
        taken.missed = added != BackupAddResult::Added || !vouched;
        return taken;
    };

    ReportOperation(++step, steps, "[Backup]");
    status(Phase::Start, "Searching for Sensor Configuration data", 0, 1);
    FileEntryList files;
    FileEntryList folders;
    ListSensorFolder("/Tffs0/", files, folders);
    ReportOperation(++step, steps, "[Backup]");
    status(Phase::Start, "Started Inserting Sensor Configuration Data", 0, 3);
    const FileEntry* camera = files.Find("lmsx.cam");
    if (camera == nullptr) {
        failures.configuration = true;
        return end(-1);
    }
    status(Phase::Progress, "Downloading Sensor Configuration Data", 1, 3);
    const Taken cameraFile = take(*camera, InspectionManifestKey(0));
    int next = AfterBackupFile(cameraFile.goOn);
    failures.configuration = failures.configuration || cameraFile.missed;
    if (next != 1) {
        return end(next);
    }

    ReportOperation(++step, steps, "[Backup]");
    FileEntryList configFiles;
    // A folder that could not be listed may hold the configuration: it is
    // missed, not absent.
    if (!ListSensorFolder("/Tffs0/Config/", configFiles, folders)) {
        failures.configuration = true;
    }
    for (const auto& [name, key] :
         {std::pair{"Config.ini", kConfigManifestKey}, std::pair{"ToolsConfig.ini", kToolsConfigManifestKey}}) {
        const FileEntry* config = configFiles.Find(name);
        if (config == nullptr) {
            continue;
        }
        const Taken taken = take(*config, key);
        status(Phase::Progress, "Downloading Sensor Configuration Data", 1, 3);
        next = AfterBackupFile(taken.goOn);
        failures.configuration = failures.configuration || taken.missed;
        if (next != 1) {
            return end(next);
        }
    }
    status(Phase::Done, "Completed Inserting Sensor Configuration Data", 3, 3);

    const int total = 2 * static_cast<int>(inspections.size());
    ReportOperation(++step, steps, "[Backup]");
    status(Phase::Start, "Started Inserting Sensor Inspection Data", 0, total);
    for (size_t i = 0; i < inspections.size(); ++i) {
        const Taken taken = take(inspections.entries[i], InspectionManifestKey(static_cast<int>(i) + 1));
        failures.inspections += taken.missed ? 1 : 0;
        // A file the sensor refused is a failure, not a download.
        if (taken.fetched) {
            status(Phase::Progress, "Downloading Sensor Inspection Data", 1, total);
        }
        next = AfterBackupFile(taken.goOn);
        if (next != 1) {
            return end(next);
        }
    }
    status(Phase::Done, "Completed Inserting All Sensor Inspection data", total, total);
    const bool lacking = failures.configuration || failures.inspections > 0;
    if (lacking && incomplete == IncompleteBackup::kDiscarded) {
        backup.Discard();
    } else if (!backup.Finish(lacking ? BackupArchive::Placement::kBesideAnyFile
                                      : BackupArchive::Placement::kReplacing)) {
        return unwritten();
    } else if (backup.FinishedPath() != localArchive) {
        failures.keptBeside = backup.FinishedPath();
    }
    ReportOperation(++step, steps, "[Backup]");
    status(Phase::Start, "Disconnecting from Sensor", 0, total);
    Disconnect();
    HoldCommandPort(address, false);
    return 1;
}

}  // namespace flashlane
