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

bool EntryEquals(lmsx::INIFile& ini, const char* section, const char* key, const std::string& expected)
{
    const lmsx::INIEntry* entry = ini.GetEntry(section, key);
    return entry != nullptr && EqualNoCase(entry->GetValue(), expected);
}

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
    std::string text = "[MediaVersion]\nVersion=3\n\n[MediaContents]\n";
    text += "Resource.ProductID=" + SingleLine(identity.productId) + "\n";
    text += "Resource.ReleaseLabel=" + SingleLine(identity.releaseLabel) + "\n";
    text += "Resource.FirmwareVersion=" + SingleLine(identity.firmwareVersion.GetVersionText()) + "\n";
    text += "Resource.BOOTROMVersion=" + SingleLine(CutBootRomText(identity.bootRomVersion)) + "\n";
    if (SkipsBootRomCheck(identity)) {
        text += "VerifyBOOTROMVersion=FALSE\n";
    }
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
    return file.Close() && written;
}

bool FWProgrammer::IsMediaControlFileOf(const std::string& path, const SensorIdentity& identity)
{
    return DescribesSensor(LocalPath(path), identity);
}

}  // namespace flashlane
