#pragma once
// What the tests of the update operations share: a recording engine that
// logs in to a shell stand-in with a reply table, whose received lines can
// be read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "ScriptedFtpConnection.h"
#include "engine/FWProgrammer.h"

namespace flashlane_test {

// A folder, made once per test program, with stand-ins of both update
// service modules: the program folder of the engines below, so that no
// build output decides whether a test finds the module.
inline const std::string& StandInServiceFolder()
{
    static const EngineTempFolder folder;
    static const bool laidOut = (folder.Write("Flashserve.out", "service module"),
                                 folder.Write("Flashserve7.out", "older platform's service module"), true);
    (void)laidOut;
    return folder.path();
}

// A recording engine whose waits are all twenty times shorter and whose
// pauses pass, so that a stand-in's replies still arrive between the steps.
class UpdateRecordingEngine : public RecordingEngine {
public:
    UpdateRecordingEngine()
    {
        SetServiceFolder(StandInServiceFolder());
        SetWaits(ShortWaits());
    }

    ~UpdateRecordingEngine() override { DropConnection(); }

    // Logs in to a stand-in's shell on the port, with a scripted FTP
    // connection (ftp, valid while connected); the reports start afresh.
    // A failed login says why in connectFailure.
    bool ConnectTo(int port)
    {
        SetFtpConnector([this](const std::string&, const flashlane::LoginTexts&, std::string&) {
            auto connection = std::make_unique<ScriptedFtpConnection>();
            ftp = connection.get();
            return std::unique_ptr<flashlane::FtpConnection>(std::move(connection));
        });
        SetShellPort(port);
        const bool connected = Connect("127.0.0.1", true);
        connectFailure = connected ? "" : LoginFailureOf(*this);
        reports.clear();
        return connected;
    }
    // Closes the connection without the logout and its 2 s wait.
    void DropConnection()
    {
        MarkLoginIncomplete();
        Disconnect();
        ftp = nullptr;
    }
    std::vector<StatusReport> ReportsOf(int operation) const
    {
        std::vector<StatusReport> found;
        for (const StatusReport& report : reports) {
            if (report.operation == operation) {
                found.push_back(report);
            }
        }
        return found;
    }
    bool Reported(flashlane::Phase phase, const std::string& text) const
    {
        for (const StatusReport& report : reports) {
            if (report.phase == phase && report.text == text) {
                return true;
            }
        }
        return false;
    }
    int PausedMs() const
    {
        int total = 0;
        for (int pause : pauses) {
            total += pause;
        }
        return total;
    }
    void Pause(int milliseconds) override
    {
        RecordingEngine::Pause(milliseconds);
        FWProgrammer::Pause(milliseconds);
    }

    ScriptedFtpConnection* ftp = nullptr;
    std::string connectFailure;
};

// A scripted sensor and an engine logged in to it (shell and a stand-in FTP
// connection), for one case; the engine goes first, then the stand-in, then
// the folder. The engine may be a test's subclass of the recording engine.
template <class Engine = UpdateRecordingEngine>
struct BasicScriptedSession {
    explicit BasicScriptedSession(const std::string& json) : shell(folder, json)
    {
        connected = shell.port() > 0 && engine.ConnectTo(shell.port());
    }
    // Why the login failed, for a failed assertion's message.
    std::string ConnectFailure() const
    {
        return shell.port() > 0 ? engine.connectFailure : "the shell stand-in gave no port";
    }
    EngineTempFolder folder;
    ScriptedShell shell;
    Engine engine;
    bool connected = false;
};
using ScriptedSession = BasicScriptedSession<>;

// A JSON string literal of the text (quotes, backslashes, CR and LF escaped).
inline std::string JsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\r': quoted += "\\r"; break;
        case '\n': quoted += "\\n"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

// One line of the reply table: the command line and its replies.
struct ShellRule {
    ShellRule(std::string commandLine, std::vector<std::string> answers, bool withPrompt = true,
              std::string members = "")
        : line(std::move(commandLine)), replies(std::move(answers)), prompt(withPrompt), extra(std::move(members))
    {
    }
    std::string line;
    std::vector<std::string> replies;
    bool prompt = true;
    std::string extra;  // further JSON members, e.g. "\"reboot\": true"
};

// The stand-in's reply table: each command line with its replies.
inline std::string ShellScript(const std::vector<ShellRule>& rules)
{
    std::string json = "{";
    for (size_t i = 0; i < rules.size(); ++i) {
        json += (i > 0 ? ", " : "") + JsonText(rules[i].line) + ": {\"replies\": [";
        for (size_t r = 0; r < rules[i].replies.size(); ++r) {
            json += (r > 0 ? ", " : "") + JsonText(rules[i].replies[r]);
        }
        json += "]";
        if (!rules[i].prompt) {
            json += ", \"prompt\": false";
        }
        if (!rules[i].extra.empty()) {
            json += ", " + rules[i].extra;
        }
        json += "}";
    }
    return json + "}";
}

// A lookup's reply as the shell lists a symbol that is there.
inline std::string Listed(const std::string& name)
{
    return name + "                 0x00123456 text     (Flashserve.out)\r\nvalue = 0 = 0x0\r\n";
}
inline const std::string kValueZeroLine = "value = 0 = 0x0\r\n";

// The boot information file a sensor writes to its RAM disk.
inline std::string BootInfo(const std::string& product, const std::string& firmware, const std::string& mac)
{
    return "[SensorInfo]\nResource.ProductID=" + product + "\nResource.FirmwareVersion=" + firmware +
           "\nResource.MACAddress=" + mac + "\n";
}

// The shell of a sensor without the serial console, with ROV and ifShow, as
// the sensor query meets it.
inline std::vector<ShellRule> QuerySensorShell(const std::string& firmware)
{
    return {
        {"lkup \"runSerCtrl\"", {kValueZeroLine}},
        {"ifShow", {"fec (unit number 0):\r\n  Ethernet address is 00:1a:2b:3c:4d:5e\r\nvalue = 29 = 0x1d\r\n"}},
        {"lkup \"ROV\"", {Listed("ROV")}},
        {"ROV(\"ProtocolVersion\")", {"3\r\n" + kValueZeroLine}},
        {"ROV(\"ReleaseLabel\")", {"R2.4\r\n" + kValueZeroLine}},
        {"ROV(\"FirmwareVersion\")", {firmware + "\r\n" + kValueZeroLine}},
    };
}

// Puts the given files ("/Tffs0/NAME" or "/RamDisk0/NAME" to content) on a
// scripted sensor's FTP connection, listed as its FTP server lists them.
inline void AddSensorFiles(ScriptedFtpConnection& connection, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, content] : files) {
        const size_t slash = path.find_last_of('/');
        const std::string size = std::to_string(content.size());
        connection.listings[path.substr(0, slash + 1)].push_back(
            std::string(8 - std::min<size_t>(8, size.size()), ' ') + size + "    JAN-01-2000  12:00:00  " +
            path.substr(slash + 1));
        connection.files[path] = content;
    }
    connection.listings.try_emplace("/Tffs0/");
    connection.listings.try_emplace("/RamDisk0/");
}

// An FTP connection to a sensor with the given files (see AddSensorFiles).
inline std::unique_ptr<ScriptedFtpConnection> SensorFilesConnection(const std::map<std::string, std::string>& files)
{
    auto connection = std::make_unique<ScriptedFtpConnection>();
    AddSensorFiles(*connection, files);
    return connection;
}

// Update media of the product "R8 QUAY" under the folder's "Media" (the
// media root "C:\Media" with the folder as the PC's drive): the given media
// control file, the core files, the product module and the update service.
inline void WriteQuayMedia(const EngineTempFolder& pc, const std::string& control)
{
    const std::string media = "Media/R8Platform/R8QUAY/";
    std::filesystem::create_directories(pc.File(media));
    pc.Write(media + "Version.txt", control);
    for (const char* name : {"VXWORKS", "VXWORKS.SYM", "InstallFlashFiles", "insprootcpy2cam"}) {
        pc.Write(media + name, std::string(4000, 'm'));
    }
    WriteGzipped(pc, media + "R8Quay.gz", std::string(4000, 'm'));
    pc.Write("Media/Flashserve.out", std::string(100, 's'));
}

// A sensor's serial-control console, which the sensor query puts through
// idle (stopping the inspection, a change written into the camera file),
// tm and msnap before it leaves it.
inline std::vector<ShellRule> SerialConsoleRules()
{
    const std::string prompt = "\r\n >";
    return {{"lkup \"runSerCtrl\"", {Listed("runSerCtrl")}},
            {"runSerCtrl", {"Serial control" + prompt}, false},
            {"idle", {prompt}, false},
            {"tm", {prompt}, false},
            {"msnap", {prompt}, false},
            {"q", {kValueZeroLine}}};
}

}  // namespace flashlane_test
