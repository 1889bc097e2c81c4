#pragma once
// A worker thread with an explicit life cycle: Idle, Loading (Load called),
// Executing (Run runs), Unloading (Unload asked Run to return), Finished.
// Run polls IsUnloading and returns when it is true. A subclass whose Run
// uses its own members unloads with waiting in its destructor, before they go.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace flashlane {

class ThreadInterface {
public:
    enum State : int32_t { Idle = 0, Loading = 1, Executing = 2, Unloading = 3, Finished = 4 };
    static constexpr int kWaitStepMs = 5;

    ThreadInterface() = default;
    // Unloads with waiting and joins the thread.
    virtual ~ThreadInterface();
    ThreadInterface(const ThreadInterface&) = delete;
    ThreadInterface& operator=(const ThreadInterface&) = delete;

    // Starts the thread (from Idle or Finished; a running thread is left as it
    // is). With wait, returns once the thread has left Loading.
    void Load(bool wait);
    // Only while Executing: asks Run to return. With wait, returns once Run
    // has returned and the thread has ended.
    void Unload(bool wait = true);

    bool IsLoading() const { return m_state == Loading; }
    virtual bool IsUnloading() const { return m_state == Unloading; }
    bool IsRunning() const;
    State GetState() const { return m_state; }
    // Sleeps one wait step (5 ms).
    static void WaitStep();

protected:
    // The thread's work.
    virtual void Run() = 0;

private:
    void Join();

    std::atomic<State> m_state{Idle};
    std::mutex m_threadMutex;  // guards m_thread
    std::thread m_thread;
};

}  // namespace flashlane
