/*
 * Builds trace names from a base name, the UTC time to the millisecond and a counter shared by all
 * callers in the process.
 */
#include "engine/ThreadMutex.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace flashlane {

ThreadSyncObject::ThreadSyncObject(const std::string& baseName)
    : m_baseName(baseName), m_uniqueName(GenerateUniqueString(baseName))
{
}

std::string ThreadSyncObject::GenerateUniqueString(const std::string& baseName)
{
    // Shared by all base names: the first two calls within one millisecond get c0 and c1 even for
    // different bases.
    static std::mutex stepMutex;
    static int64_t previousMs = -1;
    static uint32_t counter = 0;

    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(stepMutex);
        if (nowMs == previousMs) {
            ++counter;
        } else {
            previousMs = nowMs;
            counter = 0;
        }
        // Copied under the lock, as another thread may change the counter before it is printed.
        count = counter;
    }
    const time_t seconds = static_cast<time_t>(nowMs / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char suffix[96];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as "y2024m3", without
    // padding.
    std::snprintf(suffix, sizeof suffix, "_y%dm%dd%dh%dm%ds%dms%dc%u", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(nowMs % 1000), count);
    return baseName + suffix;
}

}  // namespace flashlane
