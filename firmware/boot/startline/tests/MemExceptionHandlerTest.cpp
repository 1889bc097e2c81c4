// The out-of-memory handler, called as the allocation operator calls it in
// the task whose allocation failed: the registered tasks are frozen and one
// catastrophic line names the failing task.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>

#include "boot/startline/MemExceptionHandler.h"
#include "boot/startline/tests/StartlineTestSupport.h"
#include "vxworks/kernelCore.h"

namespace lmsx::mem_exception_handler_test {

using test::startline_support::kParentRootVariable;
using test::startline_support::require;
using test::startline_support::takeParentRoot;
using test::watchpost_support::Deliveries;
using test::watchpost_support::StandInTask;

// A log that does not exist yet is read as empty text, so a handler that recorded nothing shows up
// in the callers' line count.
std::vector<std::string> catastrophicLines()
{
    return test::splitLines(test::readSensorFile(SystemError::kCatastrophicLogFile).value_or(""));
}

// The whole line has to match: the leading wildcard takes whatever the log puts before the
// message, while slot and kernel task id must be exact. The five memory figures vary from run to
// run, so any digits do.
bool namesTask(const std::string& line, int slot, int tid)
{
    const std::regex text(".*Out of Memory\\.\\.\\. TaskID \\(" + std::to_string(slot) + "\\): " +
                          std::to_string(tid) + ", Memory: [0-9]+:[0-9]+:[0-9]+:[0-9]+:[0-9]+\\.");
    return std::regex_match(line, text);
}

// Never returns, so the task still exists when the handler comes to freeze it; the delay keeps it
// from spinning.
void idleForEver()
{
    for (;;) {
        taskDelay(1);
    }
}

class MemExceptionHandlerTest : public test::startline_support::StartlineTest {
protected:
    Deliveries log;
};

TEST_F(MemExceptionHandlerTest, FailingTaskFreezesTheRegisteredTasksAndIsNamed)
{
    struct Case {
        const char* name;
        bool callerRegistered;
        // Number expected in the "TaskID (...)" part of the line; -1 stands for a caller that
        // matches no registered task.
        int slot;
    };
    const Case cases[] = {
        {"registered task", true, TASK_CAMTASK},
        {"unregistered task, as the shell", false, -1},
    };
    startline::register_mem_exception_handler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts the lines of its own failure only; a line left by the previous case
        // would make two.
        ioRemove(SystemError::kCatastrophicLogFile);
        StandInTask other(TASK_BIT, log, false);
        StandInTask caller(TASK_CAMTASK, log, false);
        // Its tid is never set, so the handler also has to get past an entry with no running task
        // behind it.
        StandInTask neverSpawned(TASK_IDLECALC, log, false);
        ktest::Tasks tasks;
        other.tid = tasks.spawn(&idleForEver);
        std::atomic<bool> returned{false};
        const int tid = tasks.spawn([&] {
            // The task stores its own id before it calls the handler; storing the result of spawn
            // instead could come too late for the lookup. In the second case the entry keeps no id
            // of this task, which is what makes the caller unregistered.
            if (c.callerRegistered) {
                caller.tid = taskIdSelf();
            }
            startline::mem_exception_handler();
            returned = true;
        });
        // Only the caller's suspension is waited for. The other task and the log are then checked
        // once, so the handler must have frozen the tasks and written its line before it suspends
        // itself.
        ASSERT_TRUE(ktest::eventually([&] { return vxk::taskIsSuspendedForTest(tid); }));
        EXPECT_TRUE(vxk::taskIsSuspendedForTest(other.tid));
        EXPECT_FALSE(returned.load());
        const std::vector<std::string> lines = catastrophicLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(namesTask(lines[0], c.slot, tid)) << lines[0];

        // Resumed from outside, the caller goes back to its allocation.
        taskResume(tid);
        EXPECT_TRUE(ktest::eventually([&] { return returned.load(); }));
        taskResume(other.tid);
    }
}

// A task frozen while it holds the system errors' lock must not keep the
// failure from being recorded: nothing in the handler waits for that lock.
TEST_F(MemExceptionHandlerTest, FailureIsRecordedWhileAFrozenTaskHoldsTheErrorLock)
{
    // In this style the child runs the test again from its start, fixture included, instead of
    // continuing from a fork with the parent's threads missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The final 0 keeps an existing value: the child passes this line too, with a root of its own,
    // and must not replace the parent's path it inherited.
    setenv(kParentRootVariable, root.path().c_str(), 0);
    EXPECT_EXIT(
        {
            test::startline_support::boundChild();
            takeParentRoot(root.path());
            startline::register_mem_exception_handler();
            StandInTask holder(TASK_BIT, log, false);
            ktest::Sem held(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY));
            ktest::Tasks tasks;
            holder.tid = tasks.spawn([&] {
                // Never given back, so the lock is still held when the handler freezes this task.
                semTake(SystemError::m_sync_system_error_singleton, WAIT_FOREVER);
                // Given only once the lock is taken; the failing task is spawned after that, so
                // the handler cannot run before the lock is held.
                semGive(held);
                idleForEver();
            });
            semTake(held, WAIT_FOREVER);
            const int caller = tasks.spawn([] { startline::mem_exception_handler(); });
            require(ktest::eventually([&] { return vxk::taskIsSuspendedForTest(caller); }), "caller suspended");
            require(vxk::taskIsSuspendedForTest(holder.tid), "holder suspended");
            require(catastrophicLines().size() == 1, "one line recorded");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Left set, the variable would survive a later setenv that does not overwrite, and that test's
    // child would use this test's root.
    unsetenv(kParentRootVariable);
    // The child wrote into this test's root, so its record can be read here after it has exited.
    const std::vector<std::string> lines = catastrophicLines();
    ASSERT_EQ(lines.size(), 1u);
    // The failing task was never registered, hence -1; its task id is known only in the child, so
    // the search stops before it.
    EXPECT_NE(lines[0].find("Out of Memory... TaskID (-1): "), std::string::npos) << lines[0];
}

}  // namespace lmsx::mem_exception_handler_test
