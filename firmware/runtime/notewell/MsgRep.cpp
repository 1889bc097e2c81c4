// The message reporter.
#include "runtime/notewell/MsgRep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

extern "C" {
// Turns each message into one line of text and routes it by type. LogMsg asks passesFilters first,
// builds the line from task prefix, severity or stamp and the caller's text, then hands it to the
// file writers, the selected destination or both. The setters only change members that the next
// LogMsg reads. ReadUptime replaces the lifetime count that uptime messages raise, so it has to
// run before the first of them or their hours are lost.
const char* msglogfilename = "MessageLog.txt";
}

MsgRep* MsgRep::mInstance_ = nullptr;
const char* const MsgRep::kUptimeLinesFile = "/Tffs0/msgrep_uptime.log";

namespace {

constexpr size_t kMaxLine = 255;
constexpr int kUptimeReadLine = 100;  // 99 characters and the terminator
constexpr const char* kSysLogFile = "sys.log";
// The cumulative uptime log the product manager names.
constexpr const char* kUptimeLogFullPath = "/Tffs0/uptime.log";

// The table is indexed by task id, so its order matters: id 4 gives "{BackMon} : ". It covers ids
// 0 to 12; ids such as 13 have an enable switch but get the fallback text.
const char* taskPrefix(int32_t taskId) {
    static const char* const prefixes[] = {
        "{BackXfer} : ", "{CcpSvr} : ",  "{CommsMgr} : ", "{InspectionMgr} : ", "{BackMon} : ",
        "{Bit} : ",      "{Stq} : ",     "{CamTask} : ",  "{IdleCalc} : ",      "{FastTask} : ",
        "{RCmdTask} : ", "{DataXfer} : ", "{TclTask} : ",
    };
    constexpr int32_t kPrefixed = static_cast<int32_t>(sizeof prefixes / sizeof prefixes[0]);
    if (taskId >= 0 && taskId < kPrefixed) {
        return prefixes[taskId];
    }
    if (taskId == 16) {
        return "{EthernetIP} : ";
    }
    return "Received undefined taskId";
}

// "%im:%2id:%2ih:%2im:%2is : " of the local time (month 0-based, day minus 1), then " ".
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    // 5 March, 14:07:09 comes out as "2m: 4d:14h: 7m: 9s :  ", padded with blanks rather than
    // zeros.
    std::snprintf(stamp, sizeof stamp, "%im:%2id:%2ih:%2im:%2is :  ", local.tm_mon, local.tm_mday - 1,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

}  // namespace

MsgRep::MsgRep()
    : m_infoEnabled(1),
      m_warningEnabled(1),
      m_errorEnabled(1),
      m_msgLogFresh(1),
      m_sysLogFresh(1),
      m_lifetimeHours(0),
      m_uptimeHours(0),
      m_destination(DEST_CONSOLE) {
    m_taskEnabled.fill(1);
}

// Both filters must agree. An id outside the switch table cannot be disabled and goes straight on
// to the severity check, and types without a severity flag, including unknown ones, pass it.
bool MsgRep::passesFilters(int32_t type, int32_t taskId) const {
    if (taskId >= 0 && taskId < kTasks && m_taskEnabled[static_cast<size_t>(taskId)] == 0) {
        return false;
    }
    switch (type) {
    case MSG_INFO:
        return m_infoEnabled != 0;
    case MSG_WARNING:
        return m_warningEnabled != 0;
    case MSG_ERROR:
        return m_errorEnabled != 0;
    default:
        return true;
    }
}

void MsgRep::LogMsg(int32_t type, const char* text, int32_t taskId) {
    if (!passesFilters(type, taskId)) {
        return;
    }
    std::string line = taskPrefix(taskId);
    switch (type) {
    case MSG_INFO:
        line += "Info : ";
        break;
    case MSG_WARNING:
        line += "Warning : ";
        break;
    case MSG_ERROR:
        line += "Error : ";
        break;
    case MSG_TIMESTAMPED:
        line += timeStamp();
        break;
    case MSG_UPTIME:
        // Counts messages, not the number in the text: with 41 lifetime hours read, one uptime
        // line makes 42 and an uptime of 1. A filtered message has already returned and adds
        // nothing.
        ++m_lifetimeHours;
        ++m_uptimeHours;
        line += "Up Time : ";
        break;
    default:
        line += "received undefined error type :";
        break;
    }
    const std::string body = text != nullptr ? text : "";
    // Two characters are held back for the line end, so a cut line still ends in "\r\n". After
    // "{Stq} : Info : ", 15 characters, 238 remain for the text.
    const size_t room = line.size() + 2 < kMaxLine ? kMaxLine - line.size() - 2 : 0;
    line += body.substr(0, room);
    line += "\r\n";
    if (line.size() > kMaxLine) {
        line.resize(kMaxLine);
    }

    // Does not depend on the destination, so errors are written here even with output switched
    // off; an error also goes on to sendToDestination.
    if (type == MSG_ERROR || type == MSG_TIMESTAMPED) {
        writeFreshOrAppend(kSysLogFile, m_sysLogFresh, line.c_str());
    }
    if (type == MSG_UPTIME) {
        writeToFile(kUptimeLinesFile, "w", line.c_str());
    }
    if (type != MSG_TIMESTAMPED && type != MSG_UPTIME) {
        sendToDestination(line.c_str());
    }
}

// Opens and closes the file for each line, so no handle is held between messages. If the open
// fails, the line goes to the console, whatever the destination.
void MsgRep::writeToFile(const char* name, const char* mode, const char* line) {
    FILE* file = ioFopen(name, mode);
    if (file == nullptr) {
        conPrintf("MsgLog file open failed on the following message:\n");
        conPrintf("%s", line);
        return;
    }
    std::fprintf(file, "%s", line);
    std::fclose(file);
}

// The first write after construction replaces the file; later ones append.
void MsgRep::writeFreshOrAppend(const char* name, int32_t& fresh, const char* line) {
    const bool replace = fresh != 0;
    writeToFile(name, replace ? "w" : "a", line);
    if (replace) {
        fresh = 0;
    }
}

void MsgRep::sendToDestination(const char* line) {
    switch (m_destination) {
    case DEST_NONE:
        break;
    case DEST_CONSOLE:
        conPrintf("%s", line);
        break;
    case DEST_MSGLOG_FILE:
        writeFreshOrAppend(msglogfilename, m_msgLogFresh, line);
        break;
    default:
        conPrintf("Received undefined output destination for message\n");
        break;
    }
}

void MsgRep::Enable(int32_t taskId) {
    if (taskId >= 0 && taskId < kTasks) {
        m_taskEnabled[static_cast<size_t>(taskId)] = 1;
    }
}

void MsgRep::Disable(int32_t taskId) {
    if (taskId >= 0 && taskId < kTasks) {
        m_taskEnabled[static_cast<size_t>(taskId)] = 0;
    }
}

// Takes the SET_DEST codes, not Destination values: passing DEST_CONSOLE, which is 1, turns output
// off.
void MsgRep::SetDestination(int32_t code) {
    switch (code) {
    case SET_DEST_CONSOLE:
        m_destination = DEST_CONSOLE;
        break;
    case SET_DEST_MSGLOG_FILE:
        m_destination = DEST_MSGLOG_FILE;
        break;
    default:
        m_destination = DEST_NONE;
        break;
    }
}

void MsgRep::FilterSeverityLevel(int32_t level) {
    // All off first, so that each case only switches on what it lets through and an unknown level
    // leaves all three off.
    m_infoEnabled = 0;
    m_warningEnabled = 0;
    m_errorEnabled = 0;
    switch (level) {
    case LEVEL_ALL:
    case LEVEL_ALL_TOO:
        m_infoEnabled = 1;
        m_warningEnabled = 1;
        m_errorEnabled = 1;
        break;
    case LEVEL_WARNING_AND_ERROR:
        m_warningEnabled = 1;
        m_errorEnabled = 1;
        break;
    case LEVEL_ERROR:
        m_errorEnabled = 1;
        break;
    default:
        break;
    }
}

void MsgRep::ReadUptime() {
    FILE* file = ioFopen(kUptimeLogFullPath, "r");
    if (file == nullptr) {
        m_lifetimeHours = 0;
        return;
    }
    char last[kUptimeReadLine] = "";
    char line[kUptimeReadLine];
    // A line over 99 characters arrives in pieces, and only its last piece is kept.
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::memcpy(last, line, sizeof line);
    }
    std::fclose(file);
    // In "{IdleCalc} : Up Time : 17\r\n" the digits follow the last space, and strtoul stops at
    // the "\r".
    const char* space = std::strrchr(last, ' ');
    // Hours are a 32-bit count: read them unsigned, so a large count cannot overflow.
    m_lifetimeHours = static_cast<int32_t>(std::strtoul(space != nullptr ? space + 1 : last, nullptr, 10));
}

}  // namespace lmsx
