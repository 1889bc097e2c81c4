/*
 * Reads, matches and generates the INI text that says which firmware a media folder holds and
 * which hardware may take it. DescribesSensor demands that each compared field match an identity,
 * while ReadMediaControlFile fills a MediaEntry and judges it. ReadMediaVersions runs the latter
 * over a list and counts the allowed entries. The generator writes the keys that both readers look
 * up, so a key renamed in one place must be renamed in the others.
 */
#include "engine/MediaControlFile.h"

#include <cstdio>

#include "boot/modloader/INIFile.h"
#include "engine/CTextFile.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "vxworks/sensorAtoi.h"

namespace flashlane {

namespace {

// A null entry counts as unequal, even when the expected text is empty.
bool EntryEquals(lmsx::INIFile& ini, const char* section, const char* key, const std::string& expected)
{
    const lmsx::INIEntry* entry = ini.GetEntry(section, key);
    return entry != nullptr && EqualNoCase(entry->GetValue(), expected);
}

// Only the values are compared, so the keys may have any name; the generator writes "Entry1".
// Without the section no hardware is allowed.
bool AllowsHardware(lmsx::INIFile& ini, const std::string& hardwareId)
{
    lmsx::INISection* section = ini.GetSection("AllowedPlatforms");
    if (section == nullptr) {
        return false;
    }
    for (const lmsx::INIEntry& entry : section->m_Entries) {
        if (EqualNoCase(entry.GetValue(), hardwareId)) {
            return true;
        }
    }
    return false;
}

// Oldest-platform firmware before 1.3.0 carries no boot-ROM text in its image.
bool SkipsBootRomCheck(const SensorIdentity& identity)
{
    const lmsx::LMSXVersionObject first(1, 3, 0, "", 0);
    return EqualNoCase(identity.platformPath, "R7Platform") && identity.firmwareVersion.DoesNumericProceed(first);
}

// Values of VerifyBOOTROMVersion that switch the boot-ROM check off.
bool SwitchesCheckOff(const char* value)
{
    // Any other value, such as "0" or an empty one, leaves the check on.
    for (const char* off : {"FALSE", "DISABLE", "SKIP", "NO"}) {
        if (EqualNoCase(value, off)) {
            return true;
        }
    }
    return false;
}

bool CanOpen(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// The image the boot-ROM text must be found in, beside the control file.
std::string ImageBeside(const std::string& controlFile)
{
    // "a/b/Version.txt" gives "a/b/VxWorks"; a path without a slash gives plain "VxWorks".
    const size_t slash = controlFile.find_last_of('/');
    return LocalPath((slash == std::string::npos ? std::string() : controlFile.substr(0, slash + 1)) + "VxWorks");
}

// Must stay the number that GeneratedMediaControlText writes for a store above
// kSmallInspectionStore.
constexpr int32_t kLargeStoreFormat = 2;

}  // namespace

bool DescribesSensor(const std::string& path, const SensorIdentity& identity)
{
    lmsx::INIFile ini;
    if (!ini.LoadFile(std::fopen(path.c_str(), "rb"))) {
        return false;
    }
    const lmsx::INIEntry* version = ini.GetEntry("MediaVersion", "Version");
    return version != nullptr && sensorAtoi(version->GetValue()) == kMediaControlVersion &&
           EntryEquals(ini, "MediaContents", "Resource.FirmwareVersion", identity.firmwareVersion.GetVersionText()) &&
           EntryEquals(ini, "MediaContents", "Resource.ProductID", identity.productId) &&
           EntryEquals(ini, "MediaContents", "Resource.ReleaseLabel", identity.releaseLabel) &&
           EntryEquals(ini, "MediaContents", "Resource.BOOTROMVersion", identity.bootRomVersion) &&
           AllowsHardware(ini, identity.hardwareId);
}

std::string GeneratedMediaControlText(const SensorIdentity& identity)
{
    // The 3 is spelled out here, so a change of kMediaControlVersion must change this text too, or
    // both readers refuse the generated file.
    std::string text = "[MediaVersion]\nVersion=3\n\n[MediaContents]\n";
    text += "Resource.ProductID=" + SingleLine(identity.productId) + "\n";
    text += "Resource.ReleaseLabel=" + SingleLine(identity.releaseLabel) + "\n";
    text += "Resource.FirmwareVersion=" + SingleLine(identity.firmwareVersion.GetVersionText()) + "\n";
    text += "Resource.BOOTROMVersion=" + SingleLine(CutBootRomText(identity.bootRomVersion)) + "\n";
    // Without this line ReadMediaControlFile would search the image for the boot-ROM text and mark
    // the entry unusable when it is not found.
    if (SkipsBootRomCheck(identity)) {
        text += "VerifyBOOTROMVersion=FALSE\n";
    }
    // A store of 1000 writes format 2. A store of 12, or the unset -1, writes no format line,
    // which ReadMediaControlFile takes as the product's own store. The blank line follows in both
    // cases.
    text += identity.maxInspectionStore > kSmallInspectionStore ? "Resource.InspectionFormat=2\n\n" : "\n";
    text += "[AllowedPlatforms]\nEntry1=" + SingleLine(identity.hardwareId) + "\n";
    return text;
}

bool WriteMediaControlFile(const std::string& path, const SensorIdentity& identity)
{
    CTextFile file;
    if (!file.Open(path, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
        return false;
    }
    const bool written = file.WriteString(GeneratedMediaControlText(identity));
    // Close stands first so that it runs even after a failed write, and its own failure makes the
    // result false as well.
    return file.Close() && written;
}

// DescribesSensor opens its path unchanged, so the conversion to this machine's form has to happen
// here.
bool FWProgrammer::IsMediaControlFileOf(const std::string& path, const SensorIdentity& identity)
{
    return DescribesSensor(LocalPath(path), identity);
}

// The entry starts usable but not allowed. After the version check a fault only clears usable and
// reading goes on, so the later fields are still filled. The two marks are judged apart: a wrong
// product id clears usable, yet allowed can still become 1.
MediaReading ReadMediaControlFile(const std::string& path, const SensorIdentity& identity, MediaEntry& entry)
{
    entry.usable = 1;
    entry.allowed = 0;
    lmsx::INIFile ini;
    // A file that does not load leaves version null and takes the same way out as one without a
    // version: mediaVersion 0, not usable, and the catalogue goes on.
    const lmsx::INIEntry* version = ini.LoadFile(std::fopen(path.c_str(), "rb"))
                                        ? ini.GetEntry("MediaVersion", "Version")
                                        : nullptr;
    entry.mediaVersion = version != nullptr ? sensorAtoi(version->GetValue()) : 0;
    if (version == nullptr || entry.mediaVersion != kMediaControlVersion) {
        entry.usable = 0;
        return MediaReading::Read;
    }
    const lmsx::INIEntry* firmware = ini.GetEntry("MediaContents", "Resource.FirmwareVersion");
    if (firmware == nullptr || !entry.firmwareVersion.SetVersion(firmware->GetValue())) {
        entry.usable = 0;
    }
    // The entry's productId must be set by the caller beforehand; the file only confirms it.
    if (!EntryEquals(ini, "MediaContents", "Resource.ProductID", entry.productId)) {
        entry.usable = 0;
    }
    const lmsx::INIEntry* verify = ini.GetEntry("MediaContents", "VerifyBOOTROMVersion");
    const bool checkBootRom = verify == nullptr || !SwitchesCheckOff(verify->GetValue());
    const lmsx::INIEntry* bootRom = ini.GetEntry("MediaContents", "Resource.BOOTROMVersion");
    // An empty text is refused because finding it in the image would prove nothing.
    if (bootRom == nullptr || bootRom->GetValue()[0] == '\0') {
        entry.usable = 0;
    } else {
        entry.bootRomVersion = CutBootRomText(bootRom->GetValue());
        const std::string image = ImageBeside(path);
        // This is tested apart from the text search because a missing image stops the whole
        // catalogue, while a missing text costs only this entry.
        if (checkBootRom && !CanOpen(image)) {
            return MediaReading::StopCatalogue;
        }
        if (checkBootRom && !FileContainsText(image, entry.bootRomVersion)) {
            entry.usable = 0;
        }
    }
    const lmsx::INIEntry* head = ini.GetEntry("MediaContents", "Resource.KestrelHeadVersion");
    entry.cameraHeadVersion = head != nullptr ? sensorAtoi(head->GetValue()) : -1;
    const lmsx::INIEntry* format = ini.GetEntry("MediaContents", "Resource.InspectionFormat");
    if (format == nullptr) {
        // The store is set before the return below, so it is filled even for an entry that stays
        // not allowed.
        entry.SetInspectionStore(1);
        if (identity.mappedProduct != 0) {
            // Plain-product media would shrink an extended sensor's store.
            return MediaReading::Read;
        }
    } else {
        // A format line with any value but 2 gives class 0, hence a store of -1; this alone does
        // not bar the entry from being allowed.
        entry.SetInspectionStore(sensorAtoi(format->GetValue()) == kLargeStoreFormat ? 2 : 0);
    }
    entry.allowed = AllowsHardware(ini, identity.hardwareId) ? 1 : 0;
    return MediaReading::Read;
}

int FWProgrammer::ReadMediaVersions(const std::string& mediaRoot, const SensorIdentity& identity,
                                    std::vector<MediaEntry>& media)
{
    const int count = static_cast<int>(media.size());
    ReportStatus(kOperationMediaVersions, Phase::Start, "", 0, count);
    int allowed = 0;
    int position = 0;
    for (MediaEntry& entry : media) {
        // The position is raised before it is reported: with three entries the progress runs 1, 2,
        // 3 after the 0 of the start.
        ReportStatus(kOperationMediaVersions, Phase::Progress, entry.productId, ++position, count);
        const std::string path = LocalPath(MediaControlFilePath(mediaRoot, entry, PlatformFoldersEnabled()));
        // One stop ends the reading of the list: later entries stay unread, and the count gathered
        // so far gives way to 0.
        if (ReadMediaControlFile(path, identity, entry) == MediaReading::StopCatalogue) {
            return 0;
        }
        allowed += entry.allowed != 0 ? 1 : 0;
    }
    ReportStatus(kOperationMediaVersions, Phase::Done, "", count, count);
    return allowed;
}

}  // namespace flashlane
