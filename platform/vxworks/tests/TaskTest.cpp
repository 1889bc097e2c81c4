// Tasks: spawning, ids and names, deletion wherever a task blocks, deferred
// deletion, suspension and priorities.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KernelTestSupport.h"

namespace {

struct ArgsSeen {
    intptr_t first = 0;
    intptr_t last = 0;
    std::string name;
    int tid = 0;
    SEM_ID seen = nullptr;
    SEM_ID release = nullptr;
};

int tenArguments(intptr_t a1, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                 intptr_t a10)
{
    auto* seen = reinterpret_cast<ArgsSeen*>(a1);
    seen->first = a1;
    seen->last = a10;
    seen->name = taskName(0);
    seen->tid = taskIdSelf();
    semGive(seen->seen);
    semTake(seen->release, WAIT_FOREVER);
    return 0;
}

int returnAtOnce() { return 0; }

int listenOnLoopback(sockaddr_in* address)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof *address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 || listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(address), &length) != 0) {
        return -1;
    }
    return s;
}

TEST(TaskTest, SpawnPassesPointerSizedArgumentsAndRegistersTheTask)
{
    ktest::Sem seenSem(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Sem release(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ArgsSeen seen;
    seen.seen = seenSem;
    seen.release = release;
    const intptr_t wide = static_cast<intptr_t>(0x123456789abcLL);  // does not fit 32 bits

    int tid = taskSpawn("tArgs", 90, 0, 20000, &tenArguments, reinterpret_cast<intptr_t>(&seen), 0, 0, 0, 0, 0, 0,
                        0, 0, wide);
    ASSERT_NE(tid, ERROR);
    ASSERT_EQ(semTake(seenSem, msToTicks(20000)), OK);

    EXPECT_EQ(seen.first, reinterpret_cast<intptr_t>(&seen));
    EXPECT_EQ(seen.last, wide);
    EXPECT_EQ(seen.tid, tid);
    EXPECT_EQ(seen.name, "tArgs");
    EXPECT_EQ(taskNameToId("tArgs"), tid);
    EXPECT_STREQ(taskName(tid), "tArgs");
    EXPECT_EQ(taskIdVerify(tid), OK);

    semGive(release);
    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); }));
    EXPECT_EQ(taskNameToId("tArgs"), ERROR);
}

TEST(TaskTest, SpawnRefusesBadArguments)
{
    const struct {
        const char* what;
        int priority;
        TaskEntry0 entry;
    } cases[] = {
        {"priority below 0", -1, &returnAtOnce},
        {"priority above 255", 256, &returnAtOnce},
        {"no entry", 100, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(taskSpawn("tBad", c.priority, 0, 4096, c.entry), ERROR);
    }
}

TEST(TaskTest, UnnamedTaskGetsAName)
{
    ktest::Sem release(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] { semTake(release, WAIT_FOREVER); }, 100, nullptr);
    ASSERT_NE(tid, ERROR);
    const char* name = taskName(tid);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(name), "");
    EXPECT_EQ(taskNameToId(name), tid);
}

TEST(TaskTest, IdVerifyAcceptsOnlyLiveTasks)
{
    ktest::Sem release(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Tasks tasks;
    int live = tasks.spawn([&] { semTake(release, WAIT_FOREVER); });
    int ended = taskSpawn("tEnded", 100, 0, 4096, &returnAtOnce);
    ASSERT_NE(live, ERROR);
    ASSERT_NE(ended, ERROR);
    ASSERT_TRUE(ktest::eventually([&] { return ktest::gone(ended); }));

    const struct {
        const char* what;
        int tid;
        STATUS expected;
    } cases[] = {
        {"zero", 0, ERROR},
        {"the error value", ERROR, ERROR},
        {"never issued", 0x7ffffff0, ERROR},
        {"ended", ended, ERROR},
        {"live", live, OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(taskIdVerify(c.tid), c.expected);
    }
}

TEST(TaskTest, ThreadNotSpawnedGetsAnIdForItsLifetime)
{
    int first = 0;
    int second = 0;
    STATUS whileRunning = ERROR;
    std::thread thread([&] {
        first = taskIdSelf();
        second = taskIdSelf();
        whileRunning = taskIdVerify(first);
    });
    thread.join();
    EXPECT_NE(first, 0);
    EXPECT_NE(first, ERROR);
    EXPECT_EQ(first, second);
    EXPECT_EQ(whileRunning, OK);
    EXPECT_EQ(taskIdVerify(first), ERROR);
    EXPECT_NE(taskIdSelf(), first);
}

// Runs an action when its scope ends, as the firmware's guards give their
// mutexes in their destructors.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> action) : action_(std::move(action)) {}
    ~AtScopeEnd() { action_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> action_;
};

// Runs run under frames with arrays on the stack. A deletion unwinds them
// without their epilogues, which leaves the address sanitizer's marks of the
// arrays behind on the stack.
__attribute__((noinline)) void underDeepFrames(const std::function<void()>& run, int depth = 6)
{
    volatile char pad[2048];
    pad[0] = static_cast<char>(depth);
    if (depth > 0) {
        underDeepFrames(run, depth - 1);
    } else {
        run();
    }
    pad[1] = pad[0];
}

// Formats text on the stack as it is destroyed: in a deleted task, over the
// marks left by the frames unwound before.
struct FormatsWhenDestroyed {
    ~FormatsWhenDestroyed()
    {
        std::ostringstream out;
        out << 1234567 << ' ' << 3.25;
        text = out.str();
    }
    std::string text;
};

// What a task does after it has been deleted, and whether that is where the
// deletion acts.
struct Step {
    const char* what;
    std::function<void()> run;
    bool blocks;
};

// Objects to block on: a listening socket, a socket pair, an empty semaphore
// and an empty queue.
class TaskDeleteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener_ = listenOnLoopback(&address_);
        ASSERT_GE(listener_, 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    }

    void TearDown() override
    {
        for (int fd : {listener_, pair_[0], pair_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    std::vector<Step> blockingCalls()
    {
        return {
            {"accept", [this] { accept(listener_, nullptr, nullptr); }, true},
            {"recv", [this] {
                 char c;
                 recv(pair_[0], &c, 1, 0);
             }, true},
            // The thread sanitizer treats these two as blocking calls: a task
            // cancelled inside one must still be seen to leave the task table
            // under the kernel's lock.
            {"poll", [this] {
                 pollfd one{pair_[0], POLLIN, 0};
                 poll(&one, 1, -1);
             }, true},
            {"nanosleep", [] {
                 timespec long_{100000, 0};
                 nanosleep(&long_, nullptr);
             }, true},
            {"semTake", [this] { semTake(empty_, WAIT_FOREVER); }, true},
            {"msgQReceive", [this] {
                 char buffer[sizeof(void*)];
                 msgQReceive(queue_, buffer, sizeof buffer, WAIT_FOREVER);
             }, true},
            {"taskDelay", [] { taskDelay(1000000); }, true},
            {"taskSuspend", [] { taskSuspend(0); }, true},
        };
    }

    // Kernel calls that do not wait: none of them is where a deletion acts.
    void nonBlockingCalls()
    {
        semGive(spare_);
        semTake(spare_, WAIT_FOREVER);
        void* message = this;
        msgQSend(queue_, reinterpret_cast<char*>(&message), sizeof message, WAIT_FOREVER, MSG_PRI_NORMAL);
        char buffer[sizeof(void*)];
        msgQReceive(queue_, buffer, sizeof buffer, WAIT_FOREVER);
        taskIdSelf();
    }

    sockaddr_in address_{};
    int listener_ = -1;
    int pair_[2] = {-1, -1};
    ktest::Sem empty_{semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
    ktest::Sem spare_{semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
    ktest::Queue queue_{msgQCreate(4, sizeof(void*), MSG_Q_FIFO)};
};

TEST_F(TaskDeleteTest, DeletesATaskWhereverItBlocks)
{
    for (const auto& c : blockingCalls()) {
        SCOPED_TRACE(c.what);
        std::atomic<pid_t> thread{0};
        std::atomic<bool> returned{false};
        ktest::Tasks tasks;
        int tid = tasks.spawn([&] {
            FormatsWhenDestroyed cleanup;
            thread = ktest::threadId();
            underDeepFrames(c.run);
            returned = true;
        });
        ASSERT_NE(tid, ERROR);
        // Most likely blocked in the call once asleep; deletion must work either way.
        ASSERT_TRUE(ktest::eventually([&] { return thread != 0 && ktest::asleep(thread); }));

        EXPECT_EQ(taskDelete(tid), OK);
        EXPECT_TRUE(ktest::gone(tid));  // gone when taskDelete returns
        EXPECT_FALSE(returned);
    }

    // What the deleted tasks waited on still works.
    int client = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
    int accepted = accept(listener_, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(semGive(empty_), OK);
    EXPECT_EQ(semTake(empty_, NO_WAIT), OK);
    void* message = &address_;
    EXPECT_EQ(msgQSend(queue_, reinterpret_cast<char*>(&message), sizeof message, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQNumMsgs(queue_), 1);
    for (int fd : {accepted, client}) {
        close(fd);
    }
}

// A task deleted while it runs goes at its next blocking call. Gives and takes
// that do not wait come first and must not act: the give here is a guard's
// destructor, which cannot be unwound.
TEST_F(TaskDeleteTest, RunningTaskGoesAtItsNextBlockingCall)
{
    for (const auto& c : blockingCalls()) {
        SCOPED_TRACE(c.what);
        ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE));
        std::atomic<bool> running{false};
        std::atomic<bool> passed{false};
        std::atomic<bool> returned{false};
        ktest::Tasks tasks;
        int tid = tasks.spawn([&] {
            FormatsWhenDestroyed cleanup;
            {
                semTake(mutex, WAIT_FOREVER);
                AtScopeEnd give([&] { semGive(mutex); });
                running = true;
                while (!vxk::taskIsDeletionPendingForTest(taskIdSelf())) {
                    sched_yield();
                }
            }
            nonBlockingCalls();
            passed = true;
            underDeepFrames(c.run);
            returned = true;
        });
        ASSERT_NE(tid, ERROR);
        ASSERT_TRUE(ktest::eventually([&] { return running.load(); }));

        EXPECT_EQ(taskDelete(tid), OK);
        EXPECT_TRUE(ktest::gone(tid));
        EXPECT_TRUE(passed);
        EXPECT_FALSE(returned);
        EXPECT_EQ(semTake(mutex, NO_WAIT), OK);  // given by the guard
        semGive(mutex);
    }
}

TEST_F(TaskDeleteTest, DeletedWaiterLeavesTheQueueOfWaiters)
{
    std::atomic<int> taken{0};
    ktest::Tasks tasks;
    int first = tasks.spawn([&] {
        if (semTake(empty_, WAIT_FOREVER) == OK) {
            taken += 1;
        }
    });
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(first); }));
    int second = tasks.spawn([&] {
        if (semTake(empty_, WAIT_FOREVER) == OK) {
            taken += 10;
        }
    });
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(second); }));

    ASSERT_EQ(taskDelete(first), OK);
    EXPECT_EQ(semGive(empty_), OK);  // reaches the second waiter, not the deleted one
    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(second); }));
    EXPECT_EQ(taken.load(), 10);
    EXPECT_EQ(semTake(empty_, NO_WAIT), ERROR);
}

// Deletes its own task as it is destroyed, as a CMF_Task handle does when its
// task destroys it. Destructors may not throw: no unwinding may pass one.
struct DeletesItsTask {
    int tid;
    ~DeletesItsTask() { taskDelete(tid); }
};

// A task that takes a kernel mutex, a recorded mutex and the interrupt lock,
// then deletes itself as deleteSelf does.
struct SelfDeleter {
    void (*deleteSelf)();
    SEM_ID mutex;
    RecordedMutex* recorded;
    std::atomic<bool> unwound{false};
    std::atomic<bool> returned{false};

    static int entry(intptr_t self)
    {
        auto* d = reinterpret_cast<SelfDeleter*>(self);
        AtScopeEnd unwinding([d] { d->unwound = true; });
        semTake(d->mutex, WAIT_FOREVER);
        d->recorded->lock();
        intLock();
        underDeepFrames(d->deleteSelf);
        d->returned = true;
        return 0;
    }
};

// The task stops where it deletes itself, with no destructor of its frames
// run, gives back what it held, and ends alone: the others go on.
TEST_F(TaskDeleteTest, TaskDeletingItselfEndsOnlyItselfAndGivesBackWhatItHeld)
{
    const struct {
        const char* what;
        void (*deleteSelf)();
    } cases[] = {
        {"taskDelete(0)", [] { taskDelete(0); }},
        {"taskDelete of its own id", [] { taskDelete(taskIdSelf()); }},
        {"in a destructor", [] { DeletesItsTask handle{taskIdSelf()}; }},
    };
    std::atomic<int> rounds{0};
    ktest::Tasks others;
    others.spawn([&] {
        for (;;) {
            rounds += 1;
            taskDelay(1);
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static RecordedMutex recorded;
        ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE));
        SelfDeleter deleter{c.deleteSelf, mutex, &recorded};
        const int tid = taskSpawn("tSelfDel", 90, 0, 0, &SelfDeleter::entry, reinterpret_cast<intptr_t>(&deleter));
        ASSERT_NE(tid, ERROR);

        EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); }));
        EXPECT_FALSE(deleter.returned);
        EXPECT_FALSE(deleter.unwound);
        EXPECT_EQ(semTake(mutex, NO_WAIT), OK);
        semGive(mutex);
        ASSERT_TRUE(ktest::freeForAnother(recorded));
        const int before = rounds.load();
        EXPECT_TRUE(ktest::eventually([&] { return rounds.load() > before + 1; }));  // the clock and the others go on
    }
}

TEST_F(TaskDeleteTest, UnknownTaskCannotBeDeleted) { EXPECT_EQ(taskDelete(0x7ffffff0), ERROR); }

// A protected task is deleted at its next blocking call after it leaves its
// protection, or ends as usual when it returns first. Leaving never acts by
// itself: it may be a guard's destructor.
TEST_F(TaskDeleteTest, ProtectedTaskIsDeletedWhenItBlocksAfterLeavingProtection)
{
    const struct {
        const char* what;
        void (*enter)(SEM_ID);
        void (*leave)(SEM_ID);
    } protections[] = {
        {"taskSafe", [](SEM_ID) { taskSafe(); }, [](SEM_ID) { taskUnsafe(); }},
        {"delete-safe mutex", [](SEM_ID m) { semTake(m, WAIT_FOREVER); }, [](SEM_ID m) { semGive(m); }},
    };
    std::vector<Step> afterwards = blockingCalls();
    afterwards.push_back({"non-blocking calls, then return", [this] { nonBlockingCalls(); }, false});

    for (const auto& p : protections) {
        for (bool byGuard : {false, true}) {
            for (const auto& c : afterwards) {
                SCOPED_TRACE(std::string(p.what) + (byGuard ? " left by a guard, " : " left by a call, ") + c.what);
                ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE));
                ktest::Sem proceed(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
                std::atomic<bool> left{false};
                std::atomic<bool> returned{false};
                ktest::Tasks tasks;
                int tid = tasks.spawn([&] {
                    p.enter(mutex);
                    if (byGuard) {
                        AtScopeEnd leave([&] { p.leave(mutex); });
                        semTake(proceed, WAIT_FOREVER);
                    } else {
                        semTake(proceed, WAIT_FOREVER);
                        p.leave(mutex);
                    }
                    left = true;
                    c.run();
                    returned = true;
                });
                ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));

                std::atomic<pid_t> deleterThread{0};
                std::atomic<bool> deleted{false};
                std::thread deleter([&] {
                    deleterThread = ktest::threadId();
                    taskDelete(tid);
                    deleted = true;
                });
                ASSERT_TRUE(ktest::eventually([&] { return vxk::taskIsDeletionPendingForTest(tid); }));
                ASSERT_TRUE(ktest::eventually([&] { return deleted || ktest::asleep(deleterThread); }));
                EXPECT_FALSE(deleted);            // the deleter waits ...
                EXPECT_TRUE(ktest::pended(tid));  // ... and the protected wait goes on

                semGive(proceed);
                deleter.join();
                EXPECT_TRUE(left);
                EXPECT_EQ(returned, !c.blocks);
                EXPECT_TRUE(ktest::gone(tid));
                EXPECT_EQ(semTake(mutex, NO_WAIT), OK);  // given before the task went
                semGive(mutex);
            }
        }
    }
}

TEST(TaskSuspendTest, TaskSuspendingItselfWaitsUntilResumed)
{
    std::atomic<bool> resumed{false};
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] {
        taskSuspend(0);
        resumed = true;
    });
    ASSERT_TRUE(ktest::eventually([&] { return vxk::taskIsSuspendedForTest(tid); }));
    ktest::settle();
    EXPECT_FALSE(resumed);

    EXPECT_EQ(taskResume(tid), OK);
    EXPECT_TRUE(ktest::eventually([&] { return resumed.load(); }));
}

TEST(TaskSuspendTest, SuspendedTaskStopsAtItsNextKernelCall)
{
    std::atomic<int> rounds{0};
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] {
        for (;;) {
            rounds += 1;
            taskDelay(1);
        }
    });
    ASSERT_TRUE(ktest::eventually([&] { return rounds.load() >= 2; }));

    EXPECT_EQ(taskSuspend(tid), OK);
    int atSuspend = rounds.load();
    ktest::settle();
    EXPECT_LE(rounds.load() - atSuspend, 1);  // at most the round already under way

    EXPECT_EQ(taskResume(tid), OK);
    int atResume = rounds.load();
    EXPECT_TRUE(ktest::eventually([&] { return rounds.load() > atResume + 1; }));
}

TEST(TaskSuspendTest, UnknownTaskIsRefused)
{
    EXPECT_EQ(taskSuspend(0x7ffffff0), ERROR);
    EXPECT_EQ(taskResume(0x7ffffff0), ERROR);
}

TEST(TaskPriorityTest, SetAcceptsOnlyTheKernelRange)
{
    ktest::Sem release(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] { semTake(release, WAIT_FOREVER); }, 100);
    ASSERT_NE(tid, ERROR);

    const struct {
        int priority;
        STATUS expected;
    } cases[] = {{0, OK}, {255, OK}, {42, OK}, {-1, ERROR}, {256, ERROR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        int before = -1;
        ASSERT_EQ(taskPriorityGet(tid, &before), OK);
        EXPECT_EQ(taskPrioritySet(tid, c.priority), c.expected);
        int after = -1;
        ASSERT_EQ(taskPriorityGet(tid, &after), OK);
        EXPECT_EQ(after, c.expected == OK ? c.priority : before);
    }
    EXPECT_EQ(taskPrioritySet(0x7ffffff0, 10), ERROR);
    EXPECT_EQ(taskPriorityGet(tid, nullptr), ERROR);
}

TEST(TaskDelayTest, RefusesNegativeDelaysAndYieldsOnZero)
{
    EXPECT_EQ(taskDelay(-1), ERROR);
    EXPECT_EQ(taskDelay(0), OK);
}

}  // namespace
