// The capture and inspection-log tasks: commands handed to the callback in
// order and in the task, which commands the task deletes, work items and
// their completion, faulty entries, the heartbeat, the end, and a task
// stuck in its callback replaced by a new one.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "inspection/CaptureTask.h"
#include "inspection/InspLogTask.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::callback_task_test {
namespace {

using ktest::eventually;

int patienceTicks() { return 20 * sysClkRateGet(); }

// What the callbacks saw, and a gate that holds the callback of one id.
struct CallbackLog {
    std::vector<uint32_t> ids() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::vector<int> tasks() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tids;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
        tids.clear();
        priorities.clear();
    }
    int firstPriority() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return priorities.empty() ? -1 : priorities.front();
    }

    mutable std::mutex mutex;
    std::vector<uint32_t> seen;
    std::vector<int> tids;
    std::vector<int> priorities;
    CallbackTask* task = nullptr;
    SEM_ID gate = nullptr;
    std::atomic<uint32_t> gatedId{0};
    std::atomic<int> gated{0};
};

int recordCallback(void* object, CMF_Command_VAR* command)
{
    auto* log = static_cast<CallbackLog*>(object);
    int priority = 0;
    taskPriorityGet(taskIdSelf(), &priority);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->seen.push_back(command->messageType);
        log->tids.push_back(taskIdSelf());
        log->priorities.push_back(priority);
    }
    if (log->gate != nullptr && command->messageType == log->gatedId) {
        ++log->gated;
        semTake(log->gate, WAIT_FOREVER);
    }
    return 7;
}

// A command that counts its deletions.
class TrackedCommand : public CMF_Command_VAR {
public:
    TrackedCommand(uint32_t id, std::atomic<int>& deleted) : CMF_Command_VAR(id), m_deleted(deleted) {}
    ~TrackedCommand() override { ++m_deleted; }

private:
    std::atomic<int>& m_deleted;
};

// The background monitor's queue: the task ids of the heartbeats.
class HeartbeatRecorder : public BaseTask {
public:
    HeartbeatRecorder() { registerTask(TASK_BACKMON); }
    ~HeartbeatRecorder() override
    {
        if (TaskList::Instance()->GetTask(TASK_BACKMON) == this) {
            TaskList::Instance()->SetTask(TASK_BACKMON, nullptr);
        }
    }
    int putQueue(CMF_Command_VAR* command) override { return record(command); }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return record(command); }
    std::vector<int> taskIds() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    int record(CMF_Command_VAR* command)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (command->messageType == 1070 && command->getParam1().tag == VT_UI2) {
            m_ids.push_back(command->getParam1().value.u16);
        }
        delete command;
        return 0;
    }

    mutable std::mutex m_mutex;
    std::vector<int> m_ids;
};

// What the completion of the work items looked like when the task's
// replacement was about to be spawned.
struct RespawnSeen {
    int spawns = 0;
    int32_t error = -1;
    bool completionGiven = false;
};

// A task that notes, as each of its replacements is spawned, whether the
// waiter of the stuck work item was already released.
template <class Task>
class RespawnWatched : public Task {
public:
    RespawnWatched(RespawnSeen& seen, SEM_ID* completion, const int32_t* error)
        : m_seen(seen), m_completion(completion), m_error(error)
    {
    }
    bool Initialize(SEM_ID startup) override
    {
        if (m_seen.spawns++ > 0) {
            m_seen.error = *m_error;
            m_seen.completionGiven = semTake(*m_completion, NO_WAIT) == OK;
            if (m_seen.completionGiven) {
                semGive(*m_completion);
            }
        }
        return Task::Initialize(startup);
    }

private:
    RespawnSeen& m_seen;
    SEM_ID* m_completion;
    const int32_t* m_error;
};

struct TaskKind {
    const char* name;
    std::function<std::unique_ptr<CallbackTask>()> make;
    std::function<std::unique_ptr<CallbackTask>(RespawnSeen&)> makeWatched;
    TASK_ID id;
    int priority;
    uint32_t workItem;                 // the poster keeps it
    std::vector<uint32_t> handedOver;  // handed to the callback, then deleted
    bool handedOverIsWorkItem;         // completes like a work item (1300)
    int32_t receiveError;
    int32_t unexpectedError;
    SEM_ID* completion;
    int32_t* error;
    const char* noCallbackLine;
};

const TaskKind kCapture{"CaptureTask",
                        [] { return std::unique_ptr<CallbackTask>(new CaptureTask()); },
                        [](RespawnSeen& seen) {
                            return std::unique_ptr<CallbackTask>(new RespawnWatched<CaptureTask>(
                                seen, &CaptureTask::m_task_execution_complete_sem,
                                &CaptureTask::m_task_execution_error));
                        },
                        TASK_CAPTURETASK,
                        115,
                        1176,
                        {1300},
                        true,
                        410,
                        411,
                        &CaptureTask::m_task_execution_complete_sem,
                        &CaptureTask::m_task_execution_error,
                        ""};
const TaskKind kInspLog{"InspLogTask",
                        [] { return std::unique_ptr<CallbackTask>(new InspLogTask()); },
                        [](RespawnSeen& seen) {
                            return std::unique_ptr<CallbackTask>(new RespawnWatched<InspLogTask>(
                                seen, &InspLogTask::m_task_execution_complete_sem,
                                &InspLogTask::m_task_execution_error));
                        },
                        TASK_INSPLOGTASK,
                        116,
                        1177,
                        {1198, 1200, 1201, 1202, 1205, 1282, 1299},
                        false,
                        412,
                        413,
                        &InspLogTask::m_task_execution_complete_sem,
                        &InspLogTask::m_task_execution_error,
                        "InspLogTask: call back method is not defined.\n"};

class CallbackTaskTest : public testing::TestWithParam<TaskKind> {
protected:
    void TearDown() override
    {
        helpers.reset();
        task.reset();
        if (log.gate != nullptr) {
            semDelete(log.gate);
        }
    }

    void start(bool withCallback, RespawnSeen* watched = nullptr)
    {
        task = watched != nullptr ? GetParam().makeWatched(*watched) : GetParam().make();
        log.task = task.get();
        if (withCallback) {
            task->set_callback_method(&recordCallback, &log);
        }
        ktest::Sem startup(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY));
        ASSERT_TRUE(task->Initialize(startup));
        ASSERT_EQ(semTake(startup, patienceTicks()), OK);
    }

    // As a poster of a work item that will wait for it.
    void postWorkItem(CMF_Command_VAR* item)
    {
        semTake(*GetParam().completion, NO_WAIT);
        ASSERT_EQ(task->putQueue(item), 0);
    }

    // Runs the call in a task of its own; false when it has not returned in time.
    bool returns(std::function<void()> call)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        helpers->spawn([call, done] {
            call();
            *done = true;
        });
        return eventually([done] { return done->load(); });
    }

    int waitForWorkItem()
    {
        auto result = std::make_shared<std::atomic<int>>(-1);
        CallbackTask* waiter = task.get();
        EXPECT_TRUE(returns([waiter, result] { *result = waiter->wait_for_task_to_execute(); }));
        return *result;
    }

    static int32_t systemErrors()
    {
        int32_t count = 0;
        SystemError::Instance()->get_system_error_count(count);
        return count;
    }

    // The code of the last numbered line of the system error log.
    static std::string lastSystemErrorCode()
    {
        SystemError::Instance()->save_to_flash();
        std::ifstream in(volumeResolve(SystemError::kLogFile).value());
        std::string line;
        std::string last;
        while (std::getline(in, line)) {
            last = line;
        }
        return last.substr(last.rfind(' ') + 1);
    }

    TempDataRoot root;
    HeartbeatRecorder backMon;
    CallbackLog log;
    std::unique_ptr<CallbackTask> task;
    std::unique_ptr<ktest::Tasks> helpers = std::make_unique<ktest::Tasks>();
};

TEST_P(CallbackTaskTest, CommandsReachTheCallbackInOrderInTheTask)
{
    const TaskKind& kind = GetParam();
    start(true);
    std::atomic<int> keptDeleted{0};
    std::atomic<int> handedDeleted{0};
    TrackedCommand workItem(kind.workItem, keptDeleted);
    // The same work item posted twice, between the commands handed over.
    std::vector<uint32_t> expected = {kind.workItem};
    postWorkItem(&workItem);
    for (uint32_t id : kind.handedOver) {
        ASSERT_EQ(task->putQueue(new TrackedCommand(id, handedDeleted)), 0);
        expected.push_back(id);
    }
    postWorkItem(&workItem);
    expected.push_back(kind.workItem);

    ASSERT_TRUE(eventually([&] { return log.ids().size() == expected.size(); }));
    EXPECT_EQ(log.ids(), expected);
    EXPECT_EQ(waitForWorkItem(), 0);
    for (int tid : log.tasks()) {
        EXPECT_EQ(tid, task->get_task_id());
    }
    EXPECT_EQ(log.firstPriority(), kind.priority);
    EXPECT_TRUE(eventually([&] { return handedDeleted == static_cast<int>(kind.handedOver.size()); }));
    EXPECT_EQ(keptDeleted, 0);
}

TEST_P(CallbackTaskTest, WithoutCallbackAWorkItemCompletesWithTheErrorFlag)
{
    const TaskKind& kind = GetParam();
    ConsoleCapture console;
    start(false);
    CMF_Command_VAR workItem(kind.workItem);
    postWorkItem(&workItem);
    EXPECT_EQ(waitForWorkItem(), 1);

    std::atomic<int> deleted{0};
    if (kind.handedOverIsWorkItem) {
        semTake(*kind.completion, NO_WAIT);
    }
    ASSERT_EQ(task->putQueue(new TrackedCommand(kind.handedOver.front(), deleted)), 0);
    ASSERT_TRUE(eventually([&] { return deleted == 1; }));
    EXPECT_EQ(waitForWorkItem(), 1);
    EXPECT_EQ(console.text(), kind.noCallbackLine);

    task->set_callback_method(&recordCallback, &log);
    postWorkItem(&workItem);
    EXPECT_EQ(waitForWorkItem(), 0);
}

TEST_P(CallbackTaskTest, WaitingWithNothingOutstandingReturnsTheLastFlagAtOnce)
{
    start(false);
    *GetParam().error = 1;
    semGive(*GetParam().completion);
    EXPECT_EQ(waitForWorkItem(), 1);
}

TEST_P(CallbackTaskTest, FaultyEntriesAreReportedAndTheLoopGoesOn)
{
    const TaskKind& kind = GetParam();
    start(true);
    std::atomic<int> deleted{0};
    const struct {
        const char* name;
        std::function<void()> post;
        int32_t code;
    } cases[] = {
        {"an entry of four bytes",
         [&] {
             const uint32_t half = 0x12345678;
             ASSERT_EQ(task->get_task_msg_q_ptr()->send(&half, sizeof half), 0);
         },
         kind.receiveError},
        {"a null pointer",
         [&] {
             const CMF_Command_VAR* null = nullptr;
             ASSERT_EQ(task->get_task_msg_q_ptr()->send(&null, sizeof null), 0);
         },
         kind.receiveError},
        {"the default id 204", [&] { ASSERT_EQ(task->putQueue(new TrackedCommand(204, deleted)), 0); },
         kind.unexpectedError},
        {"start_task_execution's 71", [&] { ASSERT_EQ(task->start_task_execution(&recordCallback), 0); },
         kind.unexpectedError},
    };
    CMF_Command_VAR workItem(kind.workItem);
    // The log keeps a hundred lines per clear.
    SystemError::Instance()->clear_system_error_log();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = systemErrors();
        c.post();
        // A work item behind it shows that the loop went on.
        postWorkItem(&workItem);
        EXPECT_EQ(waitForWorkItem(), 0);
        EXPECT_EQ(systemErrors(), before + 1);
        EXPECT_EQ(lastSystemErrorCode(), std::to_string(c.code));
    }
    EXPECT_EQ(deleted, 1);
}

TEST_P(CallbackTaskTest, HeartbeatAtStartAndOnPollAndTheEndOn1072)
{
    const TaskKind& kind = GetParam();
    start(true);
    EXPECT_TRUE(eventually([&] { return backMon.taskIds() == std::vector<int>{kind.id}; }));
    std::atomic<int> deleted{0};
    ASSERT_EQ(task->putQueue(new TrackedCommand(1070, deleted)), 0);
    EXPECT_TRUE(eventually([&] { return backMon.taskIds() == std::vector<int>{kind.id, kind.id}; }));
    const int tid = task->get_task_id();
    ASSERT_EQ(task->putQueue(new TrackedCommand(1072, deleted)), 0);
    EXPECT_TRUE(eventually([&] { return ktest::gone(tid); }));
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(log.ids().empty());
    ConsoleCapture quiet;  // "taskDelete failed": the task has ended
    task.reset();
}

// Without a background monitor the heartbeats are dropped and the task runs on.
TEST_P(CallbackTaskTest, RunsWithoutABackgroundMonitor)
{
    TaskList::Instance()->SetTask(TASK_BACKMON, nullptr);
    start(true);
    std::atomic<int> deleted{0};
    ASSERT_EQ(task->putQueue(new TrackedCommand(1070, deleted)), 0);
    CMF_Command_VAR workItem(GetParam().workItem);
    postWorkItem(&workItem);
    EXPECT_EQ(waitForWorkItem(), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(backMon.taskIds().empty());
}

TEST_P(CallbackTaskTest, PriorityOfTheCallingTaskIsSetAndReset)
{
    const TaskKind& kind = GetParam();
    start(true);
    int changed = 0;
    int reset = 0;
    const int tid = task->get_task_id();
    ASSERT_TRUE(returns([&] {
        taskPrioritySet(taskIdSelf(), 100);
        EXPECT_EQ(task->set_task_priority(130), 0);
        taskPriorityGet(taskIdSelf(), &changed);
        EXPECT_EQ(task->reset_task_priority(), 0);
        taskPriorityGet(taskIdSelf(), &reset);
    }));
    EXPECT_EQ(changed, 130);
    EXPECT_EQ(reset, kind.priority);
    int own = 0;
    taskPriorityGet(tid, &own);
    EXPECT_EQ(own, kind.priority);
}

// A task stuck in its callback is deleted and a new one spawned. The
// command the old task owned goes with it; the waiter of a work item is
// released with the error flag; queued commands wait for the new task.
TEST_P(CallbackTaskTest, KillWhileBusyRespawnsTheTask)
{
    const TaskKind& kind = GetParam();
    const struct {
        const char* name;
        bool stuckInWorkItem;
    } cases[] = {{"stuck in a work item", true}, {"stuck in a command it owns", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.gate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        start(true);
        std::atomic<int> deleted{0};
        CMF_Command_VAR workItem(kind.workItem);
        log.gatedId = c.stuckInWorkItem ? kind.workItem : kind.handedOver.front();
        if (c.stuckInWorkItem) {
            postWorkItem(&workItem);
        } else {
            ASSERT_EQ(task->putQueue(new TrackedCommand(log.gatedId, deleted)), 0);
        }
        ASSERT_TRUE(eventually([&] { return log.gated == 1; }));
        const size_t beats = backMon.taskIds().size();
        if (!c.stuckInWorkItem) {
            postWorkItem(&workItem);
        }

        const int oldTid = task->get_task_id();
        ASSERT_TRUE(returns([&] { task->kill_task_execution(); }));
        EXPECT_TRUE(ktest::gone(oldTid));
        const int newTid = task->get_task_id();
        EXPECT_NE(newTid, oldTid);
        EXPECT_EQ(taskIdVerify(newTid), OK);
        EXPECT_EQ(backMon.taskIds().size(), beats + 1);
        if (c.stuckInWorkItem) {
            EXPECT_EQ(waitForWorkItem(), 1);
        } else {
            EXPECT_EQ(deleted, 1);
            // The work item queued behind it runs in the new task.
            EXPECT_TRUE(eventually([&] { return log.ids().size() == 2; }));
        }
        // The new task serves the next work item. (Behind a replaced task, a
        // queued item's completion may still be on its way when the next
        // item is posted; its flag is not checked.)
        log.gatedId = 0;
        const size_t served = log.ids().size();
        postWorkItem(&workItem);
        ASSERT_TRUE(eventually([&] { return log.ids().size() == served + 1; }));
        EXPECT_EQ(log.ids().back(), kind.workItem);
        EXPECT_EQ(log.tasks().back(), newTid);
        if (c.stuckInWorkItem) {
            EXPECT_EQ(waitForWorkItem(), 0);
        }

        helpers = std::make_unique<ktest::Tasks>();
        task.reset();
        semDelete(log.gate);
        log.gate = nullptr;
        log.gated = 0;
        log.clear();
    }
}

// The stuck item's waiter is released before the replacement exists: a
// work item queued behind the stuck one, run at once by the new task, would
// otherwise have its completion overwritten by the kill's.
TEST_P(CallbackTaskTest, KillReleasesTheStuckItemsWaiterBeforeTheNewTaskIsSpawned)
{
    const TaskKind& kind = GetParam();
    log.gate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    RespawnSeen seen;
    start(true, &seen);
    CMF_Command_VAR workItem(kind.workItem);
    log.gatedId = kind.workItem;
    postWorkItem(&workItem);
    ASSERT_TRUE(eventually([&] { return log.gated == 1; }));
    *kind.error = 0;

    ASSERT_TRUE(returns([&] { task->kill_task_execution(); }));
    EXPECT_EQ(seen.spawns, 2);
    EXPECT_EQ(seen.error, 1);
    EXPECT_TRUE(seen.completionGiven);
    EXPECT_EQ(waitForWorkItem(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothTasks, CallbackTaskTest, testing::Values(kCapture, kInspLog),
                         [](const testing::TestParamInfo<TaskKind>& info) { return std::string(info.param.name); });

TEST(InspLogTaskCallerTest, HandleMessageRunsTheCallbackInTheCallersTask)
{
    InspLogTask logTask;
    CallbackLog log;
    std::atomic<int> deleted{0};
    TrackedCommand command(1203, deleted);
    {
        ConsoleCapture console;
        EXPECT_EQ(logTask.handle_message(&command), 0);
        EXPECT_EQ(console.text(), "InspLogTask: call back method is not defined.\n");
    }
    logTask.set_callback_method(&recordCallback, &log);
    EXPECT_EQ(logTask.handle_message(&command), 7);
    EXPECT_EQ(log.ids(), std::vector<uint32_t>{1203});
    EXPECT_EQ(log.tasks(), std::vector<int>{taskIdSelf()});
    // The callback stays registered for the task; clearing keeps the object.
    logTask.clear_callback_method();
    ConsoleCapture console;
    EXPECT_EQ(logTask.handle_message(&command), 0);
    EXPECT_EQ(deleted, 0);
}

}  // namespace
}  // namespace lmsx::callback_task_test
