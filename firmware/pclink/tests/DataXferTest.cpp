// The status datagram task on a loopback port of the test's own, checked by
// the python status peer (peers/status_peer.py, a decoder of its own), and
// the hold of the mode code across a stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/SysStat.h"
#include "pclink/DataXfer.h"
#include "inspection/InspLogTask.h"
#include "messaging/ByteOrder.h"
#include "runtime/portstead/MutexHold.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::data_xfer_test {

using pclink_support::PeerRun;
using pclink_support::runPeerScript;
using pclink_support::startTask;

TEST(DataXferHold, TheRunningCodeOutlastsAStopByTwoDatagrams)
{
    struct Step {
        int32_t modeCode;
        bool executing;
        int32_t sent;
    };
    const std::vector<Step> steps = {
        {4, false, 4},   // idle from the start
        {64, true, 64},  // evaluating, live
        {4, true, 64},   // stopped; the last iteration still executes
        {4, false, 64},  // the first datagram after it
        {4, false, 64},  // the second
        {4, false, 4},   // the third carries idle
        {4, false, 4},
        {8, false, 8},   // inspecting again
        {15, false, 15},
        {4, false, 15},
        {16, false, 16},  // a new run before the hold ran out starts it again
        {4, false, 16},
        {4, false, 16},
        {4, false, 4},
    };
    DataXfer::Hold hold;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(DataXfer::heldCode(hold, steps[i].modeCode, steps[i].executing), steps[i].sent) << "step " << i;
    }
}

// Over the inspection manager on the simulated device, which the datagram reads.
class DataXferTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        SysStat::Instance()->SetDataXfer(false);
        port = freeUdpPort();
        ASSERT_NE(port, 0);
        task = std::make_unique<DataXfer>();
        task->sendOn(INADDR_LOOPBACK, 0, port);
        ASSERT_TRUE(startTask(*task));
    }

    void TearDown() override
    {
        SysStat::Instance()->SetDataXfer(false);
        task.reset();
        // The log count query made the log task's object.
        delete InspLogTask::m_instance_ptr;
        InspLogTask::m_instance_ptr = nullptr;
        InspMgrTest::TearDown();
    }

    static int freeUdpPort()
    {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int found = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            found = ntohs(address.sin_port);
        }
        if (fd >= 0) {
            close(fd);
        }
        return found;
    }

    // Whether a UDP socket of this machine is bound to the port.
    static bool udpPortBound(int port)
    {
        std::ifstream table("/proc/net/udp");
        std::string line;
        std::getline(table, line);  // the heading
        char local[32];
        std::snprintf(local, sizeof local, ":%04X ", static_cast<unsigned>(port));
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, address;
            if (fields >> slot >> address && (address + " ").find(local) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Starts the peer and waits until it listens, before the caller turns
    // anything on.
    std::future<PeerRun> listen(const std::string& arguments)
    {
        auto run = std::async(std::launch::async, runPeerScript, std::string("status_peer.py"),
                              std::to_string(port) + " " + arguments);
        EXPECT_TRUE(ktest::eventually([&] {
            return udpPortBound(port) || run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) << "the peer never bound its port";
        return run;
    }

    // Once the stream is off: the task has ended its last delay and waits to
    // be turned on again, having sent its last datagram.
    bool streamStopped() const
    {
        return ktest::eventually([&] { return ktest::pendedOn(task->get_task_id(), SysStat::Instance()->id()); });
    }

    ConsoleCapture console;
    std::unique_ptr<DataXfer> task;
    int port = 0;
};

TEST_F(DataXferTest, TheStreamRunsFromThePcsAddressUntilItIsTurnedOff)
{
    PeerRun before = listen("silent 1.5").get();
    EXPECT_EQ(before.exitCode, 0) << "before any address: " << before.output;

    // Idle: about four datagrams a second (a quarter of the clock rate plus a tick).
    auto stream = listen("stream 4 4 0.267");
    SysStat::Instance()->SetDataXferIP("127.0.0.1");
    PeerRun streamed = stream.get();
    EXPECT_EQ(streamed.exitCode, 0) << streamed.output;
    EXPECT_NE(console.text().find("***** DataXfer IP is 127.0.0.1 *****"), std::string::npos);

    // As the command port does before it waits for a new client.
    SysStat::Instance()->SetDataXfer(false);
    ASSERT_TRUE(streamStopped());
    PeerRun after = listen("silent 1.5").get();
    EXPECT_EQ(after.exitCode, 0) << "after the stream was turned off: " << after.output;
}

// The PC's end of the stream: a socket on the test's port whose every wait
// is bounded.
class StatusReceiver {
public:
    // Time given to a datagram that must not come.
    static constexpr int kGraceMs = 150;

    explicit StatusReceiver(int port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~StatusReceiver()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StatusReceiver(const StatusReceiver&) = delete;
    StatusReceiver& operator=(const StatusReceiver&) = delete;

    bool bound() const { return bound_; }
    // The next datagram's mode code, waiting at most the bound; -1 when
    // none came or it was not 72 bytes long.
    int64_t nextCode(int waitMs = 20000)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0) {
            return -1;
        }
        uint8_t datagram[DataXfer::kDatagramSize + 1];
        const ssize_t got = recv(fd_, datagram, sizeof datagram, 0);
        return got == static_cast<ssize_t>(DataXfer::kDatagramSize) ? loadBE32(datagram) : -1;
    }
private:
    int fd_;
    bool bound_ = false;
};

TEST_F(DataXferTest, DatagramsComeEveryQuarterSecondInIdleAndEverySecondOtherwiseByTheClock)
{
    // The clock moves only when the test announces ticks (60 a second).
    ktest::ManualClock clock;
    StatusReceiver pc(port);
    ASSERT_TRUE(pc.bound());
    const int tid = task->get_task_id();
    struct Case {
        const char* what;
        TY_INSPECT_MODE mode;
        int64_t code;
        int ticks;
    };
    const Case cases[] = {
        {"idle", INSPECT_MODE_IDLE, 4, 60 / 4 + 1},
        {"inspecting", INSPECT_MODE_INSPECT, 8, 60 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            MutexHold hold(InspMgrTask::Instance()->taskMutex());
            InspMgrTask::Instance()->m_inspect_mode = c.mode;
        }
        SysStat::Instance()->SetDataXferIP("127.0.0.1");
        ASSERT_EQ(pc.nextCode(), c.code);
        for (int period = 0; period < 2; ++period) {
            // Sent: the task now waits out its delay.
            ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));
            ktest::ManualClock::announce(c.ticks - 1);
            EXPECT_EQ(pc.nextCode(StatusReceiver::kGraceMs), -1) << "a datagram before " << c.ticks << " ticks";
            ktest::ManualClock::announce(1);
            EXPECT_EQ(pc.nextCode(), c.code) << "no datagram after " << c.ticks << " ticks";
        }
        // Off again: the delay under way ends the loop without a datagram.
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));
        SysStat::Instance()->SetDataXfer(false);
        ktest::ManualClock::announce(c.ticks);
        EXPECT_EQ(pc.nextCode(StatusReceiver::kGraceMs), -1);
    }
    {
        MutexHold hold(InspMgrTask::Instance()->taskMutex());
        InspMgrTask::Instance()->m_inspect_mode = INSPECT_MODE_IDLE;
    }
}

TEST_F(DataXferTest, AnAddressThatCannotBeSentToTurnsTheStreamOff)
{
    SysStat::Instance()->SetDataXferIP("no address");
    EXPECT_TRUE(ktest::eventually([] { return !SysStat::Instance()->IsDataXfer(); }));
}

}  // namespace lmsx::test::data_xfer_test
