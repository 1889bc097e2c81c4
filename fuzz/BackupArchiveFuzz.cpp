// Backup archives (.bk) come from users' disks. The input is read as a ZIP
// archive: its header members, its manifest and the members the manifest
// names are extracted as the restore page and the restore do; nothing may be
// written outside the unpack folder, and only plain file names directly in it.
#include <filesystem>
#include <string>

#include "FuzzHarness.h"
#include "engine/BackupManifest.h"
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
    if (engine.ExtractBackupHeader(archive, header, hasFirmware, hasNote)) {
        flashlane::SensorIdentity identity;
        std::string version;
        engine.ReadBackupInfo(header + flashlane::BackupMember::kSensorInfo, identity, version, files);
    }
    flashlane::FileEntryList refused;
    engine.UnpackBackup(archive, unpack, files, refused);
    CheckOnlyPlainFilesIn(header);
    CheckOnlyPlainFilesIn(unpack);
    for (const auto& item : std::filesystem::directory_iterator(work.path())) {
        const std::string name = item.path().filename().string();
        fuzz::check(name == "input.bk" || name == "header" || name == "unpack", "nothing beside the folders");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ArchiveFuzzFolder work;
    const auto file = [&work](const std::string& name, const std::string& bytes) {
        SeedFolder(work.path()).add(name, bytes);
        return work.path() + "/" + name;
    };
    const std::string manifest =
        flashlane::SensorInfoText(flashlane_test::BackedUpTarnSensor()) +
        flashlane::ManifestFileLine("F0000", flashlane::FileEntry("/Tffs0/", "LMSX.CAM", 6, "00ff"));
    flashlane::ZipWriter writer;
    writer.Create(work.path() + "/seed.bk");
    writer.AddFile(file("note", std::string("\xFF\xFE"
                                            "h\0i\0",
                                            6)),
                   flashlane::BackupMember::kBackupNote);
    writer.AddFile(file("cam", "camera"), "LMSX.CAM");
    writer.AddFile(file("manifest", manifest), flashlane::BackupMember::kSensorInfo);
    writer.Close();
    seeds.add("backup.bk", storagetest::readHostFile(work.path() + "/seed.bk"));
}
