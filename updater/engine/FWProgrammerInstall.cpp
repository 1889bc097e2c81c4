// The steps that prepare a sensor for restored inspections and configuration
// and install them.
#include <cstdio>
#include <string>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/TextCase.h"

namespace flashlane {

namespace {

// Drives the sensor by shell commands and file transfers: it stops the running inspection, makes
// or removes flash folders, copies the boot ROM out and sends files up one by one. Shell steps
// hand ShellExchange the text they expect and a wait time, then act on its result. Folder
// conversion first lists what the sensor holds and sends commands only for the differences.
// UploadInstallFiles and ExtractBootRom need m_ftp and report a failure at once without it.
// Failures reach the caller as a false result, mostly with a status report and sometimes a code in
// m_errorCode.
constexpr int kLocations = 12;
const std::string kConvertingFailure = "Converting Directory Structure";

// Location 3 gives "/Tffs0/InspRoot/InspLoc.003/". ConvertDirectoryStructure cuts the bare folder
// name out of this text by position, so a change to the prefix must be made there too.
std::string LocationFolder(int location)
{
    char name[40];
    std::snprintf(name, sizeof name, "/Tffs0/InspRoot/InspLoc.%03d/", location);
    return name;
}

}  // namespace

// Looks the command up in the sensor's shell before calling it. A failed lookup sets code 306,
// while a failed stop leaves m_errorCode as the exchange left it.
bool FWProgrammer::StopInspection()
{
    constexpr int total = 4;
    std::string reply;
    ReportStatus(kOperationInstallMode, Phase::Start, "Attempt Stopping Running Inspection", 0, total);
    ReportStatus(kOperationInstallMode, Phase::Progress, "Check Command Availability", 1, total);
    if (!ShellExchange("lkup \"stop_inspection\"\n", "stop_inspection ", m_waits.replyMs, reply)) {
        ReportStatus(kOperationInstallMode, Phase::Failure, "(Stop Inspection Lookup Failed)", 0, total);
        m_errorCode = 306;
        return false;
    }
    ReportStatus(kOperationInstallMode, Phase::Progress, "Requested Command Available", 1, total);
    ReportStatus(kOperationInstallMode, Phase::Progress, "Attempting to Stop Running Inspection", 1, total);
    if (!ShellExchange("stop_inspection\n", kValueZero, m_waits.longReplyMs, reply)) {
        ReportStatus(kOperationInstallMode, Phase::Failure, "Running Inspection cannot be stopped", 0, total);
        return false;
    }
    ReportStatus(kOperationInstallMode, Phase::Done, "Running Inspection Stopped Successfully", total, total);
    return true;
}

// configOk is written only when the list holds lmsx.cam, and failed is only added to, so the
// caller must set both first; InstallRestoreFiles passes false and 0.
bool FWProgrammer::UploadInstallFiles(FileEntryList list, std::string folder, bool& configOk, int32_t& failed)
{
    if (!m_ftp) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, kLost, 0, 0);
        return false;
    }
    const int32_t total = list.TotalSize();
    m_neededBytes = total;
    ReportStatus(kOperationRestoreInspection, Phase::Start, "Operation started: Uploading Inspection(s) and configuration", 0,
                 total);
    bool configFailed = false;
    for (const FileEntry& entry : list.entries) {
        // One file per call ties each result to its own file, and a failure does not keep the rest
        // from being tried. The source is the local folder, the target the entry's own directory.
        const bool uploaded = UploadFiles(OneFile(folder, entry.name, entry.size), entry.directory);
        if (EqualNoCase(entry.name, "lmsx.cam")) {
            configOk = uploaded;
            configFailed = !uploaded;
        } else if (!uploaded) {
            // Config.ini and ToolsConfig.ini are not singled out, so their failures count among
            // the inspections in the message.
            ++failed;
        }
    }
    std::string text;
    if (!configOk) {
        text += "Failed: Configuration was not install\n";
    }
    if (failed > 0) {
        text += "Failed: " + std::to_string(failed) + " Inspections were not install";
    }
    // A restore whose files did not all go up must not be reported as done;
    // a configuration that was not in the list at all is only mentioned.
    if (configFailed || failed > 0) {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, text, total, total);
        return false;
    }
    ReportStatus(kOperationRestoreInspection, Phase::Done, "Success: Inspection and Configuration Installed\n" + text, total,
                 total);
    return true;
}

// With grow set, the location folders that exist are removed; without it, the missing ones are
// made. The configuration folder follows backupHasConfig first and grow second.
bool FWProgrammer::ConvertDirectoryStructure(bool grow, bool backupHasConfig)
{
    constexpr int total = kLocations;
    std::string reply;
    ReportStatus(kOperationRestoreInspection, Phase::Start, "Started Converting Directory Structure", 0, total);
    // A listing that failed would read as folders that are missing.
    const auto listingFailed = [this] {
        ReportStatus(kOperationRestoreInspection, Phase::Failure, kConvertingFailure, 0, total);
        return false;
    };
    FileEntryList configFiles, configFolders, rootFiles, rootFolders;
    if (!ListSensorFolder(kConfigFolder, configFiles, configFolders)) {
        return listingFailed();
    }
    const bool hasConfigIni = configFiles.Contains("Config.ini");
    // The file has to go before the folder can, since rmdir needs an empty folder.
    if (hasConfigIni) {
        DeleteSensorFiles(kOperationEraseInspections, OneFile(kConfigFolder, "Config.ini"));
    }
    // Sends for example mkdir("/Tffs0/InspRoot/InspLoc.003/") and a newline. The answer stays in
    // reply, from which the loop below builds its error detail.
    const auto folderCommand = [this, &reply](const char* command, const std::string& folder) {
        return ShellExchange(std::string(command) + "(\"" + folder + "\")\n", kValueZero, m_waits.longReplyMs, reply);
    };
    if ((!hasConfigIni || !backupHasConfig) && !ListSensorFolder("/Tffs0/", rootFiles, rootFolders)) {
        return listingFailed();
    }
    // False can also mean that the root was not listed. That happens only when the sensor had a
    // Config.ini and the backup has one, and the next branch then tests hasConfigIni first.
    const bool hasConfigFolder = rootFolders.Contains("Config");
    if (backupHasConfig) {
        if (!hasConfigIni && !hasConfigFolder) {
            folderCommand("mkdir", kConfigFolder);
        }
    } else if (hasConfigIni) {
        // The Config.ini found above proves that the folder exists, so no look at the root listing
        // is needed. This is the one configuration folder command whose failure ends the
        // conversion.
        if (!grow && !folderCommand("rmdir", kConfigFolder)) {
            ReportStatus(kOperationRestoreInspection, Phase::Failure, kConvertingFailure, 0, total);
            return false;
        }
    } else if (!hasConfigFolder && grow) {
        folderCommand("mkdir", kConfigFolder);
    } else if (hasConfigFolder && !grow) {
        folderCommand("rmdir", kConfigFolder);
    }
    // The shell's mkdir of a folder that exists (and rmdir of one that does
    // not) answers -1: only folders that are not yet as wanted get a command.
    FileEntryList inspFiles, locations;
    if (!ListSensorFolder("/Tffs0/InspRoot/", inspFiles, locations)) {
        return listingFailed();
    }
    for (int location = 1; location <= kLocations; ++location) {
        const std::string folder = LocationFolder(location);
        // The prefix "/Tffs0/InspRoot/" is 16 characters long and "InspLoc.003" is 11, which
        // leaves out the closing slash and gives the name as the listing has it.
        const bool present = locations.Contains(folder.substr(16, 11));
        // A folder is already as wanted when it is absent and grow is set, or present and grow is
        // not. It still reports a step, so the progress reaches all 12 locations.
        if (present != grow) {
            ReportStatus(kOperationRestoreInspection, Phase::Progress, kConvertingFailure, 1, total);
            continue;
        }
        // Folders changed before a failure stay changed. A new run lists them afresh and skips
        // them.
        if (!folderCommand(grow ? "rmdir" : "mkdir", folder)) {
            m_errorDetail = std::string(grow ? "rmdir " : "mkdir ") + folder + " answered: " + ValueLine(reply);
            ReportStatus(kOperationRestoreInspection, Phase::Failure, kConvertingFailure, 0, total);
            return false;
        }
        ReportStatus(kOperationRestoreInspection, Phase::Progress, kConvertingFailure, 1, total);
    }
    ReportStatus(kOperationRestoreInspection, Phase::Done, "Completed Directory Structure Conversion", total, total);
    return true;
}

// Leaves BOOTROM.BIN in the local folder and the version text in identity. The version is set only
// after every check has passed, so a failure leaves the old one in place.
bool FWProgrammer::ExtractBootRom(std::string folder, SensorIdentity& identity)
{
    if (!m_ftp) {
        ReportStatus(kOperationBootRom, Phase::Failure, kLost, 0, 0);
        return false;
    }
    int32_t version = 0;
    if (!LoadUpdateService(EqualNoCase(identity.platformPath, "R7Platform"), version)) {
        return false;
    }
    // Keeps the error code and the status report together; the result is always false, so callers
    // can return it directly.
    const auto fail = [this](int32_t error, const char* text, int total) {
        m_errorCode = error;
        ReportStatus(kOperationBootRom, Phase::Failure, text, 0, total);
        return false;
    };
    std::string reply;
    ReportStatus(kOperationBootRom, Phase::Start, "Extract BOOTROM from Sensor", 0, 2);
    // A copy that does not match the boot ROM must not enter a backup.
    if (!ShellExchange("UIExtractBOOTROMToFile(\"/RamDisk0/BOOTROM.BIN\")\n", kValueZero, m_waits.longReplyMs, reply) ||
        reply.find("BOOTROMS_DIFFERENT") != std::string::npos) {
        return fail(335, "Extract BOOTROM Failure", 2);
    }
    ReportStatus(kOperationBootRom, Phase::Progress, "Extract BOOTROM Command Sent", 1, 2);
    if (!DownloadFiles(OneFile("/RamDisk0/", "BOOTROM.BIN"), folder)) {
        // A PC that cannot store the copy is the cause, not the sensor: its
        // code and the file it names stay.
        return fail(m_errorCode == EngineError::kLocalWrite ? EngineError::kLocalWrite : 335,
                    "Extract BOOTROM Failure", 2);
    }
    ReportStatus(kOperationBootRom, Phase::Done, "Success: BOOTROM Extracted", 2, 2);
    ReportStatus(kOperationBootRom, Phase::Start, "Query BOOTROM Version", 0, 3);
    if (!ShellExchange("UIGetBOOTROMVersion\n", kValueZero, m_waits.bootRomReplyMs, reply)) {
        return fail(332, "Query BOOTROM Version Failure", 3);
    }
    ReportStatus(kOperationBootRom, Phase::Progress, "Query BOOTROM Version Command Sent", 1, 3);
    ReportStatus(kOperationBootRom, Phase::Progress, "Reading BOOTROM Version from Sensor", 1, 3);
    // The version is the text between the braces of the answer. An answer without such text is
    // reported as 333, apart from the 332 of a failed query.
    const std::string bootRomVersion = TextBetween(reply, '{', '}');
    if (bootRomVersion.empty()) {
        return fail(333, "(Query BOOTROM Version Response Invalid)", 3);
    }
    ReportStatus(kOperationBootRom, Phase::Done, "Success: Query BOOTROM Version", 3, 3);
    identity.bootRomVersion = CutBootRomText(bootRomVersion);
    // The sensor's temporary copy is removed only here, after the download and the version query;
    // its result does not change the outcome.
    DeleteSensorFiles(kOperationTemporary, OneFile("/RamDisk0/", "BOOTROM.BIN"));
    return true;
}

// Number 0 stands for the script on the RAM disk, any other for a container in flash: 7 gives
// "/Tffs0/InspRoot/Insp0007.ins". The width of three is a minimum, so 1234 gives "Insp01234.ins".
std::string FWProgrammer::ContainerPath(int32_t number)
{
    if (number == 0) {
        return "/RamDisk0/Inspect.tcl";
    }
    char path[64];
    std::snprintf(path, sizeof path, "/Tffs0/InspRoot/Insp0%03d.ins", static_cast<int>(number));
    return path;
}

// Takes both kinds of slash and keeps the last one, so a file name can be appended directly. A
// path without a slash gives an empty text.
std::string FWProgrammer::FolderOf(const std::string& path)
{
    const size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? "" : path.substr(0, last + 1);
}

std::string FWProgrammer::FileNameOf(const std::string& path)
{
    const size_t last = path.rfind('\\');
    return last == std::string::npos ? path : path.substr(last);
}

}  // namespace flashlane
