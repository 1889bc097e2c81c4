// The engine's probes of a sensor's stored-inspection layout, the folders
// and configuration file of the newer layout, and the store classes.
#include <cstdio>
#include <string>

#include "boot/modloader/INIFile.h"
#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "vxworks/sensorAtoi.h"

namespace flashlane {

namespace {

// HasInspectionLocations needs all of these folders, InspLoc.001 to InspLoc.012.
constexpr int kInspectionLocations = 12;
constexpr const char* kInspRoot = "/Tffs0/InspRoot/";
constexpr const char* kConfigIni = "Config.ini";
// The same text for both folders, as the page knows it.
constexpr const char* kListingFailed = "(/Tffs0/InspRoot Query File List Failed)";

// Pads the number to three digits, so 7 gives InspLoc.007. The buffer holds the prefix and any int
// with its terminator.
std::string LocationFolderName(int number)
{
    char name[24];
    std::snprintf(name, sizeof name, "InspLoc.%03d", number);
    return name;
}

// ReadInspectionFormat accepts INP and INS only, so a file written with UNKNOWN would be refused
// when read back.
const char* FormatText(int32_t formatCode)
{
    return formatCode == 1 ? "INP" : formatCode == 2 ? "INS" : "UNKNOWN";
}

// The class a recorded format and conversion status give; the older format
// ("INP") has the classes of the newer exchanged.
int32_t ClassOfStatus(bool newer, const lmsx::INIEntry* status)
{
    if (status == nullptr) {
        return 0;
    }
    const int32_t code = sensorAtoi(status->GetValue());
    // Codes 3 to 9 give one class: status 3 is class 2 under INS and class 1 under INP. Codes 1
    // and 2 below give the opposite class for each format.
    if (code >= 3 && code <= 9) {
        return newer ? 2 : 1;
    }
    if (code == 1 || code == 2) {
        return newer ? 1 : 2;
    }
    // Class 0 stands for a missing status entry as well as for a code outside 1 to 9.
    return 0;
}

}  // namespace

// Fills the listing on the first success and answers from it afterwards. A failure leaves listed
// unset, so the next probe asks the sensor again.
bool FWProgrammer::ListOnce(const std::string& folder, FolderListing& listing)
{
    if (listing.listed) {
        return true;
    }
    if (!ListSensorFolder(folder, listing.files, listing.folders)) {
        ReportStatus(kOperationSensorFiles, Phase::Failure, kListingFailed, 0, 0);
        return false;
    }
    listing.listed = true;
    return true;
}

bool FWProgrammer::HasConfigFolder() const
{
    return m_sensorFolders.Contains("Config");
}

// The answer comes from the cached listing, which is why WriteConfigIni must add the file to it
// after an upload.
bool FWProgrammer::HasConfigIni()
{
    return ListOnce(kConfigFolder, m_configListing) && m_configListing.files.Contains(kConfigIni);
}

// True only if every numbered folder is present; one gap is enough for false. With create set,
// only the parent InspRoot folder is made, not the numbered ones.
bool FWProgrammer::HasInspectionLocations(bool create)
{
    if (create) {
        EnsureInspRootFolder();
    }
    if (!ListOnce(kInspRoot, m_inspRootListing) || m_inspRootListing.folders.empty()) {
        return false;
    }
    for (int number = 1; number <= kInspectionLocations; ++number) {
        if (!m_inspRootListing.folders.Contains(LocationFolderName(number))) {
            return false;
        }
    }
    return true;
}

// Looks for one file directly in InspRoot whose name starts with Insp0 in any letter case. A
// listing that fails also gives false.
bool FWProgrammer::HasStoredInspections(bool create)
{
    if (create) {
        EnsureInspRootFolder();
    }
    if (!ListOnce(kInspRoot, m_inspRootListing)) {
        return false;
    }
    for (const FileEntry& file : m_inspRootListing.files.entries) {
        if (StartsWithNoCase(file.name, "Insp0")) {
            return true;
        }
    }
    return false;
}

// Sends mkdir only if m_sensorFolders lacks the name, and counts the folder as made once the
// awaited reply text is seen.
bool FWProgrammer::EnsureSensorFolder(const std::string& name)
{
    if (m_sensorFolders.Contains(name)) {
        return true;
    }
    std::string reply;
    if (!ShellExchange("mkdir \"/Tffs0/" + name + "\"\n", kValueZero, m_waits.mkdirReplyMs, reply)) {
        return false;
    }
    // Recorded so that HasConfigFolder and later calls here know the folder without listing the
    // flash again.
    m_sensorFolders.push_back(FileEntry("/Tffs0/", ToUpper(name), 0, ""));
    return true;
}

bool FWProgrammer::EnsureInspRootFolder()
{
    return EnsureSensorFolder("InspRoot");
}

bool FWProgrammer::EnsureConfigFolder()
{
    return EnsureSensorFolder("Config");
}

// Builds Config.ini in the local work folder, uploads it and removes the local copy whether or not
// the upload worked. With formatCode 1 the file holds type INP and status 3, which ClassOfStatus
// turns into inspection store 1.
bool FWProgrammer::WriteConfigIni(int32_t formatCode)
{
    // Without a work folder the path is the bare file name; a lone backslash would point at the
    // root of the drive.
    const std::string folder = m_localWorkFolder.empty() ? "" : m_localWorkFolder + "\\";
    const std::string local = LocalPath(folder + kConfigIni);
    lmsx::INIFile ini;
    const bool saved = ini.CreateNewFile(local.c_str()) &&
                       ini.AddEntry("InspectionFormat", "type", FormatText(formatCode)) &&
                       ini.AddEntry("ConversionStatus", "status", "3") && ini.SaveFile();
    // The chain above stops at its first failing step, so a partly made file may be left to
    // remove.
    if (!saved) {
        std::remove(local.c_str());
        m_errorCode = EngineError::kLocalWrite;
        return false;
    }
    EnsureConfigFolder();
    ReportStatus(kOperationUpload, Phase::Start, "", 0, 1);
    FileEntryList upload;
    upload.push_back(FileEntry(folder, kConfigIni, 0, ""));
    const bool uploaded = UploadFiles(upload, kConfigFolder);
    ReportStatus(kOperationUpload, uploaded ? Phase::Done : Phase::Failure, "", uploaded ? 1 : 0, 1);
    std::remove(local.c_str());
    if (uploaded) {
        m_configListing.files.AddIfMissing(kConfigIni);
    }
    return uploaded;
}

// Returns false only for a type entry that is neither INS nor INP, which UpdateFirmware reports as
// an unknown format. With no Config.ini, a failed download or no type entry, it returns true and
// the store stays 0.
bool FWProgrammer::ReadInspectionFormat(PlatformProduct& record)
{
    ReportStatus(kOperationDownload, Phase::Start, "", 0, 100);
    record.SetInspectionStore(0);
    FileEntryList config;
    config.push_back(FileEntry(kConfigFolder, kConfigIni, 0, ""));
    // The folder is checked first: listing one that does not exist would report a failure to the
    // user.
    if (!HasConfigFolder() || !HasConfigIni() || !DownloadFiles(config, m_localWorkFolder)) {
        return true;
    }
    ReportStatus(kOperationDownload, Phase::Done, "", 100, 100);
    const std::string local = LocalPath(m_localWorkFolder + "\\" + kConfigIni);
    lmsx::INIFile ini;
    ini.LoadFile(std::fopen(local.c_str(), "rb"));
    std::remove(local.c_str());
    const lmsx::INIEntry* type = ini.GetEntry("InspectionFormat", "type");
    if (type == nullptr) {
        return true;
    }
    const std::string format = type->GetValue();
    if (format != "INS" && format != "INP") {
        return false;
    }
    const lmsx::INIEntry* status = ini.GetEntry("ConversionStatus", "status");
    const int32_t code = status != nullptr ? sensorAtoi(status->GetValue()) : 0;
    // Status 3, the value WriteConfigIni writes, gets no message. Codes 4 to 9 are reported but
    // fall in the same class as 3.
    if (code >= 4 && code <= 9) {
        ReportStatus(kOperationDownload, Phase::Done,
                     "Previous conversion finished with code, " + std::to_string(code), 100, 100);
    }
    record.SetInspectionStore(ClassOfStatus(format == "INS", status));
    return true;
}

// Config.ini decides if it is there, then the product model, and only then the folders found in
// InspRoot.
void FWProgrammer::DetermineInspectionStore(PlatformProduct& record)
{
    if (HasConfigFolder() && HasConfigIni()) {
        ReadInspectionFormat(record);
        return;
    }
    if (record.IsExtendedInspectionModel()) {
        record.SetInspectionStore(1);
        return;
    }
    const bool locations = HasInspectionLocations(false);
    const bool stored = HasStoredInspections(false);
    // All numbered folders without Insp0 files give 1, folders together with such files give 0,
    // and an incomplete set of folders gives 2.
    record.SetInspectionStore(locations ? (stored ? 0 : 1) : 2);
}

// Writes an INP Config.ini for an old-format product that has none, if its folders or its model
// point to the newer layout. UpdateFirmware calls this before ReadInspectionFormat, which then
// reads the new file.
bool FWProgrammer::PrepareNewLayout(PlatformProduct& record)
{
    if (HasConfigFolder() && HasConfigIni()) {
        return true;
    }
    const bool locations = HasInspectionLocations(true);
    // The second probe runs only after the first succeeded, so it uses the listing already cached.
    const bool onlyLocations = locations && !HasStoredInspections(true);
    if (!onlyLocations && !record.IsExtendedInspectionModel()) {
        return false;
    }
    return record.IsOldFormatProduct() && WriteConfigIni(1);
}

// Compares classes, not values: two different stores on the same side of kSmallInspectionStore
// give 0. A small a with a large b gives 1, the reverse -1; UpdateFirmware passes the sensor's
// store as a and the target's as b.
int FWProgrammer::CompareStorageClass(int32_t a, int32_t b)
{
    const bool smallA = a <= kSmallInspectionStore;
    const bool smallB = b <= kSmallInspectionStore;
    if (smallA == smallB) {
        return 0;
    }
    return smallA ? 1 : -1;
}

}  // namespace flashlane
