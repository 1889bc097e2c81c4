#pragma once
// Mutexes for the firmware's own locks that a shell call can take. Each hold
// is recorded on the holding thread, as the platform's internal locks are
// (vxk::holdRecord): a guarded shell call that faults under one, or a task
// that deletes itself holding one, gives it back instead of leaving every
// later taker blocked. Holds may be given back in any order. For use with
// std::lock_guard and std::unique_lock, and std::shared_lock for the shared one.
#include <mutex>
#include <shared_mutex>

class RecordedMutex {
public:
    RecordedMutex() = default;
    RecordedMutex(const RecordedMutex&) = delete;
    RecordedMutex& operator=(const RecordedMutex&) = delete;

    void lock();
    void unlock();

private:
    std::mutex mutex_;
};

// One writer or many readers.
class RecordedSharedMutex {
public:
    RecordedSharedMutex() = default;
    RecordedSharedMutex(const RecordedSharedMutex&) = delete;
    RecordedSharedMutex& operator=(const RecordedSharedMutex&) = delete;

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    std::shared_mutex mutex_;
};
