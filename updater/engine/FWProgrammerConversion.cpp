// The stored-inspection format conversion on the sensor: starting it through
// the update service and polling its status until it ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"

namespace flashlane {

namespace {

// Has the sensor convert its stored inspections to another format and follows the run over the
// shell. ConvertInspections compares the format classes of two identities, sends the up or down
// command through StartConversion, then pairs QueryConversionStatus, which sends the status
// command, with ReadConversionStatus, which collects and parses the reply. The query must come
// first, as it clears the shell's buffer of older text. The last count and the number of stalled
// polls live in the polling loop and are passed by reference from poll to poll.
constexpr int kMaxPolls = 3000;
// Counts failures in a row: a poll that reads kRunning sets the count back to 0.
constexpr int kMaxFailedPolls = 100;
constexpr int kStartWaits = 120;
constexpr int kReplyChecks = 10;
// The length of the shortest reply that can hold three counts, such as "{2-0-5}".
constexpr size_t kMinimumReply = 7;
const std::string kStatusCommand = "get_conversion_status()\n";

enum ConversionStatus : int32_t {
    kRunning = 2,
    kFinished = 3,
    kFirstFailure = 4,   // folders, directory, configuration folder
    kLastPartial = 9,    // 7-9: some inspections or the camera settings were lost
};

std::string Formatted(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int32_t Clamped(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// True means converted or nothing to convert; a failed start, a failure code, too many unreadable
// replies or too many polls give false.
bool FWProgrammer::ConvertInspections(const SensorIdentity& sensor, const SensorIdentity& target)
{
    ReportStatus(kOperationOptimize, Phase::Start, "Initializing inspection conversion.", 0, 150);
    const int32_t from = sensor.GetInspectionFormatClass();
    const int32_t to = target.GetInspectionFormatClass();
    // Tested before the comparison below, or two unknown classes (0 and 0) would pass as "No
    // conversion necessary."
    if (to == 0) {
        ReportStatus(kOperationOptimize, Phase::Failure, "Unknown target inspection type.", 0, 100);
        return false;
    }
    if (from == to) {
        ReportStatus(kOperationOptimize, Phase::Done, "No conversion necessary.", 100, 100);
        return true;
    }
    if (!(to == 2 ? RunUpConversion() : RunDownConversion(target))) {
        return false;
    }
    // Set as soon as the conversion has started, so it stays set when a later poll ends in
    // failure.
    m_rebootNeeded = 1;
    ReportStatus(kOperationOptimize, Phase::Progress, "Starting inspection conversion.", 1, 150);

    int32_t last = -1;
    int32_t stalled = 0;
    int failed = 0;
    for (int polls = 0;;) {
        if (failed == kMaxFailedPolls) {
            ReportStatus(kOperationOptimize, Phase::Failure, "Conversion errored out.", 0, 100);
            return false;
        }
        Pause(m_waits.conversionPollMs);
        const int32_t status = QueryConversionStatus() ? ReadConversionStatus(last, stalled) : -1;
        if (status == kRunning) {
            failed = 0;
        } else if (status == kFinished) {
            ReportStatus(kOperationOptimize, Phase::Done, "Conversion successful.", 100, 100);
            return true;
        } else if (status >= kFirstFailure && status <= kLastPartial) {
            // A partial failure (7-9) lost inspections or the camera
            // settings: the update must not carry on as if all were well.
            ReportStatus(kOperationOptimize, Phase::Failure, Formatted("Conversion finshed with code %d.", status),
                         100, 100);
            return false;
        } else {
            // Counts a query that was not sent, a reply that did not arrive or parse (-1), and
            // codes outside 2 to 9.
            ++failed;
        }
        if (++polls == kMaxPolls) {
            ReportStatus(kOperationOptimize, Phase::Failure,
                         failed == kMaxFailedPolls ? "Conversion errored out." : "Conversion timed out.", 0, 100);
            return false;
        }
    }
}

bool FWProgrammer::RunUpConversion()
{
    return StartConversion("run_up_conversion()\n");
}

bool FWProgrammer::RunDownConversion(const PlatformProduct& record)
{
    return StartConversion("run_down_conversion(" + std::to_string(record.maxInspectionStore) + ")\n");
}

// Waits for kValueZero in up to 120 rounds and reports progress between them, so a slow start does
// not look like a hang.
bool FWProgrammer::StartConversion(const std::string& command)
{
    if (!m_shell) {
        return false;
    }
    m_shell->ClearBuffer();
    m_shell->SendString(command);
    for (int wait = 1; wait <= kStartWaits; ++wait) {
        if (m_shell->WaitForText(kValueZero, m_waits.secondMs)) {
            return true;
        }
        if (wait < kStartWaits) {
            ReportStatus(kOperationOptimize, Phase::Progress, "Initializing inspection conversion.", 1, 120);
        }
    }
    ReportStatus(kOperationOptimize, Phase::Failure, "Failed to initialize inspection conversion.", 0, 100);
    return false;
}

bool FWProgrammer::QueryConversionStatus()
{
    if (!m_shell) {
        return false;
    }
    m_shell->ClearBuffer();
    return m_shell->SendString(kStatusCommand);
}

// Returns the status the sensor sent, or -1 when no usable reply came within ten checks. The two
// references change only after a reply that parsed.
int32_t FWProgrammer::ReadConversionStatus(int32_t& lastConverted, int32_t& stalledPolls)
{
    bool arrived = false;
    for (int check = 0; check < kReplyChecks && !arrived; ++check) {
        arrived = m_shell && m_shell->GetBufferLength() >= kMinimumReply;
        if (!arrived) {
            Pause(m_waits.conversionPollMs);
        }
    }
    if (!arrived) {
        return -1;
    }
    std::vector<char> buffer(kReplyBuffer);
    size_t count = kReplyBuffer;
    m_shell->ReadBuffer(buffer.data(), buffer.size(), count);
    int status = -1, done = -1, total = -1;
    if (!ConversionCounts(std::string(buffer.data(), count), status, done, total)) {
        return -1;
    }
    // The counts come from the sensor: the arithmetic is kept within 32 bits.
    const Phase phase = lastConverted == -1 ? Phase::Start : Phase::Progress;
    const int64_t advance =
        std::max<int64_t>(100 * (static_cast<int64_t>(done) - lastConverted) - stalledPolls, 1);
    ReportStatus(kOperationOptimize, phase, "Converted " + std::to_string(done) + " out of " + std::to_string(total) + ".",
                 Clamped(advance), Clamped(100 * static_cast<int64_t>(total)));
    // Each stalled poll reports an advance of 1, which the next real advance takes back. With
    // lastConverted at 3, two polls that still read 3 report 1 and 1; a poll that then reads 4
    // reports 100 - 2 = 98, so one inspection adds 100 in total.
    if (lastConverted < done) {
        stalledPolls = 0;
        lastConverted = done;
    } else {
        stalledPolls = Clamped(static_cast<int64_t>(stalledPolls) + 1);
    }
    return status;
}

// Skips whatever precedes the first brace; "{2-3-10}" gives status 2, done 3, total 10. On false
// the outputs may be partly set, and the caller drops them.
bool FWProgrammer::ConversionCounts(const std::string& reply, int& status, int& done, int& total)
{
    const size_t open = reply.find('{');
    return open != std::string::npos && std::sscanf(reply.c_str() + open, "{%d-%d-%d}", &status, &done, &total) == 3;
}

}  // namespace flashlane
