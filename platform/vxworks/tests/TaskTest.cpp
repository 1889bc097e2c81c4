// Tasks: spawning, ids and names, deletion wherever a task blocks, deferred
// deletion, suspension and priorities.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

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

TEST(TaskDeleteTest, DeletesATaskWhereverItBlocks)
{
    sockaddr_in address;
    int listener = listenOnLoopback(&address);
    ASSERT_GE(listener, 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ktest::Sem empty(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Queue queue(msgQCreate(4, sizeof(void*), MSG_Q_FIFO));

    const struct {
        const char* what;
        std::function<void()> block;
    } cases[] = {
        {"accept", [&] { accept(listener, nullptr, nullptr); }},
        {"recv", [&] {
             char c;
             recv(pair[0], &c, 1, 0);
         }},
        {"semTake", [&] { semTake(empty, WAIT_FOREVER); }},
        {"msgQReceive", [&] {
             char buffer[sizeof(void*)];
             msgQReceive(queue, buffer, sizeof buffer, WAIT_FOREVER);
         }},
        {"taskDelay", [] { taskDelay(1000000); }},
        {"taskSuspend", [] { taskSuspend(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> started{false};
        std::atomic<bool> returned{false};
        ktest::Tasks tasks;
        int tid = tasks.spawn([&] {
            started = true;
            c.block();
            returned = true;
        });
        ASSERT_NE(tid, ERROR);
        ASSERT_TRUE(ktest::eventually([&] { return started.load(); }));
        ktest::settle();  // most likely blocked by now; deletion must work either way

        EXPECT_EQ(taskDelete(tid), OK);
        EXPECT_TRUE(ktest::gone(tid));  // gone when taskDelete returns
        EXPECT_FALSE(returned);
    }

    // What the deleted tasks waited on still works.
    int client = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int accepted = accept(listener, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(semGive(empty), OK);
    EXPECT_EQ(semTake(empty, NO_WAIT), OK);
    void* message = &address;
    EXPECT_EQ(msgQSend(queue, reinterpret_cast<char*>(&message), sizeof message, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQNumMsgs(queue), 1);
    for (int fd : {accepted, client, listener, pair[0], pair[1]}) {
        close(fd);
    }
}

TEST(TaskDeleteTest, DeletedWaiterLeavesTheQueueOfWaiters)
{
    ktest::Sem empty(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    std::atomic<int> taken{0};
    ktest::Tasks tasks;
    int first = tasks.spawn([&] {
        if (semTake(empty, WAIT_FOREVER) == OK) {
            taken += 1;
        }
    });
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(first); }));
    int second = tasks.spawn([&] {
        if (semTake(empty, WAIT_FOREVER) == OK) {
            taken += 10;
        }
    });
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(second); }));

    ASSERT_EQ(taskDelete(first), OK);
    EXPECT_EQ(semGive(empty), OK);  // reaches the second waiter, not the deleted one
    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(second); }));
    EXPECT_EQ(taken.load(), 10);
    EXPECT_EQ(semTake(empty, NO_WAIT), ERROR);
}

TEST(TaskDeleteTest, TaskDeletingItselfDoesNotReturn)
{
    std::atomic<bool> returned{false};
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] {
        taskDelete(0);
        returned = true;
    });
    ASSERT_NE(tid, ERROR);
    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); }));
    EXPECT_FALSE(returned);
}

TEST(TaskDeleteTest, UnknownTaskCannotBeDeleted) { EXPECT_EQ(taskDelete(0x7ffffff0), ERROR); }

TEST(TaskDeleteTest, ProtectedTaskIsDeletedWhenItLeavesProtection)
{
    const struct {
        const char* what;
        void (*enter)(SEM_ID);
        void (*leave)(SEM_ID);
    } cases[] = {
        {"taskSafe", [](SEM_ID) { taskSafe(); }, [](SEM_ID) { taskUnsafe(); }},
        {"delete-safe mutex", [](SEM_ID m) { semTake(m, WAIT_FOREVER); }, [](SEM_ID m) { semGive(m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE));
        ktest::Sem proceed(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
        std::atomic<bool> left{false};
        std::atomic<bool> afterLeaving{false};
        ktest::Tasks tasks;
        int tid = tasks.spawn([&] {
            c.enter(mutex);
            semTake(proceed, WAIT_FOREVER);
            left = true;
            c.leave(mutex);
            afterLeaving = true;
        });
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));

        std::atomic<bool> deleted{false};
        std::thread deleter([&] {
            taskDelete(tid);
            deleted = true;
        });
        ktest::settle();
        EXPECT_FALSE(deleted);             // the deleter waits ...
        EXPECT_TRUE(ktest::pended(tid));   // ... and the protected wait goes on

        semGive(proceed);
        deleter.join();
        EXPECT_TRUE(left);
        EXPECT_FALSE(afterLeaving);
        EXPECT_TRUE(ktest::gone(tid));
        EXPECT_EQ(semTake(mutex, NO_WAIT), OK);  // given before the task went
        semGive(mutex);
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
