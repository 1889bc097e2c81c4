// The discovery responder on a loopback address and port of the test's own,
// checked by the python discovery peer (peers/discovery_peer.py, a codec of
// its own), and what a SETY leaves in the boot line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "messaging/DiscoverPacket.h"
#include "pclink/DiscoverServer.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "vxworks/console.h"
#include "vxworks/intLib.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::discover_server_test {

using pclink_support::PeerRun;
using pclink_support::startTask;

constexpr const char* kSensorMac = "02:4C:4D:53:58:01";
constexpr unsigned char kSensorMacBytes[6] = {0x02, 0x4C, 0x4D, 0x53, 0x58, 0x01};
constexpr const char* kForeignMac = "02:4C:4D:53:58:02";

// Stands in for the background monitor, whose Kill_Task reboots the sensor.
class RebootCounter : public BaseTask {
public:
    RebootCounter() { registerTask(TASK_BACKMON); }
    ~RebootCounter() override { TaskList::Instance()->SetTask(TASK_BACKMON, nullptr); }
    void Kill_Task() override { ++reboots; }
    std::atomic<int> reboots{0};
};

// A UDP socket bound to (address, port); -1 when that is taken.
int holdUdp(uint32_t address, int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The boot line as the server's task leaves it: every writer rewrites it in
// place under the interrupt lock, so it is read under that lock too.
std::string bootLineNow()
{
    const int key = intLock();
    std::string line = sysBootLine;
    intUnlock(key);
    return line;
}

std::string dottedText(uint32_t address)
{
    in_addr value{htonl(address)};
    return inet_ntoa(value);
}

// A responder that notes its reply's waits and sends in order, and neither
// waits nor sends.
class ReplyRecorder : public DiscoverServer {
public:
    std::vector<std::string> events;

protected:
    void pauseTicks(int ticks) override { events.push_back("wait " + std::to_string(ticks) + " ticks"); }
    void pauseNs(long nanoseconds, int which) override
    {
        events.push_back("sleep " + std::to_string(nanoseconds) + " ns (" + std::to_string(which) + ")");
    }
    void sendPacket(DiscoverPacket& packet) override
    {
        const DiscoverPacket sent(packet.getSerialized(), DiscoverPacket::kPacketSize);
        char text[64];
        std::snprintf(text, sizeof text, "send %s %#x", sent.getMessageType() == DiscoverPacket::RPLY ? "RPLY" : "?",
                      sent.getRequestWord());
        events.emplace_back(text);
    }
};

// Over the inspection manager on the simulated device, which the answers read.
class DiscoverServerTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        monitor = std::make_unique<RebootCounter>();
        savedBootParams = sysBootParams;
        const char line[] = "emac(0,0)host:vxWorks e=192.168.0.10:ffffff00 g=127.0.0.254 tn=cam";
        ASSERT_EQ(sysNvRamSet(line, sizeof line, NV_BOOT_OFFSET), OK);
        ASSERT_EQ(boardInit(), OK);
        ASSERT_EQ(sysEnetAddrSet(0, kSensorMacBytes), OK);
        pickAddressAndPort();
        std::ofstream(root.path() + "/" + kNetAddressSetting) << dottedText(address) << "\n";
        ASSERT_TRUE(netIdentityLoad(root.path(), nullptr));
        ASSERT_EQ(netBootLineAgree(), OK);
        netHostNameSet("cam");
        server = std::make_unique<DiscoverServer>();
        server->listenOn(address, port);
        ASSERT_TRUE(startTask(*server));
    }

    void TearDown() override
    {
        server.reset();
        monitor.reset();
        sysBootParams = savedBootParams;
        // Later tests' servers bind the default loopback address again: a
        // folder without an address setting gives it.
        netIdentityLoad(root.path() + "/no-identity", nullptr);
        InspMgrTest::TearDown();
    }

    // A loopback address and a port that nothing holds, so that tests run at once.
    void pickAddressAndPort()
    {
        std::random_device seed;
        std::mt19937 pick(seed());
        for (int attempt = 0; attempt < 100 && port == 0; ++attempt) {
            address = 0x7F000000 | (std::uniform_int_distribution<uint32_t>(0x640000, 0xC7FFFE)(pick) | 1);
            int fd = holdUdp(address, 0);
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            if (fd >= 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
                port = ntohs(bound.sin_port);
            }
            if (fd >= 0) {
                close(fd);
            }
        }
        ASSERT_NE(port, 0);
    }

    PeerRun peer(const std::string& scenario, const std::string& arguments)
    {
        return pclink_support::runPeerScript("discovery_peer.py",
                                             std::to_string(port) + " 127.0.0.1 " + scenario + " " + arguments);
    }

    // The reboot follows a second after the answers: waits for the count,
    // bounded, and gives what it came to.
    int rebootsReached(int expected)
    {
        for (int wait = 0; wait < 50 && monitor->reboots.load() < expected; ++wait) {
            usleep(100 * 1000);
        }
        return monitor->reboots.load();
    }

    std::string nvramLine()
    {
        char stored[BOOT_LINE_SIZE + 1] = {};
        sysNvRamGet(stored, BOOT_LINE_SIZE, NV_BOOT_OFFSET);
        return stored;
    }

    ConsoleCapture console;
    std::unique_ptr<RebootCounter> monitor;
    BOOT_PARAMS savedBootParams;
    uint32_t address = 0;
    int port = 0;
    std::unique_ptr<DiscoverServer> server;
};

TEST_F(DiscoverServerTest, DiscGetsThreeRepliesDescribingTheSensor)
{
    const PeerRun run = peer("disc", dottedText(address) + " " + kSensorMac + " cam");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("netmask 255.255.255.0 gateway 127.0.0.254"), std::string::npos) << run.output;
    EXPECT_EQ(monitor->reboots.load(), 0);
}

// The reply's schedule, step by step: the peer above sees the real waits'
// lower bounds, which hold however loaded the machine is; this sees that
// there are no others and that none is longer.
TEST_F(DiscoverServerTest, DiscIsAnsweredAfterTheMacsTicksThenAfter100And500Ms)
{
    server.reset();  // the recorder takes its place
    struct {
        unsigned char lastMacByte;
        const char* firstWait;
    } const cases[] = {{0x01, "wait 1 ticks"}, {0x0F, "wait 7 ticks"}, {0xF8, "wait 0 ticks"}};
    for (const auto& c : cases) {
        unsigned char mac[6];
        std::memcpy(mac, kSensorMacBytes, sizeof mac);
        mac[5] = c.lastMacByte;
        ASSERT_EQ(sysEnetAddrSet(0, mac), OK);
        ReplyRecorder recorder;
        DiscoverPacket disc(DiscoverPacket::DISC);
        disc.setRequestWord(0x2468ace1);
        recorder.handleDatagram(disc.getSerialized(), DiscoverPacket::kPacketSize, address ^ 0x10);
        const std::vector<std::string> expected = {c.firstWait,
                                                   "send RPLY 0x2468ace1",
                                                   "sleep 100000000 ns (1)",
                                                   "send RPLY 0x2468ace1",
                                                   "sleep 500000000 ns (2)",
                                                   "send RPLY 0x2468ace1"};
        EXPECT_EQ(recorder.events, expected) << std::hex << int{c.lastMacByte};
    }
}

TEST_F(DiscoverServerTest, SetyAndFdipForAnotherMacAreIgnored)
{
    const std::string before = bootLineNow();
    for (const char* kind : {"SETY", "FDIP"}) {
        const PeerRun run = peer("ignored", std::string(kind) + " " + kForeignMac + " 127.0.0.9 255.0.0.0");
        EXPECT_EQ(run.exitCode, 0) << kind << ": " << run.output;
    }
    EXPECT_EQ(bootLineNow(), before);
    EXPECT_EQ(netHostNameGet(), "cam");
    EXPECT_EQ(monitor->reboots.load(), 0);
}

struct SetyCase {
    const char* what;
    const char* name;
    const char* ip;  // nullptr: the sensor's own
    const char* mask;
    const char* gateway;
    const char* replyName;  // what the answer says
    bool reboots;
    const char* bootLineEnd;  // the boot line after the "e=" field's address
};

TEST_F(DiscoverServerTest, SetyChangesTheIdentityAndRebootsOnlyWhenSomethingChanged)
{
    const SetyCase cases[] = {
        {"the same identity", "cam", nullptr, "255.255.255.0", "127.0.0.254", "cam", false,
         ":ffffff00 g=127.0.0.254 tn=cam"},
        {"a new name", "line-4", nullptr, "255.255.255.0", "127.0.0.254", "line-4", true,
         ":ffffff00 g=127.0.0.254 tn=line-4"},
        {"a name of 20 bytes is kept out", "nineteen-characters", nullptr, "255.255.255.0", "127.0.0.254", "line-4",
         false, ":ffffff00 g=127.0.0.254 tn=line-4"},
        {"a new mask and gateway", "line-4", nullptr, "255.255.0.0", "127.0.0.253", "line-4", true,
         ":ffff0000 g=127.0.0.253 tn=line-4"},
        // One datagram that changes everything: no change may hide another.
        {"a new name, mask and gateway at once", "line-5", nullptr, "255.255.255.0", "127.0.0.252", "line-5", true,
         ":ffffff00 g=127.0.0.252 tn=line-5"},
    };
    const std::string own = dottedText(address);
    int reboots = 0;
    // The server pauses a second of ticks before each reboot; they come faster here.
    ktest::FastClock clock;
    for (const SetyCase& c : cases) {
        const std::string ip = c.ip != nullptr ? c.ip : own;
        const PeerRun run =
            peer("sety", own + " " + kSensorMac + " " + c.name + " " + ip + " " + c.mask + " " + c.gateway);
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(std::string("name ") + c.replyName + " "), std::string::npos)
            << c.what << ": " << run.output;
        const std::string expected = "emac(0,0)host:vxWorks e=" + own + c.bootLineEnd;
        EXPECT_EQ(bootLineNow(), expected) << c.what;
        EXPECT_EQ(nvramLine(), expected) << c.what;
        reboots += c.reboots ? 1 : 0;
        EXPECT_EQ(rebootsReached(reboots), reboots) << c.what;
    }
}

TEST_F(DiscoverServerTest, SetyForAnAddressInUseChangesNothing)
{
    const uint32_t taken = address ^ 2;  // on the sensor's network, held by another
    const int holder = holdUdp(taken, port);
    ASSERT_GE(holder, 0);
    const std::string before = bootLineNow();
    const PeerRun run = peer("sety", dottedText(address) + " " + kSensorMac + " other " + dottedText(taken) +
                                         " 255.255.255.0 127.0.0.254");
    close(holder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("name cam "), std::string::npos) << run.output;
    EXPECT_EQ(bootLineNow(), before);
    EXPECT_EQ(monitor->reboots.load(), 0);
}

TEST_F(DiscoverServerTest, FdipFindsTheFirstFreeAddress)
{
    // The sensor's own network gives its own address; on another network the
    // first host number nobody holds.
    const PeerRun own = peer("fdip", std::string(kSensorMac) + " " + dottedText(address & 0xFFFFFF00) +
                                         " 255.255.255.0 " + dottedText(address));
    EXPECT_EQ(own.exitCode, 0) << own.output;

    const uint32_t network = (address & 0xFFFF0000) ^ 0x00010000;
    const int holder = holdUdp(network | 1, port);
    ASSERT_GE(holder, 0);
    const PeerRun other = peer("fdip", std::string(kSensorMac) + " " + dottedText(network) + " 255.255.255.0 " +
                                           dottedText(network | 2));
    close(holder);
    EXPECT_EQ(other.exitCode, 0) << other.output;
}

TEST(DiscoverProbeCount, AWideMaskIsSweptOnlyAsFarAsTheCap)
{
    struct {
        uint32_t mask;
        uint32_t probes;
    } const cases[] = {{0xFFFFFF00, 254}, {0xFFFFFFFC, 2}, {0xFFFFFFFE, 0}, {0xFFFFFFFF, 0},
                       {0xFFFF0000, DiscoverServer::kMaxProbes}, {0xFF000000, DiscoverServer::kMaxProbes},
                       {0, DiscoverServer::kMaxProbes}};
    for (const auto& c : cases) {
        EXPECT_EQ(DiscoverServer::probeCount(c.mask), c.probes) << std::hex << c.mask;
    }
}

}  // namespace lmsx::test::discover_server_test
