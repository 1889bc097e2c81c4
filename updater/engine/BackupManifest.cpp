/*
 * Writes and reads the INI text that describes a backup. SensorInfoText gives the head and opens
 * [FilePath], to which the ManifestFileLine texts are appended; ReadManifest goes the other way,
 * filling the identity and turning each [FilePath] value into a FileEntry. Records come back
 * unfiltered and without their keys, so a caller that restores them has to ask IsRestorableRecord
 * about each one. LocalFileKey gives a digest to compare with the recorded one.
 */
#include "engine/BackupManifest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "boot/modloader/INIFile.h"
#include "boot/product/OneWayKeyGenerator.h"
#include "engine/SensorListing.h"
#include "engine/TextCase.h"
#include "vxworks/sensorAtoi.h"

namespace flashlane {

namespace {

constexpr const char* kSensorInfoSection = "SensorInfo";
constexpr const char* kFilePathSection = "FilePath";
constexpr std::string_view kRecordSeparators = " |\t\n";

void Line(std::string& text, const char* key, const std::string& value)
{
    text += key;
    text += '=';
    // The value has to stay on one line, since a line end inside it would start a new INI entry.
    text += SingleLine(value);
    text += '\n';
}

// A key that is absent leaves its field as the caller set it, with one exception: a missing
// Protocol sets "1", whatever was there before.
void ReadIdentity(lmsx::INISection& section, SensorIdentity& identity, std::string& version)
{
    const auto text = [&section](const char* key, std::string& field) {
        if (const lmsx::INIEntry* entry = section.GetEntry(key)) {
            field = entry->GetValue();
        }
    };
    text("BackupRestoreVersion", version);
    text("PlatformPath", identity.platformPath);
    text("HardwareID", identity.hardwareId);
    text("ProductID", identity.productId);
    text("OriginalProductID", identity.originalProductId);
    text("MACAddress", identity.macAddress);
    text("ReleaseLabel", identity.releaseLabel);
    if (const lmsx::INIEntry* entry = section.GetEntry("BootRomVersion")) {
        identity.bootRomVersion = CutBootRomText(entry->GetValue());
    }
    if (const lmsx::INIEntry* entry = section.GetEntry("FirmwareVersionText")) {
        identity.firmwareVersion.SetVersion(entry->GetValue());
    }
    if (const lmsx::INIEntry* entry = section.GetEntry("HardwareVersionText")) {
        identity.hardwareVersion.SetVersion(entry->GetValue());
    }
    if (const lmsx::INIEntry* entry = section.GetEntry("Protocol")) {
        identity.protocol = entry->GetValue();
    } else {
        identity.protocol = "1";
    }
    if (const lmsx::INIEntry* entry = section.GetEntry("MaxNumInspectionStore")) {
        identity.maxInspectionStore = sensorAtoi(entry->GetValue());
    }
}

}  // namespace

std::string SensorInfoText(const SensorIdentity& identity)
{
    std::string text = "[SensorInfo]\n";
    Line(text, "BackupRestoreVersion", kBackupRestoreVersion);
    Line(text, "PlatformPath", identity.platformPath);
    Line(text, "HardwareID", identity.hardwareId);
    Line(text, "ProductID", identity.productId);
    Line(text, "OriginalProductID", identity.originalProductId);
    Line(text, "MACAddress", identity.macAddress);
    Line(text, "BootRomVersion", CutBootRomText(identity.bootRomVersion));
    Line(text, "FirmwareVersionText", identity.firmwareVersion.GetVersionText());
    Line(text, "HardwareVersionText", identity.hardwareVersion.GetVersionText());
    Line(text, "Protocol", identity.protocol);
    Line(text, "ReleaseLabel", identity.releaseLabel);
    Line(text, "MaxNumInspectionStore", std::to_string(identity.maxInspectionStore));
    // Must stay last: the file lines written after this text belong to [FilePath] only because its
    // heading is the latest one.
    text += "\n[FilePath]\n";
    return text;
}

std::string InspectionManifestKey(int number)
{
    char key[16];
    // At least four digits, padded with zeros: 7 gives "F0007" and 12345 gives "F12345". The 16
    // bytes hold any 32-bit int with its sign.
    std::snprintf(key, sizeof key, "F%.4d", number);
    return key;
}

std::string ManifestFileLine(const std::string& key, const FileEntry& file)
{
    return key + " = " + file.name + "|\t" + file.directory + "|\t" + std::to_string(file.size) + "|\t" + file.key +
           "\n";
}

FileEntry ParseManifestRecord(const std::string& value)
{
    std::string tokens[4];
    size_t count = 0;
    // A run of separators counts as one, so the "|\t" between fields is a single split.
    // "a.insp|\t/Tffs0/InspRoot/|\t120|\t9f" gives the tokens "a.insp", "/Tffs0/InspRoot/", "120"
    // and "9f"; anything after a fourth token is ignored.
    size_t position = value.find_first_not_of(kRecordSeparators);
    while (position != std::string::npos && count < 4) {
        const size_t end = value.find_first_of(kRecordSeparators, position);
        tokens[count++] = value.substr(position, end == std::string::npos ? std::string::npos : end - position);
        position = end == std::string::npos ? end : value.find_first_not_of(kRecordSeparators, end);
    }
    // FileEntry takes the folder before the name, the reverse of their order in the record.
    return FileEntry(tokens[1], tokens[0], sensorAtoi(tokens[2].c_str()), tokens[3]);
}

std::string LocalFileKey(const std::string& localPath)
{
    // Two hexadecimal digits for each digest byte plus a terminator. The array starts as zeros and
    // the generator is told of one byte less, so the last byte stays the terminator.
    char key[2 * lmsx::OneWayKeyGenerator::kDigestBytes + 1] = {};
    return lmsx::OneWayKeyGenerator::GenerateFileKey(localPath.c_str(), key, sizeof key - 1) ? key : "";
}

// Works as a list of what is allowed: a folder that matches none of the three cases is refused.
// The two fixed folders also fix the file names, while an inspection folder takes any plain name.
bool IsRestorableRecord(const FileEntry& record)
{
    if (!IsPlainFileName(record.name) || record.name.find_first_of(kRecordSeparators) != std::string::npos) {
        return false;
    }
    if (EqualNoCase(record.directory, "/Tffs0/")) {
        return EqualNoCase(record.name, "lmsx.cam");
    }
    if (EqualNoCase(record.directory, "/Tffs0/Config/")) {
        return EqualNoCase(record.name, "Config.ini") || EqualNoCase(record.name, "ToolsConfig.ini");
    }
    constexpr std::string_view root = "/Tffs0/InspRoot/";
    if (!StartsWithNoCase(record.directory, root)) {
        return false;
    }
    // For "/Tffs0/InspRoot/InspLoc.012/" the location is "InspLoc.012/": 8 characters, 3 digits
    // and a slash make 12. An empty location is the root folder itself. The length is tested first
    // because back() and the digit range need those 12 characters.
    const std::string_view location = std::string_view(record.directory).substr(root.size());
    return location.empty() ||
           (location.size() == 12 && StartsWithNoCase(location, "InspLoc.") && location.back() == '/' &&
            std::all_of(location.begin() + 8, location.begin() + 11, [](char c) { return c >= '0' && c <= '9'; }));
}

void ReadManifest(const std::string& path, SensorIdentity& identity, std::string& version, FileEntryList& files)
{
    lmsx::INIFile ini;
    if (!ini.LoadFile(std::fopen(path.c_str(), "rb"))) {
        return;
    }
    if (lmsx::INISection* section = ini.GetSection(kSensorInfoSection)) {
        ReadIdentity(*section, identity, version);
    }
    if (lmsx::INISection* section = ini.GetSection(kFilePathSection)) {
        for (const lmsx::INIEntry& entry : section->m_Entries) {
            // Appended in the order of the section, after any entries the caller's list already
            // holds.
            files.push_back(ParseManifestRecord(entry.GetValue()));
        }
    }
}

}  // namespace flashlane
