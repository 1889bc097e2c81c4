// The control interface: parsing outside lines with bounds, the commands'
// effect on the device, and the socket round trip.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SensorHwTestSupport.h"
#include "sensorhw/ControlCommand.h"
#include "sensorhw/ControlServer.h"
#include "sensorhw/ImagerHead.h"
#include "vxworks/tests/TempDataRoot.h"

namespace sensorhw::test {
namespace {

using ControlInterfaceTest = DeviceTest;

// The device at power-on, with a control socket serving in a fresh data root.
class ControlSocketTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.start(path, &error)) << error;
    }

    TempDataRoot root;
    ControlServer server;
    const std::string path = controlSocketPath(root.path());
};

// A raw connection to the control socket that sends what a test says and no more.
class ControlConnection {
public:
    explicit ControlConnection(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ControlConnection()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& text) const
    {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Whether the server closes the connection within the bound, reading past any reply.
    bool closedByServer(int seconds) const
    {
        timeval timeout{seconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[256];
        for (;;) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) {
                return true;
            }
            if (n < 0) {
                return false;
            }
        }
    }

private:
    int fd_;
};

TEST(ControlCommandParse, AcceptsEveryCommandAndRoundTrips)
{
    const struct {
        const char* line;
        ControlCommand expected;
    } cases[] = {
        {"trigger", {ControlVerb::Trigger, 1000, false}},
        {"  trigger\t250 ", {ControlVerb::Trigger, 250, false}},
        {"trigger 0x10", {ControlVerb::Trigger, 16, false}},
        {"trigger 10000000", {ControlVerb::Trigger, 10000000, false}},
        {"select 0", {ControlVerb::Select, 0, false}},
        {"select 1023", {ControlVerb::Select, 1023, false}},
        {"teach", {ControlVerb::Teach, 1000, false}},
        {"short on", {ControlVerb::Short, 0, true}},
        {"short off", {ControlVerb::Short, 0, false}},
        {"input 5 1", {ControlVerb::Input, 5, true}},
        {"input 0 0", {ControlVerb::Input, 0, false}},
        {"spare 1", {ControlVerb::Spare, 0, true}},
        {"inputs", {ControlVerb::Inputs, 0, false}},
        {"outputs", {ControlVerb::Outputs, 0, false}},
        {"leds", {ControlVerb::Leds, 0, false}},
        {"strobe", {ControlVerb::Strobe, 0, false}},
        {"imager", {ControlVerb::Imager, 0, false}},
        {"captures", {ControlVerb::Captures, 0, false}},
        {"help", {ControlVerb::Help, 0, false}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto command = parseControlCommand(c.line, &error);
        ASSERT_TRUE(command.has_value()) << c.line << ": " << error;
        EXPECT_EQ(*command, c.expected) << c.line;
        auto again = parseControlCommand(formatControlCommand(*command), nullptr);
        ASSERT_TRUE(again.has_value()) << formatControlCommand(*command);
        EXPECT_EQ(*again, *command) << c.line;
    }
}

TEST(ControlCommandParse, RefusesBadLinesWithAReason)
{
    const struct {
        std::string line;
        const char* reason;
    } cases[] = {
        {"", "empty command"},
        {"   ", "empty command"},
        {"launch", "unknown command 'launch'"},
        {"TRIGGER", "unknown command 'TRIGGER'"},
        {"trigger 0", "width"},
        {"trigger 10000001", "width"},
        {"trigger -5", "width"},
        {"trigger 1e3", "width"},
        {"trigger 99999999999999999999", "width"},
        {"trigger 1 2", "wrong number of arguments"},
        {"select", "wrong number of arguments"},
        {"select 1024", "lines"},
        {"select 0x", "lines"},
        {"input 6 1", "pin"},
        {"input 1 2", "level"},
        {"input 1", "wrong number of arguments"},
        {"short maybe", "short: on or off"},
        {"leds now", "wrong number of arguments"},
        {"captures 1", "wrong number of arguments"},
        {"a b c d e", "too many words"},
        {std::string("leds\0", 5), "printable"},
        {"leds\r", "printable"},
        {"select \xff", "printable"},
        {std::string(kMaxControlLine + 1, ' '), "longer than"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseControlCommand(c.line, &error).has_value()) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
        EXPECT_EQ(controlRequest(c.line), "error: " + error);
    }
}

TEST_F(ControlInterfaceTest, TriggerEdgeRaisesActiveThenRelease)
{
    // A second's edge: a busy machine may hold the test up for tens of
    // milliseconds between the request and the look at the active edge.
    EXPECT_EQ(controlRequest("trigger 1000000"), "ok");
    EXPECT_EQ(device().inputs().value & 1u, 1u);
    EXPECT_EQ(device().interruptPending(), 1u << 2);
    ASSERT_TRUE(eventually([] { return device().interruptPending() == ((1u << 2) | (1u << 3)); }));
    EXPECT_EQ(device().inputs().value & 1u, 0u);
}

TEST_F(ControlInterfaceTest, InputsReachTheInputRegister)
{
    EXPECT_EQ(controlRequest("select 0x2A5"), "ok");
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) >> 11, 0x2A5u);
    EXPECT_EQ(device().interruptPending(), 1u << 4);
    EXPECT_EQ(controlRequest("teach"), "ok");
    EXPECT_EQ(controlRequest("input 3 1"), "ok");
    EXPECT_EQ(controlRequest("spare on"), "ok");
    EXPECT_EQ(controlRequest("short on"), "ok");
    EXPECT_EQ(device().interruptPending(), (1u << 4) | (1u << 6) | (1u << 1));
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) & 0x7F8u, (1u << 6) | (1u << 9) | (1u << 10));
    // The pulses end by themselves; the levels stay.
    ASSERT_TRUE(eventually([] { return (readReg(fpga::kDiscreteIoInputs) & 0x6u) == 0; }));
    EXPECT_EQ(controlRequest("short off"), "ok");
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) & (1u << 10), 0u);
    const std::string changed = std::to_string(*device().inputs().changedAt);
    const std::string reply = controlRequest("inputs");
    EXPECT_EQ(reply.rfind("ok inputs=0x00152A40 changed=" + changed + " now=", 0), 0u) << reply;
}

TEST_F(ControlInterfaceTest, InputsReportNoChangeBeforeTheFirst)
{
    const std::string reply = controlRequest("inputs");
    EXPECT_EQ(reply.rfind("ok inputs=0x00000000 changed=- now=", 0), 0u) << reply;
}

TEST_F(ControlInterfaceTest, RefusesInputsWhileTooManyReleasesArePending)
{
    constexpr const char* kLongEdge = "trigger 10000000";
    for (size_t i = 0; i < SensorDevice::kMaxPendingReleases; ++i) {
        ASSERT_EQ(controlRequest(kLongEdge), "ok") << i;
    }
    for (const char* line : {"trigger", "teach", "select 5"}) {
        const std::string reply = controlRequest(line);
        EXPECT_EQ(reply.rfind("error: ", 0), 0u) << line << ": " << reply;
        EXPECT_NE(reply.find("pending"), std::string::npos) << line << ": " << reply;
    }
    // A refused select leaves the lines as they were.
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) >> 11, 0u);

    // A reset drops every pending release, and a release that happens makes room for one more.
    device().reset();
    for (size_t i = 1; i < SensorDevice::kMaxPendingReleases; ++i) {
        ASSERT_EQ(controlRequest(kLongEdge), "ok") << i;
    }
    ASSERT_EQ(controlRequest("teach 1"), "ok");
    EXPECT_TRUE(eventually([&] { return controlRequest(kLongEdge) == "ok"; }));
    EXPECT_EQ(controlRequest(kLongEdge).rfind("error: ", 0), 0u);
    // So does the firmware's reset of the FPGA (control_1 bit 31).
    writeReg(fpga::kControl1, 1u << 31);
    writeReg(fpga::kControl1, 0);
    EXPECT_EQ(controlRequest(kLongEdge), "ok");
}

TEST_F(ControlInterfaceTest, ReadsOutputsLedsAndStrobeWithTheirChangeTimes)
{
    EXPECT_EQ(controlRequest("outputs").rfind("ok outputs=0x00 changed=- now=", 0), 0u);
    // Error LED dark (bit 5 set), pass on, trigger on (bits 8 and 9), outputs 0 and 5 on.
    writeReg(fpga::kDiscreteIoControl, 1u << 1 | 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 15);
    const uint64_t changed = *device().outputs().changedAt;
    const std::string stamp = " changed=" + std::to_string(changed) + " now=";
    std::string reply = controlRequest("outputs");
    EXPECT_EQ(reply.rfind("ok outputs=0x21" + stamp, 0), 0u) << reply;
    reply = controlRequest("leds");
    EXPECT_EQ(reply.rfind("ok pass=1 fail=0 error=0 trigger=1 ready=1" + stamp, 0), 0u) << reply;
    device().writeOnChip(kGpio0Or, 0x80);
    reply = controlRequest("strobe");
    EXPECT_EQ(reply.rfind("ok strobe=1 changed=" + std::to_string(*device().strobe().changedAt), 0), 0u) << reply;
}

// The LEDs are read by the bits of the board the head comes on: the R8 (and
// R7) board with its active-low error LED and shared ready bit, or the
// Kestrel board with one plain bit each.
TEST_F(ControlInterfaceTest, ReadsTheLedsByTheBoardsOwnBits)
{
    constexpr int32_t kR8Head = 1;       // ccd640
    constexpr int32_t kKestrelHead = 11;  // kestrel-micron752
    const struct {
        int32_t head;
        std::optional<uint32_t> control;  // none: nothing written since power-on
        const char* leds;
    } cases[] = {
        {kR8Head, std::nullopt, "pass=0 fail=0 error=1 trigger=0 ready=0"},
        {kR8Head, 1u << 5, "pass=0 fail=0 error=0 trigger=0 ready=0"},
        {kR8Head, 1u << 5 | 1u << 6, "pass=1 fail=0 error=0 trigger=0 ready=0"},
        {kR8Head, 1u << 5 | 1u << 7, "pass=0 fail=1 error=0 trigger=0 ready=0"},
        {kR8Head, 1u << 5 | 1u << 8, "pass=0 fail=0 error=0 trigger=0 ready=1"},
        {kR8Head, 1u << 5 | 1u << 8 | 1u << 9, "pass=0 fail=0 error=0 trigger=1 ready=1"},
        {kKestrelHead, std::nullopt, "pass=0 fail=0 error=0 trigger=0 ready=0"},
        {kKestrelHead, 1u << 5, "pass=1 fail=0 error=0 trigger=0 ready=0"},
        {kKestrelHead, 1u << 8, "pass=0 fail=1 error=0 trigger=0 ready=0"},
        {kKestrelHead, 1u << 6, "pass=0 fail=0 error=1 trigger=0 ready=0"},
        {kKestrelHead, 1u << 7, "pass=0 fail=0 error=0 trigger=1 ready=0"},
        {kKestrelHead, 1u << 9, "pass=0 fail=0 error=0 trigger=0 ready=1"},
        {kKestrelHead, 0x3E0, "pass=1 fail=1 error=1 trigger=1 ready=1"},
    };
    ImagerHead& head = ImagerHead::instance();
    for (const auto& c : cases) {
        device().reset();
        head.setHead(c.head);
        head.install();
        if (c.control) {
            writeReg(fpga::kDiscreteIoControl, *c.control);
        }
        const std::string reply = controlRequest("leds");
        EXPECT_EQ(reply.rfind(std::string("ok ") + c.leds + (c.control ? " changed=" : " changed=- "), 0), 0u)
            << "head " << c.head << ": " << reply;
    }
    // A board told its bits after a write reads that write by them.
    device().reset();
    head.setHead(kR8Head);
    head.install();
    writeReg(fpga::kDiscreteIoControl, 1u << 6);
    head.setHead(kKestrelHead);
    head.install();
    EXPECT_EQ(controlRequest("leds").rfind("ok pass=0 fail=0 error=1 ", 0), 0u);
    head.setHead(kR8Head);
}

TEST_F(ControlInterfaceTest, CapturesCountsTheImagesTheImagerCaptured)
{
    const auto capture = [](uint32_t code) {
        writeReg(fpga::kControl1, code);
        writeReg(fpga::kControl1, 0);
    };
    const auto idle = [] { return (readReg(fpga::kStatus1) & 1u) == 0; };
    EXPECT_EQ(controlRequest("captures"), "ok captures=0");
    capture(3);
    ASSERT_TRUE(eventually([] { return (readReg(fpga::kInterruptStatus) & 1u) != 0; }));
    EXPECT_EQ(controlRequest("captures"), "ok captures=0") << "a fake capture takes no image";
    capture(5);
    ASSERT_TRUE(eventually([] { return controlRequest("captures") == "ok captures=1"; }));
    ASSERT_TRUE(eventually(idle));
    capture(5);
    ASSERT_TRUE(eventually([] { return controlRequest("captures") == "ok captures=2"; }));
    // The firmware's reset of the FPGA is no new start of the sensor.
    writeReg(fpga::kControl1, 1u << 31);
    writeReg(fpga::kControl1, 0);
    EXPECT_EQ(controlRequest("captures"), "ok captures=2");
    device().reset();
    EXPECT_EQ(controlRequest("captures"), "ok captures=0");
}

TEST_F(ControlSocketTest, SocketServesOneLinePerConnection)
{
    std::string reply;
    EXPECT_EQ(controlClient(path, "select 9", &reply), 0);
    EXPECT_EQ(reply, "ok");
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) >> 11, 9u);
    EXPECT_EQ(controlClient(path, "select 1024", &reply), 1);
    EXPECT_EQ(reply, "error: lines: a number from 0 to 1023");
    // A line far longer than allowed is cut off and refused, and the server goes on.
    EXPECT_EQ(controlClient(path, std::string(5000, 'x'), &reply), 1);
    EXPECT_NE(reply.find("longer than"), std::string::npos) << reply;
    EXPECT_EQ(controlClient(path, "help", &reply), 0);

    server.stop();
    EXPECT_EQ(controlClient(path, "help", &reply), 2);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ControlSocketTest, StalledClientsDoNotHoldUpOthers)
{
    // Silent clients, one that stops halfway through its line, and one that
    // never reads its reply: together they outlast the client's patience if
    // the server waits for each in turn.
    const char* stalls[] = {"", "", "", "select 3", "help\n"};
    std::vector<std::unique_ptr<ControlConnection>> stalled;
    for (const char* text : stalls) {
        stalled.push_back(std::make_unique<ControlConnection>(path));
        ASSERT_TRUE(stalled.back()->connected());
        ASSERT_TRUE(stalled.back()->send(text));
    }
    std::string reply;
    EXPECT_EQ(controlClient(path, "select 7", &reply), 0) << reply;
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) >> 11, 7u);
    // The half line is not taken for a command, however long it waits.
    EXPECT_TRUE(stalled[3]->closedByServer(ControlServer::kClientSeconds * 10));
    EXPECT_EQ(readReg(fpga::kDiscreteIoInputs) >> 11, 7u);
}

TEST_F(ControlSocketTest, RefusesClientsBeyondItsCapUntilStalledOnesTimeOut)
{
    std::vector<std::unique_ptr<ControlConnection>> stalled;
    for (size_t i = 0; i < ControlServer::kMaxClients; ++i) {
        stalled.push_back(std::make_unique<ControlConnection>(path));
        ASSERT_TRUE(stalled.back()->connected());
    }
    std::string reply;
    ASSERT_TRUE(eventually([&] { return controlClient(path, "help", &reply) == 1; })) << reply;
    EXPECT_NE(reply.find("busy"), std::string::npos) << reply;
    // The server ends each stalled connection at its time limit and serves again.
    for (const auto& connection : stalled) {
        EXPECT_TRUE(connection->closedByServer(ControlServer::kClientSeconds * 10));
    }
    EXPECT_EQ(controlClient(path, "help", &reply), 0) << reply;
}

TEST(ControlServerStart, RefusesAPathTooLongForASocket)
{
    ControlServer server;
    std::string error;
    EXPECT_FALSE(server.start("/tmp/" + std::string(200, 'd') + "/ctl.sock", &error));
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

}  // namespace
}  // namespace sensorhw::test
