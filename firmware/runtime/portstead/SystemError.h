#pragma once
// SystemError: where every module reports a failure that matters, as a
// numbered code (texts in SystemErrorCodes.h). A report sets the error flag,
// counts the error, keeps a time-stamped line for the flash log
// "/Tffs0/syserr.log" and tells the timer-queue task (TASK_ID 6) to switch
// the system-error indication on (message 1136). Catastrophic failures go as
// free text to "/Tffs0/csyserr.log".
//
// Line formats: "<uptime h>:<h since boot>:<mm>:<ss>:<mmm> <code>" and, for
// catastrophic lines, the same stamp and at most 99 characters of text.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vxworks/semLib.h"

namespace lmsx {

class SystemUptime;
class TaskList;

class SystemError {
public:
    static constexpr const char* kLogFile = "/Tffs0/syserr.log";
    static constexpr const char* kCatastrophicLogFile = "/Tffs0/csyserr.log";
    // Lines kept per clear: the 100th error logs SE_LOG_EXCEEDED in place of its own code.
    static constexpr uint32_t kMaxLoggedErrors = 100;
    static constexpr int32_t SE_LOG_EXCEEDED = 100;
    static constexpr int32_t SE_FILE_SYSTEM_FULL = 101;
    static constexpr int32_t SE_DISPLAY_OUT_OF_MEMORY = 102;
    // Message to the timer-queue task: one unsigned byte, set or clear.
    static constexpr uint32_t kIndicationMessage = 1136;
    static constexpr uint8_t kIndicationSet = 1;
    static constexpr uint8_t kIndicationClear = 2;

    static SystemError* m_system_error_ptr;
    // Recursive; guards creation and every operation (priority queueing, inversion safe).
    static SEM_ID m_sync_system_error_singleton;

    // Creates the instance under the class mutex on first use.
    static SystemError* Instance();

    // Counts the lines with a colon already in the flash log.
    SystemError();
    virtual ~SystemError();
    SystemError(const SystemError&) = delete;
    SystemError& operator=(const SystemError&) = delete;

    // Reports a numbered error. The indication is posted after the mutex is
    // given, without waiting: a full timer-queue queue loses it rather than
    // blocking the reporter. It is posted again when the flag changed
    // meanwhile, so that a crossing clear cannot leave it on (or off).
    void set_system_error(int32_t code);
    // Appends a catastrophic line. Takes the mutex only when it is free (then
    // flushes the pending numbered lines first); writes the line either way.
    void set_catastrophic_system_error(const char* text);
    void system_error_occurred(bool& occurred);
    // The flag, without the mutex.
    int32_t get_system_error() const { return m_system_error_occurred.load(std::memory_order_relaxed); }
    void get_system_error_count(int32_t& count);
    // Writes the pending lines to the flash log (truncating it after a clear).
    // When the log cannot be written the lines stay pending for the next flush.
    void save_to_flash();
    // Clears the flag and the indication.
    void clear_system_error_flag();
    // Discards pending lines, deletes the flash log, resets the count and
    // clears the flag and the indication.
    void clear_system_error_log();
    // Prints the counters, the pending lines and both flash logs on the console.
    void display_info();
    // Prints the code's text, or "unknown code (<code>)", and a newline.
    void convert_se_code(int32_t code);
    void clear_error_vector();

private:
    std::string create_message(int32_t code);
    std::string create_message(const char* text);
    std::string stamp();
    void post_indication(uint8_t value);

    TaskList* m_taskList;
    std::atomic<int32_t> m_system_error_occurred;
    uint32_t m_system_error_count;
    std::vector<std::string> m_pending;
    int32_t m_overwrite_system_error_log;
    SystemUptime* m_uptime;
};

}  // namespace lmsx
