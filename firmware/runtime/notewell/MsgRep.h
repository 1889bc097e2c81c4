#pragma once
// MsgRep: the message reporter. Formats diagnostic lines of the tasks (task
// prefix, severity or stamp, text), filters them by task and severity and
// sends them to the console, the message-log file, "sys.log" or its uptime
// file. Served from the shell; it takes no lock (one caller at a time).
#include <array>
#include <cstdint>

namespace lmsx {

extern "C" {
// Name of the message-log file, "MessageLog.txt" at load; settable from the shell.
extern const char* msglogfilename;
}

class MsgRep {
public:
    // LogMsg types.
    enum MessageType : int32_t {
        MSG_INFO = 0,
        MSG_WARNING = 1,
        MSG_ERROR = 2,
        MSG_TIMESTAMPED = 3,  // only to "sys.log"
        MSG_UPTIME = 4,       // only to the reporter's uptime file
    };
    // Destinations held by the reporter; SetDestination takes the codes below.
    enum Destination : int32_t { DEST_NONE = 0, DEST_CONSOLE = 1, DEST_MSGLOG_FILE = 2 };
    static constexpr int32_t SET_DEST_CONSOLE = 2410;
    static constexpr int32_t SET_DEST_MSGLOG_FILE = 2411;
    // FilterSeverityLevel levels.
    static constexpr int32_t LEVEL_ALL = 2401;
    static constexpr int32_t LEVEL_WARNING_AND_ERROR = 2402;
    static constexpr int32_t LEVEL_ERROR = 2403;
    static constexpr int32_t LEVEL_ALL_TOO = 2404;
    static constexpr int kTasks = 20;

    // Where uptime lines (type 4) go: a file of the reporter's own, so that
    // they never replace the cumulative count kept in "/Tffs0/uptime.log".
    static const char* const kUptimeLinesFile;

    // Created once by the start-up code.
    static MsgRep* mInstance_;

    // Every task and severity enabled, both files fresh, counts 0, output to the console.
    MsgRep();

    // Formats and sends one line (at most 255 characters; a longer text is
    // cut). taskId is a TASK_ID; ids without a prefix start the line with
    // "Received undefined taskId".
    void LogMsg(int32_t type, const char* text, int32_t taskId);
    // Ids outside 0..19 are ignored.
    void Enable(int32_t taskId);
    void Disable(int32_t taskId);
    // 2410 console, 2411 message-log file, anything else no output.
    void SetDestination(int32_t code);
    // 2401/2404 all severities, 2402 warnings and errors, 2403 errors, any other none.
    void FilterSeverityLevel(int32_t level);
    // Lifetime hours from the cumulative uptime log "/Tffs0/uptime.log": the
    // number after the last space of its last line, or at the line's start
    // when it has none; 0 when the file cannot be read.
    void ReadUptime();
    int32_t GetLifeTimeHourCount() const { return m_lifetimeHours; }
    int32_t GetUpTimeHourCount() const { return m_uptimeHours; }

private:
    bool passesFilters(int32_t type, int32_t taskId) const;
    void writeToFile(const char* name, const char* mode, const char* line);
    void writeFreshOrAppend(const char* name, int32_t& fresh, const char* line);
    void sendToDestination(const char* line);

    int32_t m_infoEnabled;
    int32_t m_warningEnabled;
    int32_t m_errorEnabled;
    int32_t m_msgLogFresh;
    int32_t m_sysLogFresh;
    int32_t m_lifetimeHours;
    int32_t m_uptimeHours;
    int32_t m_destination;
    std::array<int32_t, kTasks> m_taskEnabled;
};

}  // namespace lmsx
