// The serial transport over the pseudo-terminals behind "/tyCo/0" and
// "/tyCo/1"; the settings are read back on the outside end with stty.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CommPortTestSupport.h"
#include "runtime/portstead/CommPortSerial.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace lmsx {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Runs the host's stty on the given terminal and returns all it prints. Error output is merged in,
// so a failing command shows up in the mismatch message, and a pipe that cannot be opened gives an
// empty string, which no expected setting matches.
std::string stty(const std::string& path) {
    std::string output;
    FILE* pipe = popen(("stty -F '" + path + "' -a 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        // The chunk has no terminator, so only the n bytes just read are appended.
        output.append(chunk, n);
    }
    pclose(pipe);
    return output;
}

// The line settings the device keeps (data bits, parity, stop bits).
int lineSettings(int channel) {
    // Opens the device a second time beside the port under test, which is still connected when
    // this is called.
    const int fd = ioOpen(CommPortSerial::DEVICE_NAMES[channel], O_RDWR, 0644);
    // Stays -1 if the request fails, which equals none of the expected combinations.
    int settings = -1;
    // The request takes an integer argument, which here carries the address to store the result
    // at.
    ioIoctl(fd, SIO_HW_OPTS_GET, reinterpret_cast<intptr_t>(&settings));
    ioClose(fd);
    return settings;
}

// Creates the devices inside a temporary data root; the root is a member and so exists before the
// constructor body runs.
class CommPortSerialTest : public testing::Test {
protected:
    CommPortSerialTest() {
        ttyDevsCreate();
        test::clearRaisedErrors();
    }

    // Starts from the defaults for a serial port and lets a test alter single fields, so each case
    // names only what it is about.
    static CommPortConfigDataSerial record(TY_COMM_PORT_ID id,
                                           const std::function<void(CommPortConfigDataSerial&)>& change = {}) {
        CommPortConfigDataSerial config;
        config.set_port_id(id);
        config.set_comm_protocol(COMM_PROTOCOL_SERIAL);
        if (change) {
            change(config);
        }
        return config;
    }

    // The outside end of a device, as a terminal program opens it.
    static int openPeer(int channel) { return open(ttyPeerPath(channel).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

    TempDataRoot root_;
};

// Constructing the port does not open the device: the state is already initialised, yet every
// transfer and even a disconnect answer COMM_ERR_NOT_CONNECTED.
TEST_F(CommPortSerialTest, NothingPassesBeforeTheDeviceIsOpened) {
    CommPortSerial port(record(COM1));
    EXPECT_EQ(port.get_comm_port_state(), COMM_PORT_INITIALIZED);
    char buffer[8];
    int count = 0;
    EXPECT_EQ(port.send_blocking("x", 1), COMM_ERR_NOT_CONNECTED);
    EXPECT_EQ(port.receive_blocking(buffer, 4, count), COMM_ERR_NOT_CONNECTED);
    EXPECT_EQ(port.receive_blocking(buffer, 4), COMM_ERR_NOT_CONNECTED);
    EXPECT_EQ(port.disconnect_blocking(), COMM_ERR_NOT_CONNECTED);
}

// Each row is checked from two sides: stty on the outside end shows what the terminal carries, and
// the device's own settings word shows data bits, parity and stop bits. The second is needed
// because a terminal cannot express every combination.
TEST_F(CommPortSerialTest, ConnectAppliesTheRecordToTheLine) {
    struct Case {
        const char* name;
        // Doubles as the channel number when the peer path and the line settings are looked up,
        // which works because COM1 is 0 and COM2 is 1.
        TY_COMM_PORT_ID id;
        std::function<void(CommPortConfigDataSerial&)> change;
        const char* speed;
        // Also true for 1.5 stop bits: a terminal knows only one or two, so 1.5 shows there as two
        // and can be told apart only in `line`.
        bool twoStopBits;
        bool xonXoff;
        int line;
    };
    const Case cases[] = {
        {"defaults", COM1, {}, "speed 115200 baud", false, false, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_1},
        {"9600 7E2 XON/XOFF", COM1,
         [](CommPortConfigDataSerial& c) {
             c.set_baud_rate(SER_BAUD_9600);
             c.set_data_bits(SER_DATA_BITS_7);
             c.set_parity(SER_PARITY_EVEN);
             c.set_stop_bits(SER_STOP_BITS_2);
             c.set_flow_control(SER_FLOW_SOFTWARE);
         },
         "speed 9600 baud", true, true, SIO_CS7 | SIO_PARITY_EVEN | SIO_STOP_2},
        {"COM2 at 110 5O1.5", COM2,
         [](CommPortConfigDataSerial& c) {
             c.set_baud_rate(SER_BAUD_110);
             c.set_data_bits(SER_DATA_BITS_5);
             c.set_parity(SER_PARITY_ODD);
             // Appears as cstopb in stty but as SIO_STOP_1_5 in the device's settings.
             c.set_stop_bits(SER_STOP_BITS_1_5);
         },
         "speed 110 baud", true, false, SIO_CS5 | SIO_PARITY_ODD | SIO_STOP_1_5},
        {"57600 mark parity", COM1, [](CommPortConfigDataSerial& c) {
             c.set_baud_rate(SER_BAUD_57600);
             c.set_parity(SER_PARITY_MARK);
         },
         "speed 57600 baud", false, false, SIO_CS8 | SIO_PARITY_MARK | SIO_STOP_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommPortSerial port(record(c.id, c.change));
        ASSERT_EQ(port.connect_blocking(PORT_CONNECTION_INCOMING), COMM_OK);
        EXPECT_TRUE(port.is_connected());
        const std::string settings = stty(ttyPeerPath(c.id));
        EXPECT_THAT(settings, HasSubstr(c.speed));
        // The leading space matters: "-cstopb" contains "cstopb", so without it the check for two
        // stop bits would pass when they are off. The same goes for ixon below.
        EXPECT_THAT(settings, HasSubstr(c.twoStopBits ? " cstopb" : "-cstopb"));
        EXPECT_THAT(settings, HasSubstr(c.xonXoff ? " ixon" : "-ixon"));
        // Canonical mode and echo have to be off, or input would be held back until a line end and
        // sent back to the other side.
        EXPECT_THAT(settings, HasSubstr("-icanon"));
        // "-echo" is also the start of names such as "-echoe" and "-echok", so the pattern demands
        // a separator or the end after it.
        EXPECT_THAT(settings, testing::ContainsRegex("(^|[ \n])-echo([ \n;]|$)"));
        EXPECT_EQ(lineSettings(c.id), c.line);
        // An open port refuses another connect whichever direction is asked for.
        EXPECT_EQ(port.connect_blocking(PORT_CONNECTION_OUTGOING), COMM_ERR_ALREADY_CONNECTED);
        // Closes the device so that the next row can open it and apply its own settings.
        EXPECT_EQ(port.disconnect_blocking(), COMM_OK);
        EXPECT_FALSE(port.is_connected());
    }
    // Checked once after the loop, so it covers all rows.
    EXPECT_THAT(test::raisedErrors(), testing::IsEmpty());
}

// Puts one invalid value into an otherwise valid record per row. The connect must fail with the
// listed errors in that order, and the port must be back in its initialised state, from which a
// send finds no connection.
TEST_F(CommPortSerialTest, BadCodesAreReportedAndTheDeviceClosedAgain) {
    struct Case {
        const char* name;
        TY_COMM_PORT_ID id;
        std::function<void(CommPortConfigDataSerial&)> change;
        // The first four rows raise a pair of errors; the flow control row and the non-serial port
        // id raise one each.
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"baud code", COM1, [](CommPortConfigDataSerial& c) { c.set_baud_rate(static_cast<TY_SER_BAUD_RATE>(12)); },
         {716, 717}},
        {"data bits", COM1, [](CommPortConfigDataSerial& c) { c.set_data_bits(static_cast<TY_SER_DATA_BITS>(4)); },
         {718, 719}},
        {"parity", COM1, [](CommPortConfigDataSerial& c) { c.set_parity(static_cast<TY_SER_PARITY>(5)); }, {720, 721}},
        {"stop bits", COM1, [](CommPortConfigDataSerial& c) { c.set_stop_bits(static_cast<TY_SER_STOP_BITS>(3)); },
         {722, 723}},
        {"flow control", COM1,
         [](CommPortConfigDataSerial& c) { c.set_flow_control(static_cast<TY_SER_FLOW_CONTROL>(-1)); }, {724}},
        {"not a serial port", IP4, {}, {715}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, so errors of the previous row must not remain.
        test::clearRaisedErrors();
        CommPortSerial port(record(c.id, c.change));
        EXPECT_EQ(port.connect_blocking(PORT_CONNECTION_INCOMING), COMM_ERR_CONNECT);
        EXPECT_EQ(port.get_comm_port_state(), COMM_PORT_INITIALIZED);
        EXPECT_EQ(port.send_blocking("x", 1), COMM_ERR_NOT_CONNECTED);
        EXPECT_THAT(test::raisedErrors(), ElementsAreArray(c.errors));
    }
}

// Covers both receive overloads and the way back. The first takes up to a maximum and reports the
// count; the second takes a fixed length and reports none.
TEST_F(CommPortSerialTest, ExchangesBytesWithTheOutsideEnd) {
    CommPortSerial port(record(COM1));
    ASSERT_EQ(port.connect_blocking(PORT_CONNECTION_INCOMING), COMM_OK);
    const int peer = openPeer(0);
    ASSERT_GE(peer, 0);

    ASSERT_EQ(write(peer, "ping!", 5), 5);
    char buffer[100];
    // Filled with a visible character so that a zero at index 5 can only have been written by the
    // receive.
    std::memset(buffer, '#', sizeof buffer);
    int count = 0;
    // One less than the buffer size, leaving room for the terminator: with 99 bytes of data it
    // would land at index 99, the last one.
    ASSERT_EQ(port.receive_blocking(buffer, 99, count), COMM_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(buffer[5], '\0') << "a terminator follows the data";
    EXPECT_STREQ(buffer, "ping!");

    ASSERT_EQ(write(peer, "abcdef", 6), 6);
    // Bytes cross the pseudo-terminal with a delay, so the count is polled until all six are
    // there.
    EXPECT_TRUE(test::waitUntil([&] {
        int available = 0;
        return port.get_num_bytes_available(available) == COMM_OK && available == 6;
    }));
    ASSERT_EQ(port.receive_blocking(buffer, 6), COMM_OK);
    // Compared by length, so that nothing is assumed about a terminator from this overload.
    EXPECT_EQ(std::string(buffer, 6), "abcdef");

    ASSERT_EQ(port.send_blocking("pong", 4), COMM_OK);
    // Zeroed so that the four bytes read below form a terminated string.
    char answer[8] = {};
    ASSERT_TRUE(test::waitUntil([&] { return read(peer, answer, 4) == 4; }));
    EXPECT_STREQ(answer, "pong");
    close(peer);
}

// A receive with no data blocks for good; killing the port from another thread must make it return
// COMM_ERR_RECEIVE.
TEST_F(CommPortSerialTest, KillEndsABlockedReceive) {
    CommPortSerial port(record(COM1));
    ASSERT_EQ(port.connect_blocking(PORT_CONNECTION_INCOMING), COMM_OK);
    // Written by the receiving thread and polled by this one, hence atomic; 0 means the thread has
    // not started yet.
    std::atomic<pid_t> thread{0};
    auto receiving = std::async(std::launch::async, [&] {
        thread = ktest::threadId();
        char buffer[100];
        int count = 0;
        return port.receive_blocking(buffer, 99, count);
    });
    // A kill cancels only a read in progress: it must find the receive
    // blocked, however late its thread started.
    ASSERT_TRUE(ktest::eventually([&] { return thread != 0 && ktest::asleep(thread); }));
    // The receive must still be pending after 200 ms, which rules out that it slept only briefly
    // on its way to returning.
    ASSERT_EQ(receiving.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(port.kill_port(), COMM_OK);
    ASSERT_EQ(receiving.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(receiving.get(), COMM_ERR_RECEIVE);
}

}  // namespace
}  // namespace lmsx
