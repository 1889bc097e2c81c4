// FWProgrammer: the shell and FTP queries that identify a sensor and check
// what an operation left on it (boot information, MAC address, the serial
// console, reboot, task list, stored inspections, file keys, verification).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>

#include "boot/modloader/INIFile.h"
#include "engine/BackupManifest.h"
#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"

namespace flashlane {

namespace {

// Puts questions to a connected sensor and judges the text or files that come back. Most methods
// send a shell command through ShellExchange, wait for a given end text and search the reply;
// others list or download files. A failure leaves its reason in m_errorCode, set here or left as
// the failing helper had it, and ReportStatus carries the progress. VerifyInstalledFiles ties
// several parts together: it compares names and sizes first and then has ComputeLocalFileKeys and
// QuerySensorFileKeys fill the keys it compares. The shell methods need an open session, and
// RebootSensor ends it, so further shell work needs a new login.
constexpr int kFileKeyAttempts = 3;
constexpr int kKeyDigits = 32;
// The longest path a file key command carries.
constexpr size_t kMaxShellPath = 260;
// Numbered from 1, so the folders end in 001 to 016; ListInspectionFiles adds one more pass for
// their parent folder.
constexpr int kQueryInspectionLocations = 16;
constexpr const char* kBootInfoSection = "SensorInfo";
// Task listings at most within the bound of the restart check.
constexpr int kTaskListings = 20;

// The tasks of a running sensor; the capture and inspection-log tasks come
// as a pair or not at all.
constexpr const char* kKnownTasks[] = {"TRIGGERTASK", "FASTTASK", "BIT",      "STQ",      "CAMTASK",  "CCPSVR",
                                       "COMMSMGR",    "TCLTASK",  "IDLECALC", "DATAXFER", "BACKXFER", "BACKMON"};

// The FPGA image of the other hardware generation, by hardware id: never on
// the sensor although the installation source holds it.
struct UnusedImage {
    // Compared without regard to case in VerifyInstalledFiles.
    const char* hardwareId;
    const char* image;
};
// An id without a row removes nothing from the source listing. Two ids may share an image, as
// R8Type5 and R8Type15 do.
constexpr UnusedImage kUnusedImages[] = {
    {"R8Type4", "DaleSony3C25.gz"},          {"R8Type24", "DaleSony1C12.gz"},
    {"R8Type11", "GeoPatFindMicron3C25.gz"}, {"R8Type21", "GeoPatFindMicron1C12.gz"},
    {"R8Type5", "GeoPatFindFillFactory3C25.gz"}, {"R8Type15", "GeoPatFindFillFactory3C25.gz"},
    {"R8Type25", "GeoPatFindFillFactory1C12.gz"},
};

// The match is case-sensitive and may lie anywhere in the text. Callers therefore upper-case the
// text first or put a trailing blank into the part to tell two places apart.
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Whether an upper-cased task list shows every known task, and the capture
// and inspection-log tasks both or neither.
bool ListsKnownTasks(const std::string& tasks)
{
    // Comparing the two results gives the pair rule: found and found, or missing and missing, is
    // true; one without the other is false.
    bool running = Contains(tasks, "CAPTURETASK") == Contains(tasks, "INSPLOGTASK");
    for (const char* task : kKnownTasks) {
        // One missing task keeps the result false, and the && then skips the remaining searches.
        running = running && Contains(tasks, task);
    }
    return running;
}

// An INI value of the boot information, or nothing when it is missing.
std::optional<std::string> BootValue(lmsx::INIFile& ini, const char* key)
{
    lmsx::INIEntry* entry = ini.GetEntry(kBootInfoSection, key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // Copied into a string of its own, because the INI object is a local of ReadBootupValues and
    // is gone when the values are used. A key present with an empty value yields an empty string,
    // not nothing.
    return std::string(entry->GetValue());
}

// The 32 characters between "{" and "}" of a file key reply, upper-cased;
// empty when the reply holds none. The search starts behind the echoed
// command line, whose path may hold a brace.
std::string KeyOfReply(const std::string& reply)
{
    // A reply without a line break is searched from its start.
    const size_t echoEnd = reply.find('\n');
    const size_t open = reply.find('{', echoEnd == std::string::npos ? 0 : echoEnd);
    // The opening brace, 32 characters and the closing brace take 34 places. With the opening
    // brace at 10, the key fills 11 to 42, the closing brace must stand at 43 and the reply needs
    // at least 44 characters. The length test comes first so that the index stays inside the
    // reply. The characters between the braces are not examined.
    if (open == std::string::npos || reply.size() - open < kKeyDigits + 2 || reply[open + kKeyDigits + 1] != '}') {
        return "";
    }
    // Local keys are upper-cased too, so both sides compare in one form.
    return ToUpper(reply.substr(open + 1, kKeyDigits));
}

}  // namespace

// Downloads the boot information file, takes product, firmware version and MAC address from it and
// deletes the local copy. A sensor without the file gives true and leaves the identity as it was,
// so true does not mean that a version or a MAC address was found.
bool FWProgrammer::ReadBootupInfo(const std::string& folder, SensorIdentity& identity)
{
    constexpr int total = 3;
    ReportStatus(kOperationDownload, Phase::Start, "", 0, total);
    FileEntryList files, folders;
    if (!ListSensorFolder("/RamDisk0/", files, folders)) {
        ReportStatus(kOperationDownload, Phase::Failure, "(/RamDisk0/ Query File List Failed)", total, total);
        return false;
    }
    ReportStatus(kOperationDownload, Phase::Progress, "", 1, total);
    // A copy, so that the two directory changes below do not reach m_fixed. The test for an empty
    // list protects the access to entries[0] further down.
    FileEntryList bootInfo = m_fixed.bootInformation;
    if (!files.ContainsAll(bootInfo) || bootInfo.empty()) {
        // Older sensors write none.
        ReportStatus(kOperationDownload, Phase::Done, "", total, total);
        return true;
    }
    bootInfo.SetDirectory("/RamDisk0/");
    if (!DownloadFiles(bootInfo, folder)) {
        return false;
    }
    ReportStatus(kOperationDownload, Phase::Done, "", total, total);

    const std::string localName = folder + "\\" + bootInfo.entries[0].name;
    FILE* stream = std::fopen(LocalPath(localName).c_str(), "rb");
    const BootupValues values = ReadBootupValues(stream);
    // The list pointed at the sensor for the download. It must name the local folder before refuse
    // or the last line uses it, since both delete through it.
    bootInfo.SetDirectory(folder + "\\");
    // The local copy goes also when the boot information is refused.
    const auto refuse = [this, &bootInfo](int32_t error) {
        DeleteLocalFiles(bootInfo);
        m_errorCode = error;
        return false;
    };
    const std::optional<std::string>& product = values.product;
    if (!product) {
        return refuse(EngineError::kIdentityIncomplete);
    }
    // An identity that is already valid, as after the module lookup in QuerySensor, is not
    // replaced: the file must name the same product. Otherwise the product named here decides the
    // identity.
    if (identity.IsValid()) {
        if (!EqualNoCase(identity.productId, *product)) {
            return refuse(EngineError::kIdentityProductDiffers);
        }
    } else if (!m_catalogue.LookupProduct(identity, *product)) {
        return refuse(EngineError::kIdentityUnknownProduct);
    }
    // Both values are required before either is stored, so a file with just one of them does not
    // leave half a result.
    if (!values.firmware || !values.mac) {
        return refuse(EngineError::kIdentityIncomplete);
    }
    identity.firmwareVersion.SetVersion(values.firmware->c_str());
    identity.macAddress = *values.mac;
    // A local copy that cannot be deleted fails the call, although the identity has been filled by
    // then.
    return DeleteLocalFiles(bootInfo);
}

// A null stream, from a file that could not be opened, skips the loading and leaves the INI object
// as constructed. Missing values are not judged here; ReadBootupInfo refuses them.
FWProgrammer::BootupValues FWProgrammer::ReadBootupValues(FILE* stream)
{
    lmsx::INIFile ini;
    if (stream != nullptr) {
        ini.LoadFile(stream);
    }
    return {BootValue(ini, "Resource.ProductID"), BootValue(ini, "Resource.FirmwareVersion"),
            BootValue(ini, "Resource.MACAddress")};
}

bool FWProgrammer::QueryMacAddress(std::string& mac)
{
    constexpr int total = 5;
    constexpr int op = kOperationMacAddress;
    const auto fail = [this](int32_t error, const char* text) {
        m_errorCode = error;
        ReportStatus(op, Phase::Failure, text, total, total);
        return false;
    };
    // Cleared first and written again only when MacOfIfShow accepts the address, so a failed query
    // leaves it empty.
    mac.clear();
    ReportStatus(op, Phase::Start, "", 0, total);
    std::string reply;
    // The shell prints a function's return value after its output. Waiting for that text means the
    // interface listing before it has arrived.
    const bool answered = ShellExchange("ifShow\n", "value = 29 = 0x1d", m_waits.replyMs, reply);
    ReportStatus(op, Phase::Progress, "IFSHOW Command Sent", 1, total);
    if (!answered) {
        return fail(EngineError::kShellReply, "ifShow Response Not Received)");
    }
    ReportStatus(op, Phase::Progress, "IFSHOW Response Received", 1, total);
    // The reply is judged once, and the outcome is then reported in the order MacOfIfShow tests
    // it: label, length, format.
    const MacReply read = MacOfIfShow(reply, mac);
    if (read == MacReply::kLabelMissing) {
        return fail(EngineError::kMacAddressReply, "(ifShow MAC Address Label Missing)");
    }
    ReportStatus(op, Phase::Progress, "MAC Address Label Found", 1, total);
    if (read == MacReply::kTooShort) {
        return fail(EngineError::kMacAddressReply, "(ifShow MAC Address Result Length Too Small)");
    }
    ReportStatus(op, Phase::Progress, "Data Length Is Valid", 1, total);
    if (read == MacReply::kFormatInvalid) {
        return fail(EngineError::kMacAddressReply, "(ifShow MAC Address Format Invalid)");
    }
    ReportStatus(op, Phase::Progress, "Format Is Valid", 1, total);
    ReportStatus(op, Phase::Done, "", total, total);
    return true;
}

// Writes the address only together with kMacValid; with the other results the caller's string
// stays untouched.
FWProgrammer::MacReply FWProgrammer::MacOfIfShow(const std::string& reply, std::string& mac)
{
    const std::string label = "Ethernet address is ";
    const size_t at = reply.find(label);
    if (at == std::string::npos) {
        return MacReply::kLabelMissing;
    }
    const std::string rest = reply.substr(at + label.size());
    // An address takes 17 characters, twelve digits and five colons, so 16 or fewer after the
    // label cannot hold one.
    if (rest.size() <= 16) {
        return MacReply::kTooShort;
    }
    const std::string address = ToUpper(rest.substr(0, 17));
    // Colons at every third place and hexadecimal digits between them: a
    // reply cut short ends in the shell's prompt, which is no address.
    for (size_t at = 0; at < address.size(); ++at) {
        // Counted from 0, the colons belong at 2, 5, 8, 11 and 14.
        const bool colon = at % 3 == 2;
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // above 127 may have.
        if (colon ? address[at] != ':' : !std::isxdigit(static_cast<unsigned char>(address[at]))) {
            return MacReply::kFormatInvalid;
        }
    }
    // An all-zero address is handed on as 00:FF:FF:FF:FF:FF, so callers such as QuerySensor
    // compare and store that form.
    mac = address == "00:00:00:00:00:00" ? "00:FF:FF:FF:FF:FF" : address;
    return MacReply::kMacValid;
}

// Opens the serial console, gives it three commands and leaves it again. A sensor without the
// function, or one whose console prompt does not appear, counts as done. Once the console is open,
// a missing answer is a failure and m_serialConsoleOpen stays 1, which tells later code that the
// shell may still be inside the console.
bool FWProgrammer::RunSerialControl()
{
    constexpr int total = 6;
    constexpr int op = kOperationInstallMode;
    ReportStatus(op, Phase::Start, "", 0, total);
    ReportStatus(op, Phase::Progress, "LKUP 'runSerCtrl'", 1, total);
    std::string reply;
    if (!ShellExchange("lkup \"runSerCtrl\"\n", kValueZero, m_waits.replyMs, reply)) {
        m_errorCode = EngineError::kShellReply;
        ReportStatus(op, Phase::Failure, "runSerCtrl Lookup Failed", 0, total);
        return false;
    }
    // The echoed command holds the name followed by a quote; the trailing blank matches the
    // listing's own line instead.
    if (!Contains(reply, "runSerCtrl ")) {
        ReportStatus(op, Phase::Done, "", total, total);  // no console on this sensor
        return true;
    }
    ReportStatus(op, Phase::Progress, "Executing 'runSerCtrl'", 1, total);
    if (!ShellExchange("runSerCtrl\n", kSerialConsolePrompt, m_waits.replyMs, reply)) {
        ReportStatus(op, Phase::Done, "", total, total);
        return true;
    }
    // Set before the first command, so that the failure returns below leave the console marked as
    // open.
    m_serialConsoleOpen = 1;
    // The next command goes out only after the prompt has come back from the one before.
    for (const char* command : {"idle", "tm", "msnap"}) {
        ReportStatus(op, Phase::Progress, std::string("Executing 'runSerCtrl' '") + command + "' Command", 1, total);
        if (!ShellExchange(std::string(command) + "\n", kSerialConsolePrompt, m_waits.replyMs, reply)) {
            m_errorCode = EngineError::kSerialControlPrompt;
            ReportStatus(op, Phase::Failure, "SerCtrl Shell Promp Missing", 0, total);
            return false;
        }
    }
    ReportStatus(op, Phase::Progress, "Exiting 'runSerCtrl'", 1, total);
    // Quitting is confirmed by the shell's return value text rather than the console prompt,
    // because that text appears once runSerCtrl itself has returned.
    if (!ShellExchange("q\n", kValueZero, m_waits.replyMs, reply)) {
        m_errorCode = EngineError::kSerialControlExit;
        ReportStatus(op, Phase::Failure, "Default Command Response Missing", 0, total);
        return false;
    }
    m_serialConsoleOpen = 0;
    ReportStatus(op, Phase::Done, "", total, total);
    return true;
}

// Tries UILogoutAndReboot first and falls back to rbc, or to reboot where rbc is not listed. True
// means that a command was sent, not that the sensor is running again; ConfirmRestart checks that
// after a new login.
bool FWProgrammer::RebootSensor()
{
    constexpr int total = 4;
    constexpr int op = kOperationReboot;
    const auto fail = [this](const char* text) {
        m_errorCode = EngineError::kShellReply;
        ReportStatus(op, Phase::Failure, text, 0, total);
        return false;
    };
    ReportStatus(op, Phase::Start, "", 0, total);
    ReportStatus(op, Phase::Progress, "Sending LKUP Command", 1, total);
    std::string reply;
    const bool listed = ShellExchange("lkup \"UILogoutAndReboot\"\n", kValueZero, m_waits.replyMs, reply);
    ReportStatus(op, Phase::Progress, "Waiting For LKUP Response", 1, total);
    if (!listed) {
        return fail("Default Command Response Missing");
    }
    ReportStatus(op, Phase::Progress, "LKUP Response Received", 1, total);
    bool started = false;
    // The listing names the function followed by a blank; the echoed lookup
    // line holds the name too, followed by a quote.
    if (Contains(reply, "UILogoutAndReboot ")) {
        ReportStatus(op, Phase::Progress, "Sending 'UILogoutAndReboot' Command", 1, total);
        // Text left from the lookup must not be taken for the answer to the reboot call.
        m_shell->ClearBuffer();
        m_shell->SendString("UILogoutAndReboot(2000)\n");
        // The result is a sum of bits, 1, 2 and 4 for the three texts in order. Started together
        // with value 1 gives 3, which is not accepted and leads to the fallback below.
        const int seen = m_shell->WaitForAnyText(m_waits.rebootAnswerMs, "UILogoutAndReboot:  Started.",
                                                 "value = 1 = 0x1", "value = 2 = 0x2");
        // Started (1), value 2 (4) or both; value 1 means it refused.
        started = seen == 1 || seen == 4 || seen == 5;
    }
    if (!started) {
        ReportStatus(op, Phase::Progress, "Sending LKUP Command", 1, total);
        const bool rbcListed = ShellExchange("lkup \"rbc\"\n", kValueZero, m_waits.replyMs, reply);
        ReportStatus(op, Phase::Progress, "Waiting For LKUP Response", 1, total);
        if (!rbcListed) {
            return fail("Command Response Missing");
        }
        ReportStatus(op, Phase::Progress, "LKUP Response Received", 1, total);
        // The trailing blank keeps the echoed lookup line, where a quote follows the name, from
        // counting as a listing.
        const bool console = Contains(reply, "rbc ");
        ReportStatus(op, Phase::Progress, console ? "Sending 'RBC' Command" : "Sending 'REBOOT' Command", 1, total);
        m_shell->ClearBuffer();
        // No answer is awaited, since the restart takes the shell away.
        m_shell->SendString(console ? "rbc\n" : "reboot\n");
    }
    MarkLoginIncomplete();  // the shell is gone: no logout
    Pause(m_waits.afterRebootMs);
    ReportStatus(op, Phase::Done, "", total, total);
    return true;
}

// Repeats the shell's task list until ListsKnownTasks accepts one, for at most 20 listings within
// taskListReplyMs. It needs a logged-in shell and leaves the connection open, so ConfirmRestart
// connects before it and disconnects after it.
bool FWProgrammer::CheckKnownTasks()
{
    constexpr int total = 3;
    constexpr int op = kOperationRestartCheck;
    ReportStatus(op, Phase::Start, "", 0, total);
    // A sensor just restarted may list its tasks before the last of them has
    // started: it is asked again, evenly spread over the bound of the list's
    // reply, until they all show or the bound has passed. A listing's own
    // wait is part of its share, and no wait reaches past the bound, so that
    // the bound holds in time as well as in listings.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_waits.taskListReplyMs);
    // With a bound of 10000 ms each listing gets 500 ms. The lower limit of 1 covers a bound under
    // 20 ms, where the division gives 0.
    const int share = std::max(1, m_waits.taskListReplyMs / kTaskListings);
    // Negative once the moment has passed, so callers clamp the result or test its sign.
    auto msLeft = [&](Clock::time_point until) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    };
    bool answered = false;
    for (int listing = 1; listing <= kTaskListings; ++listing) {
        const auto shareEnds = Clock::now() + std::chrono::milliseconds(share);
        std::string reply;
        // A single listing may use what is left of the whole bound, not just its share; the limit
        // of 1 keeps a zero or negative wait out of the call.
        const bool listed = ShellExchange("i\n", kValueZero, std::max(1, msLeft(deadline)), reply);
        ReportStatus(op, Phase::Progress, "Sending Task Info Command", 1, total);
        // A list that did not come has had the rest of the bound, or the
        // shell is gone.
        if (!listed) {
            break;
        }
        // Separates the two errors at the end. Once one list has come, a later silence is still
        // reported as missing tasks, not as a missing list.
        answered = true;
        ReportStatus(op, Phase::Progress, "Reading Task Info Response", 1, total);
        ReportStatus(op, Phase::Progress, "Checking For Known Tasks", 1, total);
        if (ListsKnownTasks(ToUpper(reply))) {
            ReportStatus(op, Phase::Done, "", total, total);
            return true;
        }
        if (listing == kTaskListings || msLeft(deadline) <= 0) {
            break;
        }
        // After a listing of 120 ms with a share of 500 ms the pause is 380 ms, less if the
        // deadline is nearer. A listing that outlasted its share gives no pause.
        const int rest = std::min(msLeft(shareEnds), msLeft(deadline));
        if (rest > 0) {
            Pause(rest);
        }
    }
    if (!answered) {
        m_errorCode = EngineError::kRestartNoTaskList;
        ReportStatus(op, Phase::Failure, "Task Info Response Missing", 0, total);
        return false;
    }
    m_errorCode = EngineError::kRestartTasksMissing;
    ReportStatus(op, Phase::Failure, "One Or More Know Tasks Not Found", 0, total);
    return false;
}

// Collects the files of 17 folders into one list. False means that an abort was requested; the
// list then holds what had been gathered so far, and no closing status is reported.
bool FWProgrammer::ListInspectionFiles(FileEntryList& list)
{
    constexpr int total = kQueryInspectionLocations + 1;
    constexpr int op = kOperationInspectionFiles;
    list.clear();
    ReportStatus(op, Phase::Start, "", 0, total);
    // A location that cannot be listed only contributes nothing: its error
    // code does not outlive the search.
    const int32_t errorBefore = m_errorCode;
    // Passes 1 to 16 take the numbered folders, so pass 7 lists /Tffs0/InspRoot/InspLoc.007/. Pass
    // 17 lists the parent.
    for (int location = 1; location <= total; ++location) {
        char folder[64];
        if (location <= kQueryInspectionLocations) {
            std::snprintf(folder, sizeof folder, "/Tffs0/InspRoot/InspLoc.%03i/", location);
        } else {
            std::snprintf(folder, sizeof folder, "/Tffs0/InspRoot/");
        }
        ReportStatus(op, Phase::Progress, folder, 1, total);
        FileEntryList files, folders;
        if (ListSensorFolder(folder, files, folders)) {
            list.Append(files);
        }
        m_errorCode = errorBefore;
        // Messages are handled before the abort test in each pass, so an abort takes effect
        // between two listings, not within one.
        PumpMessages();
        if (IsAbortRequested()) {
            return false;
        }
    }
    ReportStatus(op, Phase::Done, "", total, total);
    return true;
}

// The entries must already carry their local folder. Work stops at the first file without a key,
// and entries before it keep theirs.
bool FWProgrammer::ComputeLocalFileKeys(int operation, FileEntryList& list)
{
    const int count = static_cast<int>(list.size());
    for (FileEntry& entry : list.entries) {
        const std::string path = entry.GetFullPath();
        ReportStatus(operation, Phase::Progress, path, 0, count);
        const std::string key = LocalFileKey(LocalPath(path));
        if (key.empty()) {
            m_errorCode = EngineError::kLocalKeyOpen;
            ReportStatus(operation, Phase::Failure, path, 0, count);
            return false;
        }
        entry.key = ToUpper(key);
        ReportStatus(operation, Phase::Progress, path, 1, count);
    }
    return true;
}

// Asks again, up to three times a file, when a complete reply holds no key. A reply that does not
// come at all fails the whole call at once.
bool FWProgrammer::QuerySensorFileKeys(int operation, FileEntryList& list)
{
    const int count = static_cast<int>(list.size());
    for (FileEntry& entry : list.entries) {
        // A key left from earlier must go: the loop below runs only while the key is empty, so an
        // old one would pass as the sensor's answer.
        entry.key.clear();
        const std::string path = entry.GetFullPath();
        // A path the shell would read differently is never sent.
        const std::optional<std::string> quoted = ShellQuoted(path.substr(0, kMaxShellPath));
        // A path that could not be quoted makes no attempt and ends in kSensorKeyMissing below.
        for (int attempt = 0; quoted && attempt < kFileKeyAttempts && entry.key.empty(); ++attempt) {
            ReportStatus(operation, Phase::Progress, path, 0, count);
            std::string reply;
            if (!ShellExchange("UIGenerateFileKey(" + *quoted + ")\n", kValueZero, m_waits.fileKeyReplyMs, reply)) {
                m_errorCode = EngineError::kShellReply;
                ReportStatus(operation, Phase::Failure, path, 0, count);
                return false;
            }
            entry.key = KeyOfReply(reply);
        }
        if (entry.key.empty()) {
            m_errorCode = EngineError::kSensorKeyMissing;
            ReportStatus(operation, Phase::Failure, path, 0, count);
            return false;
        }
        ReportStatus(operation, Phase::Progress, path, 1, count);
    }
    return true;
}

// Compares the installed files on the sensor with the installation source, in rising order of
// cost: names, sizes and, if asked, keys. An empty list passes without a query or a status report.
bool FWProgrammer::VerifyInstalledFiles(const std::string& sourceFolder, const SensorIdentity& identity,
                                        const FileEntryList& installed, bool withKeys)
{
    if (installed.empty()) {
        return true;
    }
    constexpr int op = kOperationVerifyInstalled;
    const int total = 2 * static_cast<int>(installed.size()) + (withKeys ? 7 : 6);
    const auto step = [this, total](const std::string& text) {
        ReportStatus(op, Phase::Progress, text, 1, total);
    };
    // kNone means that the helper has already recorded the reason, which must not be overwritten.
    const auto fail = [this, total](int32_t error, const std::string& text) {
        if (error != EngineError::kNone) {
            m_errorCode = error;
        }
        ReportStatus(op, Phase::Progress, text, 0, total);
        return false;
    };
    ReportStatus(op, Phase::Start, "", 0, total);
    step("Obtaining Sensor File Information");
    FileEntryList sensorFiles, sensorFolders;
    if (!ListSensorFolder("/Tffs0/", sensorFiles, sensorFolders)) {
        ReportStatus(op, Phase::Failure, "Query Sensor File Information Failed", 0, total);
        return false;
    }
    step("Verifying Updated Files Exist In Sensor");
    if (!sensorFiles.ContainsAll(installed)) {
        return fail(EngineError::kVerifyMissingOnSensor, "Sensor Missing Updated Files");
    }
    // Starts from the installed names, so other files on the sensor play no part. Sizes come from
    // the listing just read, and the directory is needed later for the key queries.
    FileEntryList sensorView = installed;
    sensorView.CopySizesFrom(sensorFiles);
    sensorView.SetDirectory("/Tffs0/");

    step("Obtaining Installation Source File Information");
    FileEntryList sourceFiles;
    if (!ListLocalFolder(sourceFolder, sourceFiles)) {
        return fail(EngineError::kNone, "Obtaining Installation Source File Info Failed");
    }
    // The removal affects only this listing, not the folder. For R8Type5 it drops
    // GeoPatFindFillFactory3C25.gz, so an installed list naming that image fails the next check.
    for (const UnusedImage& unused : kUnusedImages) {
        if (EqualNoCase(identity.hardwareId, unused.hardwareId)) {
            sourceFiles.Remove(unused.image);
        }
    }
    step("Verifying Updated Files Part Of Installation Source");
    if (!sourceFiles.ContainsAll(installed)) {
        return fail(EngineError::kVerifyNotInSource, "Updated Files Out Of Synch With Installation Source");
    }
    FileEntryList sourceView = installed;
    sourceView.CopySizesFrom(sourceFiles);
    sourceView.SetDirectory(sourceFolder);

    step("Verifying Sensor + Source File Lists Match");
    if (!sensorView.ContainsAll(sourceView)) {
        return fail(EngineError::kVerifyListsDiffer, "Sensor + Source File List Comparison Failed");
    }
    step("Verifying Sensor vs Souce File Sizes Match");
    std::string failed;
    // On a mismatch, failed carries the text that is added to the message.
    if (!sensorView.AllSizesMatch(sourceView, failed)) {
        return fail(EngineError::kVerifySizesDiffer, "Sensor vs Source File Size Comparison Failed: " + failed);
    }
    // Each key costs at least one shell exchange, so keys are read after the cheaper comparisons
    // have passed.
    if (withKeys) {
        step("Obtaining Local File Checksums");
        if (!ComputeLocalFileKeys(op, sourceView)) {
            return fail(EngineError::kNone, "Obtain Local File Checksums Failed");
        }
        step("Obtaining Sensor File Checksums");
        if (!QuerySensorFileKeys(op, sensorView)) {
            return fail(EngineError::kNone, "Obtain Sensor File Checksums Failed");
        }
        step("Verifying Sensor vs Source File Checksums");
        // Both lists now hold upper-case keys, filled by the two calls above.
        if (!sensorView.AllKeysMatch(sourceView, failed)) {
            return fail(EngineError::kKeyMismatch, "Sensor vs Source File Checksum Mismatch: " + failed);
        }
    }
    ReportStatus(op, Phase::Done, "", total, total);
    return true;
}

}  // namespace flashlane
