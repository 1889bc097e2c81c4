/*
 * Runs the thread wrapper through two small workers, one looping until told to unload and one
 * whose Run returns at once, then checks the mutex class for its generated names and for repeated
 * locking by its holder. The workers' counters are atomic because the test thread reads them while
 * the worker thread writes. Where a state is reached at a time the test cannot know, it polls in
 * WaitStep up to 400 times, so a thread that never gets there ends in a failed expectation.
 */
#include "engine/ThreadInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/ThreadMutex.h"

namespace flashlane {
namespace {

// A worker that counts its turns until asked to unload.
class CountingWorker : public ThreadInterface {
public:
    // The thread uses turns and runs, which go before the base destructor starts, so it has to be
    // stopped and waited for here.
    ~CountingWorker() override { Unload(true); }
    std::atomic<int> turns{0};
    std::atomic<int> runs{0};

protected:
    void Run() override
    {
        ++runs;
        while (!IsUnloading()) {
            ++turns;
            WaitStep();
        }
    }
};

// A worker whose Run returns by itself.
class OneTurnWorker : public ThreadInterface {
public:
    ~OneTurnWorker() override { Unload(true); }

protected:
    void Run() override {}
};

TEST(ThreadInterfaceTest, LifeCycle)
{
    CountingWorker worker;
    EXPECT_EQ(worker.GetState(), ThreadInterface::Idle);
    worker.Unload(true);
    EXPECT_EQ(worker.GetState(), ThreadInterface::Idle) << "Unload of an idle thread changes nothing";
    worker.Load(true);
    EXPECT_FALSE(worker.IsLoading());
    EXPECT_TRUE(worker.IsRunning());
    // The thread counts itself running just before Run begins.
    for (int step = 0; step < 400 && worker.runs == 0; ++step) {
        ThreadInterface::WaitStep();
    }
    worker.Load(true);
    EXPECT_EQ(worker.runs, 1) << "Load of a running thread starts no second one";
    worker.Unload(true);
    EXPECT_EQ(worker.GetState(), ThreadInterface::Finished);
    EXPECT_FALSE(worker.IsRunning());
    worker.Unload(true);
    EXPECT_EQ(worker.GetState(), ThreadInterface::Finished) << "Unload of a finished thread changes nothing";
    // Unload follows without waiting for the load to complete, yet runs must reach 2: one from the
    // first Load, none from the Load while running, one from this. An Unload that cancelled a
    // thread before it entered Run would fail here.
    worker.Load(false);
    worker.Unload(true);
    EXPECT_EQ(worker.runs, 2) << "a finished thread loads again";
    EXPECT_EQ(worker.GetState(), ThreadInterface::Finished);
}

TEST(ThreadInterfaceTest, EndingOnItsOwnAndBeingDestroyedWhileRunning)
{
    OneTurnWorker once;
    once.Load(true);
    for (int step = 0; step < 400 && once.IsRunning(); ++step) {
        ThreadInterface::WaitStep();
    }
    EXPECT_EQ(once.GetState(), ThreadInterface::Finished);

    // Loaded without waiting and destroyed at once: the thread is stopped
    // before the object goes (the sanitizers see any use after).
    for (int i = 0; i < 20; ++i) {
        CountingWorker shortLived;
        shortLived.Load(false);
    }
}

TEST(ThreadMutexTest, UniqueNamesCountWithinAMillisecond)
{
    const std::regex form(R"(Base_y\d{4}m\d{1,2}d\d{1,2}h\d{1,2}m\d{1,2}s\d{1,2}ms\d{1,3}c(\d+))");
    std::set<std::string> names;
    bool counted = false;
    std::string previous;
    for (int i = 0; i < 2000; ++i) {
        ThreadMutex mutex("Base");
        const std::string& name = mutex.UniqueName();
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(name, parts, form)) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
        const size_t counter = name.rfind('c');
        // Only digits follow the last 'c', so what precedes it is the base and the time stamp.
        // Equal prefixes, as in "...ms7c0" and "...ms7c1", mean one millisecond, and that pair
        // sets counted.
        if (!previous.empty() && previous.substr(0, previous.rfind('c')) == name.substr(0, counter)) {
            counted = counted || (previous.substr(previous.rfind('c')) == "c0" && name.substr(counter) == "c1");
        }
        previous = name;
    }
    EXPECT_TRUE(counted) << "two names of one millisecond end in c0 and c1";
    EXPECT_EQ(ThreadSyncObject::GenerateUniqueString("").substr(0, 2), "_y");
}

TEST(ThreadMutexTest, TheHolderMayLockAgain)
{
    ThreadMutex mutex("ThreadMutexTest::m");
    mutex.Lock();
    mutex.Lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        mutex.Lock();
        taken = true;
        mutex.Unlock();
    });
    mutex.Unlock();
    // Gives the other thread time to take the mutex wrongly. If it starts late the check still
    // passes, so a slow machine cannot cause a false failure.
    ThreadInterface::WaitStep();
    EXPECT_FALSE(taken) << "still held once";
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace flashlane
