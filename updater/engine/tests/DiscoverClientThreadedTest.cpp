/*
 * Tests sensor discovery with real UDP datagrams inside the loopback network, where test sockets
 * bound to made-up addresses play the sensors. The fixture opens one socket that hears what the
 * client broadcasts and gives the client a collector for its results. Most tests queue replies
 * first and then call RunCycle themselves, so a cycle runs on the test's own thread at a known
 * moment. One test starts the client's thread instead and waits for the collector, whose mutex
 * guards the lists the two threads share.
 */
#include "engine/DiscoverClientThreaded.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace flashlane {
namespace {

constexpr uint32_t kClientAddress = 0x7F3B0001;  // 127.59.0.1

// Addresses are kept in host byte order here and converted only when a socket address is filled
// in. For example, 7 gives 0x7F3B0107, which is 127.59.1.7.
uint32_t LoopbackSensor(uint8_t last)
{
    return 0x7F3B0100u | last;  // 127.59.1.last
}

int BoundUdpSocket(uint32_t address, int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Reuse has to be set before bind: the sensors' listener and the client work on the same port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int FreeUdpPort()
{
    // Binding to port 0 lets the system pick a free port; getsockname then tells which one it was.
    const int fd = BoundUdpSocket(INADDR_LOOPBACK, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

lmsx::DiscoverPacket SensorReply(uint8_t macLast, uint32_t ipField, const char* name)
{
    lmsx::DiscoverPacket reply(lmsx::DiscoverPacket::RPLY);
    const uint8_t mac[6] = {0x02, 0x4C, 0x4D, 0x53, 0x58, macLast};
    std::memcpy(reply.mac, mac, sizeof mac);
    // This is only the address the packet claims. Tests may set it apart from the address the
    // datagram is sent from, to see which of the two the client uses.
    reply.ip = ipField;
    std::strncpy(reply.name, name, sizeof reply.name - 1);
    return reply;
}

// A listener that keeps every non-empty cycle list and wakes a waiting test.
class CycleCollector : public DiscoverUser {
public:
    void OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cycles without replies are counted too, so a test can tell a cycle that found nothing
        // from one that never ran.
        ++cycles;
        if (!replies.empty()) {
            lists.push_back(replies);
            arrived.notify_all();
        }
    }
    bool WaitForList(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before waiting, so a list that came earlier is not missed.
        // False means the bound ran out.
        return arrived.wait_for(lock, bound, [this] { return !lists.empty(); });
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<lmsx::DiscoverPacket>> lists;
    int cycles = 0;
};

// Sensors that answer on the loopback broadcast address, as the simulated ones do.
class DiscoverClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = FreeUdpPort();
        // Bound to the broadcast address itself, this socket hears what is sent to all sensors.
        sensorListener = BoundUdpSocket(BroadcastSocket::kLoopbackBroadcast, port);
        ASSERT_GE(sensorListener, 0);
        auto sockets = std::make_unique<BroadcastSocket>(port, lmsx::DiscoverPacket::kPacketSize,
                                                         std::vector<uint32_t>{kClientAddress},
                                                         [this](const std::string& text) { notices.push_back(text); });
        // Without its one adapter the client could neither send nor hear, so the test stops here
        // and shows the first notice as the reason.
        ASSERT_EQ(sockets->AdapterCount(), 1u) << (notices.empty() ? "" : notices.front());
        client = std::make_unique<DiscoverClientThreaded>(std::move(sockets));
        client->AddUser(&collector);
    }
    void TearDown() override
    {
        // The client goes first: it holds a pointer to the collector and may still have its thread
        // running.
        client.reset();
        close(sensorListener);
    }

    void SendFrom(uint32_t sender, const void* bytes, size_t length)
    {
        // Binding to the sensor's address makes it the datagram's source, which is what the client
        // sees as the sender. Port 0 leaves the source port to the system.
        const int fd = BoundUdpSocket(sender, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(BroadcastSocket::kLoopbackBroadcast);
        EXPECT_EQ(sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(length));
        close(fd);
    }
    void Reply(uint32_t sender, lmsx::DiscoverPacket packet)
    {
        SendFrom(sender, packet.getSerialized(), lmsx::DiscoverPacket::kPacketSize);
    }
    // The datagram types the sensors heard, up to a marker the test sends last.
    std::vector<uint32_t> TypesHeardBySensors()
    {
        const char marker[] = "MRV2MARK";
        // The marker is 9 bytes long, as sizeof counts the closing zero. It queues up behind
        // whatever the finished cycles sent, so once it is read nothing of theirs is outstanding.
        SendFrom(LoopbackSensor(99), marker, sizeof marker);
        std::vector<uint32_t> types;
        for (;;) {
            pollfd ready{sensorListener, POLLIN, 0};
            // The wait is bounded to 5 s so that a lost marker fails the test instead of hanging
            // it.
            if (poll(&ready, 1, 5000) != 1) {
                ADD_FAILURE() << "the marker never arrived";
                return types;
            }
            uint8_t bytes[600];
            const ssize_t count = recv(sensorListener, bytes, sizeof bytes, 0);
            if (count == sizeof marker && std::memcmp(bytes, marker, sizeof marker) == 0) {
                return types;
            }
            types.push_back(lmsx::DiscoverPacket(bytes, static_cast<size_t>(count)).getMessageType());
        }
    }

    int port = 0;
    int sensorListener = -1;
    std::vector<std::string> notices;
    CycleCollector collector;
    std::unique_ptr<DiscoverClientThreaded> client;
};

TEST_F(DiscoverClientTest, SeveralScanRequestsSendOneDiscInTheNextCycle)
{
    client->RequestScan();
    client->RequestScan();
    client->RequestScan();
    client->RunCycle();
    // The first cycle uses up all three requests; this second one must send nothing, or the
    // sensors would hear two.
    client->RunCycle();
    std::vector<uint32_t> heard = TypesHeardBySensors();
    // The client's own sockets may hear replies; only what sensors heard counts.
    EXPECT_EQ(heard, std::vector<uint32_t>{lmsx::DiscoverPacket::DISC});
    EXPECT_TRUE(notices.empty());
}

TEST_F(DiscoverClientTest, CycleKeepsNewestReplyPerSensorSortedBySenderAddress)
{
    // The replies are sent in the order 7, 3, 5, 3, so the sorted result cannot come about by
    // arrival order alone.
    Reply(LoopbackSensor(7), SensorReply(0xA7, 0x0A000007, "seven"));
    Reply(LoopbackSensor(3), SensorReply(0xA3, 0x0A000003, "three-old"));
    // The IP field claims a far address: the sender's address is what counts.
    Reply(LoopbackSensor(5), SensorReply(0xA5, 0x01010101, "five"));
    Reply(LoopbackSensor(3), SensorReply(0xA3, 0x0A000003, "three-new"));
    // A packet of another type is no reply. Sensor 1 would head the list if it were taken for one.
    lmsx::DiscoverPacket notAReply(lmsx::DiscoverPacket::SETY);
    SendFrom(LoopbackSensor(1), notAReply.getSerialized(), lmsx::DiscoverPacket::kPacketSize);
    // A whole reply with bytes beyond the 500-byte slot is lost, not cut.
    lmsx::DiscoverPacket longReply = SensorReply(0xA2, 0, "too-long");
    std::vector<uint8_t> oversized(longReply.getSerialized(), longReply.getSerialized() + lmsx::DiscoverPacket::kPacketSize);
    oversized.resize(600, 0);
    SendFrom(LoopbackSensor(2), oversized.data(), oversized.size());
    // Two bytes are too short for a packet, so sensor 4 must not appear either.
    SendFrom(LoopbackSensor(4), "RP", 2);

    client->RunCycle();
    ASSERT_EQ(collector.lists.size(), 1u);
    const std::vector<lmsx::DiscoverPacket>& list = collector.lists.front();
    ASSERT_EQ(list.size(), 3u);
    const struct {
        uint32_t address;
        const char* name;
    } expected[] = {{LoopbackSensor(3), "three-new"}, {LoopbackSensor(5), "five"}, {LoopbackSensor(7), "seven"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].ip, expected[i].address) << i;
        EXPECT_STREQ(list[i].name, expected[i].name) << i;
    }

    client->RunCycle();
    EXPECT_EQ(collector.lists.size(), 1u) << "a cycle hands over only what arrived since the last";
    // Both cycles reached the collector, the second with an empty list.
    EXPECT_EQ(collector.cycles, 2);
}

TEST_F(DiscoverClientTest, EqualAddressesKeepTheirArrivalOrder)
{
    // Two different MACs behind one address are two sensors, so neither reply replaces the other.
    // The higher MAC is sent first, which shows that ties are not broken by MAC.
    Reply(LoopbackSensor(9), SensorReply(0xB2, 0, "second-mac-first"));
    Reply(LoopbackSensor(9), SensorReply(0xB1, 0, "first-mac-second"));
    client->RunCycle();
    ASSERT_EQ(collector.lists.size(), 1u);
    ASSERT_EQ(collector.lists[0].size(), 2u);
    EXPECT_STREQ(collector.lists[0][0].name, "second-mac-first");
    EXPECT_STREQ(collector.lists[0][1].name, "first-mac-second");
}

TEST_F(DiscoverClientTest, ThreadDeliversRepliesUntilUnloaded)
{
    client->Start();
    // A second Start on a running client must do no harm.
    client->Start();
    // No scan was requested: the thread hands over replies even when it did not ask for them.
    Reply(LoopbackSensor(6), SensorReply(0xC6, 0, "threaded"));
    ASSERT_TRUE(collector.WaitForList(std::chrono::seconds(10)));
    client->Unload(true);
    EXPECT_FALSE(client->IsRunning());
    // The thread has ended by now; the lock keeps to the rule for reading the shared lists.
    std::lock_guard<std::mutex> lock(collector.mutex);
    EXPECT_STREQ(collector.lists[0][0].name, "threaded");
    EXPECT_EQ(collector.lists[0][0].ip, LoopbackSensor(6));
}

TEST(BroadcastSocketSetupTest, UnbindableAddressIsNoticedAndLeftOut)
{
    std::vector<std::string> notices;
    // 192.0.2.1 (documentation range) is no local address: bind fails, nothing is sent.
    BroadcastSocket sockets(FreeUdpPort(), 500, std::vector<uint32_t>{0xC0000201},
                            [&notices](const std::string& text) { notices.push_back(text); });
    // The constructor goes on without the address, leaving no adapter and exactly one notice.
    EXPECT_EQ(sockets.AdapterCount(), 0u);
    EXPECT_EQ(notices, std::vector<std::string>{"Problem with socket connection."});
}

}  // namespace
}  // namespace flashlane
