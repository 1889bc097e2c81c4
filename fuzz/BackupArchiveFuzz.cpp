// Backup archives (.bk) come from users' disks. The input is read as a ZIP
// archive: its header members, its manifest, the members the manifest names
// and the firmware copy inside it are extracted as the restore page and the
// restore do; nothing may be written outside the unpack folders, only plain
// file names, and never more than the unpack bounds allow.
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FuzzHarness.h"
#include "engine/BackupManifest.h"
#include "engine/MediaControlFile.h"
#include "engine/UnpackBounds.h"
#include "engine/ZipArchive.h"
#include "updater/engine/tests/BackupTestEngine.h"

namespace {

// A fresh folder of the harness's own for each input.
class ArchiveFuzzFolder {
public:
    ArchiveFuzzFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bk-fuzz-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~ArchiveFuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void CheckOnlyPlainFilesIn(const std::string& folder)
{
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        fuzz::check(item.is_regular_file() && flashlane::IsPlainMemberName(item.path().filename().string()),
                    "only plain files are extracted");
    }
}

// Everything under the folder: only plain file names, and no more bytes than
// the bound lets one unpack write.
void CheckBoundedTree(const std::string& folder, uint64_t bound)
{
    uint64_t bytes = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error)) {
        fuzz::check(item.is_directory() || item.is_regular_file(), "only files and folders are made");
        if (item.is_regular_file()) {
            fuzz::check(flashlane::IsPlainMemberName(item.path().filename().string()), "only plain files are made");
            bytes += item.file_size();
        }
    }
    fuzz::check(bytes <= bound, "no more is unpacked than the bounds allow");
}

// Rewrites the unpacked size the archive declares for the member, in its
// local header and in the central directory: a forged archive whose data and
// CRC stay those of the member.
std::string WithDeclaredSize(std::string archive, const std::string& member, uint32_t size)
{
    constexpr size_t kDirectoryEntry = 46;
    const std::string signature("PK\x01\x02", 4);
    for (size_t at = archive.find(signature); at != std::string::npos && at + kDirectoryEntry <= archive.size();
         at = archive.find(signature, at + kDirectoryEntry)) {
        const auto word = [&archive](size_t offset, size_t bytes) {
            uint32_t value = 0;
            std::memcpy(&value, archive.data() + offset, bytes);  // little-endian, as the archive
            return value;
        };
        if (archive.compare(at + kDirectoryEntry, word(at + 28, 2), member) == 0) {
            std::memcpy(&archive[at + 24], &size, sizeof size);
            std::memcpy(&archive[word(at + 42, 4) + 22], &size, sizeof size);
        }
    }
    return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveFuzzFolder work;
    fuzz::check(!work.path().empty(), "work folder made");
    const std::string archive = work.path() + "/input.bk";
    {
        fuzz::SeedFolder input(work.path());
        input.add("input.bk", fuzz::bytesOf(data, size));
    }
    const std::string header = work.path() + "/header/";
    const std::string unpack = work.path() + "/unpack/";
    std::filesystem::create_directory(header);

    flashlane_test::CallbackLogEngine engine;
    int hasFirmware = 0;
    int hasNote = 0;
    // The members the archive's own manifest names are the ones unpacked.
    flashlane::FileEntryList files;
    flashlane::SensorIdentity identity;
    if (engine.ExtractBackupHeader(archive, header, hasFirmware, hasNote)) {
        std::string version;
        engine.ReadBackupInfo(header + flashlane::BackupMember::kSensorInfo, identity, version, files);
    }
    flashlane::FileEntryList refused;
    engine.UnpackBackup(archive, unpack, files, refused);
    CheckOnlyPlainFilesIn(header);
    CheckOnlyPlainFilesIn(unpack);
    CheckBoundedTree(unpack, flashlane::kMaxUnpackedArchiveBytes);
    // The firmware copy is an archive inside the archive: the copy and its
    // members are each held to the bounds.
    const std::string firmware = work.path() + "/firmware/";
    std::filesystem::create_directory(firmware);
    engine.UnpackFirmwareBackup(archive, firmware, identity);
    CheckBoundedTree(firmware, 2 * flashlane::kMaxUnpackedArchiveBytes);
    for (const auto& item : std::filesystem::directory_iterator(work.path())) {
        const std::string name = item.path().filename().string();
        fuzz::check(name == "input.bk" || name == "header" || name == "unpack" || name == "firmware",
                    "nothing beside the folders");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ArchiveFuzzFolder work;
    // An archive of the backup's writer with these members (name, bytes).
    const auto archive = [&work](const std::vector<std::pair<std::string, std::string>>& members) {
        flashlane::ZipWriter writer;
        writer.Create(work.path() + "/seed.bk");
        for (const auto& [name, bytes] : members) {
            SeedFolder(work.path()).add("member", bytes);
            writer.AddFile(work.path() + "/member", name);
        }
        writer.Close();
        return storagetest::readHostFile(work.path() + "/seed.bk");
    };
    const flashlane::SensorIdentity sensor = flashlane_test::BackedUpTarnSensor();
    const std::string manifest =
        flashlane::SensorInfoText(sensor) +
        flashlane::ManifestFileLine("F0000", flashlane::FileEntry("/Tffs0/", "LMSX.CAM", 6, "00ff"));
    const std::vector<std::pair<std::string, std::string>> backup = {
        {flashlane::BackupMember::kBackupNote, std::string("\xFF\xFE"
                                                           "h\0i\0",
                                                           6)},
        {"LMSX.CAM", "camera"},
        {flashlane::BackupMember::kSensorInfo, manifest},
    };
    const std::string plain = archive(backup);
    seeds.add("backup.bk", plain);
    // Members that unpack to more than they declare, or declare more than
    // any sensor's backup holds.
    seeds.add("member-larger-than-declared.bk", WithDeclaredSize(plain, "LMSX.CAM", 2));
    seeds.add("declared-beyond-bounds.bk", WithDeclaredSize(plain, "LMSX.CAM", 0xFFFFFF00u));

    // A backup with the firmware copy, its Version.txt describing the sensor.
    const std::string copy = archive({{"InstallFlashFiles", ""},
                                      {"VXWORKS", "image"},
                                      {"Version.txt", flashlane::GeneratedMediaControlText(sensor)}});
    std::vector<std::pair<std::string, std::string>> withFirmware = backup;
    withFirmware.emplace_back("FirmwareBackup", copy);
    seeds.add("firmware.bk", archive(withFirmware));
    withFirmware.back().second = WithDeclaredSize(copy, "VXWORKS", 1);
    seeds.add("firmware-member-larger-than-declared.bk", archive(withFirmware));
}
