#pragma once
// Delayed device events (a trigger input's release, the end of a capture),
// run in time order on one thread of the device. Actions run without any lock
// of the queue held, so they may post further actions.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sensorhw {

class EventQueue {
public:
    EventQueue();
    // Ends the thread after the action in progress; pending actions are dropped.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Runs action after delay microseconds (0: as soon as possible). Actions
    // due at the same time run in the order they were posted.
    void post(uint32_t delayMicroseconds, std::function<void()> action);
    // Drops every pending action and waits for the one in progress to end.
    // Must not be called from an action.
    void cancelAll();

private:
    using Clock = std::chrono::steady_clock;
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, std::function<void()>> pending_;
    bool running_ = false;  // an action is in progress
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sensorhw
