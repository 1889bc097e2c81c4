// The media control file "Version.txt" of update media and of a backup's
// firmware copy. The input is checked against a sensor; then its lines,
// taken as a sensor's texts, make a generated file that must describe that
// very sensor.
#include <cctype>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "engine/MediaControlFile.h"
#include "updater/engine/tests/BackupTestEngine.h"

namespace {

// The input's lines as sensor texts: printable, no blanks at the ends.
std::vector<std::string> SensorTexts(const std::string& bytes)
{
    std::vector<std::string> texts(6);
    size_t field = 0;
    for (const char c : bytes) {
        if (c == '\n') {
            field = (field + 1) % texts.size();
        } else if (std::isgraph(static_cast<unsigned char>(c)) && texts[field].size() < 60) {
            texts[field] += c;
        }
    }
    for (std::string& text : texts) {
        if (text.empty()) {
            text = std::string(1, 'x');
        }
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes = fuzz::bytesOf(data, size);
    const std::string path = fuzz::dataRoot() + "/Version.txt";
    fuzz::SeedFolder(fuzz::dataRoot()).add("Version.txt", bytes);
    flashlane::SensorIdentity identity;
    identity.productId = "R8 TARN";
    flashlane::DescribesSensor(path, identity);

    const std::vector<std::string> texts = SensorTexts(bytes);
    identity.platformPath = texts[0];
    identity.productId = texts[1];
    identity.releaseLabel = texts[2];
    identity.bootRomVersion = texts[3];
    identity.hardwareId = texts[4];
    if (!identity.firmwareVersion.SetVersion(texts[5].c_str())) {
        identity.firmwareVersion.SetVersion("1.0.0");
    }
    identity.maxInspectionStore = static_cast<int32_t>(size);
    fuzz::check(flashlane::WriteMediaControlFile(path, identity), "generated file written");
    fuzz::check(flashlane::DescribesSensor(path, identity), "generated file describes its sensor");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    flashlane::SensorIdentity identity = flashlane_test::BackedUpTarnSensor();
    seeds.add("small-store.txt", flashlane::GeneratedMediaControlText(identity));
    identity.platformPath = "R7Platform";
    identity.firmwareVersion.SetVersion("1.2.9");
    identity.maxInspectionStore = 16;
    seeds.add("oldest.txt", flashlane::GeneratedMediaControlText(identity));
}
