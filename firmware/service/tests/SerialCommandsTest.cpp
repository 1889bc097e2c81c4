// The serial channel commands against the board's channel 1, with this test
// at the outside end of its serial device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "vxworks/tests/TempDataRoot.h"
#include "board/SerialChannel.h"
#include "board/tests/SerialPeerRead.h"
#include "service/SerialCommands.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"
#include "vxworks/ttyDev.h"

namespace {

using namespace std::chrono_literals;

// Upper bound for the prompt and for characters at the peer. Both waits end as soon as the
// expected text is there, so the full 20 seconds pass only when something is missing.
constexpr auto kSioPatience = 20s;
constexpr int kSioChannel = 1;

// Collects what the calling task prints and lets another thread wait for a text.
class WatchedConsole : public Console {
public:
    // The console is set for the task that constructs the object, so build it in the thread that
    // runs the command. Another thread may then call waitFor().
    WatchedConsole() { consoleSet(0, this); }
    ~WatchedConsole() override
    {
        consoleSet(0, nullptr);
        consoleDetach(this);
    }
    void write(const char* text, size_t length) override
    {
        std::lock_guard guard(lock_);
        text_.append(text, length);
        // The search covers all text so far, so a prompt split over several writes is still found.
        // Since it also matches on each later write, the zero check keeps the first reading.
        if (text_.find("Ok to send!") != std::string::npos && rateAtPrompt_ == 0) {
            rateAtPrompt_ = sysClkRateGet();
        }
        changed_.notify_all();
    }
    bool waitFor(const std::string& expected)
    {
        std::unique_lock guard(lock_);
        // The predicate is tested before sleeping, so a text printed before the call counts too.
        // The result is false once the patience runs out.
        return changed_.wait_for(guard, kSioPatience, [&] { return text_.find(expected) != std::string::npos; });
    }
    std::string text()
    {
        std::lock_guard guard(lock_);
        return text_;
    }

    // The system clock rate when the echo test said "Ok to send!".
    int rateAtPrompt()
    {
        std::lock_guard guard(lock_);
        return rateAtPrompt_;
    }

private:
    int rateAtPrompt_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::string text_;
};

class SerialCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ttyDevsCreate(), OK);
        serialChannelReset(kSioChannel);
        // O_NONBLOCK is what lets discardPeerInput() end: on an empty line read() returns -1
        // instead of waiting. O_NOCTTY keeps the device from becoming the test process's
        // controlling terminal.
        peer_ = open(ttyPeerPath(kSioChannel).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        ASSERT_GE(peer_, 0);
        discardPeerInput();
    }
    // Runs even when an assertion in SetUp() failed. peer_ may then still be -1, and read() and
    // close() merely fail on it.
    void TearDown() override
    {
        serialChannelReset(kSioChannel);
        discardPeerInput();
        close(peer_);
    }

    void discardPeerInput()
    {
        char buffer[256];
        while (read(peer_, buffer, sizeof buffer) > 0) {
        }
    }

    // What the sensor sent, once n characters have come or the patience ran out.
    std::string readPeer(size_t n) { return readSerialPeer(peer_, n, kSioPatience); }

    void typeAtPeer(const std::string& text)
    {
        // A failed assertion leaves only this helper; the calling case is marked failed but goes
        // on. An empty text writes nothing and passes.
        ASSERT_EQ(write(peer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Characters an earlier case left at the sensor's end.
    static void discardSensorInput()
    {
        SIO_CHAN* chan = sysSerialChanGet(kSioChannel);
        // The mode itself travels in the pointer argument here, whereas SIO_MODE_GET in mode()
        // takes the address of an int. Interrupt mode is put back after the draining, because the
        // cases check for it at their end.
        chan->pDrvFuncs->ioctl(chan, SIO_MODE_SET, reinterpret_cast<void*>(SIO_MODE_POLL));
        char c = 0;
        while (chan->pDrvFuncs->pollInput(chan, &c) == OK) {
        }
        chan->pDrvFuncs->ioctl(chan, SIO_MODE_SET, reinterpret_cast<void*>(SIO_MODE_INT));
    }

    static int mode()
    {
        int value = 0;
        SIO_CHAN* chan = sysSerialChanGet(kSioChannel);
        chan->pDrvFuncs->ioctl(chan, SIO_MODE_GET, &value);
        return value;
    }

    TempDataRoot root_;
    int peer_ = -1;
};

// The flow control, protocol and CTS calls print nothing. The five lines of the first capture all
// come from sio_baud_rate(), which reports the whole status after accepting a rate.
TEST_F(SerialCommandsTest, StatusShowsWhatTheSettingCommandsSet)
{
    ConsoleCapture capture;
    enable_flow_control(kSioChannel);
    set_protocol_DTE_DCE(kSioChannel);
    serialChannelSetCts(kSioChannel, false);
    sio_baud_rate(kSioChannel, 38400);
    EXPECT_EQ(capture.text(),
              "The hardware flow control is ENABLED.\n"
              "The hardware flow control protocol is DTE_DCE.\n"
              "The CTS line is NOT ASSERTED.\n"
              "The current baud rate is 38400\n"
              "The current mode is SIO_MODE_INT.\n");
    ConsoleCapture second;
    disable_flow_control(kSioChannel);
    set_protocol_DTE_DTE(kSioChannel);
    serialChannelSetCts(kSioChannel, true);
    print_cts_state(kSioChannel);
    // A refused rate prints one line and changes nothing: the status that follows still shows
    // 38400.
    sio_baud_rate(kSioChannel, 1200);
    print_serial_status(kSioChannel);
    EXPECT_EQ(second.text(),
              "The CTS line is ASSERTED.\n"
              "Invalid baud rate !!!\n"
              "The hardware flow control is DISABLED.\n"
              "The hardware flow control protocol is DTE_DTE.\n"
              "The CTS line is ASSERTED.\n"
              "The current baud rate is 38400\n"
              "The current mode is SIO_MODE_INT.\n");
    // Leaves the channel at 9600 instead of 38400. It comes after the last comparison because an
    // accepted rate prints the status again.
    sio_baud_rate(kSioChannel, 9600);
}

TEST_F(SerialCommandsTest, UnknownChannelsAreRefusedWithTheirOwnTexts)
{
    struct ChannelCase {
        // A plain function pointer is enough because the lambdas capture nothing; kSioChannel is a
        // compile-time constant and needs no capture.
        int32_t (*command)();
        const char* text;
    };
    const ChannelCase cases[] = {
        {[] { return print_serial_status(2); }, "Invalid serial channel.\n"},
        {[] { return print_cts_state(-1); }, "Invalid serial channel.\n"},
        {[] { return enable_flow_control(7); }, "Invalid serial channel.\n"},
        {[] { return disable_flow_control(7); }, "Invalid serial channel.\n"},
        {[] { return set_protocol_DTE_DTE(7); }, "Invalid serial channel.\n"},
        {[] { return set_protocol_DTE_DCE(7); }, "Invalid serial channel.\n"},
        {[] { return sio_test_1(3, 5, 13); }, "Invalid serial channel !!!\n"},
        {[] { return sio_echo_string(3, 5, 13); }, "Invalid serial channel !!!\n"},
        {[] { return sio_baud_rate(3, 9600); }, "Invalid serial channel !!!\n"},
        {[] { return sio_echo_string(kSioChannel, 0, 13); }, "time out should be (1 ~ 50) seconds !!!\n"},
        {[] { return sio_echo_string(kSioChannel, 51, 13); }, "time out should be (1 ~ 50) seconds !!!\n"},
    };
    for (const ChannelCase& c : cases) {
        ConsoleCapture capture;
        // A refusal also returns 0, so the printed text is what tells it from success. The
        // timeouts 0 and 51 lie just outside the accepted range of 1 to 50.
        EXPECT_EQ(c.command(), 0);
        EXPECT_EQ(capture.text(), c.text);
    }
    EXPECT_EQ(mode(), SIO_MODE_INT);
}

struct LoopBackCase {
    const char* typed;
    // Bounds the wait for input: with nothing typed and 2 retries, the read loop expires and the
    // test goes on to send an empty string.
    int32_t retries;
    const char* report;  // the line after the reading
    const char* sentBack;
};

TEST_F(SerialCommandsTest, LoopBackTestSendsBackWhatItRead)
{
    // The terminator is part of the string, so "AB\r" has length 3. Without a terminator reading
    // stops at ten characters: of the 13 in "0123456789xyz", "xyz" is not sent back.
    const LoopBackCase cases[] = {
        {"AB\r", 5, "String received and sent is (length = 3) : \"AB\r\"\n", "AB\r"},
        {"0123456789xyz", 5, "Too many input chars.\nString received and sent is (length = 10) : \"0123456789\"\n",
         "0123456789"},
        {"", 2, "Data read loop counter expired !!!\nString received and sent is (length = 0) : \"\"\n", ""},
    };
    for (const LoopBackCase& c : cases) {
        // Both ends are emptied before typing, so that characters left by the previous row cannot
        // enter this row's reading or its sent-back text.
        discardSensorInput();
        discardPeerInput();
        typeAtPeer(c.typed);
        ConsoleCapture capture;
        sio_test_1(kSioChannel, c.retries, '\r');
        std::string printed = capture.text();
        EXPECT_NE(printed.find("The hardware flow control is ENABLED.\n"), std::string::npos) << printed;
        // The report is joined to the headings before and after it, so any extra line between
        // reading and sending makes the search fail.
        EXPECT_NE(printed.find(std::string("\nReading chars...\n") + c.report + "\nSending chars...\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(readPeer(std::string(c.sentBack).size()), c.sentBack);
        EXPECT_EQ(mode(), SIO_MODE_INT);
    }
}

TEST_F(SerialCommandsTest, LoopBackTestGivesUpWhenTheTransmitterHolds)
{
    typeAtPeer("k\r");
    // With CTS down and flow control on, the transmitter holds its characters. Reading is not held
    // up, so the test reaches its sending stage and expires there after 2 retries.
    serialChannelSetCts(kSioChannel, false);  // the test turns flow control on itself
    ConsoleCapture capture;
    sio_test_1(kSioChannel, 2, '\r');
    EXPECT_NE(capture.text().find("\nSending chars...\nData send loop counter expired !!!\n"), std::string::npos)
        << capture.text();
    pollfd p{peer_, POLLIN, 0};
    // poll() returns 0 when its 200 ms pass without input.
    EXPECT_EQ(poll(&p, 1, 200), 0);  // nothing went out
    EXPECT_EQ(mode(), SIO_MODE_INT);
}

// Channel 1 with a transmitter that fails every character, the rest of its
// driver as it is, while the object lives.
class FailingTransmitter {
public:
    FailingTransmitter() : chan_(sysSerialChanGet(kSioChannel)), original_(chan_->pDrvFuncs)
    {
        // The driver table is copied and only pollOutput replaced, so reading and mode changes
        // keep working. The original table is never written to; the channel is just pointed at the
        // copy.
        failing_ = *original_;
        failing_.pollOutput = [](SIO_CHAN*, char) { return -1; };
        chan_->pDrvFuncs = &failing_;
    }
    // Must run before failing_ goes away, or the channel would keep a pointer to a dead table.
    // Copying is deleted because a second object would restore the pointer too.
    ~FailingTransmitter() { chan_->pDrvFuncs = original_; }
    FailingTransmitter(const FailingTransmitter&) = delete;
    FailingTransmitter& operator=(const FailingTransmitter&) = delete;

private:
    // Must stay declared before original_: members are initialised in declaration order, and
    // original_ is read through chan_.
    SIO_CHAN* chan_;
    const SIO_DRV_FUNCS* original_;
    SIO_DRV_FUNCS failing_{};
};

// A failed send names the character as the unsigned byte it is.
TEST_F(SerialCommandsTest, LoopBackTestNamesTheCharacterItFailedToSend)
{
    // 0xC8 is the telling row: it must print as 200, while a signed char would give -56. 'A' is 65
    // either way.
    const struct {
        const char* typed;
        const char* report;
    } cases[] = {
        {"A\r", "Error occurred while attempting to send data: 65 = 0x41 = A !!!\n"},
        {"\xC8\r", "Error occurred while attempting to send data: 200 = 0xC8 = \xC8 !!!\n"},
    };
    for (const auto& c : cases) {
        discardSensorInput();
        typeAtPeer(c.typed);
        // Lives for one pass of the loop, so the next discardSensorInput() already works with the
        // real driver table again.
        FailingTransmitter failing;
        ConsoleCapture capture;
        sio_test_1(kSioChannel, 5, '\r');
        EXPECT_NE(capture.text().find(std::string("\nSending chars...\n") + c.report), std::string::npos)
            << capture.text();
    }
}

TEST_F(SerialCommandsTest, EchoTestSendsEachCharacterPlusOneAndTheTerminatorAsItIs)
{
    WatchedConsole console;
    // The far end needs its own thread because sio_echo_string() blocks this one until the
    // characters arrive. It types only after the prompt, since earlier input is drained. The
    // future is declared after the console, so it is destroyed first, and that waits for the
    // thread while the console still exists.
    auto far = std::async(std::launch::async, [&] {
        if (!console.waitFor("Ok to send!\n")) {
            return std::string("no prompt");
        }
        typeAtPeer("AB\r");
        return readPeer(3);
    });
    // If these were not drained, they would come back shifted by one as "tubmf" ahead of the
    // expected answer.
    typeAtPeer("stale");  // drained before the prompt
    const int rate = sysClkRateGet();
    sio_echo_string(kSioChannel, 20, '\r');
    // Every timer of the sensor counts on the clock rate: the test leaves it alone.
    EXPECT_EQ(console.rateAtPrompt(), rate);
    // 'A' and 'B' return as 'B' and 'C', and '\r' unchanged. get() also waits for the far thread;
    // had the prompt never come, its "no prompt" would fail the comparison.
    EXPECT_EQ(far.get(), "BC\r");
    const std::string printed = console.text();
    EXPECT_NE(printed.find("Ok to send!\nTransmit successfully.    length = (3, 3), r_retry = "), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("\nString received is \"AB\r\"\n"), std::string::npos) << printed;
    EXPECT_EQ(mode(), SIO_MODE_INT);
}

TEST_F(SerialCommandsTest, EchoTestTimesOutOnAQuietLine)
{
    ConsoleCapture capture;
    // One second is the shortest timeout the command accepts. With nothing typed, both lengths
    // stay 0 and the received string is empty.
    sio_echo_string(kSioChannel, 1, '\r');
    EXPECT_NE(capture.text().find("Ok to send!\nTime out !!!    length = (0, 0), r_retry = "), std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("String received is \"\"\n"), std::string::npos);
    EXPECT_EQ(mode(), SIO_MODE_INT);
}

}  // namespace
