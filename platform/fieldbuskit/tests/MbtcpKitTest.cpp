// The kit behind real sockets, with libmodbus as the client peer for the
// requests a PLC makes and raw sockets for streams no client library sends.
#include "fieldbuskit/MbtcpKit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "MbtcpTestSite.h"
#include "fieldbuskit/tests/ModbusClientPeer.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace {

using KitBytes = std::vector<uint8_t>;

using modbus_client_peer::ModbusPeer;

// A plain TCP connection to the site, every receive bounded.
class RawPeer {
public:
    // The patience counts seconds; the constructor wants milliseconds.
    static constexpr int kPatienceMs = static_cast<int>(ktest::kPatience.count()) * 1000;

    // The receive bound is set before connecting, so it holds for the first receive too. A failed
    // connect is only noted; tests ask connected() before they go on.
    explicit RawPeer(uint16_t port, int boundMs = kPatienceMs) : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // timeval wants seconds and microseconds: 200 ms becomes {0, 200000}.
        timeval bound{boundMs / 1000, (boundMs % 1000) * 1000};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawPeer() { ::close(socket_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }

    // MSG_NOSIGNAL turns a send to a closed connection into a failed assertion instead of a
    // SIGPIPE that ends the test program. The assertion leaves this method only; the calling test
    // runs on.
    void send(const KitBytes& bytes) { ASSERT_EQ(::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

    // Exactly count bytes, or what came before the peer closed or the bound passed.
    KitBytes receive(size_t count)
    {
        KitBytes bytes(count);
        size_t filled = 0;
        while (filled < count) {
            const ssize_t got = ::recv(socket_, bytes.data() + filled, count - filled, 0);
            // 0 means the peer closed, a negative result an error or the passed bound. Both keep
            // what has arrived so far.
            if (got <= 0) {
                break;
            }
            filled += size_t(got);
        }
        bytes.resize(filled);
        return bytes;
    }

    // True when the site closed the connection (within the bound).
    bool closedBySite()
    {
        uint8_t byte;
        // Only an orderly close gives 0. A byte still waiting, a reset or the passed bound all
        // give false.
        return ::recv(socket_, &byte, 1, 0) == 0;
    }

private:
    int socket_;
    bool connected_ = false;
};

// Waits (bounded) until the site holds the given number of connections.
bool waitForConnections(MbtcpTestSite& site, int count)
{
    // The serving thread notices a close some time after the peer made it, so the count has to be
    // polled rather than read once.
    return ktest::eventually([&] { return site.openConnections() == count; });
}

// Reads up to the last item of each table and one past it. libmodbus takes zero-based addresses,
// while the comments and messages here count coils and inputs from 1.
TEST(MbtcpKitTest, ServesLibmodbusReadsWithTheKitsLimits)
{
    MbtcpTestSite site;
    site.inputArea[0] = 0x0005;   // coils 1 and 3
    site.inputArea[999] = 0x1234;
    site.outputArea[0] = 0x8001;  // discrete inputs 1 and 16
    site.outputArea[1] = 0x0002;  // discrete input 18
    for (int i = 954; i < 960; ++i) {
        site.outputArea[i] = static_cast<uint16_t>(i);
    }
    ModbusPeer peer(site.port());
    ASSERT_TRUE(peer.connected());

    uint16_t registers[6] = {};
    ASSERT_EQ(modbus_read_input_registers(peer.get(), 954, 6, registers), 6);
    EXPECT_EQ(registers[0], 954);
    EXPECT_EQ(registers[5], 959);
    // 955 + 6 = 961 passes the 960 input registers by one, so the whole read is refused, not
    // shortened.
    EXPECT_EQ(modbus_read_input_registers(peer.get(), 955, 6, registers), -1);
    EXPECT_EQ(errno, EMBXILADD);
    ASSERT_EQ(modbus_read_registers(peer.get(), 999, 1, registers), 1);
    EXPECT_EQ(registers[0], 0x1234);
    EXPECT_EQ(modbus_read_registers(peer.get(), 1000, 1, registers), -1);
    EXPECT_EQ(errno, EMBXILADD);

    uint8_t bits[32] = {};
    ASSERT_EQ(modbus_read_input_bits(peer.get(), 0, 32, bits), 32);
    for (int i = 0; i < 32; ++i) {
        // Bits 0 and 15 come from 0x8001 in word 0. Bit 17 is bit 1 of word 1, set by 0x0002.
        EXPECT_EQ(bits[i], i == 0 || i == 15 || i == 17 ? 1 : 0) << "discrete input " << i + 1;
    }
    ASSERT_EQ(modbus_read_bits(peer.get(), 0, 16, bits), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bits[i], i == 0 || i == 2 ? 1 : 0) << "coil " << i + 1;
    }
    // The word area goes on behind coil 16, so the refusal comes from the coil limit and not from
    // the size of the memory.
    EXPECT_EQ(modbus_read_bits(peer.get(), 0, 17, bits), -1);
    EXPECT_EQ(errno, EMBXILADD);
}

// Coils and holding registers share the input area, so register 0 and coils 1 to 16 are the same
// word. The writes below build on each other in that word, and their order matters.
TEST(MbtcpKitTest, LibmodbusWritesLandInTheInputAreaAndAreReported)
{
    MbtcpTestSite site;
    ModbusPeer peer(site.port());
    ASSERT_TRUE(peer.connected());

    EXPECT_EQ(modbus_write_register(peer.get(), 0, 0x0001), 1);
    EXPECT_EQ(modbus_write_register(peer.get(), 999, 0xABCD), 1);
    EXPECT_EQ(modbus_write_register(peer.get(), 1000, 1), -1);
    EXPECT_EQ(errno, EMBXILADD);
    const uint16_t values[3] = {7, 8, 9};
    EXPECT_EQ(modbus_write_registers(peer.get(), 10, 3, values), 3);
    EXPECT_EQ(modbus_write_bit(peer.get(), 3, 1), 1);
    const uint8_t coils[4] = {1, 0, 1, 1};
    EXPECT_EQ(modbus_write_bits(peer.get(), 8, 4, coils), 4);
    // 14 + 4 = 18 passes the 16 coils. The request is refused as a whole: coils 15 and 16 keep
    // their state and no report is made.
    EXPECT_EQ(modbus_write_bits(peer.get(), 14, 4, coils), -1);
    EXPECT_EQ(errno, EMBXILADD);

    // 0x0001 is the register write and 0x0008 the single coil at address 3. The coils 1, 0, 1, 1
    // from address 8 set bits 8, 10 and 11: 0x0100 + 0x0400 + 0x0800 = 0x0D00.
    EXPECT_EQ(site.inputArea[0], 0x0001 | 0x0008 | 0x0D00);
    EXPECT_EQ(site.inputArea[999], 0xABCD);
    EXPECT_EQ(site.inputArea[11], 8);
    // Reports hold the first address and the count in order of arrival. The refused writes at 1000
    // and at coil address 14 are absent.
    EXPECT_EQ(site.registerWrites(), (MbtcpTestSite::Writes{{0, 1}, {999, 1}, {10, 3}}));
    EXPECT_EQ(site.coilWrites(), (MbtcpTestSite::Writes{{3, 1}, {8, 4}}));
}

TEST(MbtcpKitTest, OddCoilValueAndExceptionStatusAsTheKitAnswers)
{
    MbtcpTestSite site;
    site.inputArea[0] = 0x0002;
    ModbusPeer peer(site.port());
    ASSERT_TRUE(peer.connected());

    // 0x1234 is neither on (0xFF00) nor off (0x0000). The answer echoes the request as for a
    // success, yet the coil, set beforehand, stays set and nothing is reported.
    EXPECT_EQ(peer.raw({1, 5, 0, 1, 0x12, 0x34}), KitBytes({5, 0, 1, 0x12, 0x34}));
    EXPECT_EQ(site.inputArea[0], 0x0002);
    EXPECT_TRUE(site.coilWrites().empty());
    // The site raises its status byte before answering; it starts at 1, so the first answer is 2
    // and the next 3.
    EXPECT_EQ(peer.raw({1, 7}), KitBytes({7, 2}));
    EXPECT_EQ(peer.raw({1, 7}), KitBytes({7, 3}));
    // An exception answer carries the function code with its top bit set: 0x11 becomes 0x91,
    // followed by code 1, illegal function.
    EXPECT_EQ(peer.raw({1, 0x11}), KitBytes({0x91, 1}));
}

TEST(MbtcpKitTest, ReassemblesSplitAndJoinedFrames)
{
    MbtcpTestSite site;
    site.inputArea[1] = 0xCAFE;
    RawPeer peer(site.port());
    ASSERT_TRUE(peer.connected());
    const KitBytes read = {0, 9, 0, 0, 0, 6, 1, 3, 0, 1, 0, 1};
    const KitBytes answer = {0, 9, 0, 0, 0, 5, 1, 3, 2, 0xCA, 0xFE};

    // The pause makes it likely that the bytes reach the site in separate receives; sent back to
    // back, TCP could join them.
    for (uint8_t byte : read) {
        peer.send({byte});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(peer.receive(answer.size()), answer);

    // 12 + 12 + 4 = 28 bytes in one send. Two requests must be answered at once, while the 4 bytes
    // of the third wait in the kit until the rest follows.
    KitBytes twoAndAHalf = read;
    twoAndAHalf.insert(twoAndAHalf.end(), read.begin(), read.end());
    twoAndAHalf.insert(twoAndAHalf.end(), read.begin(), read.begin() + 4);
    peer.send(twoAndAHalf);
    KitBytes twoAnswers = answer;
    twoAnswers.insert(twoAnswers.end(), answer.begin(), answer.end());
    EXPECT_EQ(peer.receive(twoAnswers.size()), twoAnswers);
    peer.send(KitBytes(read.begin() + 4, read.end()));
    EXPECT_EQ(peer.receive(answer.size()), answer);
}

// The bystander stays connected through the whole loop and is asked again after each bad header,
// which shows that the kit keeps a separate state for each connection.
TEST(MbtcpKitTest, UnframableHeaderClosesThatConnectionOnly)
{
    MbtcpTestSite site;
    const KitBytes status = {0, 1, 0, 0, 0, 2, 1, 7};
    const KitBytes bad[] = {
        {0, 1, 0, 0, 0, 0, 1, 7},        // length 0
        {0, 1, 0, 0, 0x01, 0x00, 1, 7},  // length 256
        {0, 1, 0, 5, 0, 2, 1, 7},        // not Modbus
    };
    RawPeer bystander(site.port());
    ASSERT_TRUE(bystander.connected());
    for (const KitBytes& frame : bad) {
        RawPeer peer(site.port());
        ASSERT_TRUE(peer.connected());
        peer.send(frame);
        EXPECT_TRUE(peer.closedBySite());
        bystander.send(status);
        // 7 header bytes, the function code and the status byte make 9. The status value differs
        // from round to round, so only the size is compared.
        EXPECT_EQ(bystander.receive(9).size(), 9u) << "the other connection is still served";
    }
    // The peers with bad headers are gone; the bystander is the one left.
    EXPECT_TRUE(waitForConnections(site, 1));
}

TEST(MbtcpKitTest, EndedConnectionsGiveBackTheirRecords)
{
    // More connections, one after another, than the kit has records.
    MbtcpTestSite site;
    // Twelve also exceeds the nine connection entries of the test site, so an entry that was not
    // freed would show up here as well.
    for (int i = 0; i < 12; ++i) {
        {
            RawPeer peer(site.port());
            ASSERT_TRUE(peer.connected());
            peer.send({0, 1, 0, 0, 0, 2, 1, 7});
            ASSERT_EQ(peer.receive(9).size(), 9u) << "connection " << i + 1;
        }
        // The next connection must wait until this one is closed on the site's side, or the two
        // would overlap and the test would no longer show reuse.
        ASSERT_TRUE(waitForConnections(site, 0));
    }
}

TEST(MbtcpKitTest, RefusedDataPointerIsFatalAndNothingIsServed)
{
    // The number picks the data pointer hook that answers null, and the kit is expected to report
    // the same number as its error code.
    for (int refused = 1; refused <= 4; ++refused) {
        MbtcpTestSite site(refused);
        // The kit is initialised inside the site's constructor, on this thread, so the error is
        // already recorded here without waiting.
        EXPECT_EQ(site.fatalErrors(), std::vector<std::string>{"mbtcp_server_init " + std::to_string(refused)});
        // No answer comes: a short bound is enough.
        RawPeer peer(site.port(), 200);
        ASSERT_TRUE(peer.connected());
        peer.send({0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1});
        EXPECT_TRUE(peer.receive(1).empty()) << "area " << refused;
    }
}

}  // namespace

namespace {

// Calls the kit's entry points directly, with one end of a socket pair as the connection. The
// site's thread has no connection of its own here, so it makes no kit calls in between.
TEST(MbtcpKitTest, ReusedSocketNumberStartsAFreshStream)
{
    // A close that failed never reached the kit; the system may hand the same
    // number to the next connection, whose stream must not continue the old one.
    MbtcpTestSite site;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Without a bound, a missing answer would block the receive below for good.
    timeval bound{2, 0};
    setsockopt(pair[1], SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    // Half a header. If these 4 bytes were kept, the next stream would read as 0, 1, 0, 0, 0, 2,
    // 0, 0: a complete frame with transaction 1, unit 0 and function 0, and the answer would be a
    // different one.
    unsigned char stale[] = {0, 1, 0, 0};
    unsigned char status[] = {0, 2, 0, 0, 0, 2, 1, 7};
    mbtcp_rtasys_onTCPAccept(pair[0]);
    mbtcp_rtasys_onTCPData(pair[0], stale, sizeof(stale));
    // The second accept comes with no close before it; it alone has to discard the four stale
    // bytes.
    mbtcp_rtasys_onTCPAccept(pair[0]);
    mbtcp_rtasys_onTCPData(pair[0], status, sizeof(status));
    uint8_t answer[9] = {};
    // The kit answers through the site's send hook into pair[0], which makes the bytes readable at
    // pair[1]. MSG_WAITALL collects the nine of them in one call.
    EXPECT_EQ(::recv(pair[1], answer, sizeof(answer), MSG_WAITALL), ssize_t(sizeof(answer)));
    EXPECT_EQ(KitBytes(answer, answer + 9), KitBytes({0, 2, 0, 0, 0, 3, 1, 7, 2}));
    // The kit hears of the close while the number still belongs to this test, so its record is
    // free before the system can give the number away again.
    mbtcp_rtasys_onTCPClose(pair[0]);
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace
