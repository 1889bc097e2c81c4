#pragma once
// The engine as the tests drive it: callbacks that record every report, and
// access to what a page's engine sets up itself.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "ScriptedFtpConnection.h"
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

// The engine against a booted sensor: its pauses are recorded and waited, as
// the sensor works at its own pace, except the reboot's fixed countdown,
// which only costs time against the simulated sensor: a tenth of a second a
// second. The restart check after it waits for the sensor with its own
// bound, in real time.
class SensorPacedEngine : public RecordingEngine {
public:
    void ReportStatus(int operation, flashlane::Phase phase, const std::string& text, int position,
                      int total) override
    {
        RecordingEngine::ReportStatus(operation, phase, text, position, total);
        if (operation == flashlane::kOperationRebooting) {
            countingDown_ = phase != flashlane::Phase::Done;
        }
    }
    void Pause(int milliseconds) override
    {
        RecordingEngine::Pause(milliseconds);
        if (countingDown_ && !waitCountdown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            WaitPause(milliseconds);
        }
    }

    // Set by a test of the countdown's own time, which waits it whole.
    bool waitCountdown = false;

protected:
    // A pause outside the countdown; an engine may leave out one more.
    virtual void WaitPause(int milliseconds) { FWProgrammer::Pause(milliseconds); }

private:
    bool countingDown_ = false;
};

// An engine logged in to a scripted shell stand-in, with a scripted FTP
// connection; it leaves without the logout's 2 s wait.
struct EngineSession {
    explicit EngineSession(const ShellReplies& replies) : shell(folder, replies)
    {
        engine.SetShellPort(shell.port());
        engine.SetFtpConnector([this](const std::string&, const flashlane::LoginTexts&, std::string&) {
            auto connection = std::make_unique<ScriptedFtpConnection>();
            ftp = connection.get();
            return std::unique_ptr<flashlane::FtpConnection>(std::move(connection));
        });
        connected = shell.port() > 0 && engine.Connect("127.0.0.1", true);
        engine.reports.clear();
    }
    ~EngineSession() { engine.MarkLoginIncomplete(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    EngineTempFolder folder;
    ScriptedShell shell;
    RecordingEngine engine;
    ScriptedFtpConnection* ftp = nullptr;
    bool connected = false;
};

}  // namespace flashlane_test
