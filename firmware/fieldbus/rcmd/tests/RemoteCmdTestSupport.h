#pragma once
// Helpers of the remote-command task's tests: the task running over the
// inspection manager on the simulated device, its channel on a TCP comm
// port with a loopback client as the terminal, and recorders in the slots of
// the tasks it posts to (timer queue, camera task, trigger task, inspection
// manager).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fieldbus/rcmd/RCCFSM.h"
#include "fieldbus/rcmd/RemoteCmdTask.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"

namespace lmsx::test::rcmd_support {

using namespace std::chrono_literals;
using inspmgr_support::RecorderTask;

// Long enough for an answer that is not to come to have come.
constexpr auto kNoAnswerWait = 150ms;

class RemoteCmdTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        // After the manager: these take the slots of the tasks the commands post to.
        trigger = std::make_unique<RecorderTask>(TASK_TRIGGERTASK);
        inspection = std::make_unique<RecorderTask>(TASK_INSPMGR);
        test::setBootLine("");
        ports = test::useFreeIpPortNumbers();
    }

    void TearDown() override
    {
        client.reset();
        if (task != nullptr) {
            const int tid = task->get_task_id();
            if (task->putQueue(new CMF_Command_VAR(1072)) == 0) {
                EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); })) << "RCmdTask did not end";
            }
            ConsoleCapture quiet;  // "taskDelete failed": the task has ended by itself
            task.reset();
        }
        {
            MutexHold hold(CommPortHandler::m_sync_comm_port_handler_singleton);
            delete CommPortHandler::m_comm_port_handler_ptr;
            CommPortHandler::m_comm_port_handler_ptr = nullptr;
        }
        delete RCCHandler::m_rcc_handler_ptr.exchange(nullptr);
        freeRecorded(inspection.get(), {1244, 1127});
        // With the base's own ids: the base reads every kept command, so the recorders forget them all here.
        freeRecorded(stq.get(), {1342, 1343, 1151});
        stq->clear();
        freeRecorded(cam.get(), {1007, 81, 77});
        cam->clear();
        inspection.reset();
        trigger.reset();
        InspMgrTest::TearDown();
    }

    // The channel on IP3 with these frame delimiters (escaped), the task
    // started and a terminal connected.
    // rawStart and rawEnd frame the commands the terminal sends.
    void bringUp(const char* start = "", const char* end = "\\x0D\\x0A", std::string rawStart = "",
                 std::string rawEnd = "\r\n")
    {
        lineStart = std::move(rawStart);
        lineEnd = std::move(rawEnd);
        ASSERT_NO_FATAL_FAILURE(startOn(IP3, start, end));
        client = std::make_unique<test::TcpClient>(ports[IP3]);
        ASSERT_TRUE(client->connected());
        // The port accepts the client in its own time: the first answer tells it has.
        const std::string refusal = lineStart + "-100" + lineEnd;
        ASSERT_TRUE(test::waitUntil([&] {
            client->send(lineStart + "FOO" + lineEnd);
            return client->receive(refusal.size(), 200ms) == refusal;
        }));
        drain();
    }

    // The channel on the port with these frame delimiters, the port opened
    // and the task started.
    void startOn(TY_COMM_PORT_ID port, const char* start = "", const char* end = "\\x0D\\x0A")
    {
        ASSERT_TRUE(test::setChannel(true, port, start, end));
        // In the slot before the port is built: a serial port reports its
        // client at once, and that message must reach this task's queue,
        // not the inherited recorder, which would keep it unfreed.
        task = std::make_unique<RemoteCmdTask>();
        ASSERT_EQ(CommPortHandler::Instance()->initialize_port(port), 0);
        // Set through the channel's handler, as the PC does: a serial port
        // becomes the channel's server only then.
        TY_FILEIO_RCC_CONFIG channel{};
        ASSERT_TRUE(LMSXFileIO::Instance()->get_rcc_config(FILEIO_RCC0, channel));
        ASSERT_EQ(RCCHandler::Instance()->set_rcc_configuration(FILEIO_RCC0, &channel), 1);
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        ASSERT_TRUE(task->Initialize(startup));
        ASSERT_EQ(semTake(startup, inspmgr_support::patienceTicks()), OK);
        semDelete(startup);
    }

    // Sends one line and returns what arrives until `bytes` bytes came.
    std::string ask(const std::string& line, size_t bytes)
    {
        EXPECT_TRUE(client->send(lineStart + line + lineEnd));
        return client->receive(bytes);
    }

    // Sends one line and returns what arrives within the short wait.
    std::string say(const std::string& line)
    {
        EXPECT_TRUE(client->send(lineStart + line + lineEnd));
        return drain();
    }

    // The bytes that arrive within the short wait (nothing expected).
    std::string drain() { return client->receive(1 << 16, kNoAnswerWait); }

    // Posts a message to the task and waits until it has handled everything
    // posted before.
    void post(CMF_Command_VAR* message)
    {
        ASSERT_EQ(task->putQueue(message), 0);
        settle();
    }
    void post(uint32_t id) { post(new CMF_Command_VAR(id)); }

    void settle()
    {
        const size_t before = backMon->count(1070);
        ASSERT_EQ(task->putQueue(new CMF_Command_VAR(1070)), 0);
        ASSERT_TRUE(ktest::eventually([&] { return backMon->count(1070) > before; })) << "RCmdTask does not answer";
    }

    // The machine's state once the task has handled everything sent before
    // (the wait also orders the task's writes before this read).
    int32_t state()
    {
        settle();
        return RCCFSM::Instance()->getState();
    }

    // Idle to running: the inspection manager reports a started inspection.
    void startInspection()
    {
        post(1340);
        ASSERT_EQ(state(), 6);
    }

    std::vector<int32_t> valuesPosted(const RecorderTask& recorder, uint32_t id)
    {
        std::vector<int32_t> values;
        for (CMF_Command_VAR* command : recorder.commands()) {
            if (command != nullptr && command->messageType == id) {
                const CMF_Variant& value = command->getParam1();
                values.push_back(value.tag == VT_UI2 ? value.value.u16 : value.value.i32);
            }
        }
        return values;
    }

    std::vector<int> ports;
    std::string lineStart;
    std::string lineEnd;
    std::unique_ptr<RecorderTask> trigger;
    std::unique_ptr<RecorderTask> inspection;
    std::unique_ptr<RemoteCmdTask> task;
    std::unique_ptr<test::TcpClient> client;
};

}  // namespace lmsx::test::rcmd_support
