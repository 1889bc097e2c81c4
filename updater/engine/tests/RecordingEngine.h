#pragma once
// The engine as the tests drive it: callbacks that record every report, and
// access to what a page's engine sets up itself.
#include <cstdlib>
#include <memory>
#include <string>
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

// The engine against a booted sensor, on the waits for one: its pauses are
// recorded and waited, as the sensor works at its own pace, except the rest
// of the reboot's fixed countdown once the sensor's log ($LMSX_SENSOR_LOG)
// shows its firmware started again: that part only costs time against the
// simulated sensor. A sensor that does not come back gets the countdown
// whole, and the restart check after it still waits with its own bound.
class SensorPacedEngine : public RecordingEngine {
public:
    SensorPacedEngine() { SetWaits(SensorWaits()); }

    void ReportStatus(int operation, flashlane::Phase phase, const std::string& text, int position,
                      int total) override
    {
        RecordingEngine::ReportStatus(operation, phase, text, position, total);
        if (operation == flashlane::kOperationRebooting) {
            countingDown_ = phase != flashlane::Phase::Done;
            if (phase == flashlane::Phase::Start) {
                bootsBefore_ = Boots();
            }
        }
    }
    void Pause(int milliseconds) override
    {
        RecordingEngine::Pause(milliseconds);
        if (!countingDown_) {
            WaitPause(milliseconds);
        } else if (bootsBefore_ < 0 || Boots() <= bootsBefore_) {
            FWProgrammer::Pause(milliseconds);
        }
    }

protected:
    // A pause outside the countdown; an engine may leave out one more.
    virtual void WaitPause(int milliseconds) { FWProgrammer::Pause(milliseconds); }

public:
    // How often the sensor has started its firmware; -1 without a log.
    static int Boots()
    {
        const char* log = std::getenv("LMSX_SENSOR_LOG");
        if (log == nullptr || *log == '\0') {
            return -1;
        }
        const std::string text = FileBytes(log);
        const std::string line = "lmsx-sensor: firmware started";
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    bool countingDown_ = false;
    int bootsBefore_ = -1;
};

// An engine logged in to a scripted shell stand-in, with a scripted FTP
// connection and the short waits; it leaves without the logout's wait.
// Why a login failed, for a failed assertion's message: the engine's error
// and its failure reports.
inline std::string LoginFailureOf(const RecordingEngine& engine)
{
    std::string text = "error " + std::to_string(engine.GetErrorCode());
    for (const StatusReport& report : engine.Reports(flashlane::Phase::Failure)) {
        text += "; " + report.text;
    }
    return text;
}

struct EngineSession {
    explicit EngineSession(const ShellReplies& replies, const flashlane::EngineWaits& waits = ShortWaits())
        : shell(folder, replies)
    {
        engine.SetWaits(waits);
        engine.SetShellPort(shell.port());
        engine.SetFtpConnector([this](const std::string&, const flashlane::LoginTexts&, std::string&) {
            auto connection = std::make_unique<ScriptedFtpConnection>();
            ftp = connection.get();
            return std::unique_ptr<flashlane::FtpConnection>(std::move(connection));
        });
        connected = shell.port() > 0 && engine.Connect("127.0.0.1", true);
        failure = shell.port() <= 0 ? "the shell stand-in gave no port" : connected ? "" : LoginFailureOf(engine);
        engine.reports.clear();
    }
    // Why the login failed, for a failed assertion's message.
    const std::string& ConnectFailure() const { return failure; }
    ~EngineSession() { engine.MarkLoginIncomplete(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    EngineTempFolder folder;
    ScriptedShell shell;
    RecordingEngine engine;
    ScriptedFtpConnection* ftp = nullptr;
    bool connected = false;
    std::string failure;
};

}  // namespace flashlane_test
