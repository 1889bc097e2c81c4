// Which files of a backup a restore installs and which of the sensor's
// inspection files it erases first, within the sensor's free flash.
#include <cstdint>
#include <string>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/TextCase.h"
#include "engine/UpdatePlan.h"

namespace flashlane {

namespace {

// Decides what a restore sends up and makes room for it, in that order: measure, check the space,
// erase, then hand out the install list. InstallRestoreFiles is the entry for the whole run; it
// has PlanInspectionInstall choose between a plan that keeps files with equal digests and one that
// replaces all inspections, then passes the list to UploadInstallFiles. Both plans check the space
// before they erase, so a refusal leaves the flash as it was. They share m_errorCode, which also
// tells a plan cut down for lack of space from a complete one.
const std::string kNoSpace =
    "Not Enough Free Space to Install Inspection(s) from Backup, Inspection(s) won't be installed";
constexpr const char* kConfigurationNames[] = {"lmsx.cam", "Config.ini", "ToolsConfig.ini"};

// Goes by the name alone, in any letter case; the folder plays no part.
bool IsConfigurationFile(const FileEntry& file)
{
    for (const char* name : kConfigurationNames) {
        if (EqualNoCase(file.name, name)) {
            return true;
        }
    }
    return false;
}

// Applied to erase lists, so that the sensor's configuration files are not deleted ahead of the
// upload.
FileEntryList WithoutConfiguration(const FileEntryList& files)
{
    FileEntryList kept;
    for (const FileEntry& file : files.entries) {
        if (!IsConfigurationFile(file)) {
            kept.push_back(file);
        }
    }
    return kept;
}

// The same sensor file: folder and name, letter case ignored.
bool SameFile(const FileEntry& a, const FileEntry& b)
{
    return EqualNoCase(a.name, b.name) && EqualNoCase(a.directory, b.directory);
}

// The pointer leads into the given list and holds only while that list is unchanged; null means no
// match.
const FileEntry* FindFile(const FileEntryList& list, const FileEntry& file)
{
    for (const FileEntry& entry : list.entries) {
        if (SameFile(entry, file)) {
            return &entry;
        }
    }
    return nullptr;
}

// The sensor's configuration files as its folders list them: the camera
// file in the flash root, Config.ini and ToolsConfig.ini in the
// configuration folder.
FileEntryList SensorConfiguration(FWProgrammer& engine)
{
    FileEntryList rootFiles, rootFolders, configFiles, configFolders;
    // The listing results are not looked at: a file that was not listed is simply absent from the
    // returned list.
    engine.ListSensorFolder(kFlashFolder, rootFiles, rootFolders);
    engine.ListSensorFolder(kConfigFolder, configFiles, configFolders);
    FileEntryList configuration;
    for (const FileEntry* file :
         {rootFiles.Find("lmsx.cam"), configFiles.Find("Config.ini"), configFiles.Find("ToolsConfig.ini")}) {
        if (file != nullptr) {
            configuration.push_back(*file);
        }
    }
    return configuration;
}

// Whether the flash keeps the reserve once the freed bytes are erased and
// the needed bytes written.
bool KeepsReserve(int64_t freed, int64_t needed, int32_t freeBytes)
{
    // With 300 bytes freed, 500 needed and 1000 free, 800 remain, and these must reach the
    // reserve; exactly the reserve is enough. The 64-bit operands keep the sum from overflowing 32
    // bits.
    return freed - needed + freeBytes >= kFreeSpaceReserve;
}

}  // namespace

// Adds to out only after the erase has succeeded, so a false result leaves it untouched. The
// sensor list comes by value because the configuration files and digests are added to it here.
bool FWProgrammer::PrepareInspectionRestore(FileEntryList& out, const FileEntryList& backup,
                                            FileEntryList sensorFiles, SensorIdentity identity, bool loadService)
{
    constexpr int op = kOperationRestoreInspection;
    if (!m_ftp) {
        ReportStatus(op, Phase::Failure, kLost, 0, 0);
        return false;
    }
    const bool r7 = EqualNoCase(identity.platformPath, "R7Platform");
    int32_t freeBytes = 0;
    QueryFreeSpace(kFlashFolder, r7, freeBytes);
    // Without the service or the digests the plan goes on in full: their
    // failure is not the plan's.
    const int32_t errorBefore = m_errorCode;
    // Stays true when no load is asked for, so the digests are still queried in that case.
    bool keysWanted = true;
    if (loadService) {
        int32_t version = 0;
        keysWanted = LoadUpdateService(r7, version);
    }
    // The configuration files join the comparison, so an unchanged one is not sent again.
    sensorFiles.Append(SensorConfiguration(*this));
    if (!keysWanted || !QuerySensorFileKeys(kOperationFileKeys, sensorFiles)) {
        // Without the sensor's digests nothing is known to be unchanged.
        m_errorCode = errorBefore;
        // Without digests every backup file counts as needed, even one the sensor may already
        // hold.
        if (!KeepsReserve(sensorFiles.SizeOnDisk(kFlashUnit), backup.SizeOnDisk(kFlashUnit), freeBytes)) {
            m_errorCode = EngineError::kTooLittleSpace;
            ReportStatus(op, Phase::Failure, kNoSpace, 0, 0);
            return false;
        }
        if (!EraseForRestore(WithoutConfiguration(sensorFiles))) {
            return false;
        }
        out.Append(backup);
        return true;
    }
    const int total = static_cast<int>(backup.size() + sensorFiles.size());
    ReportStatus(op, Phase::Start, "Started Setting Up Sensor Inspection Directory for Restore Operation", 0, total);
    FileEntryList unchanged, install;
    for (const FileEntry& file : backup.entries) {
        ReportStatus(op, Phase::Progress, "Setting Up Sensor Final Inspection Data List", 1, total);
        const FileEntry* onSensor = FindFile(sensorFiles, file);
        // A backup file without a digest is always installed. A sensor file without one cannot
        // match either, as the backup's digest is not empty here.
        if (onSensor != nullptr && !file.key.empty() && EqualNoCase(onSensor->key, file.key)) {
            unchanged.push_back(file);
        } else {
            install.push_back(file);
        }
    }
    FileEntryList erase;
    for (const FileEntry& file : sensorFiles.entries) {
        ReportStatus(op, Phase::Progress, "Setting Up Sensor Directory for Restore Operation", 1, total);
        // Suppose the sensor holds A, B and C, and the backup an equal A, a changed B and a new D.
        // Then B and D are installed, B and C erased, and A stays.
        if (FindFile(unchanged, file) == nullptr) {
            erase.push_back(file);
        }
    }
    // Done before the space check, so a configuration file to be replaced counts as needed but not
    // as freed.
    erase = WithoutConfiguration(erase);
    if (!KeepsReserve(erase.SizeOnDisk(kFlashUnit), install.SizeOnDisk(kFlashUnit), freeBytes)) {
        m_errorCode = EngineError::kTooLittleSpace;
        ReportStatus(op, Phase::Failure, kNoSpace, 0, 0);
        return false;
    }
    if (!EraseForRestore(erase)) {
        return false;
    }
    out.Append(install);
    ReportStatus(op, Phase::Done, "Completed Setting Up Sensor Inspection Directory for Restore Operation", total,
                 total);
    return true;
}

// Lack of space is no false result here: it returns true with kTooLittleSpace set and only
// configuration files in out, which PlanInspectionInstall turns into kLeftOut.
bool FWProgrammer::PrepareFullInspectionRestore(FileEntryList& out, const FileEntryList& backup,
                                                FileEntryList sensorFiles, SensorIdentity identity)
{
    constexpr int op = kOperationRestoreInspection;
    if (!m_ftp) {
        ReportStatus(op, Phase::Failure, kLost, 0, 0);
        return false;
    }
    int32_t freeBytes = 0;
    QueryFreeSpace(kFlashFolder, EqualNoCase(identity.platformPath, "R7Platform"), freeBytes);
    const FileEntryList configuration = SensorConfiguration(*this);
    const int64_t freed = sensorFiles.SizeOnDisk(kFlashUnit) + configuration.SizeOnDisk(kFlashUnit);
    if (!KeepsReserve(freed, backup.SizeOnDisk(kFlashUnit), freeBytes)) {
        m_errorCode = EngineError::kTooLittleSpace;
        ReportStatus(op, Phase::Failure, kNoSpace, 0, 0);
        // The configuration still goes, into the folders the sensor keeps it
        // in; only what the backup holds can be installed.
        for (const FileEntry& file : configuration.entries) {
            // The entry joins the sensor's directory with the backup's name, size and digest,
            // because UploadInstallFiles sends each file to the directory of its entry.
            if (const FileEntry* copy = backup.Find(file.name)) {
                out.push_back(FileEntry(file.directory, copy->name, copy->size, copy->key));
            }
        }
        return true;
    }
    if (!EraseForRestore(sensorFiles)) {
        return false;
    }
    ReportStatus(op, Phase::Done, "Inspection(s) Directory Information Collected", 0, 0);
    out = backup;
    return true;
}

// The out list must not be the same object as backup, since it is cleared before backup is read.
FWProgrammer::InstallPlan FWProgrammer::PlanInspectionInstall(bool optimized, bool loadService, FileEntryList& out,
                                                              const FileEntryList& backup,
                                                              const FileEntryList& sensorFiles,
                                                              const SensorIdentity& identity)
{
    out.clear();
    const int32_t errorBefore = m_errorCode;
    // Cleared so that a kTooLittleSpace found below comes from this plan and not from an earlier
    // step. The earlier code returns only after a complete plan.
    m_errorCode = EngineError::kNone;
    const bool planned = optimized ? PrepareInspectionRestore(out, backup, sensorFiles, identity, loadService)
                                   : PrepareFullInspectionRestore(out, backup, sensorFiles, identity);
    if (!planned) {
        return InstallPlan::kFailed;
    }
    if (m_errorCode == EngineError::kTooLittleSpace) {
        return InstallPlan::kLeftOut;
    }
    m_errorCode = errorBefore;
    return InstallPlan::kPlanned;
}

// True needs both a complete plan and a full upload. With kLeftOut the configuration may still go
// up, yet the result is false.
bool FWProgrammer::InstallRestoreFiles(const FileEntryList& backupFiles, const std::string& backupFolder,
                                       FileEntryList inspections, const SensorIdentity& sensor, bool fullPlan,
                                       bool layoutConverted, bool listAgain, bool& installed)
{
    installed = false;
    if (listAgain) {
        ListInspectionFiles(inspections);
    }
    // After a layout change the sensor holds no inspection to keep.
    FileEntryList install = backupFiles;
    const InstallPlan plan = layoutConverted
                                 ? InstallPlan::kPlanned
                                 : PlanInspectionInstall(!fullPlan, false, install, backupFiles, inspections, sensor);
    // A failed plan leaves the list empty, so nothing is uploaded after it. An empty list from a
    // complete plan means there was nothing to send, which is a success.
    if (install.empty()) {
        return plan == InstallPlan::kPlanned;
    }
    bool configOk = false;
    int32_t failed = 0;
    const bool uploaded = UploadInstallFiles(install, backupFolder, configOk, failed);
    // Tells that an upload was tried, whatever its result; the return value carries the success.
    installed = true;
    return uploaded && plan == InstallPlan::kPlanned;
}

}  // namespace flashlane
