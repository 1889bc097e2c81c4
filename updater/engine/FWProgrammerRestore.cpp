// The restore's helpers: its temporary folder, the media tree unpacked from
// a backup's firmware copy, and their removal.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <random>

#include "engine/BackupManifest.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/MediaControlFile.h"
#include "engine/SensorListing.h"
#include "engine/TriggerTiming.h"
#include "engine/ZipArchive.h"

namespace flashlane {

namespace {

constexpr int kTemporaryFolderTries = 13;
constexpr int kTemporaryFolderNumbers = 100000;
constexpr int32_t kErrorFirmwareNotOfBackup = 1005;
// No file's digest: a refused member never passes for an unpacked file.
constexpr const char* kRefusedMemberKey = "refused";
// The products whose inspections a restore adapts (exact texts).
constexpr const char* kOldestProduct = "Vorn";
constexpr const char* kKestrelProduct = "Kestrel";

// "<temporary>Firmware\\" and the product folder below it; empty when the
// manifest's platform or product would not name one folder each.
struct MediaTree {
    std::string root, platform, product;
};

MediaTree MediaTreeOf(const std::string& temporaryFolder, const SensorIdentity& backup)
{
    MediaTree tree;
    tree.root = temporaryFolder + "Firmware\\";
    const std::string productFolder = ProductFolderName(backup.productId);
    if (IsPlainFileName(backup.platformPath) && IsPlainFileName(productFolder)) {
        tree.platform = tree.root + backup.platformPath + "\\";
        tree.product = tree.platform + productFolder + "\\";
    }
    return tree;
}

}  // namespace

bool FWProgrammer::CreateTemporaryFolder(std::string& folder)
{
    folder += "temp_deleteMe";
    // Seeded by the time: a second restore in the same second draws the same
    // numbers and passes over the folders the first one made.
    std::minstd_rand draw(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    for (int attempt = 0; attempt < kTemporaryFolderTries; ++attempt) {
        const std::string candidate = folder + std::to_string(draw() % kTemporaryFolderNumbers);
        if (mkdir(LocalPath(candidate).c_str(), 0700) == 0) {
            folder = candidate + "\\";
            return true;
        }
    }
    return false;
}

void FWProgrammer::DeleteTemporaryFiles(const std::string& folder)
{
    ReportStatus(kOperationRestoreInspection, Phase::Start, "Delete temporary operation files and folders", 1, 1);
    FileEntryList files;
    const int32_t error = m_errorCode;
    if (ListLocalFolder(folder, files)) {
        for (const FileEntry& file : files.entries) {
            unlink(LocalPath(file.GetFullPath()).c_str());
        }
    }
    rmdir(LocalPath(folder).c_str());
    m_errorCode = error;
}

int FWProgrammer::UnpackFirmwareBackup(const std::string& archivePath, const std::string& temporaryFolder,
                                       const SensorIdentity& backup)
{
    const std::string inner = temporaryFolder + "FirmwareBackup";
    {
        ZipReader archive;
        if (archive.Open(LocalPath(archivePath)) && archive.Extract("FirmwareBackup", LocalPath(inner))) {
            RegisterTemporaryFile("FirmwareBackup", temporaryFolder);
        }
    }
    const MediaTree tree = MediaTreeOf(temporaryFolder, backup);
    bool described = false;
    if (!tree.product.empty()) {
        ZipReader firmware;
        const bool opened = firmware.Open(LocalPath(inner));
        mkdir(LocalPath(tree.root).c_str(), 0700);
        mkdir(LocalPath(tree.platform).c_str(), 0700);
        mkdir(LocalPath(tree.product).c_str(), 0700);
        // A member refused (unsafe name or damaged data) leaves the copy incomplete.
        bool whole = opened;
        for (bool more = opened && firmware.First(); more; more = firmware.Next()) {
            whole = firmware.ExtractCurrent(LocalPath(tree.product + firmware.Name())) && whole;
        }
        described = whole && IsMediaControlFileOf(tree.product + "Version.txt", backup);
    }
    if (described) {
        return 1;
    }
    RemoveFirmwareFolders(temporaryFolder, backup);
    m_errorCode = kErrorFirmwareNotOfBackup;
    return 3;
}

void FWProgrammer::RemoveFirmwareFolders(const std::string& temporaryFolder, const SensorIdentity& backup)
{
    const MediaTree tree = MediaTreeOf(temporaryFolder, backup);
    if (!tree.product.empty()) {
        DeleteTemporaryFiles(tree.product);
        DeleteTemporaryFiles(tree.platform);
    }
    DeleteTemporaryFiles(tree.root);
}

bool FWProgrammer::ConvertTriggerTiming(const FileEntryList& files)
{
    const int count = static_cast<int>(files.size());
    ReportStatus(kOperationTriggerTiming, Phase::Start, "", 0, count);
    for (const FileEntry& file : files.entries) {
        const std::string path = file.GetFullPath();
        ReportStatus(kOperationTriggerTiming, Phase::Progress, path, 0, count);
        if (!LimitTriggerTiming(LocalPath(path))) {
            ReportStatus(kOperationTriggerTiming, Phase::Failure, "", 0, count);
            return false;
        }
        ReportStatus(kOperationTriggerTiming, Phase::Progress, path, 1, count);
    }
    ReportStatus(kOperationTriggerTiming, Phase::Done, "", count, count);
    return true;
}

bool FWProgrammer::PrepareRestore(const std::string& archivePath, const FileEntryList& manifest,
                                  const SensorIdentity& sensor, const SensorIdentity& backup, bool restoreFirmware,
                                  int steps, std::string& temporaryFolder)
{
    ReportOperation(1, steps, "[Restore]");
    temporaryFolder = archivePath.substr(0, archivePath.find_last_of("\\/") + 1);
    if (!CreateTemporaryFolder(temporaryFolder)) {
        return false;
    }
    bool mediaTree = false;
    const auto refuse = [&]() {
        if (mediaTree) {
            RemoveFirmwareFolders(temporaryFolder, backup);
        }
        DeleteTemporaryFiles(temporaryFolder);
        return false;
    };
    ReportOperation(2, steps, "[Restore]");
    const FileEntryList refused = UnpackBackup(archivePath, temporaryFolder);
    FileEntryList unpacked;
    ListLocalFolder(temporaryFolder, unpacked);
    ReportOperation(3, steps, "[Restore]");
    // A file that cannot be read keeps no digest and fails the check below.
    ComputeLocalFileKeys(kOperationFileKeys, unpacked);
    if (!refused.empty()) {
        // A member that would land outside the folder, or that is damaged,
        // makes the whole archive damaged: the page's check sees each refused
        // member as a record that nothing unpacked matches, and says so.
        FileEntryList records = manifest;
        for (const FileEntry& member : refused.entries) {
            records.push_back(FileEntry("", member.name, 0, kRefusedMemberKey));
        }
        VerifyBackupFiles(records, unpacked);
        return refuse();
    }
    for (const FileEntry& record : manifest.entries) {
        if (!IsRestorableRecord(record)) {
            ReportStatus(kOperationRestoreInspection, Phase::Failure,
                         "Error: Restore operation terminated,\nBackup names a sensor file a restore does not write: " +
                             record.GetFullPath(),
                         0, 1);
            return refuse();
        }
    }
    if (!VerifyBackupFiles(manifest, unpacked)) {
        return refuse();
    }
    if (backup.productId == kOldestProduct && sensor.productId == kKestrelProduct && !ConvertTriggerTiming(unpacked)) {
        return refuse();
    }
    if (restoreFirmware) {
        mediaTree = true;
        if (UnpackFirmwareBackup(archivePath, temporaryFolder, backup) == 3) {
            return refuse();
        }
    }
    return true;
}

}  // namespace flashlane
