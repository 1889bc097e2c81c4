// The device's thread of delayed events.
#include "sensorhw/EventQueue.h"

namespace sensorhw {

// The thread enters loop() at once; thread_ is declared last, so the mutex, the map and the flags
// that loop() reads are already built.
EventQueue::EventQueue() : thread_([this] { loop(); }) {}

EventQueue::~EventQueue()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void EventQueue::post(uint32_t delayMicroseconds, std::function<void()> action)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.emplace(Clock::now() + std::chrono::microseconds(delayMicroseconds), std::move(action));
    }
    changed_.notify_all();
}

void EventQueue::cancelAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.clear();
    changed_.wait(lock, [this] { return !running_; });
}

void EventQueue::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) {
            return;
        }
        if (pending_.empty()) {
            changed_.wait(lock);
            continue;
        }
        // The front is looked up anew after each wake, as a post may have put an earlier action
        // there or cancelAll() may have emptied the map.
        auto due = pending_.begin()->first;
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        // The action leaves the map before the lock is released, so a cancelAll() during its run
        // cannot destroy it and waits for running_ instead.
        std::function<void()> action = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        running_ = true;
        lock.unlock();
        action();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace sensorhw
