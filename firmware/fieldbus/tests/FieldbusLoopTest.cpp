// The fieldbus loop over real loopback sockets, with libmodbus as the PLC:
// the Modbus hooks' areas and limits over the data map, control bits written
// by the client acting through the next cycle, connection bookkeeping, and
// the poll delay through the timer queue.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/netIdentity.h"
#include "fieldbus/FieldbusSockets.h"
#include "fieldbuskit/MbtcpKit.h"
#include "fieldbus/PollingLoop.h"
#include "fieldbus/tests/FieldbusTestSupport.h"
#include "fieldbuskit/tests/ModbusClientPeer.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::fieldbus_support {
namespace {

// Stands in for the timer queue: answers each poll-delay request with the
// wake-up after a short sleep, and keeps the delays asked for.
class WakeUpTimerQueue : public BaseTask {
public:
    WakeUpTimerQueue() : m_wakeUp(EthernetIP::kPollWakeUp) { registerTask(TASK_STQ); }
    ~WakeUpTimerQueue() override
    {
        if (TaskList::Instance()->GetTask(TASK_STQ) == this) {
            TaskList::Instance()->SetTask(TASK_STQ, nullptr);
        }
    }
    int putQueue(CMF_Command_VAR* command) override
    {
        const uint16_t* values = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 2);
        if (command->messageType != EthernetIP::kPollDelayRequest || values == nullptr) {
            return 1;
        }
        m_lastDelay = values[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TaskList::Instance()->PostCommand(TASK_ETHERNETIP, &m_wakeUp);
    }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return putQueue(command); }
    int lastDelay() const { return m_lastDelay; }

private:
    CMF_Command_VAR m_wakeUp;
    std::atomic<int> m_lastDelay{-1};
};

using Plc = modbus_client_peer::ModbusPeer;

// An EtherNet/IP peer on the loopback address that registers a session.
class EipPeer {
public:
    explicit EipPeer(uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval patience{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }
    ~EipPeer() { close(m_fd); }
    EipPeer(const EipPeer&) = delete;
    EipPeer& operator=(const EipPeer&) = delete;

    bool connected() const { return m_connected; }
    // Whether a RegisterSession request is answered with status 0.
    bool registersSession()
    {
        uint8_t frame[28] = {0x65, 0x00, 0x04, 0x00};
        frame[24] = 1;  // protocol version
        if (send(m_fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame)) {
            return false;
        }
        size_t got = 0;
        while (got < sizeof frame) {
            const ssize_t n = recv(m_fd, frame + got, sizeof frame - got, 0);
            if (n <= 0) {
                return false;
            }
            got += static_cast<size_t>(n);
        }
        return frame[0] == 0x65 && frame[8] == 0 && frame[9] == 0 && frame[10] == 0 && frame[11] == 0;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// The fieldbus loop on a task of the test, on the loopback address and a
// port the system chose.
class FieldbusLoop : public FieldbusTest {
protected:
    void SetUp() override
    {
        fieldbusListenOn(INADDR_LOOPBACK, FieldbusPorts{0, 0, 0, 0});
        // The identity object reports the host name: the kit's set-up stops without one.
        netHostNameSet("fieldbus-test");
        tasks.spawn([this] {
            fieldbusInit();
            m_ready = true;
            while (!m_stop) {
                PollingLoop();
                // Read here, on the loop's task: the socket tables are its own.
                int delay = 0;
                m_connectionsOpen = ConnectionsOpen(&delay) != 0;
            }
            m_done = true;
        });
        ASSERT_TRUE(ktest::eventually([this] { return m_ready.load(); })) << console.text();
        port = fieldbusBoundPort(MbtcpSockets[0].socket);
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        m_stop = true;
        // A loop asleep in select wakes for a new connection.
        ASSERT_TRUE(ktest::eventually([this] {
            Plc wake(port);
            return m_done.load();
        }));
        for (std::span<FieldbusSocket> table : {std::span<FieldbusSocket>(EipSockets), std::span<FieldbusSocket>(MbtcpSockets)}) {
            for (FieldbusSocket& entry : table) {
                if (entry.socket >= 0) {
                    close(entry.socket);
                }
            }
            freeAllSockets(table);
        }
        fieldbusListenOn(0, FieldbusPorts{});
    }

    // Whether the loop saw an open connection at the end of its last pass.
    bool connectionsOpen() const { return m_connectionsOpen; }

    WakeUpTimerQueue timerQueue;
    ktest::Tasks tasks;
    uint16_t port = 0;

private:
    std::atomic<bool> m_connectionsOpen{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};

TEST_F(FieldbusLoop, AreaLimitsAnswerExceptionTwo)
{
    Plc plc(port);
    ASSERT_TRUE(plc.connected());
    uint16_t words[125];
    uint8_t bits[64];
    struct Case {
        const char* name;
        int (*call)(modbus_t*, int, int, uint16_t*, uint8_t*);
        int address;
        int count;
        bool served;
    };
    const Case cases[] = {
        {"InputRegisters955To960", [](modbus_t* m, int a, int n, uint16_t* w, uint8_t*) { return modbus_read_input_registers(m, a, n, w); }, 954, 6, true},
        {"InputRegisterPast960", [](modbus_t* m, int a, int n, uint16_t* w, uint8_t*) { return modbus_read_input_registers(m, a, n, w); }, 955, 6, false},
        {"HoldingRegister1000", [](modbus_t* m, int a, int, uint16_t*, uint8_t*) { return modbus_write_register(m, a, 7); }, 999, 1, true},
        {"HoldingRegisterPast1000", [](modbus_t* m, int a, int, uint16_t*, uint8_t*) { return modbus_write_register(m, a, 7); }, 1000, 1, false},
        {"Coils1To16", [](modbus_t* m, int a, int n, uint16_t*, uint8_t* b) { return modbus_read_bits(m, a, n, b); }, 0, 16, true},
        {"Coil17", [](modbus_t* m, int a, int n, uint16_t*, uint8_t* b) { return modbus_read_bits(m, a, n, b); }, 16, 1, false},
        {"DiscreteInputs1To32", [](modbus_t* m, int a, int n, uint16_t*, uint8_t* b) { return modbus_read_input_bits(m, a, n, b); }, 0, 32, true},
        {"DiscreteInput33", [](modbus_t* m, int a, int n, uint16_t*, uint8_t* b) { return modbus_read_input_bits(m, a, n, b); }, 1, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int result = c.call(plc.get(), c.address, c.count, words, bits);
        if (c.served) {
            EXPECT_EQ(result, c.count) << modbus_strerror(errno);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errno, EMBXILADD) << modbus_strerror(errno);
        }
    }
    EXPECT_EQ(input()[999], 7);
}

// Coil 1 and holding register 1 are the trigger bit of input word 0.
TEST_F(FieldbusLoop, ClientWrittenTriggerBitTriggersAndReleases)
{
    Plc plc(port);
    ASSERT_TRUE(plc.connected());
    ASSERT_EQ(modbus_write_bit(plc.get(), 0, 1), 1);
    ASSERT_TRUE(ktest::eventually([&] { return trigger.count(EthernetIP::kTrigger) == 1; }));
    ASSERT_EQ(modbus_write_bit(plc.get(), 0, 0), 1);
    ASSERT_TRUE(ktest::eventually([&] { return trigger.count(EthernetIP::kTriggerRelease) == 1; }));
    ASSERT_EQ(modbus_write_register(plc.get(), 0, 0x0001), 1);
    ASSERT_TRUE(ktest::eventually([&] { return trigger.count(EthernetIP::kTrigger) == 2; }));
    ASSERT_EQ(modbus_write_register(plc.get(), 0, 0x0000), 1);
    ASSERT_TRUE(ktest::eventually([&] { return trigger.count(EthernetIP::kTriggerRelease) == 2; }));
    EXPECT_EQ(trigger.ids(), (std::vector<uint32_t>{1235, 1352, 1235, 1352}));
}

// Discrete inputs 1-16 are output word 0's bits, 17-32 output word 1's.
TEST_F(FieldbusLoop, DiscreteInputsAndRegistersShowTheOutputArea)
{
    facts.leds = 0x13;  // pass, fail, ready
    facts.pins = 0x21;
    facts.executing = true;
    facts.setCounters({5, 70000, 0, 0});
    Plc plc(port);
    ASSERT_TRUE(plc.connected());
    ASSERT_EQ(modbus_write_bit(plc.get(), 8, 1), 1);  // bit 8 of input word 0, echoed in output word 1
    const uint16_t status = 0x0013 | 0x0008 | 0x2100;
    uint8_t bits[32] = {};
    ASSERT_TRUE(ktest::eventually([&] {
        return modbus_read_input_bits(plc.get(), 0, 32, bits) == 32 && bits[16 + 8] == 1;
    }));
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(bits[n], (status >> n) & 1) << n;
        EXPECT_EQ(bits[16 + n], n == 8 ? 1 : 0) << n;
    }
    // Raw bytes: bit 0 first in each byte, output word 0 in the first two.
    const std::vector<uint8_t> answer = plc.raw({1, 0x02, 0x00, 0x00, 0x00, 0x20});
    EXPECT_EQ(answer, (std::vector<uint8_t>{0x02, 4, uint8_t(status), uint8_t(status >> 8), 0x00, 0x01}));

    uint16_t words[14] = {};
    ASSERT_EQ(modbus_read_input_registers(plc.get(), 0, 14, words), 14);
    EXPECT_EQ(words[2], 5);
    EXPECT_EQ(words[6], 0x1170);
    EXPECT_EQ(words[7], 0x0001);
}

TEST_F(FieldbusLoop, ExceptionStatusCountsAndOddCoilValueChangesNothing)
{
    Plc plc(port);
    ASSERT_TRUE(plc.connected());
    const std::vector<uint8_t> first = plc.raw({1, 0x07});
    ASSERT_EQ(first.size(), 2u);
    for (int i = 1; i <= 256; ++i) {
        EXPECT_EQ(plc.raw({1, 0x07}), (std::vector<uint8_t>{0x07, uint8_t(first[1] + i)})) << i;
    }
    // Through the loop, which owns the input area while it runs.
    ASSERT_EQ(modbus_write_register(plc.get(), 0, 0), 1);
    EXPECT_EQ(plc.raw({1, 0x05, 0x00, 0x00, 0x12, 0x34}), (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x12, 0x34}));
    uint8_t coil = 9;
    ASSERT_EQ(modbus_read_bits(plc.get(), 0, 1, &coil), 1);
    EXPECT_EQ(coil, 0);
}

// Nine connections are served; a tenth waits in the listener's queue, named
// on the console, until one of the nine goes.
TEST_F(FieldbusLoop, TenthConnectionWaitsForAFreeEntry)
{
    std::vector<std::unique_ptr<Plc>> plcs;
    uint16_t word = 0;
    for (int i = 0; i < 9; ++i) {
        plcs.push_back(std::make_unique<Plc>(port));
        ASSERT_TRUE(plcs.back()->connected());
        ASSERT_EQ(modbus_read_registers(plcs.back()->get(), 0, 1, &word), 1) << i;
    }
    Plc tenth(port);
    ASSERT_TRUE(tenth.connected());
    ASSERT_TRUE(ktest::eventually(
        [&] { return console.text().find("MBTCP - Error: Out of sockets") != std::string::npos; }));
    plcs.front().reset();
    EXPECT_EQ(modbus_read_registers(tenth.get(), 0, 1, &word), 1) << modbus_strerror(errno);
}

// Seventeen EtherNet/IP connections are served; an eighteenth waits in the
// listener's queue, named on the console, until one of them goes.
TEST_F(FieldbusLoop, EighteenthEtherNetIpConnectionWaitsForAFreeEntry)
{
    const uint16_t eipPort = fieldbusBoundPort(EipSockets[0].socket);
    std::vector<std::unique_ptr<EipPeer>> peers;
    for (int i = 0; i < 17; ++i) {
        peers.push_back(std::make_unique<EipPeer>(eipPort));
        ASSERT_TRUE(peers.back()->connected());
        ASSERT_TRUE(peers.back()->registersSession()) << i;
    }
    EipPeer eighteenth(eipPort);
    ASSERT_TRUE(eighteenth.connected());
    ASSERT_TRUE(ktest::eventually(
        [&] { return console.text().find("EIP - Error: Out of sockets \n") != std::string::npos; }));
    peers.front().reset();
    EXPECT_TRUE(eighteenth.registersSession());
}

TEST_F(FieldbusLoop, ClosedConnectionsFreeTheirEntries)
{
    {
        Plc plc(port);
        ASSERT_TRUE(plc.connected());
        uint16_t word = 0;
        ASSERT_EQ(modbus_read_registers(plc.get(), 0, 1, &word), 1);
        EXPECT_TRUE(ktest::eventually([&] { return connectionsOpen(); }));
        EXPECT_EQ(timerQueue.lastDelay(), 10);
    }
    EXPECT_TRUE(ktest::eventually([&] { return !connectionsOpen(); }));
    EXPECT_EQ(console.text().find("ERROR on TCP recv"), std::string::npos) << console.text();
}

// A failed accept is reported and the fieldbus goes on (it used to stop the
// fieldbus for the rest of the run).
TEST(FieldbusAccept, FailedAcceptIsReportedAndTheLoopGoesOn)
{
    ConsoleCapture console;
    freeAllSockets(MbtcpSockets);
    MbtcpSockets[0].socket = socket(AF_INET, SOCK_STREAM, 0);  // never listening: accept fails
    ktest::Tasks tasks;
    std::atomic<bool> returned{false};
    tasks.spawn([&] {
        MbtcpNewTcpConnect();
        returned = true;
    });
    EXPECT_TRUE(ktest::eventually([&] { return returned.load(); }));
    EXPECT_NE(console.text().find("MBTCP - TCP accept() failed"), std::string::npos) << console.text();
    EXPECT_EQ(findUnusedSocketIx(MbtcpSockets, kMbtcpFirstConnection), kMbtcpFirstConnection);
    close(MbtcpSockets[0].socket);
    freeAllSockets(MbtcpSockets);
}

TEST(FieldbusTickMeter, ElapsedMillisecondsDoNotDrift)
{
    struct Case {
        const char* name;
        uint32_t countsPerMs;
        std::vector<uint32_t> stamps;
        std::vector<uint32_t> passed;
    };
    const Case cases[] = {
        {"FirstCallIsZero", 1000, {5000}, {0}},
        {"WholeMilliseconds", 1000, {0, 1000, 3000}, {0, 1, 2}},
        // 1.5 ms steps: the half milliseconds add up instead of being lost or rounded up.
        {"RemaindersCarried", 1000, {0, 1500, 3000, 4500, 6000}, {0, 1, 2, 1, 2}},
        {"AcrossTheWrap", 1000, {0xFFFFFC18u, 0x000003E8u}, {0, 2}},
        {"ShortOfAMillisecond", 1000, {0, 999, 1000}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickMeter meter(c.countsPerMs);
        std::vector<uint32_t> passed;
        for (uint32_t stamp : c.stamps) {
            passed.push_back(meter.passed(stamp));
        }
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(FieldbusPollDelay, HalfTheIoIntervalWithinItsBounds)
{
    struct Case {
        int rpi;
        int delay;
    };
    for (const Case& c : {Case{100, 50}, Case{8, 10}, Case{9, 10}, Case{10, 5}, Case{11, 5}, Case{1000, 500},
                          Case{1001, 500}, Case{1002, 10}, Case{2000, 10}, Case{0, 10}}) {
        EXPECT_EQ(pollDelayForInterval(c.rpi), c.delay) << c.rpi;
    }
}

class FieldbusDelay : public FieldbusTest {
protected:
    WakeUpTimerQueue timerQueue;
};

TEST_F(FieldbusDelay, InvalidDelaysAreReportedAndReplaced)
{
    struct Case {
        int asked;
        int requested;
        bool reported;
    };
    for (const Case& c : {Case{0, 10, true}, Case{10001, 10, true}, Case{-5, 10, true}, Case{10000, 10000, false},
                          Case{5, 5, false}}) {
        SCOPED_TRACE(c.asked);
        const std::string before = console.text();
        fieldbus.EipDelay(c.asked);
        EXPECT_EQ(timerQueue.lastDelay(), c.requested);
        EXPECT_EQ(console.text().size() > before.size() &&
                      console.text().find("invalid task delay value", before.size()) != std::string::npos,
                  c.reported);
    }
}

}  // namespace
}  // namespace lmsx::test::fieldbus_support
