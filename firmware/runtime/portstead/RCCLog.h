#pragma once
// RCCLog: the newest 400 events of the remote command channel's traffic,
// time-stamped from the real-time clock: bytes received, commands and
// answers. The PC link locks the log, reads it oldest first as text lines and
// may clear it; writers wait while it is locked.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "vxworks/semLib.h"

namespace lmsx {

enum RCCModules : int32_t {
    RCC_LOG_NONE = 0,      // a cleared entry
    RCC_LOG_IN = 1,        // a byte received on the channel's port
    RCC_LOG_CMD = 2,       // a command text
    RCC_LOG_RESERVED = 3,  // no writer; shown as a command
    RCC_LOG_OUT = 4,       // an answer sent
};

class RCCLog {
public:
    static constexpr int MAX_ENTRIES = 400;
    static constexpr int DATA_SIZE = 80;
    static constexpr int MAX_DATA = DATA_SIZE - 1;
    // Longest line formatEntry makes.
    static constexpr int MAX_LINE = 319;

    struct Entry {
        RCCModules module;
        struct {
            uint32_t tv_sec;
            uint32_t tv_nsec;
        } timestamp;
        char data[DATA_SIZE];
        int32_t length;
    };

    static std::atomic<RCCLog*> instance;
    static SEM_ID m_sync_rccLog_singleton;  // guards the creation
    // The log's mutex: recursive, and deletion-safe, so that a reader task
    // deleted while it logs does not leave the log locked.
    static SEM_ID m_sync_rccLog_sem;

    // Creates the log on first use.
    static RCCLog* getInstance();

    RCCLog();
    RCCLog(const RCCLog&) = delete;
    RCCLog& operator=(const RCCLog&) = delete;

    // Adds one entry with the first min(length, 79) bytes (none for a
    // negative length). Waits while another task holds the log locked. 1.
    int addEntry(RCCModules module, const char* data, int length);
    // Adds one single-byte entry per byte, in order, under one hold of the
    // log's mutex: the reading tasks log a received chunk byte by byte. 1.
    int addByteEntries(RCCModules module, const char* bytes, int count);
    // Adds one entry per text, in order, under one hold of the log's mutex,
    // each kept as addEntry keeps it. 1.
    int addEntries(RCCModules module, std::initializer_list<std::string_view> texts);
    // Empties every entry (stamped now) and the write position. 1.
    int clearLog();
    // Takes the log for reading and keeps every writer out until unlockLog.
    // 0 when the log is already locked.
    int lockLog();
    // 0 when the log is not locked, or is locked by another task.
    int unlockLog();
    // The next entry, oldest first, as a line in dest (size bytes). 1 when a
    // line was written; 0 when the log is not locked or no entry is left.
    int getLogEntry(char* dest, int size);
    // One entry's line: "%010u.%03u %s " (seconds, milliseconds, "IN ",
    // "CMD", "OUT" or "UNK"), then its data in escaped form, at most 319
    // characters; copied into dest (size bytes), whose last byte is set to 0.
    void formatEntry(char* dest, int size, int index);

private:
    static const char* moduleWord(RCCModules module);
    // Fills the entry at the write position and advances it; the mutex is held.
    void appendLocked(RCCModules module, const char* data, int length);

    Entry m_entries[MAX_ENTRIES];
    int32_t m_write_index;
    int32_t m_wrapped;
    std::atomic<int32_t> m_locked;
    int32_t m_read_cursor;
    int32_t m_end;
    int m_lock_owner = 0;
};

}  // namespace lmsx
