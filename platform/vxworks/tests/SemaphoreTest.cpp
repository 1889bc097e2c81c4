// Semaphores under contention: availability, flush, recursive owned mutexes,
// deletion, wake order and priority inheritance.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "KernelTestSupport.h"

namespace {

enum class Kind { Binary, Counting, Mutex };

// Names the kind for SCOPED_TRACE, so that a failure inside a loop over kinds says which semaphore
// it was.
const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Binary:
        return "binary";
    case Kind::Counting:
        return "counting";
    case Kind::Mutex:
        return "mutex";
    }
    return "?";
}

// A semaphore of the kind that nobody can take now: empty, or owned by the
// calling thread (a mutex).
SEM_ID unavailable(Kind kind)
{
    switch (kind) {
    case Kind::Binary:
        return semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    case Kind::Counting:
        return semCCreate(SEM_Q_FIFO, 0);
    case Kind::Mutex: {
        SEM_ID m = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        // The calling thread becomes the owner, and its own further takes would succeed as nested
        // ones. Whoever wants to see the mutex unavailable must therefore try from another thread
        // or task.
        semTake(m, WAIT_FOREVER);
        return m;
    }
    }
    return nullptr;
}

constexpr Kind kAllKinds[] = {Kind::Binary, Kind::Counting, Kind::Mutex};

TEST(SemaphoreTest, CreationRefusesBadArguments)
{
    // The state 2 is neither SEM_EMPTY (0) nor SEM_FULL (1).
    EXPECT_EQ(semBCreate(SEM_Q_FIFO, static_cast<SEM_B_STATE>(2)), nullptr);
    EXPECT_EQ(semCCreate(SEM_Q_FIFO, -1), nullptr);
}

TEST(SemaphoreTest, GivingAFullBinarySemaphoreChangesNothing)
{
    // A binary semaphore holds one give at most: full at the start and given twice more, it still
    // satisfies a single take.
    ktest::Sem sem(semBCreate(SEM_Q_PRIORITY, SEM_FULL));
    EXPECT_EQ(semGive(sem), OK);
    EXPECT_EQ(semGive(sem), OK);
    EXPECT_EQ(semTake(sem, NO_WAIT), OK);
    EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);
}

TEST(SemaphoreTest, CountingSemaphoreCountsGives)
{
    // The initial count of 2 and one give make 3, so three takes succeed and the fourth finds
    // nothing.
    ktest::Sem sem(semCCreate(SEM_Q_FIFO, 2));
    EXPECT_EQ(semGive(sem), OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(semTake(sem, NO_WAIT), OK) << i;
    }
    EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);
}

TEST(SemaphoreTest, NoWaitOnAnUnavailableSemaphoreFailsAtOnce)
{
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        ktest::Sem sem(unavailable(kind));
        STATUS fromOtherTask = OK;
        // The take runs in another thread because this one owns the mutex case and would simply
        // nest. The result starts as OK, so ERROR can only have come from semTake, and the join
        // makes it readable without a lock.
        std::thread other([&] { fromOtherTask = semTake(sem, NO_WAIT); });
        other.join();
        EXPECT_EQ(fromOtherTask, ERROR);
    }
}

TEST(SemaphoreTest, FlushWakesEveryWaiterWithoutChangingTheState)
{
    // More waiters than one kernel call puts its wakes off for, until it leaves.
    constexpr int kWaiters = 12;
    // Mutexes are left out because semFlush refuses them, as MutexCannotBeFlushed checks.
    for (Kind kind : {Kind::Binary, Kind::Counting}) {
        SCOPED_TRACE(kindName(kind));
        ktest::Sem sem(unavailable(kind));
        std::atomic<int> woken{0};
        // Declared after the semaphore and the counter that the tasks capture by reference, so it
        // is destroyed before them.
        ktest::Tasks tasks;
        std::vector<int> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.push_back(tasks.spawn([&] {
                if (semTake(sem, WAIT_FOREVER) == OK) {
                    woken += 1;
                }
            }));
        }
        // A flush wakes only those already waiting. A task that reached its take after the flush
        // would pend on the empty semaphore, and the count would stay below 12.
        for (int tid : waiters) {
            ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));
        }

        EXPECT_EQ(semFlush(sem), OK);
        EXPECT_TRUE(ktest::eventually([&] { return woken.load() == kWaiters; }));
        EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);  // still empty
    }
}

TEST(SemaphoreTest, FlushWithoutWaitersLeavesAFullSemaphoreFull)
{
    // Nobody is there to wake, and the take afterwards shows that the flush did not use up the
    // full state.
    ktest::Sem sem(semBCreate(SEM_Q_FIFO, SEM_FULL));
    EXPECT_EQ(semFlush(sem), OK);
    EXPECT_EQ(semTake(sem, NO_WAIT), OK);
}

TEST(SemaphoreTest, MutexCannotBeFlushed)
{
    ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY));
    EXPECT_EQ(semFlush(mutex), ERROR);
}

TEST(MutexTest, OwnerRetakesAndOnlyTheOwnerGives)
{
    ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE));
    const int depth = 3;
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(semTake(mutex, NO_WAIT), OK) << "take " << i;
    }
    // Runs one call on the mutex in a fresh thread, which cannot be the owner, and returns its
    // status once that thread has ended.
    auto fromAnotherThread = [&](STATUS (*op)(SEM_ID)) {
        STATUS result = OK;
        std::thread other([&] { result = op(mutex); });
        other.join();
        return result;
    };
    // Binds the timeout so that the take fits the one-argument function pointer above. It captures
    // nothing, which is what lets it convert to such a pointer.
    auto takeNoWait = [](SEM_ID m) { return semTake(m, NO_WAIT); };

    // Three takes need three gives. The other thread is tried before each of them, with 3, 2 and
    // then 1 takes outstanding, so the mutex must still be held even when a single give is left.
    for (int i = depth; i > 0; --i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fromAnotherThread(&semGive), ERROR);   // not the owner
        EXPECT_EQ(fromAnotherThread(takeNoWait), ERROR);  // still held
        EXPECT_EQ(semGive(mutex), OK);
    }
    EXPECT_EQ(semGive(mutex), ERROR);  // no longer the owner
    EXPECT_EQ(fromAnotherThread(takeNoWait), OK);
}

TEST(MutexTest, ExcludesUnderContention)
{
    ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE));
    ktest::Sem finished(semCCreate(SEM_Q_FIFO, 0));
    const int workers = 4;
    const int rounds = 500;
    long counter = 0;  // guarded by mutex only
    ktest::Tasks tasks;
    for (int w = 0; w < workers; ++w) {
        tasks.spawn([&] {
            for (int i = 0; i < rounds; ++i) {
                semTake(mutex, WAIT_FOREVER);
                semTake(mutex, WAIT_FOREVER);  // nested, as the firmware's setters do
                // The read and the write are split by a delay of 0, which lets other tasks run in
                // between. If two workers were ever inside together, both could read the same
                // value and one increment would be lost from the total.
                long seen = counter;
                taskDelay(0);
                counter = seen + 1;
                semGive(mutex);
                // The first give only undoes the nested take; the mutex becomes free to the other
                // workers with the second.
                semGive(mutex);
            }
            semGive(finished);
        });
    }
    // Each worker gives the counting semaphore once when it is through, so four takes mean that
    // all have finished and the counter can be read without the mutex. The timeout turns a
    // deadlock into a failure instead of a hang.
    for (int w = 0; w < workers; ++w) {
        ASSERT_EQ(semTake(finished, msToTicks(60000)), OK);
    }
    // Four workers of 500 rounds make 2000, provided no update was lost.
    EXPECT_EQ(counter, workers * rounds);
}

TEST(SemaphoreTest, DeletionReleasesWaitersWithError)
{
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        SEM_ID sem = unavailable(kind);
        std::atomic<int> results{0};
        std::atomic<int> errors{0};
        ktest::Tasks tasks;
        std::vector<int> waiters;
        for (int i = 0; i < 2; ++i) {
            waiters.push_back(tasks.spawn([&] {
                // The error is counted before the result, so once both results are in, the error
                // count is final and can be checked without another wait.
                errors += semTake(sem, WAIT_FOREVER) == ERROR ? 1 : 0;
                results += 1;
            }));
        }
        // Both tasks must be waiting before the deletion; a later take would fail too, but for its
        // dead id and not by being released.
        for (int tid : waiters) {
            ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));
        }
        EXPECT_EQ(semDelete(sem), OK);
        EXPECT_TRUE(ktest::eventually([&] { return results.load() == 2; }));
        EXPECT_EQ(errors.load(), 2);
    }
}

TEST(SemaphoreTest, CallsWithADeletedOrMissingIdFail)
{
    SEM_ID deleted = semBCreate(SEM_Q_FIFO, SEM_FULL);
    ASSERT_EQ(semDelete(deleted), OK);
    // A stale id and a null one must both be refused with ERROR by every call here, a second
    // deletion included.
    for (SEM_ID id : {deleted, static_cast<SEM_ID>(nullptr)}) {
        EXPECT_EQ(semTake(id, NO_WAIT), ERROR);
        EXPECT_EQ(semGive(id), ERROR);
        EXPECT_EQ(semFlush(id), ERROR);
        EXPECT_EQ(semDelete(id), ERROR);
    }
}

TEST(SemaphoreTest, WaitersAreServedInQueueOrder)
{
    // Spawned in this order; lower numbers are more urgent.
    const int priorities[] = {150, 100, 50};
    const struct {
        int option;
        std::vector<int> expected;
    } cases[] = {
        {SEM_Q_FIFO, {150, 100, 50}},
        {SEM_Q_PRIORITY, {50, 100, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ktest::Sem sem(semBCreate(c.option, SEM_EMPTY));
        std::mutex orderLock;
        std::vector<int> order;
        ktest::Tasks tasks;
        for (int priority : priorities) {
            // The priority is captured by value, since the loop variable is gone by the time the
            // task records it.
            int tid = tasks.spawn(
                [&, priority] {
                    semTake(sem, WAIT_FOREVER);
                    std::lock_guard<std::mutex> lock(orderLock);
                    order.push_back(priority);
                },
                priority);
            // Each task must be queued before the next is spawned. Otherwise the more urgent later
            // ones could arrive first, and the FIFO case would have no fixed order to expect.
            ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));
        }
        // One give at a time, each followed by a wait until the woken task has recorded itself.
        // With several tasks awake at once, the list would show who got the lock first and not who
        // was served first.
        for (size_t served = 1; served <= 3; ++served) {
            semGive(sem);
            ASSERT_TRUE(ktest::eventually([&] {
                std::lock_guard<std::mutex> lock(orderLock);
                return order.size() == served;
            }));
        }
        EXPECT_EQ(order, c.expected);
    }
}

TEST(MutexTest, OwnerInheritsTheWaitersPriorityWhenInversionSafe)
{
    const struct {
        int options;
        // The priority expected of the owner, spawned at 200, while a task of priority 50 waits:
        // 50 if it inherits, 200 if it does not.
        int whileContended;
    } cases[] = {
        {SEM_Q_PRIORITY | SEM_INVERSION_SAFE, 50},
        {SEM_Q_PRIORITY, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ktest::Sem mutex(semMCreate(c.options));
        // The first semaphore keeps the low task inside the mutex until the test has read its
        // priority; the second tells the test that the task owns the mutex, so that the high task
        // is sure to find it taken.
        ktest::Sem hold(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
        ktest::Sem owned(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
        std::atomic<int> afterGive{-1};
        std::atomic<bool> highGotIt{false};
        ktest::Tasks tasks;
        int low = tasks.spawn(
            [&] {
                semTake(mutex, WAIT_FOREVER);
                semGive(owned);
                semTake(hold, WAIT_FOREVER);
                semGive(mutex);
                int p = -1;
                // Task id 0 stands for the calling task. The priority is read after the give, when
                // an inherited one must have been dropped again.
                taskPriorityGet(0, &p);
                afterGive = p;
            },
            200);
        ASSERT_EQ(semTake(owned, msToTicks(20000)), OK);
        int high = tasks.spawn(
            [&] {
                if (semTake(mutex, WAIT_FOREVER) == OK) {
                    highGotIt = true;
                    semGive(mutex);
                }
            },
            50);
        // Inheritance starts only when the high task is really queued on the mutex, so the owner's
        // priority means nothing before this.
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(high); }));

        int during = -1;
        EXPECT_EQ(taskPriorityGet(low, &during), OK);
        EXPECT_EQ(during, c.whileContended);

        semGive(hold);
        EXPECT_TRUE(ktest::eventually([&] { return highGotIt.load() && afterGive.load() >= 0; }));
        EXPECT_EQ(afterGive.load(), 200);
    }
}

// A mutex handed to its first waiter raises that waiter, now the owner, to the
// waiters still queued. The first waiter's priority fell while it waited, so
// that it is less urgent than the one behind it.
TEST(MutexTest, WaiterHandedTheMutexInheritsFromTheWaitersBehindIt)
{
    ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE));
    std::atomic<int> whileOwning{-1};
    ASSERT_EQ(semTake(mutex, WAIT_FOREVER), OK);
    ktest::Tasks tasks;
    int heir = tasks.spawn(
        [&] {
            if (semTake(mutex, WAIT_FOREVER) == OK) {
                int p = -1;
                taskPriorityGet(0, &p);
                whileOwning = p;
                semGive(mutex);
            }
        },
        50);
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(heir); }));
    // The heir queued at 50 and drops to 220 while pended; the task spawned next queues behind it
    // at 150.
    ASSERT_EQ(taskPrioritySet(heir, 220), OK);
    int behind = tasks.spawn(
        [&] {
            if (semTake(mutex, WAIT_FOREVER) == OK) {
                semGive(mutex);
            }
        },
        150);
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(behind); }));

    ASSERT_EQ(semGive(mutex), OK);
    ASSERT_TRUE(ktest::eventually([&] { return whileOwning.load() >= 0; }));
    // The heir runs at its own 220 raised to the 150 of the task behind it. Had that task been
    // served first, the heir would have owned the mutex with nobody waiting and read 220.
    EXPECT_EQ(whileOwning.load(), 150);
    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(behind); }));
}

// Takes three mutexes, gives back those named, then deletes itself.
struct OutOfOrderGiver {
    SEM_ID mutexes[3];
    // Indices into the mutexes, in the order in which they are given back; those not named are
    // still held at the end.
    std::vector<int> given;

    // A task's argument is an integer, so the object's address travels as one. The object must
    // outlive the task.
    static int entry(intptr_t self)
    {
        auto* g = reinterpret_cast<OutOfOrderGiver*>(self);
        for (SEM_ID m : g->mutexes) {
            semTake(m, WAIT_FOREVER);
        }
        for (int i : g->given) {
            semGive(g->mutexes[i]);
        }
        // Deletes the calling task while it still owns mutexes, so the return below is not
        // reached.
        taskDelete(0);
        return 0;
    }
};

// Mutexes may be given back in any order; those a task still holds as it
// deletes itself are given back then, whichever they are.
TEST(MutexTest, MutexesGivenBackOutOfOrderLeaveTheRestToTheOwnersEnd)
{
    // The cases leave mutex 0, mutex 2, and both 0 and 2 to the task's end, so the held ones lie
    // at either end of the order of taking or on both sides of one given back.
    const struct {
        const char* what;
        std::vector<int> given;
    } cases[] = {
        {"newest first", {2, 1}},
        {"oldest first", {0, 1}},
        {"the middle one", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ktest::Sem first(semMCreate(SEM_Q_PRIORITY));
        ktest::Sem second(semMCreate(SEM_Q_PRIORITY));
        ktest::Sem third(semMCreate(SEM_Q_PRIORITY));
        OutOfOrderGiver giver{{first, second, third}, c.given};
        const int tid = taskSpawn("tGiver", 100, 0, 0, &OutOfOrderGiver::entry, reinterpret_cast<intptr_t>(&giver));
        ASSERT_NE(tid, ERROR);
        // The task uses the giver on this stack frame, and the remaining mutexes come free only
        // with its end, so the test waits until it is gone.
        ASSERT_TRUE(ktest::eventually([&] { return ktest::gone(tid); }));
        for (SEM_ID sem : giver.mutexes) {
            // A take without waiting succeeds here only if the ended task no longer owns the
            // mutex, whether it gave it back itself or not.
            EXPECT_EQ(semTake(sem, NO_WAIT), OK);
            semGive(sem);
        }
    }
}

}  // namespace
