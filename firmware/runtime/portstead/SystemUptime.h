#pragma once
// SystemUptime: time stamps from the time base, and the cumulative uptime:
// hours of operation kept across restarts in "uptime.log" on flash (a bare
// decimal number, no newline).
#include <cstdint>

#include "runtime/portstead/SystemTimer.h"
#include "vxworks/semLib.h"

namespace lmsx {

class SystemUptime {
public:
    // Relative name: the default directory is "/Tffs0/".
    static constexpr const char* kUptimeFile = "uptime.log";

    static SystemUptime* m_instance_ptr;
    // Guards creation and both fields (priority queueing, inversion safe).
    static SEM_ID m_sync_system_uptime_singleton;

    // Creates the instance under the class mutex on first use.
    static SystemUptime* Instance();

    // Reads the cumulative uptime from the last line of "uptime.log" (0 when
    // the file is missing or holds no number).
    SystemUptime();
    virtual ~SystemUptime();
    SystemUptime(const SystemUptime&) = delete;
    SystemUptime& operator=(const SystemUptime&) = delete;

    // Reads the time base into the last time stamp.
    void update_system_timestamp();
    // Reads the time base into the last time stamp and copies it out.
    void get_system_timestamp(TY_TIMESTAMP& stamp);
    // The lower time-base word, without the mutex.
    void get_hardware_timestamp(uint32_t& stamp);
    void get_cumulative_uptime(uint32_t& hours);
    // Adds one hour and rewrites "uptime.log" outside the mutex, through a
    // temporary file so that a failed write keeps the previous count. Called
    // once an hour by the idle-calculation task.
    void set_cumulative_uptime();

private:
    void readTimeBase();

    TY_TIMESTAMP m_lastTimestamp;
    uint32_t m_cumulativeUptime;
};

}  // namespace lmsx
