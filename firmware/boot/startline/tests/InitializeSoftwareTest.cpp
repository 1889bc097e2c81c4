// Task start-up: each task object is started only after the one before it
// has signalled, a task that is slow to signal is named on the console while
// the wait goes on, and the comm ports come last.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "boot/startline/tests/StartlineTestSupport.h"
#include "runtime/portstead/CommPortHandler.h"

namespace lmsx::initialize_software_test {

class Steps {
public:
    void add(const std::string& step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(step);
    }
    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

// A task object whose task signals at once, or once it is let go. A held
// one may say why it cannot signal and raise a system error first.
class SignallingTask : public BaseTask {
public:
    SignallingTask(const char* name, Steps& steps, ktest::Tasks& tasks, bool held, const char* trouble = nullptr,
                   int32_t error = 0)
        : m_name(name), m_steps(steps), m_tasks(tasks), m_held(held), m_trouble(trouble), m_error(error)
    {
    }
    bool Initialize(SEM_ID startup) override
    {
        m_steps.add(std::string("start ") + m_name);
        return m_tasks.spawn([this, startup] {
            if (m_trouble != nullptr) {
                reportStartupTrouble(m_trouble);
                SystemError::Instance()->set_system_error(m_error);
            }
            ktest::eventually([this] { return !m_held.load(); });
            m_steps.add(std::string("up ") + m_name);
            semGive(startup);
        }) != ERROR;
    }
    void letGo() { m_held = false; }

private:
    const char* m_name;
    Steps& m_steps;
    ktest::Tasks& m_tasks;
    std::atomic<bool> m_held;
    const char* m_trouble;
    int32_t m_error;
};

class InitializeSoftwareTest : public test::startline_support::StartlineTest {
protected:
    ~InitializeSoftwareTest() override
    {
        delete CommPortHandler::m_comm_port_handler_ptr;
        CommPortHandler::m_comm_port_handler_ptr = nullptr;
        semDelete(startline::task_sync_sem);
        startline::task_sync_sem = nullptr;
    }

    ktest::FastClock clock;  // the wait before a slow task is named
};

TEST_F(InitializeSoftwareTest, TasksStartOneAfterTheOtherAndASlowOneIsNamed)
{
    Steps steps;
    ktest::Tasks tasks;
    SignallingTask monitor("BackMon", steps, tasks, false);
    SignallingTask builtInTest("Bit", steps, tasks, true, "cannot bind command port 24000 (Address already in use)",
                               310);
    SignallingTask fast("FastTask", steps, tasks, false);
    startline::backmon_task_ptr = &monitor;
    startline::bit_task_ptr = &builtInTest;
    startline::fast_task_ptr = &fast;

    ConsoleCapture console;
    std::atomic<bool> done{false};
    tasks.spawn([&] {
        initialize_software();
        done = true;
    });
    // Named again while the wait lasts, with what the task said; the error
    // it raised is on flash by then, though nothing else flushes the log.
    const std::string named =
        "still waiting for task Bit to start - cannot bind command port 24000 (Address already in use)\n";
    ASSERT_TRUE(ktest::eventually([&] {
        const std::string text = console.text();
        const size_t first = text.find(named);
        return first != std::string::npos && text.find(named, first + 1) != std::string::npos;
    }));
    EXPECT_NE(test::readSensorFile(SystemError::kLogFile).value_or("").find(" 310\n"), std::string::npos);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(steps.all(), (std::vector<std::string>{"start BackMon", "up BackMon", "start Bit"}));
    EXPECT_EQ(startline::comm_port_handler_ptr, nullptr);

    builtInTest.letGo();
    ASSERT_TRUE(ktest::eventually([&] { return done.load(); }));
    EXPECT_EQ(steps.all(), (std::vector<std::string>{"start BackMon", "up BackMon", "start Bit", "up Bit",
                                                     "start FastTask", "up FastTask"}));
    EXPECT_NE(startline::comm_port_handler_ptr, nullptr);
}

}  // namespace lmsx::initialize_software_test
