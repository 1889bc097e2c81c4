#pragma once
// Helpers of the PC link's tests: the command port server and the dispatcher
// brought up on a free loopback port of a data root of the test's own, with
// recorders in the slots of the tasks they post to, and the python PC client
// (peers/pc_client.py, a codec of its own) run against them.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "acquisition/tests/TimerQueueTestSupport.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test::pclink_support {

using timer_queue_support::RecorderTask;

// What the python client printed and how it ended.
struct PeerRun {
    int exitCode = -1;
    std::string output;
};

// How long a test waits for a peer run it started beside it: the peers'
// hang guard, and a minute more for timeout(1) to end the peer.
constexpr std::chrono::seconds kPeerRunWait{ktest::kPeerGuardSeconds + 60};

// Runs a python peer of peers/ with its arguments; the whole run is bounded by the peers' hang guard.
inline PeerRun runPeerScript(const std::string& peerFile, const std::string& arguments)
{
    const std::string script = std::string(LMSX_SOURCE_DIR) + "/firmware/pclink/tests/peers/" + peerFile;
    const std::string command = ktest::peerGuarded("python3 " + script + " " + arguments + " 2>&1");
    PeerRun run;
    run.output = ktest::runCommand(command, &run.exitCode);
    return run;
}

// Runs the PC client against the port.
inline PeerRun runPeer(int port, const std::string& scenario, const std::string& arguments = "")
{
    return runPeerScript("pc_client.py", std::to_string(port) + " " + scenario + " " + arguments);
}

// Starts a task object and waits (bounded) for its start-up signal.
inline bool startTask(BaseTask& task)
{
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    const bool started = task.Initialize(startup) && semTake(startup, 60 * 20) == OK;
    semDelete(startup);
    return started;
}

// The server and the dispatcher over the given row groups (all of the
// sensor's when empty), with recorders standing in for the monitor and the
// inspection manager. A fixture of its own (which sets up the data root)
// takes it in as a second base.
class PcLinkRig {
public:
    virtual ~PcLinkRig() = default;

protected:
    void bringUp(std::span<const std::span<const PcMessageRow>> groups = {})
    {
        backMon = std::make_unique<RecorderTask>(TASK_BACKMON, std::set<uint32_t>{CommsMgr::kHeartbeat});
        if (withManagerRecorder()) {
            manager = std::make_unique<RecorderTask>(TASK_INSPMGR);
        }
        server = std::make_unique<CcpSvr>();
        server->listenOn(INADDR_LOOPBACK, 0);
        comms = groups.empty() ? std::make_unique<CommsMgr>() : std::make_unique<CommsMgr>(groups);
        ASSERT_TRUE(startTask(*server));
        ASSERT_TRUE(startTask(*comms));
        port = server->listeningPort();
        ASSERT_NE(port, 0);
    }

    void takeDown()
    {
        comms.reset();
        server.reset();
        manager.reset();
        backMon.reset();
    }

    // Whether a recorder stands in the inspection manager's slot.
    virtual bool withManagerRecorder() const { return true; }

    // Runs a scenario of the PC client and expects it to pass.
    void peer(const std::string& scenario, const std::string& arguments = "")
    {
        const PeerRun run = runPeer(port, scenario, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }

    std::unique_ptr<RecorderTask> backMon;
    std::unique_ptr<RecorderTask> manager;
    std::unique_ptr<CcpSvr> server;
    std::unique_ptr<CommsMgr> comms;
    int port = 0;
};

// The rig over a data root of the test's own, console output captured.
class PcLinkTest : public testing::Test, protected PcLinkRig {
protected:
    void TearDown() override { takeDown(); }

    TempDataRoot root;
    ConsoleCapture console;
};

}  // namespace lmsx::test::pclink_support
