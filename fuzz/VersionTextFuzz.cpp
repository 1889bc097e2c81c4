// Version texts read from sensors (Bootup.txt, the shell) and from update
// media. The input is parsed as a version text; a refused text leaves 0.0.0,
// an accepted one keeps its text, and its numbers and suffix written by the
// numeric setter parse back to the same version.
#include <cstring>
#include <string>
#include <utility>

#include "FuzzHarness.h"
#include "boot/product/LMSXVersionObject.h"
#include "boot/product/VersionManager.h"

using namespace lmsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser takes a terminated text: it ends at the first NUL.
    const std::string bytes = fuzz::bytesOf(data, size);
    const char* text = bytes.c_str();
    const size_t length = std::strlen(text);

    LMSXVersionObject version(1, 2, 3, "before", 9);
    const bool parsed = version.SetVersion(text);
    fuzz::check(std::strlen(version.GetSuffix()) <= LMSXVersionObject::kMaxSuffix, "suffix within its size");
    fuzz::check(version.GetProtocolVersion() == 0, "a text sets no protocol");
    if (!parsed) {
        fuzz::check(version == LMSXVersionObject(), "a refused text resets");
        fuzz::check(std::strcmp(version.GetVersionText(), "0.0.0") == 0, "a refused text leaves 0.0.0");
        return 0;
    }
    fuzz::check(length > 0 && length <= LMSXVersionObject::kMaxText, "only texts of 1 to 80 characters parse");
    fuzz::check(std::strcmp(version.GetVersionText(), text) == 0, "the text is kept as given");
    fuzz::check(std::strchr(version.GetSuffix(), '.') == nullptr, "the suffix is one field");

    const LMSXVersionObject copy(version);
    fuzz::check(copy == version && !copy.DoesNumericProceed(version) && !copy.DoesNumericFollow(version),
                "a copy equals its source");

    // Negative numbers print as unsigned and cannot come back.
    if (version.GetMajorVersion() < 0 || version.GetMinorVersion() < 0 || version.GetBuildNumber() < 0) {
        return 0;
    }
    LMSXVersionObject written;
    fuzz::check(written.SetVersion(version.GetMajorVersion(), version.GetMinorVersion(), version.GetBuildNumber(),
                                   version.GetSuffix(), 0),
                "a parsed version can be written");
    LMSXVersionObject again;
    fuzz::check(again.SetVersion(written.GetVersionText()), "a written version parses");
    fuzz::check(again == version, "a written version parses to the same version");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const std::string suffix40(LMSXVersionObject::kMaxSuffix, 's');
    const std::pair<const char*, LMSXVersionObject> versions[] = {
        {"final-legacy", VersionManager::FINAL_LEGACY_CAMERA_SW_VERSION},
        {"obsolete", VersionManager::OBSOLETE_CAMERA_SW_VERSION_A},
        {"current", LMSXVersionObject(2, 7, 1, "", 24)},
        {"with-suffix", LMSXVersionObject(2, 1, 2, "R1B", 12)},
        {"long-suffix", LMSXVersionObject(10, 0, 4294, suffix40.c_str(), 0)},
    };
    for (const auto& [name, version] : versions) {
        seeds.add(name, version.GetVersionText());
    }
}
