#pragma once
// The engine as the tests drive it: callbacks that record every report, and
// access to what a page's engine sets up itself.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FWProgrammer.h"

namespace flashlane_test {

struct StatusReport {
    int operation;
    flashlane::Phase phase;
    std::string text;
    int position;
    int total;
};

class RecordingEngine : public flashlane::FWProgrammer {
public:
    bool ConfirmInspectionLoss(int, flashlane::FileEntryList) override { return true; }
    void ReportStatus(int operation, flashlane::Phase phase, const std::string& text, int position, int total) override
    {
        reports.push_back({operation, phase, text, position, total});
    }
    void ReportOperation(int, int, const std::string&) override {}
    void PumpMessages() override { ++pumps; }
    void RegisterTemporaryFile(const std::string&, const std::string&) override {}
    bool IsAbortRequested() override { return abortAfterPumps >= 0 && pumps >= abortAfterPumps; }
    bool VerifyBackupFiles(flashlane::FileEntryList, flashlane::FileEntryList) override { return true; }
    using flashlane::FWProgrammer::MarkLoginIncomplete;
    // The engine's own pauses are recorded, not waited.
    void Pause(int milliseconds) override { pauses.push_back(milliseconds); }

    // An FTP connection of the test's in place of a connected one.
    void UseFtp(std::unique_ptr<flashlane::FtpConnection> ftp) { m_ftp = std::move(ftp); }
    void SetNeededBytes(int32_t bytes) { m_neededBytes = bytes; }

    // The reports of one phase, in order.
    std::vector<StatusReport> Reports(flashlane::Phase phase) const
    {
        std::vector<StatusReport> found;
        for (const StatusReport& report : reports) {
            if (report.phase == phase) {
                found.push_back(report);
            }
        }
        return found;
    }

    std::vector<StatusReport> reports;
    std::vector<int> pauses;
    int pumps = 0;
    int abortAfterPumps = -1;  // IsAbortRequested turns true after that many pumps
};

}  // namespace flashlane_test
