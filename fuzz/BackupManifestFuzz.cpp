// The manifest "SensorInfo" of a backup archive from a user's disk. The input
// is read as a manifest; every file record's fields hold no separator and
// read back the same from the record the backup would write for them.
#include <string>

#include "FuzzHarness.h"
#include "engine/BackupManifest.h"
#include "updater/engine/tests/BackupTestEngine.h"

namespace {

bool HoldsSeparator(const std::string& field)
{
    return field.find_first_of(" |\t\n") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::dataRoot() + "/SensorInfo";
    {
        fuzz::SeedFolder input(fuzz::dataRoot());
        input.add("SensorInfo", fuzz::bytesOf(data, size));
    }
    flashlane::SensorIdentity identity;
    std::string version;
    flashlane::FileEntryList files;
    flashlane::ReadManifest(path, identity, version, files);
    fuzz::check(identity.bootRomVersion.size() <= flashlane::kMaxBootRomText, "boot-ROM text kept short");
    for (const flashlane::FileEntry& entry : files.entries) {
        fuzz::check(!HoldsSeparator(entry.name) && !HoldsSeparator(entry.directory) && !HoldsSeparator(entry.key),
                    "fields hold no separator");
        std::string line = flashlane::ManifestFileLine("F0001", entry);
        line = line.substr(line.find('=') + 1);
        const flashlane::FileEntry again = flashlane::ParseManifestRecord(line);
        if (!entry.name.empty() && !entry.directory.empty() && !entry.key.empty()) {
            fuzz::check(again.name == entry.name && again.directory == entry.directory && again.size == entry.size &&
                            again.key == entry.key,
                        "record reads back the same");
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    std::string text = flashlane::SensorInfoText(flashlane_test::BackedUpTarnSensor());
    text += flashlane::ManifestFileLine("F0000", flashlane::FileEntry("/Tffs0/", "LMSX.CAM", 321, "0123abcd"));
    text += flashlane::ManifestFileLine(flashlane::kConfigManifestKey,
                                        flashlane::FileEntry("/Tffs0/Config/", "CONFIG.INI", 40, "ffee"));
    text +=
        flashlane::ManifestFileLine("F0007", flashlane::FileEntry("/Tffs0/InspRoot/InspLoc.007/", "INSP.TCL", 9, "aa"));
    seeds.add("manifest.ini", text);
}
