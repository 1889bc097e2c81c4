// The backup operation: the sensor query and its checks, then the archive
// writer, which runs the firmware copy at its step, under one step count.
#include <algorithm>
#include <cstdio>

#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/ReplacementFile.h"
#include "engine/TemporaryRecord.h"
#include "engine/TextCase.h"
#include "engine/WorkFolder.h"

namespace flashlane {

namespace {

constexpr int kBackupSteps = 10;
// The archive writer's first step: the two before are the query and the stop.
constexpr int kWriterFirstStep = 3;

// Gives a text a value for the length of a scope and empties it after.
class ScopedText {
public:
    ScopedText(std::string& text, const std::string& value) : m_text(text) { m_text = value; }
    ~ScopedText() { m_text.clear(); }
    ScopedText(const ScopedText&) = delete;
    ScopedText& operator=(const ScopedText&) = delete;

private:
    std::string& m_text;
};

bool IsUnknownVersion(const lmsx::LMSXVersionObject& version)
{
    lmsx::LMSXVersionObject none;
    none.SetVersion("0.0.0");
    return version == none;
}

}  // namespace

int FWProgrammer::CreateBackup(const std::string& address, const std::string& archivePath, SensorIdentity identity,
                               bool includeFirmware, const std::u16string& note, BackupFailures& failures,
                               IncompleteBackup incomplete)
{
    failures = BackupFailures{};
    const int steps = kBackupSteps + (includeFirmware ? 1 : 0) + (note.empty() ? 0 : 1);
    ReportStatus(kOperationBackupInspection, Phase::Start, "Connecting to Sensor", 0, 1);
    ReportOperation(1, steps, "[Backup]");
    // The firmware copy needs the update service on the sensor: a PC
    // without its module is no sensor's fault, and is found before connecting.
    if (includeFirmware && !CheckUpdateServicePresent()) {
        ReportStatus(kOperationBackupInspection, Phase::Failure, m_errorDetail, 0, 1);
        return -1;
    }
    // The query starts from a blank identity and refuses another sensor at
    // the address (error 502) right after connecting.
    std::vector<MediaEntry> media;
    m_expectedMac = identity.macAddress;
    const bool queried = QuerySensor("C:", "", address, identity, media, false, false);
    m_expectedMac.clear();
    if (!queried) {
        return -1;
    }
    ReportStatus(kOperationBackupInspection, Phase::Done, "Connected to Sensor", 1, 1);
    if (IsUnknownVersion(identity.firmwareVersion) || !CheckKnownTasks()) {
        // The task check's codes tell of a sensor that did not start after
        // an update's reboot; a backup that finds the sensor not running
        // fails as a backup (no code of its own), and says so as such.
        Disconnect();
        m_errorCode = EngineError::kNone;
        m_errorDetail.clear();
        return -1;
    }
    StopInspection();
    ReportOperation(2, steps, "[Backup]");
    FileEntryList inspections;
    // The listing fails only when the user aborts it. The page answers one
    // poll of an abort (and resets itself): a second poll would say no.
    const bool listed = ListInspectionFiles(inspections);
    PumpMessages();
    if (!listed || IsAbortRequested()) {
        Disconnect();
        return 0;
    }
    // Work files are gone by the time the user reads of a write that
    // failed: it is named as the archive they were for.
    const ScopedText shownAs(m_localWriteShownAs, archivePath);
    const std::string localArchive = LocalPath(archivePath);
    // What a killed operation of ours left goes, known by the record.
    RemoveStaleTemporaries();
    // The firmware copy's own work folder: its files take the sensor's names.
    WorkFolder firmwareWork;
    FirmwareCopy firmware;
    if (includeFirmware) {
        firmware = [&](SensorIdentity& copied, std::string& innerArchive) {
            PumpMessages();
            if (IsAbortRequested()) {
                return 0;
            }
            if (!firmwareWork.Create(localArchive)) {
                m_errorCode = EngineError::kLocalWrite;
                m_errorDetail = LocalWriteFailure(archivePath, firmwareWork.Error());
                return -1;
            }
            const std::string folder = firmwareWork.Path() + "/";
            if (!ExtractBootRom(firmwareWork.Path(), copied)) {
                ReportStatus(kOperationBackupFirmware, Phase::Failure,
                             "Error occur during BootRom extraction\nFirmware will not be included in the Backup", 1,
                             1);
                return -1;
            }
            int32_t missing = 0;
            const int built = BuildFirmwareBackup(folder, copied, missing);
            if (built != 1) {
                return built;
            }
            innerArchive = folder + "FirmwareBackup";
            // The update service is loaded now: the sensor can vouch for the
            // copies of its camera file and inspections.
            m_backupKeyChecks = inspections;
            m_backupKeyChecks.push_back(FileEntry("/Tffs0/", "lmsx.cam", 0, ""));
            return 1;
        };
    }
    const int written = WriteBackupArchive(address, archivePath, identity, firmware, note, inspections,
                                           kWriterFirstStep, steps, failures, incomplete);
    m_backupKeyChecks.clear();
    return written;
}

bool FWProgrammer::FetchedCopyAgrees(const FileEntry& sensorFile, const std::string& copyKey)
{
    const std::string path = sensorFile.GetFullPath();
    const auto& checks = m_backupKeyChecks.entries;
    const auto checked = std::find_if(checks.begin(), checks.end(), [&path](const FileEntry& entry) {
        return EqualNoCase(entry.GetFullPath(), path);
    });
    if (checked == checks.end()) {
        return true;
    }
    // A digest the sensor cannot give vouches for nothing. The caller counts
    // the file as not backed up; the page reports the backup incomplete.
    FileEntryList sensorCopy;
    sensorCopy.push_back(sensorFile);
    return QuerySensorFileKeys(kOperationFileKeys, sensorCopy) &&
           EqualNoCase(sensorCopy.entries[0].key, copyKey);
}

}  // namespace flashlane
