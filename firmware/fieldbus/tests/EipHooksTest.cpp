// The program's side of the EtherNet/IP kit: assembly look-up and size
// checks, the serial number, the multicast allocation, the socket table
// hooks and a failed datagram receive.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "board/sysLib.h"
#include "fieldbuskit/EipKit.h"
#include "fieldbus/EipMulticast.h"
#include "fieldbus/FieldbusSockets.h"
#include "fieldbus/PollingLoop.h"
#include "fieldbus/tests/FieldbusTestSupport.h"
#include "vxworks/console.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::fieldbus_support {
namespace {

class EipHooks : public FieldbusTest {
protected:
    EipHooks() { pEthernetIP = &fieldbus; }
    ~EipHooks() override
    {
        pEthernetIP = nullptr;
        freeAllSockets(EipSockets);
    }
};

// The UDP socket, opened first, names the step that failed in its fatal
// line: "EIP - OpenUdpSocket" when it was not created, "OpenUdpSocket" when
// its bind failed.
TEST(EipSocketsOpened, RefusedUdpSocketStopsTheFieldbusWithTheNameOfItsStep)
{
    struct Case {
        ktest::FailingCall call;
        const char* name;
        int code;
    };
    const Case cases[] = {
        {{SYS_socket, EMFILE}, "EIP - OpenUdpSocket", 0},
        {{SYS_bind, EADDRINUSE}, "OpenUdpSocket", 1},
    };
    fieldbusListenOn(INADDR_LOOPBACK, FieldbusPorts{0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        ktest::Tasks tasks;
        // The fatal error never returns: its task is deleted at the end.
        ASSERT_TRUE(ktest::withFailingCalls({c.call}, [&] { tasks.spawn([] { eips_usersock_init(0); }); }));
        ASSERT_TRUE(ktest::eventually([&] { return console.text().find("EIPS Fatal") != std::string::npos; }));
        EXPECT_EQ(console.text(), "EIPS Fatal Error: \"" + std::string(c.name) + "\" Error: " + std::to_string(c.code) +
                                      " - " + std::strerror(c.call.error) + " \n");
        EXPECT_EQ(EipSockets[1].socket, -1);
    }
    fieldbusListenOn(0, FieldbusPorts{});
    freeAllSockets(EipSockets);
}

TEST_F(EipHooks, AssembliesAreFoundAndTheirSizesChecked)
{
    struct Case {
        unsigned short instance;
        unsigned short asked;
        long offset;  // words from the area's start; -1: refused
        bool input;
        unsigned short told;
    };
    const Case cases[] = {
        {100, 8, 0, false, 16},      {100, 16, 0, false, 16},     {100, 17, -1, false, 17},
        {101, 8, 0, false, 240},     {101, 241, -1, false, 241},  {102, 240, 240, false, 240},
        {103, 1, 480, false, 240},   {104, 0, 720, false, 240},   {112, 240, 0, true, 240},
        {112, 241, -1, true, 241},   {105, 1, -1, false, 1},      {128, 0, -1, false, 0},
        {129, 0, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        unsigned short size = c.asked;
        const uint16_t* found = eips_userobj_getAsmPtr(c.instance, &size);
        if (c.offset < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, (c.input ? input() : output()) + c.offset);
        }
        EXPECT_EQ(size, c.told);
    }
}

// The maker's prefix is the same on every sensor: the serial number takes the
// four bytes after it, so that sensors whose addresses differ only past the
// prefix's next byte still report different serial numbers.
TEST_F(EipHooks, SerialNumberFromTheLastFourBytesOfTheEthernetAddress)
{
    struct Case {
        unsigned char mac[6];
        uint32_t serial;
    };
    const Case cases[] = {
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x22334455u},
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x56}, 0x22334456u},
        {{0x00, 0x11, 0x22, 0x34, 0x44, 0x55}, 0x22344455u},
        {{0x02, 0x00, 0x7F, 0x01, 0x02, 0x03}, 0x7F010203u},
    };
    unsigned char kept[6] = {};
    ASSERT_EQ(sysEnetAddrGet(0, kept), OK);
    for (const Case& c : cases) {
        ASSERT_EQ(sysEnetAddrSet(0, c.mac), OK);
        EXPECT_EQ(eips_userobj_getSerialNumber(), c.serial);
    }
    sysEnetAddrSet(0, kept);
}

TEST(EipMulticastAllocation, DefaultAllocationFromHostIdAndMask)
{
    struct Case {
        uint32_t address;
        uint32_t mask;
        uint32_t multicast;
    };
    const Case cases[] = {
        {0xC0A8000A, 0xFFFFFF00, 0xEFC00220},  // 192.168.0.10/24 -> 239.192.2.32
        {0xC0A8000A, 0, 0xEFC00220},           // class C default gives the same
        {0xC0A80001, 0, 0xEFC00100},           // host 1: the first block
        {0xAC100105, 0, 0xEFC02180},           // 172.16.1.5, class B: host 261
        {0x7F000001, 0, 0xEFC00100},           // 127.0.0.1, class A: host 1
        {0x0A000401, 0xFF000000, 0xEFC00100},  // host 1025 wraps to the first block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << "/" << c.mask);
        EXPECT_EQ(eipMulticastAddress(c.address, c.mask), c.multicast);
    }
}

TEST_F(EipHooks, TcpHooksActOnlyOnSocketsTheTableHolds)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    unsigned char byte = 7;
    EXPECT_EQ(eips_usersock_sendTCPData(pair[0], &byte, 1), -1);
    EXPECT_EQ(eips_usersock_getSockInfo_sin_addr(pair[0]), 0u);
    char got = 0;
    EXPECT_EQ(recv(pair[1], &got, 1, MSG_DONTWAIT), -1) << "nothing was sent";

    EipSockets[5].socket = pair[0];
    EipSockets[5].address.sin_addr.s_addr = htonl(0x7F000009);
    EXPECT_EQ(eips_usersock_getSockInfo_sin_addr(pair[0]), 0x7F000009u);
    EXPECT_EQ(eips_usersock_sendTCPData(pair[0], &byte, 1), 1);
    EXPECT_EQ(EipSockets[5].sent, 1);
    EXPECT_EQ(recv(pair[1], &got, 1, MSG_DONTWAIT), 1);
    eips_usersock_tcpClose(pair[0]);
    EXPECT_EQ(EipSockets[5].socket, -1);
    EXPECT_EQ(EipSockets[5].sent, 0);
    close(pair[1]);
}

TEST_F(EipHooks, LinkFactsOfTheEthernetLinkObject)
{
    EXPECT_EQ(eips_usersock_getLinkSpeed(), 100u);
    EXPECT_EQ(eips_usersock_getLinkStatus(), 1);
    EXPECT_EQ(eips_usersock_getLinkDuplex(), 1);
    EXPECT_EQ(eips_usersock_getIPStartupCfg(), 0u);
    EXPECT_EQ(EipsGetTicksPerSec(), 1000u);
    EIPS_USER_MSGRTR_REQ_FMT request{};
    EIPS_USER_MSGRTR_RSP_FMT response{};
    EXPECT_EQ(eips_userobj_procVendSpecServCode(&request, &response), 1);
    EXPECT_EQ(eips_userobj_procVendSpecObject(&request, &response), 1);
}

// A failed receive on either datagram socket is reported and the fieldbus
// goes on (it used to stop for the rest of the run).
TEST(FieldbusDatagrams, FailedReceiveIsReportedAndTheLoopGoesOn)
{
    struct Case {
        int entry;
        void (*receive)();
        const char* message;
    };
    const Case cases[] = {{1, EipUcmmPacketReceived, "EIP - UDP receive fail - "},
                          {2, EipIoPacketReceived, "EIP - UDP receive fail on IO sockets"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ConsoleCapture console;
        freeAllSockets(EipSockets);
        EipSockets[c.entry].socket = socket(AF_INET, SOCK_STREAM, 0);  // never connected: receives fail
        ktest::Tasks tasks;
        std::atomic<bool> returned{false};
        tasks.spawn([&] {
            c.receive();
            returned = true;
        });
        EXPECT_TRUE(ktest::eventually([&] { return returned.load(); }));
        EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
        close(EipSockets[c.entry].socket);
        freeAllSockets(EipSockets);
    }
}

}  // namespace
}  // namespace lmsx::test::fieldbus_support
