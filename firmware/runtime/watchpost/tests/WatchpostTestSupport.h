#pragma once
// Helpers of the monitor tasks' tests: stand-ins for the tasks the monitor
// watches, which record what reaches them and answer polls when told to, and
// a fixture with the facade over the simulated device, fresh system errors
// and the console captured.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/Heartbeat.h"
#include "acquisition/Stq.h"
#include "acquisition/tests/AcquisitionTestSupport.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/tests/PortsteadTestSupport.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::watchpost_support {

using ktest::eventually;

// (receiver, message id) in the order the stand-ins received them.
class Deliveries {
public:
    void add(TASK_ID receiver, uint32_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_back(receiver, id);
    }
    std::vector<std::pair<TASK_ID, uint32_t>> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    size_t count(TASK_ID receiver, uint32_t id) const
    {
        size_t n = 0;
        for (const auto& entry : entries()) {
            n += entry == std::make_pair(receiver, id) ? 1 : 0;
        }
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<TASK_ID, uint32_t>> m_entries;
};

// Registered under `id` while it lives. Takes and deletes every command;
// answers a 1070 with the heartbeat while `answers` is set. Its kernel task
// id is whatever the test sets in `tid`.
class StandInTask : public BaseTask {
public:
    StandInTask(TASK_ID id, Deliveries& log, bool answersPolls) : answers(answersPolls), m_id(id), m_log(log)
    {
        registerTask(id);
    }
    ~StandInTask() override
    {
        if (TaskList::Instance()->GetTask(m_id) == this) {
            TaskList::Instance()->SetTask(m_id, nullptr);
        }
    }
    int putQueue(CMF_Command_VAR* command) override { return take(command); }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return take(command); }
    int get_task_id() override { return tid.load(); }

    std::atomic<bool> answers;
    std::atomic<int> tid{0};

private:
    int take(CMF_Command_VAR* command)
    {
        m_log.add(m_id, command->messageType);
        if (command->messageType == 1070 && answers.load()) {
            postHeartbeat(m_id);
        }
        command->getParam1().deleteArray();
        delete command;
        return 0;
    }

    TASK_ID m_id;
    Deliveries& m_log;
};

// A new command with a VT_UI2 value.
inline CMF_Command_VAR* commandWithId(uint32_t messageId, uint16_t value, uint16_t tag = VT_UI2)
{
    CMF_Variant variant;
    variant.tag = tag;
    variant.value.u16 = value;
    return new CMF_Command_VAR(messageId, variant);
}

// The codes of the system errors reported so far, oldest first (flushes the log).
inline std::vector<int> reportedCodes()
{
    SystemError::Instance()->save_to_flash();
    std::vector<int> codes;
    for (const std::string& line : splitLines(readSensorFile(SystemError::kLogFile).value_or(""))) {
        const size_t space = line.rfind(' ');
        if (space != std::string::npos) {
            codes.push_back(std::stoi(line.substr(space + 1)));
        }
    }
    return codes;
}

inline bool reported(int code)
{
    const std::vector<int> codes = reportedCodes();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The facade of the 640x480 head as the hardware singleton, new system
// errors in the test's data root, and what tasks spawned by the test print.
class WatchpostTest : public acquisition_support::AcquisitionTest {
protected:
    void SetUp() override
    {
        resetUptimeSingleton();
        AcquisitionTest::SetUp();
        bringUpFacade(SONY_CCD_640_480_IMAGER);
        console = std::make_unique<ConsoleCapture>();
    }
    void TearDown() override
    {
        // The tasks go before the services they bound.
        stopTasks();
        console.reset();
        delete Stq::mInstance_;
        Stq::mInstance_ = nullptr;
        AcquisitionTest::TearDown();
    }

    // Deletes the test's task objects (and their kernel tasks).
    virtual void stopTasks() {}

    // Spawns the task and waits until it has given the start-up semaphore.
    static void start(BaseTask& task)
    {
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        ASSERT_TRUE(task.Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
    }

    // Waits until `text` has been printed `times` times in all.
    bool printed(const std::string& text, size_t times = 1) const
    {
        return eventually([&] { return occurrences(text) >= times; });
    }
    size_t occurrences(const std::string& text) const
    {
        const std::string all = console->text();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++n;
        }
        return n;
    }

    std::unique_ptr<ConsoleCapture> console;
};

}  // namespace lmsx::test::watchpost_support
