#pragma once
// Named synchronisation objects of the updater's worker threads. Each gets a
// unique name (base name plus the time of its making and a counter) for
// traces; the lock itself is a process-local recursive mutex, as a Windows
// mutex may be taken again by the thread that holds it.
#include <cstdint>
#include <mutex>
#include <string>

namespace flashlane {

class ThreadSyncObject {
public:
    explicit ThreadSyncObject(const std::string& baseName);
    virtual ~ThreadSyncObject() = default;
    ThreadSyncObject(const ThreadSyncObject&) = delete;
    ThreadSyncObject& operator=(const ThreadSyncObject&) = delete;

    const std::string& BaseName() const { return m_baseName; }
    const std::string& UniqueName() const { return m_uniqueName; }

    // The base name followed by "_y<year>m<month>d<day>h<hour>m<minute>s<second>
    // ms<milliseconds>c<counter>" of the current UTC time; the counter counts
    // the calls within the same millisecond (0 for the first).
    static std::string GenerateUniqueString(const std::string& baseName);

private:
    std::string m_baseName;
    std::string m_uniqueName;
};

class ThreadMutex : public ThreadSyncObject {
public:
    explicit ThreadMutex(const std::string& baseName) : ThreadSyncObject(baseName) {}
    // Must not be held by any thread when destroyed; it is not taken here.
    ~ThreadMutex() override = default;

    // Waits without time-out; the holding thread may lock again.
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    // For std::lock_guard and std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace flashlane
