// The numbered system errors and their flash logs.
#include "runtime/portstead/SystemError.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_Variant.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemErrorCodes.h"
#include "runtime/portstead/SystemTimer.h"
#include "runtime/portstead/SystemUptime.h"
#include "runtime/rootwork/TaskList.h"
#include "board/AtomicFile.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

constexpr size_t kLineBuffer = 132;
constexpr int kLogReadLine = 137;  // lines of at most 136 characters
constexpr size_t kDisplayBuffer = 46862;
constexpr int kMaxDisplayLines = 255;
constexpr const char* kRule = "==================================\n";

// Calls visit with every line of a file (newline kept), read in pieces of at
// most 136 characters. False when the file cannot be opened.
template <typename Visit>
bool forEachLine(const char* name, Visit visit) {
    FILE* file = ioFopen(name, "r");
    if (file == nullptr) {
        return false;
    }
    char line[kLogReadLine];
    while (std::fgets(line, sizeof line, file) != nullptr && visit(line)) {
    }
    std::fclose(file);
    return true;
}

// Adds text to a log through a temporary file, so that a failed write keeps
// the old log whole. replace starts the log afresh.
bool writeLog(const char* name, const std::string& text, bool replace) {
    std::string content;
    if (!replace) {
        FILE* file = ioFopen(name, "rb");
        if (file == nullptr && errno != ENOENT) {
            return false;
        }
        if (file != nullptr) {
            char chunk[4096];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
                content.append(chunk, n);
            }
            const bool failed = std::ferror(file) != 0;
            std::fclose(file);
            if (failed) {
                return false;
            }
        }
    }
    content += text;
    return writeFileAtomically(name, content);
}

// The display buffer: two count bytes (numbered log, catastrophic log), then
// each line without its newline and zero-terminated.
class DisplayBuffer {
public:
    bool allocate() {
        bytes_.reset(new (std::nothrow) char[kDisplayBuffer]);
        if (bytes_) {
            bytes_[0] = 0;
            bytes_[1] = 0;
        }
        return bytes_ != nullptr;
    }

    // Reads a log into count slot `slot`, up to 255 lines and while lines fit.
    void readLog(const char* name, int slot) {
        int count = 0;
        forEachLine(name, [&](char* line) {
            line[std::strcspn(line, "\n")] = '\0';
            const size_t length = std::strlen(line) + 1;
            if (count >= kMaxDisplayLines || used_ + length > kDisplayBuffer) {
                return false;
            }
            std::memcpy(&bytes_[used_], line, length);
            used_ += length;
            ++count;
            return true;
        });
        bytes_[slot] = static_cast<char>(count);
    }

    int count(int slot) const { return static_cast<unsigned char>(bytes_[slot]); }

    // The lines of both logs, numbered log first.
    const char* firstLine() const { return &bytes_[2]; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t used_ = 2;
};

}  // namespace

SystemError* SystemError::m_system_error_ptr = nullptr;
SEM_ID SystemError::m_sync_system_error_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

SystemError* SystemError::Instance() {
    MutexHold hold(m_sync_system_error_singleton);
    if (m_system_error_ptr == nullptr) {
        m_system_error_ptr = new SystemError();
    }
    return m_system_error_ptr;
}

SystemError::SystemError()
    : m_taskList(TaskList::Instance()),
      m_system_error_occurred(0),
      m_system_error_count(0),
      m_overwrite_system_error_log(0),
      m_uptime(SystemUptime::Instance()) {
    forEachLine(kLogFile, [this](const char* line) {
        if (std::strchr(line, ':') != nullptr) {
            ++m_system_error_count;
        }
        return true;
    });
}

SystemError::~SystemError() {
    clear_error_vector();
}

// "<cumulative uptime>:<hours>:<minutes>:<seconds>:<milliseconds>" since the time base was set.
std::string SystemError::stamp() {
    uint32_t uptime = 0;
    m_uptime->get_cumulative_uptime(uptime);
    TY_TIMESTAMP now{};
    m_uptime->get_system_timestamp(now);
    const double seconds = now.upper * SystemTimer::MAXIMUM_TIMER_SECONDS +
                           static_cast<double>(now.lower) / SystemTimer::COUNTS_PER_SECOND;
    double whole = 0.0;
    const double fraction = std::modf(seconds, &whole);
    const auto milliseconds = static_cast<uint32_t>(fraction * 1000);
    const auto wholeSeconds = static_cast<uint64_t>(whole);
    const uint64_t hours = wholeSeconds / 3600;
    const uint64_t remainder = wholeSeconds - 3600 * hours;
    const uint64_t minutes = remainder / 60;
    const uint64_t secs = remainder - 60 * minutes;
    char text[kLineBuffer];
    std::snprintf(text, sizeof text, "%" PRIu32 ":%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ":%03" PRIu32, uptime,
                  hours, minutes, secs, milliseconds);
    return text;
}

std::string SystemError::create_message(int32_t code) {
    char line[kLineBuffer];
    std::snprintf(line, sizeof line, "%s %" PRId32, stamp().c_str(), code);
    return line;
}

std::string SystemError::create_message(const char* text) {
    char line[kLineBuffer];
    std::snprintf(line, sizeof line, "%s %.99s", stamp().c_str(), text != nullptr ? text : "");
    return line;
}

// Hands message 1136 to the timer-queue task without waiting; never called
// with the class mutex held. Nothing is sent when no task is registered.
// Outside the mutex, a report and a clear that cross may post in the
// opposite order of their flag changes: whoever finds the flag changed after
// posting posts again, so that the last message matches the flag.
void SystemError::post_indication(uint8_t value) {
    for (;;) {
        CMF_Variant flag;
        flag.tag = VT_UI1;
        flag.value.u8 = value;
        auto* command = new CMF_Command_VAR(kIndicationMessage, flag);
        if (m_taskList->PostCommand(TASK_STQ, command, false) != 0) {
            delete command;
        }
        const uint8_t now = m_system_error_occurred.load() != 0 ? kIndicationSet : kIndicationClear;
        if (now == value) {
            return;
        }
        value = now;
    }
}

void SystemError::set_system_error(int32_t code) {
    {
        MutexHold hold(m_sync_system_error_singleton);
        m_system_error_occurred = 1;
        ++m_system_error_count;
        if (m_system_error_count <= kMaxLoggedErrors) {
            m_pending.push_back(create_message(m_system_error_count == kMaxLoggedErrors ? SE_LOG_EXCEEDED : code));
        }
    }
    post_indication(kIndicationSet);
}

void SystemError::set_catastrophic_system_error(const char* text) {
    const bool taken = semTake(m_sync_system_error_singleton, NO_WAIT) == OK;
    if (taken) {
        save_to_flash();
    }
    const std::string line = create_message(text);
    writeLog(kCatastrophicLogFile, line + "\n", false);
    if (taken) {
        semGive(m_sync_system_error_singleton);
    }
}

void SystemError::system_error_occurred(bool& occurred) {
    MutexHold hold(m_sync_system_error_singleton);
    occurred = m_system_error_occurred != 0;
}

void SystemError::get_system_error_count(int32_t& count) {
    MutexHold hold(m_sync_system_error_singleton);
    count = static_cast<int32_t>(m_system_error_count);
}

void SystemError::save_to_flash() {
    MutexHold hold(m_sync_system_error_singleton);
    if (!m_pending.empty()) {
        std::string text;
        for (const std::string& line : m_pending) {
            text += line + "\n";
        }
        if (writeLog(kLogFile, text, m_overwrite_system_error_log != 0)) {
            m_overwrite_system_error_log = 0;
            clear_error_vector();
        }
    } else if (m_overwrite_system_error_log != 0) {
        ioRemove(kLogFile);
        m_overwrite_system_error_log = 0;
    }
}

void SystemError::clear_system_error_flag() {
    {
        MutexHold hold(m_sync_system_error_singleton);
        m_system_error_occurred = 0;
    }
    post_indication(kIndicationClear);
}

void SystemError::clear_system_error_log() {
    {
        MutexHold hold(m_sync_system_error_singleton);
        clear_error_vector();
        ioRemove(kLogFile);
        m_system_error_count = 0;
        m_overwrite_system_error_log = 1;
        m_system_error_occurred = 0;
    }
    post_indication(kIndicationClear);
}

void SystemError::clear_error_vector() {
    m_pending.clear();
}

void SystemError::convert_se_code(int32_t code) {
    const char* text = systemErrorText(code);
    if (text != nullptr) {
        conPrintf("%s\n", text);
    } else {
        conPrintf("%s (%d)\n", "unknown code", static_cast<int>(code));
    }
}

namespace {

// One numbered line: "[  n] <stamp> <text of its code>", or the line as it
// stands when it has no numeric code.
void printNumberedLine(SystemError& errors, int number, const char* line) {
    char stampPart[kLogReadLine] = "";
    char codePart[5] = "";
    std::sscanf(line, "%136s %4s", stampPart, codePart);
    if (std::isdigit(static_cast<unsigned char>(codePart[0])) != 0) {
        conPrintf("[%3d] %s ", number, stampPart);
        errors.convert_se_code(std::atoi(codePart));
    } else {
        conPrintf("[%3d] %s\n", number, line);
    }
}

}  // namespace

void SystemError::display_info() {
    uint32_t count = 0;
    bool occurred = false;
    bool overwrite = false;
    std::vector<std::string> pending;
    {
        MutexHold hold(m_sync_system_error_singleton);
        count = m_system_error_count;
        occurred = m_system_error_occurred != 0;
        overwrite = m_overwrite_system_error_log != 0;
        pending = m_pending;
    }
    conPrintf("        m_system_error_count = %u\n", static_cast<unsigned>(count));
    conPrintf("     m_system_error_occurred = %s\n", occurred ? "true" : "false");
    conPrintf("m_overwrite_system_error_log = %s\n", overwrite ? "true" : "false");

    conPrintf("\nSystem Error Log (non-persisted)\n");
    conPrintf("%s", kRule);
    if (pending.empty()) {
        conPrintf("-None-\n");
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        printNumberedLine(*this, static_cast<int>(i + 1), pending[i].c_str());
    }

    DisplayBuffer logs;
    if (!logs.allocate()) {
        set_system_error(SE_DISPLAY_OUT_OF_MEMORY);
        return;
    }
    logs.readLog(kLogFile, 0);
    logs.readLog(kCatastrophicLogFile, 1);

    const char* line = logs.firstLine();
    conPrintf("\nSystem Error Log (persisted)\n");
    conPrintf("%s", kRule);
    if (logs.count(0) == 0) {
        conPrintf("-None-\n");
    }
    for (int i = 0; i < logs.count(0); ++i, line += std::strlen(line) + 1) {
        printNumberedLine(*this, i + 1, line);
    }
    conPrintf("\nCatastrophic System Error Log\n");
    conPrintf("%s", kRule);
    if (logs.count(1) == 0) {
        conPrintf("-None-\n");
    }
    for (int i = 0; i < logs.count(1); ++i, line += std::strlen(line) + 1) {
        conPrintf("[%3d] %s\n", i + 1, line);
    }
    conPrintf("\n");
}

}  // namespace lmsx
