// The remote command channel's traffic log.
#include "runtime/portstead/RCCLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCEscape.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

// Keeps the channel's traffic in a fixed circular array and turns its entries into text lines. The
// add methods hold m_sync_rccLog_sem around appendLocked. A reader calls lockLog, then getLogEntry
// until it gives 0, then unlockLog; the mutex stays taken between those calls, so other tasks
// cannot move the entries under the read cursor.
constexpr int32_t kNanosecondsPerMillisecond = 1000000;

void stampNow(RCCLog::Entry& entry) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    entry.timestamp.tv_sec = static_cast<uint32_t>(now.tv_sec);
    entry.timestamp.tv_nsec = static_cast<uint32_t>(now.tv_nsec);
}

}  // namespace

std::atomic<RCCLog*> RCCLog::instance{nullptr};
SEM_ID RCCLog::m_sync_rccLog_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
// Because the mutex is recursive, the task that has locked the log can still clear it without
// blocking on itself.
SEM_ID RCCLog::m_sync_rccLog_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);

RCCLog* RCCLog::getInstance() {
    // Every received byte is logged: after creation the pointer alone is read.
    if (RCCLog* log = instance.load()) {
        return log;
    }
    MutexHold hold(m_sync_rccLog_singleton);
    if (instance.load() == nullptr) {
        instance = new RCCLog();
    }
    return instance.load();
}

// A read cursor of -1 means that no entry has been read yet. clearLog gives the entries their
// first values.
RCCLog::RCCLog() : m_write_index(0), m_wrapped(0), m_locked(0), m_read_cursor(-1), m_end(0) { clearLog(); }

int RCCLog::addEntry(RCCModules module, const char* data, int length) {
    MutexHold hold(m_sync_rccLog_sem);
    appendLocked(module, data, length);
    return 1;
}

int RCCLog::addByteEntries(RCCModules module, const char* bytes, int count) {
    MutexHold hold(m_sync_rccLog_sem);
    for (int i = 0; i < count; ++i) {
        appendLocked(module, &bytes[i], 1);
    }
    return 1;
}

int RCCLog::addEntries(RCCModules module, std::initializer_list<std::string_view> texts) {
    MutexHold hold(m_sync_rccLog_sem);
    for (const std::string_view text : texts) {
        appendLocked(module, text.data(), static_cast<int>(text.size()));
    }
    return 1;
}

void RCCLog::appendLocked(RCCModules module, const char* data, int length) {
    Entry& entry = m_entries[m_write_index];
    // A length of 200 keeps 79 bytes and a length of -5 keeps none; the excess is dropped, not
    // continued in another entry.
    const int kept = std::clamp(length, 0, MAX_DATA);
    entry.module = module;
    stampNow(entry);
    if (kept > 0) {
        std::memcpy(entry.data, data, static_cast<size_t>(kept));
    }
    // The length alone bounds the valid data: bytes of an overwritten, longer entry can remain
    // behind it, and no terminator is written.
    entry.length = kept;
    // After entry 399 the index returns to 0. Once wrapped, the write position is also the oldest
    // entry.
    if (++m_write_index >= MAX_ENTRIES) {
        m_write_index = 0;
        m_wrapped = 1;
    }
}

int RCCLog::clearLog() {
    MutexHold hold(m_sync_rccLog_sem);
    for (Entry& entry : m_entries) {
        stampNow(entry);
        entry.module = RCC_LOG_NONE;
        std::memset(entry.data, 0, sizeof entry.data);
        entry.length = 0;
    }
    m_write_index = 0;
    m_wrapped = 0;
    return 1;
}

int RCCLog::lockLog() {
    // Tested before the take: the recursive mutex would let the same task in a second time, and a
    // single unlockLog would then not release it.
    if (m_locked.load() != 0) {
        return 0;
    }
    semTake(m_sync_rccLog_sem, WAIT_FOREVER);
    m_locked = 1;
    m_lock_owner = taskIdSelf();
    m_read_cursor = -1;
    m_end = 0;
    return 1;
}

int RCCLog::unlockLog() {
    // Only the locking task owns the mutex; another task's give would fail
    // and leave the log locked for good.
    if (m_locked.load() != 1 || m_lock_owner != taskIdSelf()) {
        return 0;
    }
    // Cleared while the mutex is still held, because after semGive another task may lock at once
    // and set its own values.
    m_locked = 0;
    m_lock_owner = 0;
    semGive(m_sync_rccLog_sem);
    return 1;
}

int RCCLog::getLogEntry(char* dest, int size) {
    if (m_locked.load() != 1 || m_end != 0) {
        return 0;
    }
    if (m_wrapped == 0 && m_write_index == 0) {
        return 0;
    }
    if (m_read_cursor == -1) {
        // Once wrapped, with m_write_index 5, reading runs from 5 to 399 and then 0 to 4, and ends
        // on reaching 5 again. Before wrapping it runs from 0 up to the write position.
        m_read_cursor = m_wrapped != 0 ? m_write_index : 0;
    } else {
        m_read_cursor = (m_read_cursor + 1) % MAX_ENTRIES;
        if (m_read_cursor == m_write_index) {
            // Stays set until the next lockLog, so further calls keep giving 0 and do not start
            // over.
            m_end = 1;
            return 0;
        }
    }
    formatEntry(dest, size, m_read_cursor);
    return 1;
}

const char* RCCLog::moduleWord(RCCModules module) {
    switch (module) {
    // The trailing space pads the word to three characters, so the data starts in the same column.
    case RCC_LOG_IN: return "IN ";
    case RCC_LOG_CMD:
    case RCC_LOG_RESERVED: return "CMD";
    case RCC_LOG_OUT: return "OUT";
    default: return "UNK";
    }
}

void RCCLog::formatEntry(char* dest, int size, int index) {
    if (dest == nullptr || size <= 0 || index < 0 || index >= MAX_ENTRIES) {
        return;
    }
    const Entry& entry = m_entries[index];
    char head[48];
    // 45600000 nanoseconds divide to 45 and print as "045".
    std::snprintf(head, sizeof head, "%010u.%03u %s ", static_cast<unsigned>(entry.timestamp.tv_sec),
                  static_cast<unsigned>(entry.timestamp.tv_nsec / kNanosecondsPerMillisecond),
                  moduleWord(entry.module));
    std::string line = head;
    const int escapedSize = rccStrLenWithEscChar(entry.data, entry.length);
    if (escapedSize > 0) {
        std::string escaped(static_cast<size_t>(escapedSize), '\0');
        rccOutAddEscChar(entry.data, entry.length, escaped.data(), escapedSize);
        line += escaped.c_str();
    }
    // 79 escaped bytes take 316 characters, which with the 19 of the head makes 335, so such a
    // line is cut to 319.
    line.resize(std::min<size_t>(line.size(), MAX_LINE));
    std::strncpy(dest, line.c_str(), static_cast<size_t>(size));
    // strncpy writes no terminator when the line fills dest.
    dest[size - 1] = '\0';
}

}  // namespace lmsx
