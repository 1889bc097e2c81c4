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
#include "engine/UnpackBounds.h"
#include "engine/ZipArchive.h"

namespace flashlane {

namespace {

constexpr int kTemporaryFolderTries = 13;
constexpr int kTemporaryFolderNumbers = 100000;
constexpr int32_t kErrorFirmwareNotOfBackup = 1005;
// Where the restore's temporary folder is made: the work drive, which the
// program points at a private folder of its own (engine/PrivateWorkDrive.h).
constexpr const char* kRestoreWorkDrive = "C:\\";
// No file's digest: a refused member never passes for an unpacked file.
constexpr const char* kRefusedMemberKey = "refused";
// The products whose inspections a restore adapts (exact texts).
constexpr const char* kOldestProduct = "Vorn";
constexpr const char* kKestrelProduct = "Kestrel";
constexpr const char* kNoRoomToUnpack =
    "Error: Restore operation terminated,\nThe PC's disk has too little free space to unpack the Backup.";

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

// The bounds' verdict on an open archive of the firmware copy unpacked into
// the folder: kFirmwareCopyReady when it fits.
int FirmwareCopyBound(ZipReader& archive, const std::string& folder)
{
    switch (CheckUnpackBounds(archive, folder)) {
    case UnpackBound::kDamaged:
        return FWProgrammer::kFirmwareCopyCorrupt;
    case UnpackBound::kNoRoom:
        return FWProgrammer::kFirmwareCopyNoRoom;
    case UnpackBound::kFits:
        break;
    }
    return FWProgrammer::kFirmwareCopyReady;
}

// Reads the backup's member FirmwareBackup into memory and opens it as the
// firmware copy, the backup held to the bounds first: one of the engine's
// kFirmwareCopy results. Nothing is written: a hostile copy is refused whole
// before any of it reaches the disk.
int OpenFirmwareCopy(const std::string& archivePath, const std::string& folder, ZipReader& firmware)
{
    ZipReader archive;
    if (!archive.Open(LocalPath(archivePath))) {
        return FWProgrammer::kFirmwareCopyNotOfBackup;
    }
    if (const int bound = FirmwareCopyBound(archive, folder); bound != FWProgrammer::kFirmwareCopyReady) {
        return bound;
    }
    for (bool more = archive.First(); more; more = archive.Next()) {
        if (archive.Name() == BackupMember::kFirmwareBackup) {
            std::string bytes;
            return archive.ReadCurrent(bytes) && firmware.OpenBytes(std::move(bytes))
                       ? FWProgrammer::kFirmwareCopyReady
                       : FWProgrammer::kFirmwareCopyCorrupt;
        }
    }
    // A backup without the copy: its media tree stays empty and describes nothing.
    return FWProgrammer::kFirmwareCopyNotOfBackup;
}

// Every member of the firmware copy reads whole under a plain name: a member
// refused (unsafe name, damaged data, more than it declares) makes the copy
// as damaged as one of the backup's own files.
bool FirmwareCopyIsWhole(ZipReader& firmware)
{
    for (bool more = firmware.First(); more; more = firmware.Next()) {
        if (!firmware.NameIsPlain() || !firmware.TestCurrent()) {
            return false;
        }
    }
    return true;
}

// Extracts every member of the open firmware copy into the product folder of
// its media tree, the copy held to the bounds and read whole first: one of
// the engine's kFirmwareCopy results.
int ExtractFirmwareCopy(ZipReader& firmware, const MediaTree& tree, const SensorIdentity& backup)
{
    if (const int bound = FirmwareCopyBound(firmware, tree.root); bound != FWProgrammer::kFirmwareCopyReady) {
        return bound;
    }
    if (!FirmwareCopyIsWhole(firmware)) {
        return FWProgrammer::kFirmwareCopyCorrupt;
    }
    mkdir(LocalPath(tree.root).c_str(), 0700);
    mkdir(LocalPath(tree.platform).c_str(), 0700);
    mkdir(LocalPath(tree.product).c_str(), 0700);
    for (bool more = firmware.First(); more; more = firmware.Next()) {
        if (!firmware.ExtractCurrent(LocalPath(tree.product + firmware.Name()))) {
            return FWProgrammer::kFirmwareCopyCorrupt;
        }
    }
    return FWProgrammer::IsMediaControlFileOf(tree.product + "Version.txt", backup)
               ? FWProgrammer::kFirmwareCopyReady
               : FWProgrammer::kFirmwareCopyNotOfBackup;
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
    const MediaTree tree = MediaTreeOf(temporaryFolder, backup);
    ZipReader firmware;
    int result = tree.product.empty() ? kFirmwareCopyNotOfBackup
                                      : OpenFirmwareCopy(archivePath, temporaryFolder, firmware);
    if (result == kFirmwareCopyReady) {
        result = ExtractFirmwareCopy(firmware, tree, backup);
    }
    firmware.Close();
    if (result == kFirmwareCopyReady) {
        return result;
    }
    RemoveFirmwareFolders(temporaryFolder, backup);
    if (result == kFirmwareCopyNotOfBackup) {
        m_errorCode = kErrorFirmwareNotOfBackup;
    }
    return result;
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

void FWProgrammer::ShowCorrupt(const FileEntryList& manifest, const FileEntryList& refused,
                               const FileEntryList& unpacked)
{
    // The page's check sees each refused member as a record that nothing
    // unpacked matches, and shows the archive as damaged.
    FileEntryList records = manifest;
    for (const FileEntry& member : refused.entries) {
        records.push_back(FileEntry("", member.name, 0, kRefusedMemberKey));
    }
    VerifyBackupFiles(records, unpacked);
}

void FWProgrammer::RefuseNoRoom()
{
    // The restore's own words, not the generic text of a failed write on
    // the working drive: nothing failed, the disk is too full to start.
    m_errorCode = EngineError::kNone;
    m_errorDetail = kNoRoomToUnpack;
    ReportStatus(kOperationRestoreInspection, Phase::Failure, kNoRoomToUnpack, 0, 1);
}

bool FWProgrammer::PrepareRestore(const std::string& archivePath, const FileEntryList& manifest,
                                  const SensorIdentity& sensor, const SensorIdentity& backup, bool restoreFirmware,
                                  int steps, std::string& temporaryFolder)
{
    ReportOperation(1, steps, "[Restore]");
    // On the work drive, never beside the archive among the user's files.
    temporaryFolder = kRestoreWorkDrive;
    if (!CreateTemporaryFolder(temporaryFolder)) {
        return false;
    }
    const auto refuse = [&]() {
        DeleteTemporaryFiles(temporaryFolder);
        return false;
    };
    ReportOperation(2, steps, "[Restore]");
    FileEntryList refused;
    const UnpackResult unpack = UnpackBackup(archivePath, temporaryFolder, manifest, refused);
    if (unpack == UnpackResult::kNoRoom) {
        RefuseNoRoom();
        return refuse();
    }
    FileEntryList unpacked;
    ListLocalFolder(temporaryFolder, unpacked);
    ReportOperation(3, steps, "[Restore]");
    if (unpack == UnpackResult::kCorrupt) {
        ShowCorrupt(manifest, refused, unpacked);
        return refuse();
    }
    // A file that cannot be read keeps no digest and fails the check below.
    ComputeLocalFileKeys(kOperationFileKeys, unpacked);
    for (const FileEntry& record : manifest.entries) {
        if (!IsRestorableRecord(record)) {
            ReportStatus(kOperationRestoreInspection, Phase::Failure,
                         "Error: Restore operation terminated,\nBackup names a "
                         "sensor file a restore does not write: " +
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
    // The firmware copy's tree is gone again whenever it is not ready.
    const int firmware =
        restoreFirmware ? UnpackFirmwareBackup(archivePath, temporaryFolder, backup) : kFirmwareCopyReady;
    if (firmware == kFirmwareCopyCorrupt) {
        ShowCorrupt(manifest, OneFile("", "FirmwareBackup"), unpacked);
    } else if (firmware == kFirmwareCopyNoRoom) {
        RefuseNoRoom();
    }
    if (firmware != kFirmwareCopyReady) {
        return refuse();
    }
    return true;
}

}  // namespace flashlane
