/*
 * Runs a subclass's Run on its own thread, steered by one atomic state: callers set Loading and
 * Unloading, the thread sets Executing and Finished, and waiting means polling that state.
 */
#include "engine/ThreadInterface.h"

#include <chrono>

namespace flashlane {

ThreadInterface::~ThreadInterface()
{
    Unload(true);
    Join();
}

void ThreadInterface::WaitStep()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
}

bool ThreadInterface::IsRunning() const
{
    const State state = m_state;
    return state == Loading || state == Executing || state == Unloading;
}

void ThreadInterface::Join()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // A thread cannot join itself, so a call on the worker does nothing.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void ThreadInterface::Load(bool wait)
{
    if (IsRunning()) {
        return;
    }
    Join();  // a finished thread of an earlier Load
    m_state = Loading;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_thread = std::thread([this] {
            m_state = Executing;
            Run();
            m_state = Finished;
        });
    }
    while (wait && m_state == Loading) {
        WaitStep();
    }
}

void ThreadInterface::Unload(bool wait)
{
    State executing = Executing;
    // On failure the exchange puts the state it found into executing, which the test below reads.
    // An Idle or Finished object thus returns at once.
    if (!m_state.compare_exchange_strong(executing, Unloading)) {
        // Still loading: wait until the thread runs, so that it sees the request.
        if (executing != Loading) {
            return;
        }
        while (m_state == Loading) {
            WaitStep();
        }
        Unload(wait);
        return;
    }
    if (wait) {
        while (m_state == Unloading) {
            WaitStep();
        }
        Join();
    }
}

}  // namespace flashlane
