// Interrupt lines, the dispatcher and the global lock it shares with intLock
// and taskLock. Every test uses lines of its own: connections are for life.
#include <gtest/gtest.h>

#include <atomic>

#include "KernelTestSupport.h"

namespace {

// Raises interrupt lines from the test's thread and checks when, and in what context, the
// dispatcher runs the connected handlers. A handler gets the address of a state object on the
// test's stack as its parameter and records there what it saw; the test polls that record with
// ktest::eventually. The records are atomic because both sides use them at once, and a test
// disables its line before the state goes out of scope. A line is a level, not an edge: its
// handler runs again until something lowers it. What must not happen is checked after
// ktest::settle().
struct LineState {
    int line = 0;
    int lowerAfter = 1;  // the handler lowers the line on this run
    std::atomic<int> runs{0};
    std::atomic<bool> inHandler{false};
};

void countAndLower(intptr_t param)
{
    auto* state = reinterpret_cast<LineState*>(param);
    // Stored before the run is counted, so a test that has seen the count may rely on it.
    state->inHandler = intContext() == TRUE;
    // fetch_add gives the count before this run, hence the + 1. With lowerAfter 3, runs 1 and 2
    // leave the line raised and run 3 lowers it.
    if (state->runs.fetch_add(1) + 1 >= state->lowerAfter) {
        intLineSet(state->line, false);
    }
}

// Connects and enables a line whose handler lowers it after lowerAfter runs.
void attach(LineState& state, int line, int lowerAfter = 1)
{
    // Both fields are set before the line is enabled, as the handler may read them from then on.
    state.line = line;
    state.lowerAfter = lowerAfter;
    ASSERT_EQ(intConnect(line, &countAndLower, reinterpret_cast<intptr_t>(&state)), OK);
    ASSERT_EQ(intEnable(line), OK);
}

TEST(InterruptTest, HandlerRunsInInterruptContext)
{
    LineState state;
    attach(state, 10);
    EXPECT_FALSE(intContext());
    intLineSet(10, true);
    EXPECT_TRUE(ktest::eventually([&] { return state.runs.load() == 1; }));
    EXPECT_TRUE(state.inHandler);
    intDisable(10);
}

TEST(InterruptTest, RaisedLineRunsItsHandlerUntilLowered)
{
    LineState state;
    attach(state, 11, 3);
    intLineSet(11, true);
    EXPECT_TRUE(ktest::eventually([&] { return state.runs.load() >= 3; }));
    // Leaves time for a fourth run, which would mean that lowering the line did not stop the
    // dispatcher.
    ktest::settle();
    EXPECT_EQ(state.runs.load(), 3);
    intDisable(11);
}

TEST(InterruptTest, DisabledLineWaitsUntilEnabled)
{
    LineState state;
    attach(state, 12);
    // attach() has enabled the line, so it is disabled again before it is raised.
    ASSERT_EQ(intDisable(12), OK);
    intLineSet(12, true);
    ktest::settle();
    EXPECT_EQ(state.runs.load(), 0);

    // The line is still raised from before, so enabling it is enough to run the handler.
    ASSERT_EQ(intEnable(12), OK);
    EXPECT_TRUE(ktest::eventually([&] { return state.runs.load() == 1; }));
    intDisable(12);
}

TEST(InterruptTest, LockExcludesHandlers)
{
    const struct {
        const char* what;
        int line;
        void (*lock)();
        void (*unlock)();
    } cases[] = {
        {"intLock", 13, [] { intLock(); }, [] { intUnlock(0); }},
        {"taskLock", 14, [] { taskLock(); }, [] { taskUnlock(); }},
        {"nested intLock", 15, [] {
             intLock();
             intLock();
         }, [] {
             // Two locks need two unlocks; the handler is expected only after the second.
             intUnlock(0);
             intUnlock(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineState state;
        attach(state, c.line);
        c.lock();
        intLineSet(c.line, true);
        ktest::settle();
        // An EXPECT, not an ASSERT: returning here would leave the lock held and keep handlers out
        // of later tests.
        EXPECT_EQ(state.runs.load(), 0);
        c.unlock();
        EXPECT_TRUE(ktest::eventually([&] { return state.runs.load() == 1; }));
        intDisable(c.line);
    }
}

TEST(InterruptTest, LockKeysNest)
{
    int outer = intLock();
    int inner = intLock();
    EXPECT_NE(outer, inner);
    // Keys are given back in reverse order, the inner one first.
    intUnlock(inner);
    intUnlock(outer);
}

TEST(InterruptTest, BadLinesAreRefused)
{
    for (int line : {-1, 256, 100000}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(intConnect(line, &countAndLower, 0), ERROR);
        EXPECT_EQ(intEnable(line), ERROR);
        EXPECT_EQ(intDisable(line), ERROR);
        intLineSet(line, true);  // ignored
    }
    // The line number is an acceptable one, so the refusal comes from the null handler alone.
    EXPECT_EQ(intConnect(16, nullptr, 0), ERROR);
}

struct HandlerCalls {
    MSG_Q_ID queue;
    SEM_ID sem;
    // The results start at 1, which is neither OK nor ERROR, so a call that was never made cannot
    // pass for one that was.
    std::atomic<STATUS> noWaitSend{1};
    std::atomic<STATUS> waitingSend{1};
    std::atomic<STATUS> take{1};
    std::atomic<STATUS> give{1};
    std::atomic<bool> done{false};
};

void callKernelFromHandler(intptr_t param)
{
    auto* calls = reinterpret_cast<HandlerCalls*>(param);
    // Lowered first, so that the handler runs once; a second run would send another message and
    // spoil the count in the test.
    intLineSet(17, false);
    int value = 5;
    calls->noWaitSend = msgQSend(calls->queue, reinterpret_cast<char*>(&value), sizeof value, NO_WAIT, 0);
    // The queue holds four messages and has at most one, so there is room: the refusal is for
    // asking to wait at all.
    calls->waitingSend = msgQSend(calls->queue, reinterpret_cast<char*>(&value), sizeof value, WAIT_FOREVER, 0);
    // The semaphore is created full, so a task's take would succeed; the handler is refused even
    // with NO_WAIT.
    calls->take = semTake(calls->sem, NO_WAIT);
    calls->give = semGive(calls->sem);
    // Set last, so that the test reads the results only once all four are stored.
    calls->done = true;
}

TEST(InterruptTest, HandlersPostButNeverBlock)
{
    ktest::Queue queue(msgQCreate(4, sizeof(int), MSG_Q_FIFO));
    ktest::Sem sem(semBCreate(SEM_Q_FIFO, SEM_FULL));
    HandlerCalls calls{queue, sem};
    ASSERT_EQ(intConnect(17, &callKernelFromHandler, reinterpret_cast<intptr_t>(&calls)), OK);
    ASSERT_EQ(intEnable(17), OK);
    intLineSet(17, true);
    ASSERT_TRUE(ktest::eventually([&] { return calls.done.load(); }));
    intDisable(17);

    EXPECT_EQ(calls.noWaitSend.load(), OK);
    EXPECT_EQ(calls.waitingSend.load(), ERROR);
    EXPECT_EQ(calls.take.load(), ERROR);
    EXPECT_EQ(calls.give.load(), OK);
    EXPECT_EQ(msgQNumMsgs(queue), 1);
}

// What a routine at interrupt level got from taskDelete.
struct DeleteAttempt {
    int line = 0;  // the handler's line, lowered first; 0 for a watchdog routine
    int tid = 0;   // the task to delete: 0 names the caller
    std::atomic<STATUS> result{1};
    std::atomic<bool> done{false};
};

void deleteAtInterruptLevel(intptr_t param)
{
    auto* attempt = reinterpret_cast<DeleteAttempt*>(param);
    if (attempt->line != 0) {
        intLineSet(attempt->line, false);
    }
    attempt->result = taskDelete(attempt->tid);
    attempt->done = true;
}

// A handler or a watchdog routine is no task: taskDelete there is refused,
// whether it names the caller or another task, and the dispatcher that runs
// them goes on.
TEST(InterruptTest, TaskDeleteAtInterruptLevelIsRefusedAndTheDispatcherGoesOn)
{
    // Declared before tasks, so it is destroyed after them: the task pending on it is deleted
    // first.
    ktest::Sem never(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Tasks tasks;
    const int other = tasks.spawn([&] { semTake(never, WAIT_FOREVER); });
    ASSERT_NE(other, ERROR);
    const struct {
        const char* what;
        int line;  // 0: from a watchdog routine
        bool ofAnother;
        int nextLine;  // whose handler must still run afterwards
    } cases[] = {
        {"a handler deleting its caller", 18, false, 21},
        {"a watchdog routine deleting its caller", 0, false, 22},
        {"a handler deleting another task", 20, true, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAttempt attempt;
        attempt.line = c.line;
        attempt.tid = c.ofAnother ? other : 0;
        // Ticks now come only from announce(), so the watchdog cannot run before the test
        // announces its one tick.
        ktest::ManualClock clock;
        WDOG_ID wd = wdCreate();
        if (c.line != 0) {
            ASSERT_EQ(intConnect(c.line, &deleteAtInterruptLevel, reinterpret_cast<intptr_t>(&attempt)), OK);
            ASSERT_EQ(intEnable(c.line), OK);
            intLineSet(c.line, true);
        } else {
            ASSERT_EQ(wdStart(wd, 1, &deleteAtInterruptLevel, reinterpret_cast<intptr_t>(&attempt)), OK);
            ktest::ManualClock::announce(1);
        }
        ASSERT_TRUE(ktest::eventually([&] { return attempt.done.load(); }));
        // Created in each case, even where a handler is tested, and so deleted in each, before
        // attempt goes out of scope.
        wdDelete(wd);
        if (c.line != 0) {
            intDisable(c.line);
        }
        EXPECT_EQ(attempt.result.load(), ERROR);
        // The other task must survive each case, not only the one that names it.
        EXPECT_EQ(taskIdVerify(other), OK);
        LineState next;
        // A fresh line with an ordinary handler shows that the dispatcher still serves interrupts
        // after the refused delete.
        attach(next, c.nextLine);
        intLineSet(c.nextLine, true);
        EXPECT_TRUE(ktest::eventually([&] { return next.runs.load() == 1; }));
        intDisable(c.nextLine);
    }
}

}  // namespace
