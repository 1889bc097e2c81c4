// Version queries over the sensor's shell and the minimum firmware per product.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"

namespace flashlane {

// One value the console module's ROV prints, with the words of its reports.
struct RovQuery {
    // Sent inside the quotes of the ROV call, as in ROV("FirmwareVersion").
    const char* name;
    // Put into the report texts, as in "Query Firmware Failure".
    const char* subject;
    const char* start;  // the text of its phase-1 report
    const char* reading;
    // Set both when the awaited reply does not come and when it has no value line.
    int32_t error;
};

namespace {

constexpr RovQuery kFirmwareQuery{"FirmwareVersion", "Firmware", "Query Firmware Command",
                                  "Reading Firmware Version from Sensor", 1004};
constexpr RovQuery kProtocolQuery{"ProtocolVersion", "Protocol", "Query Protocol Command",
                                  "Reading Protocol Version from Sensor", 1003};
// The release label's query starts without a text of its own.
constexpr RovQuery kReleaseLabelQuery{"ReleaseLabel", "Release label", "", "Reading Release label from Sensor",
                                      1002};

// Names are compared whole and with their case, so "R8 TARN" and "R8 TARN 1.3" are separate
// products with their own minimum. Keep the array size equal to the number of rows: a larger size
// would add rows with an empty name and a null version.
constexpr std::array<std::pair<std::string_view, const char*>, 13> kMinimumFirmware{{
    {"Kestrel", "1.0.2"},
    {"KestrelQuay", "1.0.2"},
    {"R8 DALE 1.3", "1.1.1"},
    {"R8 DALEQUAY 1.3", "1.1.1"},
    {"R8 TARN", "1.5.0"},
    {"R8 TARN 1.3", "1.3.0"},
    {"R8 FENN", "1.4.0"},
    {"R8 FENN 1.3", "1.2.0"},
    {"R8 MOOR", "1.4.0"},
    {"R8 MOOR 1.3", "1.2.0"},
    {"R8 QUAY", "1.2.0"},
    {"R8 DALE", "1.1.0"},
    {"Vorn", "1.2.2"},
}};

}  // namespace

// Asks ROV for the version and turns to the serial control console only if the ROV lookup fails. A
// ROV that is found but gives no usable value ends the query without that second attempt.
bool FWProgrammer::QueryFirmwareVersion(std::string& version)
{
    constexpr int total = 5;
    if (!m_ftp) {
        ReportStatus(kOperationVersions, Phase::Failure, "Connection to sensor has been lost", 0, 0);
        return false;
    }
    if (!LookupRov(total)) {
        if (QuerySerialControlVersion(version)) {
            ReportStatus(kOperationVersions, Phase::Done, "(Success: Query Firmware)", total, total);
            return true;
        }
        ReportStatus(kOperationVersions, Phase::Failure, "(ROV Lookup Failed)", 0, total);
        // Replaces the more specific code that the serial control attempt may have set, such as
        // 352 or 1004.
        m_errorCode = 306;
        return false;
    }
    ReportStatus(kOperationVersions, Phase::Progress, "Requested Command Available", 1, total);
    // Read into a local first, so that a failed ROV query leaves the caller's version as it was.
    std::string value;
    if (!ReadRovValue(kFirmwareQuery, total, value)) {
        return false;
    }
    version = value;
    ReportStatus(kOperationVersions, Phase::Done, "(Success: Query Firmware)", total, total);
    return true;
}

// Looks up runSerCtrl, starts its console, asks for the version there and leaves again. True does
// not by itself mean that a version was read: if the command is not found or its prompt does not
// appear, version stays unchanged.
bool FWProgrammer::QuerySerialControlVersion(std::string& version)
{
    constexpr int total = 6;
    std::string reply;
    ReportStatus(kOperationVersions, Phase::Start, "", 0, total);
    ReportStatus(kOperationVersions, Phase::Progress, "LKUP 'runSerCtrl'", 1, total);
    if (!ShellExchange("lkup \"runSerCtrl\"\n", kValueZero, m_waits.replyMs, reply)) {
        ReportStatus(kOperationVersions, Phase::Failure, "runSerCtrl Lookup Failed", 0, total);
        m_errorCode = 306;
        return false;
    }
    // The trailing space matters: the lookup command has a quote after the name, so an echo of it
    // does not count as a hit.
    if (reply.find("runSerCtrl ") == std::string::npos) {
        ReportStatus(kOperationVersions, Phase::Done, "", total, total);
        return true;
    }
    ReportStatus(kOperationVersions, Phase::Progress, "Executing 'runSerCtrl'", 1, total);
    // With this prompt awaited, ShellExchange does not go on to wait for the shell's own prompt,
    // which would not come while the console is running.
    if (!ShellExchange("runSerCtrl\n", kSerialConsolePrompt, m_waits.replyMs, reply)) {
        ReportStatus(kOperationVersions, Phase::Done, "", total, total);
        return true;
    }
    // Set as soon as the console has answered; only a successful LeaveSerialControl clears it.
    m_serialConsoleOpen = 1;
    ReportStatus(kOperationVersions, Phase::Progress, "Executing 'runSerCtrl' 'version' Command", 1, total);
    if (!ShellExchange("version\n", kSerialConsolePrompt, m_waits.replyMs, reply)) {
        ReportStatus(kOperationVersions, Phase::Failure, "SerCtrl Shell Prompt Missing", 0, total);
        m_errorCode = 352;
        // The console still reads the shell's lines: leave it, so that the
        // commands that follow reach the shell again.
        LeaveSerialControl(total);
        return false;
    }
    ReportStatus(kOperationVersions, Phase::Progress, "SerCtrl Firmware Command Sent", 1, total);
    ReportStatus(kOperationVersions, Phase::Progress, "Reading Firmware Version from Sensor", 1, total);
    const std::string value = ValueLine(reply);
    if (value.empty()) {
        ReportStatus(kOperationVersions, Phase::Failure, "(Query Firmware Failure:Response Invalid)", 0, total);
        m_errorCode = 1004;
        // If leaving fails too, m_errorCode changes from 1004 to 351.
        LeaveSerialControl(total);
        return false;
    }
    version = value;
    ReportStatus(kOperationVersions, Phase::Done, "(Success: Query Firmware)", total, total);
    // The version is already stored here, so a false from this point can come with a version
    // filled in.
    if (!LeaveSerialControl(total)) {
        return false;
    }
    ReportStatus(kOperationVersions, Phase::Done, "", total, total);
    return true;
}

// Sends q and waits for the reply text of the normal shell. On failure m_serialConsoleOpen stays
// 1, as the console may still be taking the input.
bool FWProgrammer::LeaveSerialControl(int total)
{
    std::string reply;
    ReportStatus(kOperationVersions, Phase::Progress, "Exiting 'runSerCtrl'", 1, total);
    if (!ShellExchange("q\n", kValueZero, m_waits.replyMs, reply)) {
        ReportStatus(kOperationVersions, Phase::Failure, "Default Command Response Missing", 0, total);
        m_errorCode = 351;
        return false;
    }
    m_serialConsoleOpen = 0;
    return true;
}

bool FWProgrammer::QueryProtocolAndReleaseLabel(SensorIdentity& identity)
{
    constexpr int total = 3;
    // Set before the first check, so that each early return leaves a text to show. If only the
    // release label fails, the protocol already read is kept.
    identity.protocol = "Unknown";
    identity.releaseLabel = "Unknown";
    if (!m_ftp) {
        ReportStatus(kOperationVersions, Phase::Failure, "Connection to sensor has been lost", 0, 0);
        return false;
    }
    if (!LookupRov(total)) {
        ReportStatus(kOperationVersions, Phase::Failure, "(ROV Lookup Failed)", 0, total);
        m_errorCode = 306;
        return false;
    }
    ReportStatus(kOperationVersions, Phase::Progress, "Requested Command Available", 1, total);
    std::string protocol;
    if (!ReadRovValue(kProtocolQuery, total, protocol)) {
        return false;
    }
    // Only the leading whole number is kept: "4.2" becomes "4". A text that does not start with a
    // number becomes "0", not "Unknown".
    identity.protocol = std::to_string(LeadingInteger(protocol));
    ReportStatus(kOperationVersions, Phase::Done, "(Success: Query Protocol)", total, total);
    std::string label;
    if (!ReadRovValue(kReleaseLabelQuery, total, label)) {
        return false;
    }
    identity.releaseLabel = label;
    ReportStatus(kOperationVersions, Phase::Done, "(Success: Query Release label)", total, total);
    return true;
}

// The result is whether "ROV " was seen in time. The space keeps the quoted name in the command
// itself from matching.
bool FWProgrammer::LookupRov(int total)
{
    std::string reply;
    ReportStatus(kOperationVersions, Phase::Progress, "Check Command Availability", 1, total);
    return ShellExchange("lkup \"ROV\"\n", "ROV ", m_waits.replyMs, reply);
}

// Sends one ROV call and takes the value line of its reply. It reports the start, the progress and
// any failure; the Done report is left to the caller, which knows when its value is stored.
bool FWProgrammer::ReadRovValue(const RovQuery& query, int total, std::string& value)
{
    const std::string subject = query.subject;
    std::string reply;
    ReportStatus(kOperationVersions, Phase::Start, query.start, 0, total);
    if (!ShellExchange(std::string("ROV(\"") + query.name + "\")\n", kValueZero, m_waits.longReplyMs, reply)) {
        ReportStatus(kOperationVersions, Phase::Failure, "Query " + subject + " Failure", 0, total);
        m_errorCode = query.error;
        return false;
    }
    ReportStatus(kOperationVersions, Phase::Progress, "Query " + subject + " Command Sent", 1, total);
    ReportStatus(kOperationVersions, Phase::Progress, query.reading, 1, total);
    // Assigned before the check, so an empty value line clears the caller's string, while a
    // missing reply leaves it alone.
    value = ValueLine(reply);
    if (value.empty()) {
        ReportStatus(kOperationVersions, Phase::Failure, "(Query " + subject + " Failure:Response Invalid)", 0, total);
        m_errorCode = query.error;
        return false;
    }
    return true;
}

// For a product that is not in the table, version stays untouched and the result is false.
bool FWProgrammer::GetMinimumFirmwareVersion(const std::string& product, lmsx::LMSXVersionObject& version)
{
    for (const auto& [name, minimum] : kMinimumFirmware) {
        if (name == product) {
            version.SetVersion(minimum);
            return true;
        }
    }
    return false;
}

// A product without a minimum is compatible with every target, because the comparison is then
// skipped. The sensor's current version plays no part in the result.
bool FWProgrammer::IsFirmwareCompatible(std::string product, lmsx::LMSXVersionObject /*current*/,
                                        lmsx::LMSXVersionObject target)
{
    lmsx::LMSXVersionObject minimum;
    return !(GetMinimumFirmwareVersion(product, minimum) && target.DoesNumericProceed(minimum));
}

}  // namespace flashlane
