// The sensor-side update service: loading it, bringing the boot ROM to the
// media's version and reprogramming a Kestrel camera head.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"

namespace flashlane {

namespace {

// Ends in a slash because file names are appended to it directly: kRamDisk + kBootRomFile gives
// "/RamDisk0/BOOTROM.BIN", the path quoted in the shell commands below.
const std::string kRamDisk = "/RamDisk0/";
const std::string kBootRomFile = "BOOTROM.BIN";

// One name serves for finding the module on the PC, uploading it, loading it and unloading it, so
// the caller must pass the same r7 to LoadUpdateService and UnloadUpdateService.
std::string ServiceModule(bool r7)
{
    return r7 ? "Flashserve7.out" : "Flashserve.out";
}

// Matched against the whole product text, so "Kestrel 1.3" does not fall under "Kestrel". A
// product missing here has no head to reprogram, and UpdateCameraHead leaves it alone.
constexpr std::array<std::pair<std::string_view, const char*>, 3> kHeadImages{{
    {"Kestrel", "HbMicronMono.bin"},
    {"Kestrel 1.3", "HbIbis.bin"},
    {"Kestrel Color", "HbMicron.bin"},
}};

struct HeadLookup {
    // The symbol as the sensor's shell knows it. The two other texts go into status reports and
    // are never sent.
    const char* name;
    const char* lookupText;
    const char* lookupFailure;
};
// Order matters: UpdateCameraHead calls entry 0 for the HW version and entry 1 for the SW version
// by index. The third is looked up in advance, so that a missing flash routine is noticed before
// an image is uploaded.
constexpr std::array<HeadLookup, 3> kHeadLookups{{
    {"printHwCameraHeadVersion", "LKUP 'printHwCameraHeadVerion", "printfHwCameraHeadVersion Lookup Failed"},
    {"printSwCameraHeadVersion", "LKUP 'printSwCameraHeadVerion", "printfSwCameraHeadVersion Lookup Failed"},
    {"reprogramLatticeHead", "LKUP 'reprogramLatticeHead", "reprogramLatticeHead Lookup Failed"},
}};

// The folder of the running program, where an installed Flashlane keeps
// the update service module; empty when it cannot be found.
std::string ProgramFolder()
{
    // Linux's link to the running executable. The error_code overload turns a failed read into an
    // empty result instead of an exception.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : program.parent_path().string() + "/";
}

// A missing path, an empty one or a failed query all give false without throwing, which lets
// UpdateServicePath pass "" when there is no folder.
bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// A configured folder wins over the program's own. It is returned as it was set, with or without a
// closing slash, and can be empty if neither is known.
std::string FWProgrammer::ServiceFolder() const
{
    return m_serviceFolder.empty() ? ProgramFolder() : m_serviceFolder;
}

// Looks in the media root first, then in the service folder, so a module delivered with the media
// takes precedence. An empty result means neither place has it; the error is left to
// MissingUpdateService.
std::string FWProgrammer::UpdateServicePath(bool r7) const
{
    const std::string module = ServiceModule(r7);
    const std::string inRoot = LocalPath((m_mediaRoot.empty() ? "" : m_mediaRoot + "\\") + module);
    if (IsFile(inRoot)) {
        return inRoot;
    }
    const std::string folder = ServiceFolder();
    // Adds a slash where the folder lacks one: "/opt/x" and "/opt/x/" both give
    // "/opt/x/Flashserve.out". The empty test must come first, since back() on an empty string is
    // undefined.
    const std::string beside = folder.empty() ? "" : LocalPath(folder + (folder.back() == '/' ? "" : "/") + module);
    return IsFile(beside) ? beside : "";
}

// Sets the error code and detail but reports no status. Its constant false lets it close the ||
// chain in CheckUpdateServicePresent.
bool FWProgrammer::MissingUpdateService(bool r7)
{
    const std::string folder = ServiceFolder();
    m_errorCode = EngineError::kServiceModuleMissing;
    m_errorDetail = "The update service module " + ServiceModule(r7) + " is neither beside the program (" + folder +
                    ") nor in the update media folder (" + LocalPath(m_mediaRoot) + ").";
    return false;
}

// Either module is enough to pass. With neither, the detail names the module for r7 == false, and
// the caller reports it.
bool FWProgrammer::CheckUpdateServicePresent()
{
    // The sensor's platform, which picks the module, is not known yet.
    return !UpdateServicePath(false).empty() || !UpdateServicePath(true).empty() || MissingUpdateService(false);
}

// Waits for nothing beyond UploadFiles. When that fails, no Failure status is added here and the
// caller just returns.
bool FWProgrammer::UploadToRamDisk(const std::string& folder, const std::string& name)
{
    ReportStatus(kOperationUpload, Phase::Start, "", 0, 1);
    if (!UploadFiles(OneFile(folder, name), kRamDisk)) {
        return false;
    }
    ReportStatus(kOperationUpload, Phase::Done, "", 1, 1);
    return true;
}

bool FWProgrammer::RemoveFromRamDisk(const std::string& name, const std::string& failure)
{
    ReportStatus(kOperationTemporary, Phase::Start, "", 0, 1);
    if (!DeleteSensorFiles(kOperationTemporary, OneFile(kRamDisk, name))) {
        ReportStatus(kOperationTemporary, Phase::Failure, failure, 1, 1);
        return false;
    }
    ReportStatus(kOperationTemporary, Phase::Done, "", 1, 1);
    return true;
}

// Uploads the module, loads it through the sensor's shell, then proves it usable by finding and
// calling UIGetInterfaceVersion. Rely on version after a true result alone: a rejected number
// below 1 stays in it. Failure positions differ on purpose: 0 when the exchange itself failed, 3
// when a reply came but was not acceptable.
bool FWProgrammer::LoadUpdateService(bool r7, int32_t& version)
{
    constexpr int total = 3;
    version = 0;
    const std::string module = ServiceModule(r7);
    const std::string path = UpdateServicePath(r7);
    if (path.empty()) {
        MissingUpdateService(r7);
        ReportStatus(kOperationService, Phase::Failure, m_errorDetail, 0, total);
        return false;
    }
    // Cuts the module name off the path to get its folder: "/opt/x/Flashserve7.out" has 22
    // characters, the name 15, so the first 7, "/opt/x/", remain.
    if (!UploadToRamDisk(path.substr(0, path.size() - module.size()), module)) {
        return false;
    }
    const auto fail = [this](int32_t error, const char* text, int position) {
        m_errorCode = error;
        ReportStatus(kOperationService, Phase::Failure, text, position, total);
        return false;
    };
    ReportStatus(kOperationService, Phase::Start, "", 0, total);
    ReportStatus(kOperationService, Phase::Progress, "Loading UpdateInterface", 1, total);
    std::string reply;
    // Waits for the bare prefix because a successful ld returns a nonzero module ID; waiting for a
    // zero would miss it.
    if (!ShellExchange("ld(1,1,\"" + kRamDisk + module + "\")\n", "value = ", m_waits.replyMs, reply)) {
        return fail(320, "Load UpdateInterface Failed", 0);
    }
    // A zero result with only the console's reboot command unresolved is a
    // load on a sensor without the serial console module.
    if (reply.find(kValueZero) != std::string::npos && reply.find("Undefined symbol: rbc") == std::string::npos) {
        return fail(320, "(Load Update Interface Failed)", 3);
    }
    ReportStatus(kOperationService, Phase::Progress, "LKUP 'UIGetInterfaceVersion", 1, total);
    if (!ShellExchange("lkup \"UIGetInterfaceVersion\"\n", kValueZero, m_waits.replyMs, reply)) {
        return fail(306, "UIGetInterfaceVersion Lookup Failed", 0);
    }
    // A lookup that finds nothing still completes, so the reply text decides. The trailing space
    // matters: in the command itself the name is followed by a quote, so an echo of it does not
    // count as a match.
    if (reply.find("UIGetInterfaceVersion ") == std::string::npos) {
        return fail(321, "UIGetInterfaceVersion Not Found", 3);
    }
    ReportStatus(kOperationService, Phase::Progress, "UIGetInterfaceVersion", 1, total);
    if (!ShellExchange("UIGetInterfaceVersion\n", "value = ", m_waits.replyMs, reply)) {
        return fail(321, "UIGetInterfaceVersion Failed", 0);
    }
    const size_t at = reply.find("value = ");
    if (at == std::string::npos) {
        return fail(322, "(UIGetInterfaceVersion Result Prefix Missing)", 3);
    }
    // The prefix is 8 characters long. For "value = 3" found at 0, index 8 holds the digit; a
    // reply ending right after the prefix has nothing to parse and gives 322.
    if (at + 8 >= reply.size()) {
        return fail(322, "(UIGetInterfaceVersion Result Too Short)", 3);
    }
    version = LeadingInteger(reply.substr(at + 8));
    if (version < 1) {
        return fail(323, "(UIGetInterfaceVersion Result Invalid)", 3);
    }
    ReportStatus(kOperationService, Phase::Done, "", total, total);
    return true;
}

// Sends unld without waiting for its reply and ignores the result of the deletion, so the caller
// learns of no failure. Needs an open shell, as m_shell is used directly.
void FWProgrammer::UnloadUpdateService(bool r7)
{
    const std::string module = ServiceModule(r7);
    m_shell->ClearBuffer();
    m_shell->SendString("unld(\"" + module + "\")\n");
    DeleteSensorFiles(kOperationTemporary, OneFile(kRamDisk, module));
}

// Installs the media's boot ROM unless the sensor's version and contents both match it. The UI...
// commands belong to the update service, so LoadUpdateService must have succeeded before.
// installed turns true once the image and its version text are both written; it can be true with a
// false result, when the final cleanup fails.
bool FWProgrammer::ProcessBootRom(const std::string& mediaFolder, const std::string& target, bool& installed)
{
    constexpr int total = 5;
    installed = false;
    if (!UploadToRamDisk(mediaFolder, kBootRomFile)) {
        return false;
    }
    const auto fail = [this](int32_t error, const char* text, int position) {
        m_errorCode = error;
        ReportStatus(kOperationBootRom, Phase::Failure, text, position, total);
        return false;
    };
    const std::string image = "(\"" + kRamDisk + kBootRomFile + "\")\n";
    ReportStatus(kOperationBootRom, Phase::Start, "", 0, total);
    ReportStatus(kOperationBootRom, Phase::Progress, "Querying BOOTROM Version", 1, total);
    std::string reply;
    if (!ShellExchange("UIGetBOOTROMVersion\n", kValueZero, m_waits.bootRomReplyMs, reply)) {
        return fail(332, "Query BOOTROM Version Failure", 0);
    }
    // The version is expected between braces in the reply; without any text there, nothing can be
    // compared and the install is not attempted.
    const std::string sensorVersion = TextBetween(reply, '{', '}');
    if (sensorVersion.empty()) {
        return fail(333, "(Query BOOTROM Version Response Invalid)", total);
    }
    // Equal version texts are not enough to skip: the contents are compared as well. A difference,
    // or ForceBootromInstall, falls through to the install below.
    if (sensorVersion == target) {
        ReportStatus(kOperationBootRom, Phase::Progress, "Comparing BOOTROM's", 1, total);
        if (!ShellExchange("UICompareBOOTROMToFile" + image, kValueZero, m_waits.bootRomReplyMs, reply)) {
            return fail(330, "BOOTROM Camparison Failure", 0);
        }
        ReportStatus(kOperationBootRom, Phase::Progress, "Analyzing BOOTROM Comparison", 1, total);
        if (reply.find("BOOTROMS_IDENTICAL") != std::string::npos && !ForceBootromInstall()) {
            ReportStatus(kOperationBootRom, Phase::Done, "BOOTROM's Identical - Installation Skipped", total, total);
            return true;
        }
    }
    ReportStatus(kOperationBootRom, Phase::Progress, "Installing Required BOOTROM", 1, total);
    // The image goes in before the version text is updated. If the install fails, the sensor keeps
    // its old version text instead of claiming the new one.
    if (!ShellExchange("UIInstallBOOTROMFromFile" + image, kValueZero, m_waits.longReplyMs, reply)) {
        return fail(331, "Install Required BOOTROM Failure", 0);
    }
    ReportStatus(kOperationBootRom, Phase::Progress, "Updating BOOTROM Version", 1, total);
    // The version text comes from the media: quoted for the shell, and one
    // that cannot be (a quote or line break in it) is not sent.
    const std::optional<std::string> quoted = ShellQuoted(target);
    if (!quoted || !ShellExchange("UISetBOOTROMVersion(" + *quoted + ")\n", kValueZero, m_waits.bootRomReplyMs, reply)) {
        return fail(334, "Updating BOOTROM Version Failure", 0);
    }
    installed = true;
    ReportStatus(kOperationBootRom, Phase::Done, "", total, total);
    return RemoveFromRamDisk(kBootRomFile, "Install BOOTROM Failed");
}

// The connected sensor's product picks the image, while target supplies just the wanted head
// version. True with updated false means no flash was needed; updated can be true with a false
// result if the image could not be removed afterwards.
bool FWProgrammer::UpdateCameraHead(const std::string& mediaFolder, const SensorIdentity& sensor,
                                    const SensorIdentity& target, bool& updated)
{
    constexpr int total = 6;
    updated = false;
    const char* image = nullptr;
    for (const auto& [product, file] : kHeadImages) {
        if (product == sensor.productId) {
            image = file;
        }
    }
    if (image == nullptr) {
        return true;
    }
    const auto fail = [this](int operation, int32_t error, const std::string& text, int position, int count) {
        m_errorCode = error;
        ReportStatus(operation, Phase::Failure, text, position, count);
        return false;
    };
    ReportStatus(kOperationHeadCheck, Phase::Start, "", 0, total);
    std::string reply;
    for (const HeadLookup& lookup : kHeadLookups) {
        const std::string name = lookup.name;
        ReportStatus(kOperationHeadCheck, Phase::Progress, lookup.lookupText, 1, total);
        if (!ShellExchange("lkup \"" + name + "\"\n", kValueZero, m_waits.replyMs, reply)) {
            return fail(kOperationHeadCheck, 306, lookup.lookupFailure, 0, total);
        }
        if (reply.find(name + " ") == std::string::npos) {
            // The sensor's firmware has no head support: nothing to do.
            ReportStatus(kOperationHeadCheck, Phase::Done, name + " Not Found", total, total);
            return true;
        }
    }
    int32_t versions[2] = {0, 0};
    const char* kinds[2] = {"HW", "SW"};
    for (int i = 0; i < 2; ++i) {
        const std::string kind = kinds[i];
        ReportStatus(kOperationHeadCheck, Phase::Progress, "Querying Camera Head " + kind + " Version", 1, total);
        if (!ShellExchange(std::string(kHeadLookups[i].name) + "\n", kValueZero, m_waits.replyMs, reply)) {
            return fail(kOperationHeadCheck, 370, "Query Camera Head " + kind + " Version Failure", 0, total);
        }
        const std::string value = ValueLine(reply);
        if (value.empty()) {
            return fail(kOperationHeadCheck, 371, "(Query Camera Head " + kind + " Version:Response Invalid)", 0,
                        total);
        }
        versions[i] = LeadingInteger(value);
    }
    // Both numbers must be zero for the head to count as an old one that is left as it is; one
    // nonzero value goes on to the comparison.
    if (versions[0] == 0 && versions[1] == 0) {
        ReportStatus(kOperationHeadCheck, Phase::Done, "Old Camera Head Found - No Updates Required", total, total);
        return true;
    }
    if (versions[0] == target.cameraHeadVersion) {
        ReportStatus(kOperationHeadCheck, Phase::Done, "New Camera Head Versions Match - No Updates Required", total,
                     total);
        return true;
    }
    ReportStatus(kOperationHeadCheck, Phase::Done, "Camera Head Requires Updates", total, total);
    if (!UploadToRamDisk(mediaFolder, image)) {
        return false;
    }
    // Each round pauses for secondMs and then waits up to secondMs for the answer, so 120 rounds
    // last up to about 240 times secondMs.
    constexpr int rounds = 120;
    ReportStatus(kOperationHeadFlash, Phase::Start, "Flashing Camera Head", 1, rounds);
    if (!m_shell) {
        return fail(kOperationHeadFlash, 372, "Flash Camera Head Firmware Failure", 0, rounds);
    }
    // The version queries above ended on the same kValueZero text. Clearing the buffer before
    // sending keeps an earlier answer from passing for the end of the flash.
    m_shell->ClearBuffer();
    m_shell->SendString("reprogramLatticeHead(\"" + kRamDisk + image + "\")\n");
    for (int round = 0; round < rounds && !updated; ++round) {
        Pause(m_waits.secondMs);
        if (m_shell->WaitForText(kValueZero, m_waits.secondMs)) {
            ReportStatus(kOperationHeadFlash, Phase::Done, "Camera Head Flashed Successfully", rounds, rounds);
            updated = true;
        } else {
            ReportStatus(kOperationHeadFlash, Phase::Progress, "Flashing Camera Head", 1, rounds);
        }
    }
    if (!updated) {
        return fail(kOperationHeadFlash, 372, "Flash Camera Head Firmware Failure", 0, rounds);
    }
    return RemoveFromRamDisk(image, "Erase Temporary Camera Head File Failed");
}

}  // namespace flashlane
