#pragma once
// Helpers of the timer-queue, trigger and interrupt tests: tasks that record
// what is posted to them, a camera task the test steers, and commands that
// report their own deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "acquisition/CamTaskLink.h"
#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "hal/tests/CamHalTestSupport.h"
#include "vxworks/intLib.h"
#include "vxworks/kernelCore.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/semLib.h"
#include "vxworks/timeBase.h"

namespace lmsx::test::timer_queue_support {

// The ids posted to several recorders, in the order they arrived.
class Journal {
public:
    void add(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(id);
    }
    std::vector<uint32_t> ids() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_ids;
};

// Registered under a task id for its lifetime; records the id of every
// command posted to it (also in a journal) and deletes those whose ids are
// heap commands.
class RecorderTask : public BaseTask {
public:
    explicit RecorderTask(TASK_ID id, std::set<uint32_t> heapIds = {}, Journal* journal = nullptr)
        : m_id(id), m_heapIds(std::move(heapIds)), m_journal(journal)
    {
        registerTask(id);
    }
    ~RecorderTask() override
    {
        if (TaskList::Instance()->GetTask(m_id) == this) {
            TaskList::Instance()->SetTask(m_id, nullptr);
        }
    }
    int putQueue(CMF_Command_VAR* command) override { return record(command); }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return record(command); }

    std::vector<uint32_t> ids() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }
    size_t count(uint32_t id) const
    {
        const std::vector<uint32_t> all = ids();
        return static_cast<size_t>(std::count(all.begin(), all.end(), id));
    }
    std::vector<CMF_Command_VAR*> commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.clear();
        m_commands.clear();
    }

private:
    int record(CMF_Command_VAR* command)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(command->messageType);
        if (m_journal != nullptr) {
            m_journal->add(command->messageType);
        }
        if (m_heapIds.count(command->messageType) != 0) {
            command->getParam1().deleteArray();
            delete command;
            m_commands.push_back(nullptr);
        } else {
            m_commands.push_back(command);
        }
        return 0;
    }

    TASK_ID m_id;
    std::set<uint32_t> m_heapIds;
    Journal* m_journal;
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_ids;
    std::vector<CMF_Command_VAR*> m_commands;
};

// The camera task as the trigger task and the timer queue see it.
class FakeCamTask : public CamTaskLink {
public:
    FakeCamTask() : m_mutex(semMCreate(SEM_Q_PRIORITY)), m_strobeCommand(1164) { Register(this); }
    ~FakeCamTask() override
    {
        Register(nullptr);
        semDelete(m_mutex);
    }
    void takeStateMutex() override { semTake(m_mutex, WAIT_FOREVER); }
    void giveStateMutex() override { semGive(m_mutex); }
    uint32_t get_trigger_timestamp() override { return triggerTimestamp; }
    void set_trigger_timestamp(uint32_t stamp) override { triggerTimestamp = stamp; }
    void set_trigger_error_timestamp(uint32_t stamp) override { errorTimestamp = stamp; }
    bool get_waiting_for_trigger() override
    {
        ++waitingReads;
        return waiting;
    }
    void set_waiting_for_trigger(bool w) override { waiting = w; }
    void set_capturing(bool c) override
    {
        uint32_t upper = 0;
        uint32_t lower = 0;
        vxTimeBaseGet(&upper, &lower);
        capturedAt = lower;
        capturing = c;
    }
    bool get_fail_hold() override { return false; }
    int32_t get_trigger_mode() override { return triggerMode; }
    int32_t get_bitmap_mode() override { return bitmapMode; }
    int32_t get_external_strobe() override { return strobeFunction; }
    uint32_t get_desired_exposure_time() override { return exposureUs; }
    CMF_Command_VAR* strobePulseCommand() override { return &m_strobeCommand; }

    std::atomic<uint32_t> triggerTimestamp{0};
    std::atomic<uint32_t> errorTimestamp{0};
    std::atomic<bool> waiting{false};
    // How often the trigger task has asked whether the camera waits.
    std::atomic<int32_t> waitingReads{0};
    std::atomic<bool> capturing{false};
    std::atomic<uint32_t> capturedAt{0};
    std::atomic<int32_t> triggerMode{1};
    std::atomic<int32_t> bitmapMode{0};
    std::atomic<int32_t> strobeFunction{0};
    std::atomic<uint32_t> exposureUs{0};

private:
    SEM_ID m_mutex;
    CMF_Command_VAR m_strobeCommand;
};

// A command that records its deletion, in whichever task deletes it.
class TrackedCommand : public CMF_Command_VAR {
public:
    TrackedCommand(uint32_t id, const CMF_Variant& value, std::atomic<bool>* deleted)
        : CMF_Command_VAR(id, value), m_deleted(deleted)
    {
    }
    ~TrackedCommand() override { m_deleted->store(true); }

private:
    std::atomic<bool>* m_deleted;
};

// The queue, the fast task and the interrupt handlers as start-up brings
// them up, over the facade of the simulated device.
class RunningQueueTest : public test::camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        backMon = std::make_unique<RecorderTask>(TASK_BACKMON, std::set<uint32_t>{1070});
        GlobISR::Instance()->connectInts();
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        // The queue object exists before the fast task can reach for it, so
        // that an early timer interrupt never makes a second one.
        Stq::mInstance_ = new Stq();
        fast = std::make_unique<FastTask>();
        ASSERT_TRUE(fast->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        ASSERT_TRUE(Stq::mInstance_->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
    }
    void TearDown() override
    {
        vxk::clockResetForTest();
        intDisable(GlobISR::kFpgaLine);
        // A handler already running still posts; it holds the interrupt lock.
        intUnlock(intLock());
        // The fast task's own 70 is a member of the fast task: the queue must
        // have handled every one before the fast task goes. Nothing makes new
        // ones now, so drain the fast task first, then the queue.
        EXPECT_TRUE(drained(fast.get(), &fastPoll));
        EXPECT_TRUE(drained(Stq::mInstance_, &poll));
        fast.reset();
        delete Stq::mInstance_;
        Stq::mInstance_ = nullptr;
        backMon.reset();
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    // Waits until the queue has handled everything posted before.
    void sync() { ASSERT_TRUE(drained(Stq::mInstance_, &poll)); }

    // Whether `task` answered `heartbeatPoll` (a 1070), and so handled
    // everything queued before it. Only one task may answer 1070 meanwhile.
    bool drained(BaseTask* task, CMF_Command_VAR* heartbeatPoll)
    {
        const size_t before = backMon->count(1070);
        return ktest::eventually([&] { return task->putQueue(heartbeatPoll) == 0; }) &&
               ktest::eventually([&] { return backMon->count(1070) > before; });
    }

    CMF_Command_VAR poll{1070};
    CMF_Command_VAR fastPoll{1070};
    std::unique_ptr<RecorderTask> backMon;
    std::unique_ptr<FastTask> fast;
};

}  // namespace lmsx::test::timer_queue_support
