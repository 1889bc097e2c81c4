// Time stamps and the cumulative uptime.
#include "runtime/portstead/SystemUptime.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/portstead/MutexHold.h"
#include "board/AtomicFile.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/timeBase.h"

namespace lmsx {

namespace {

constexpr int kUptimeLineBuffer = 100;  // lines of at most 99 characters

// The leading number of the file's last line; 0 when there is none.
uint32_t readLastCount(const char* name) {
    FILE* file = ioFopen(name, "r");
    if (file == nullptr) {
        return 0;
    }
    char last[kUptimeLineBuffer] = "";
    char line[kUptimeLineBuffer];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::memcpy(last, line, sizeof line);
    }
    std::fclose(file);
    return static_cast<uint32_t>(std::strtoul(last, nullptr, 10));
}

}  // namespace

SystemUptime* SystemUptime::m_instance_ptr = nullptr;
SEM_ID SystemUptime::m_sync_system_uptime_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

SystemUptime* SystemUptime::Instance() {
    MutexHold hold(m_sync_system_uptime_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new SystemUptime();
    }
    return m_instance_ptr;
}

SystemUptime::SystemUptime() : m_lastTimestamp{0, 0}, m_cumulativeUptime(readLastCount(kUptimeFile)) {}

SystemUptime::~SystemUptime() = default;

void SystemUptime::readTimeBase() {
    vxTimeBaseGet(&m_lastTimestamp.upper, &m_lastTimestamp.lower);
}

void SystemUptime::update_system_timestamp() {
    MutexHold hold(m_sync_system_uptime_singleton);
    readTimeBase();
}

void SystemUptime::get_system_timestamp(TY_TIMESTAMP& stamp) {
    MutexHold hold(m_sync_system_uptime_singleton);
    readTimeBase();
    stamp = m_lastTimestamp;
}

void SystemUptime::get_hardware_timestamp(uint32_t& stamp) {
    uint32_t upper = 0;
    vxTimeBaseGet(&upper, &stamp);
}

void SystemUptime::get_cumulative_uptime(uint32_t& hours) {
    MutexHold hold(m_sync_system_uptime_singleton);
    hours = m_cumulativeUptime;
}

void SystemUptime::set_cumulative_uptime() {
    uint32_t hours = 0;
    {
        MutexHold hold(m_sync_system_uptime_singleton);
        hours = ++m_cumulativeUptime;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%" PRIu32, hours);
    if (!writeFileAtomically(kUptimeFile, text)) {
        conPrintf("uptime.log file open failed on the following uptime value:\n");
        conPrintf("%" PRIu32 "\n", hours);
    }
}

}  // namespace lmsx
