// The serial channels' driver: its requests, polled characters against the
// outside end of the serial device, flow control and the hold of readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "board/SerialChannel.h"
#include "board/tests/SerialPeerRead.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace {

using namespace std::chrono_literals;

// Works the serial driver from both sides: requests and polled characters go through the channel's
// function table, while a second descriptor on the outside end of the device sends and receives
// the matching bytes. All tests use the same channel, so it is reset and both ends are emptied
// before and after each one, or a leftover character would be taken for the next test's. Waits for
// a character are bounded by the patience set here, so a lost one fails the test instead of
// hanging it.
constexpr auto kSerialPatience = 20s;
constexpr int kSerialTestChannel = 1;

class SerialChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ttyDevsCreate(), OK);
        serialChannelReset(kSerialTestChannel);
        chan_ = sysSerialChanGet(kSerialTestChannel);
        ASSERT_NE(chan_, nullptr);
        // Opened without blocking because drain reads until nothing is left; a blocking read would
        // never return from an empty line. O_NOCTTY keeps the device from becoming the controlling
        // terminal of the test program.
        peer_ = open(ttyPeerPath(kSerialTestChannel).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        ASSERT_GE(peer_, 0);
        drain();
    }

    void TearDown() override
    {
        serialChannelReset(kSerialTestChannel);
        // Still needs the outside end, so the descriptor is closed only afterwards.
        drain();
        close(peer_);
    }

    // The value travels in the pointer argument itself, not behind it. A request that wants to
    // store an answer therefore sees a null pointer when the value is 0.
    int request(int code, intptr_t value) { return chan_->pDrvFuncs->ioctl(chan_, code, reinterpret_cast<void*>(value)); }

    // Here the argument is a real address. The -1 would remain visible if a request returned OK
    // without storing anything.
    int get(int code)
    {
        int value = -1;
        EXPECT_EQ(chan_->pDrvFuncs->ioctl(chan_, code, &value), OK) << std::hex << code;
        return value;
    }

    // Polls input until a character comes (bounded); the last answer.
    int pollInputWaiting(char* c)
    {
        auto deadline = std::chrono::steady_clock::now() + kSerialPatience;
        int answer = SIO_NOT_READY;
        // Polls before it looks at the clock, so there is at least one attempt; when time runs out
        // the result is SIO_NOT_READY.
        while ((answer = chan_->pDrvFuncs->pollInput(chan_, c)) == SIO_NOT_READY &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return answer;
    }

    std::string readPeer(size_t n) { return readSerialPeer(peer_, n, kSerialPatience); }

    // Whatever either end still holds from an earlier test.
    void drain()
    {
        char c = 0;
        // Polled mode keeps the device's own reader from the input while it is emptied. Interrupt
        // mode is set again before the outside end is read.
        request(SIO_MODE_SET, SIO_MODE_POLL);
        while (chan_->pDrvFuncs->pollInput(chan_, &c) == OK) {
        }
        request(SIO_MODE_SET, SIO_MODE_INT);
        char buffer[256];
        while (read(peer_, buffer, sizeof buffer) > 0) {
        }
    }

    TempDataRoot root_;
    SIO_CHAN* chan_ = nullptr;
    int peer_ = -1;
};

TEST_F(SerialChannelTest, OnlyTheTwoBoardChannelsExist)
{
    EXPECT_EQ(sysSerialChanGet(-1), nullptr);
    EXPECT_EQ(sysSerialChanGet(2), nullptr);
    EXPECT_NE(sysSerialChanGet(0), nullptr);
    EXPECT_NE(sysSerialChanGet(0), sysSerialChanGet(1));
}

TEST_F(SerialChannelTest, SettingsReadBackAndOutOfRangeValuesAreRefused)
{
    struct SettingCase {
        int set;
        int getCode;
        int value;
        bool taken;
    };
    // Order matters for the refused rows: flow control is 0 when 2 is tried, so 0 must still be
    // read back. The mode rows end in interrupt mode.
    const SettingCase cases[] = {
        {SIO_SET_HARDWARE_FLOW_CONTROL, SIO_GET_HARDWARE_FLOW_CONTROL, 1, true},
        {SIO_SET_HARDWARE_FLOW_CONTROL, SIO_GET_HARDWARE_FLOW_CONTROL, 0, true},
        {SIO_SET_HARDWARE_FLOW_CONTROL, SIO_GET_HARDWARE_FLOW_CONTROL, 2, false},
        {SIO_SET_RECV_EQUIPMENT_TYPE, SIO_GET_RECV_EQUIPMENT_TYPE, SIO_RECV_DTE_DCE, true},
        {SIO_SET_RECV_EQUIPMENT_TYPE, SIO_GET_RECV_EQUIPMENT_TYPE, SIO_RECV_DTE_DTE, true},
        {SIO_SET_RECV_EQUIPMENT_TYPE, SIO_GET_RECV_EQUIPMENT_TYPE, 7, false},
        {SIO_MODE_SET, SIO_MODE_GET, SIO_MODE_POLL, true},
        {SIO_MODE_SET, SIO_MODE_GET, SIO_MODE_INT, true},
        {SIO_MODE_SET, SIO_MODE_GET, 0, false},
    };
    for (const SettingCase& c : cases) {
        int before = get(c.getCode);
        EXPECT_EQ(request(c.set, c.value), c.taken ? OK : ERROR) << std::hex << c.set << " " << c.value;
        EXPECT_EQ(get(c.getCode), c.taken ? c.value : before) << std::hex << c.set << " " << c.value;
    }
    EXPECT_EQ(request(0x4242, 0), ERROR);
    EXPECT_EQ(request(SIO_GET_CTS_STATE, 0), ERROR);  // no place for the answer
}

TEST_F(SerialChannelTest, BaudRateIsTheOneTheOutsideEndSees)
{
    ASSERT_EQ(request(SIO_BAUD_SET, 19200), OK);
    EXPECT_EQ(get(SIO_BAUD_GET), 19200);
    termios t{};
    ASSERT_EQ(tcgetattr(peer_, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    // Not one of the standard rates, so it is refused and 19200 stays in force.
    EXPECT_EQ(request(SIO_BAUD_SET, 12345), ERROR);
    EXPECT_EQ(get(SIO_BAUD_GET), 19200);
    ASSERT_EQ(request(SIO_BAUD_SET, 9600), OK);
}

TEST_F(SerialChannelTest, PolledCharactersMoveBothWays)
{
    char c = 0;
    EXPECT_EQ(chan_->pDrvFuncs->pollInput(chan_, &c), SIO_NOT_READY);
    ASSERT_EQ(write(peer_, "q", 1), 1);
    ASSERT_EQ(pollInputWaiting(&c), OK);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(chan_->pDrvFuncs->pollOutput(chan_, 'z'), OK);
    EXPECT_EQ(readPeer(1), "z");
}

TEST_F(SerialChannelTest, TransmitterHoldsWhileFlowControlWaitsForCts)
{
    ASSERT_EQ(request(SIO_SET_HARDWARE_FLOW_CONTROL, 1), OK);
    serialChannelSetCts(kSerialTestChannel, false);
    EXPECT_EQ(get(SIO_GET_CTS_STATE), 0);
    EXPECT_EQ(chan_->pDrvFuncs->pollOutput(chan_, 'a'), SIO_NOT_READY);
    // Without flow control the line state does not matter.
    ASSERT_EQ(request(SIO_SET_HARDWARE_FLOW_CONTROL, 0), OK);
    EXPECT_EQ(chan_->pDrvFuncs->pollOutput(chan_, 'b'), OK);
    ASSERT_EQ(request(SIO_SET_HARDWARE_FLOW_CONTROL, 1), OK);
    serialChannelSetCts(kSerialTestChannel, true);
    EXPECT_EQ(get(SIO_GET_CTS_STATE), 1);
    EXPECT_EQ(chan_->pDrvFuncs->pollOutput(chan_, 'c'), OK);
    // The 'a' refused while CTS was off was dropped, not queued: only the two accepted characters
    // arrive, in order.
    EXPECT_EQ(readPeer(2), "bc");
}

TEST_F(SerialChannelTest, PolledModeKeepsTheDevicesReaderAway)
{
    int fd = ioOpen("/tyCo/1", O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    // Set before the reader starts, so that it is held from its first read and cannot already be
    // waiting for input.
    ASSERT_EQ(request(SIO_MODE_SET, SIO_MODE_POLL), OK);
    auto reader = std::async(std::launch::async, [fd] {
        char buffer[8] = {};
        int n = ioRead(fd, buffer, sizeof buffer);
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    });
    ASSERT_EQ(write(peer_, "p", 1), 1);
    // Time for a reader that is not held to take the character first.
    EXPECT_EQ(reader.wait_for(200ms), std::future_status::timeout);
    char c = 0;
    ASSERT_EQ(pollInputWaiting(&c), OK);
    EXPECT_EQ(c, 'p');
    ASSERT_EQ(request(SIO_MODE_SET, SIO_MODE_INT), OK);
    ASSERT_EQ(write(peer_, "i", 1), 1);
    ASSERT_EQ(reader.wait_for(kSerialPatience), std::future_status::ready);
    // The reader gets only what came after interrupt mode returned; the "p" was consumed by
    // polling and is not delivered twice.
    EXPECT_EQ(reader.get(), "i");
    ioClose(fd);
}

}  // namespace
