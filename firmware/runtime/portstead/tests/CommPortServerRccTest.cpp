// A server port carrying the remote command channel: the reading task frames
// what a real client sends and posts it to the remote-command task.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommPortTestSupport.h"
#include "runtime/portstead/CommPortProxyServer.h"
#include "runtime/portstead/CommPortTCP.h"
#include "runtime/portstead/RCCLog.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

using namespace std::chrono_literals;
using test::FakeRemoteCommandTask;
using test::TcpClient;
using test::waitUntil;
using testing::ElementsAre;

// Given both to the server and, in most tests, to the channel record. The server handles commands
// only where the two agree; one test puts IP9 in the record to make them differ.
constexpr TY_COMM_PORT_ID kRccPort = IP3;

// Runs a real server against a fake command task. Tests set the channel record first and then
// start the server, which is why that is a separate call and not done in the constructor. The
// message counts they wait for include the announcement of each client, not only the commands.
class CommPortServerRccTest : public testing::Test {
protected:
    // The log is a singleton, so entries of earlier tests are cleared here.
    CommPortServerRccTest() { RCCLog::getInstance()->clearLog(); }
    ~CommPortServerRccTest() override {
        // The server goes first, because its tasks may still use the singletons. Left to the
        // member destructors, it would go only after they had been reset.
        server_.reset();
        test::resetCommSingletons();
    }

    void startServer() {
        CommPortConfigDataIP config;
        config.set_port_id(kRccPort);
        config.set_port_number(number_);
        server_ = std::make_unique<CommPortProxyServer>(new CommPortTCP(config));
    }

    // Connects a client and waits until the server reads it.
    std::unique_ptr<TcpClient> connectClient() {
        auto client = std::make_unique<TcpClient>(number_);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(waitUntil([&] { return server_->get_listen_disconnect_task_id() != 0; }));
        return client;
    }

    std::vector<std::string> texts() { return rcmd_.texts(); }

    // Waits until the server has dealt with all the client sent so far: its
    // reader waits for more.
    bool readerIdle() {
        // Needed where nothing is posted and so no message count can be awaited. The reader
        // blocking on the accepted socket shows that it has come back for more data.
        return ktest::eventually([&] {
            const int accepted = test::findAcceptedSocket(number_);
            return accepted >= 0 && ktest::waitedOn(accepted);
        });
    }

    TempDataRoot root_;
    int number_ = test::freeTcpPort();
    FakeRemoteCommandTask rcmd_;  // outlives the server, which posts to it
    std::unique_ptr<CommPortProxyServer> server_;
};

// Checks framing however the bytes arrive: two commands in one send, one command in pieces with
// its delimiter split, and an empty command that must post nothing. The counts include the
// announcement, so 3 is that plus AB and CD, and 5 adds TRIGGER and X.
TEST_F(CommPortServerRccTest, AnnouncesTheClientAndFramesItsCommands) {
    ASSERT_TRUE(test::setChannel(true, kRccPort));
    startServer();
    auto client = connectClient();
    ASSERT_TRUE(rcmd_.waitForCount(1));
    EXPECT_EQ(rcmd_.messages()[0].id, RCC_MSG_CLIENT_CONNECTED);
    EXPECT_EQ(rcmd_.messages()[0].port, kRccPort);

    ASSERT_TRUE(client->send("AB\r\nCD\r\n"));
    ASSERT_TRUE(rcmd_.waitForCount(3));
    for (const char* part : {"TRIG", "GER", "\r", "\n"}) {
        ASSERT_TRUE(client->send(part));
        // The pause lets the server read each piece by itself; sent back to back, they could
        // arrive as one block.
        std::this_thread::sleep_for(30ms);
    }
    // The first CR LF ends an empty command, which is skipped, so only X follows.
    ASSERT_TRUE(client->send("\r\nX\r\n"));
    ASSERT_TRUE(rcmd_.waitForCount(5));
    EXPECT_THAT(texts(), ElementsAre("AB", "CD", "TRIGGER", "X"));
    for (const auto& message : rcmd_.messages()) {
        EXPECT_EQ(message.port, kRccPort);
    }
}

TEST_F(CommPortServerRccTest, LogsEveryReceivedByteButNul) {
    ASSERT_TRUE(test::setChannel(true, kRccPort));
    startServer();
    auto client = connectClient();
    // The length is given explicitly, as the string would otherwise end at the embedded zero byte.
    ASSERT_TRUE(client->send(std::string("H\0i\r\n", 5)));
    // The announcement and the one command; by then the reader has gone through all five bytes.
    ASSERT_TRUE(rcmd_.waitForCount(2));
    RCCLog* log = RCCLog::getInstance();
    // Entries are read under the lock, and the lock has to be released again below.
    ASSERT_EQ(log->lockLog(), 1);
    std::vector<std::string> words;
    char line[400];
    while (log->getLogEntry(line, sizeof line) == 1) {
        // Drops the first 15 characters of the line, which the test does not check. A shorter line
        // would make substr throw.
        words.push_back(std::string(line).substr(15));
    }
    log->unlockLog();
    // Five bytes give four entries: the zero byte is left out, and CR and LF are written as
    // escapes.
    EXPECT_THAT(words, ElementsAre("IN  H", "IN  i", "IN  \\x0D", "IN  \\x0A"));
}

// Bytes outside a start and end pair are dropped, and an unfinished command is held until its end
// arrives: "noise" disappears, GO is posted at once and STOP only after the later end byte.
TEST_F(CommPortServerRccTest, DelimitersComeFromTheChannelRecord) {
    // The doubled backslash puts the escape into the record as text, which the server has to
    // translate into a byte.
    ASSERT_TRUE(test::setChannel(true, kRccPort, "\\x02", "\\x03"));
    startServer();
    auto client = connectClient();
    // A hex escape in C++ takes in every hex digit that follows, so a word placed right after one
    // must not begin with A to F or a digit.
    ASSERT_TRUE(client->send("noise\x02GO\x03\x02STOP"));
    ASSERT_TRUE(rcmd_.waitForCount(2));
    ASSERT_TRUE(client->send("\x03"));
    ASSERT_TRUE(rcmd_.waitForCount(3));
    EXPECT_THAT(texts(), ElementsAre("GO", "STOP"));
}

// The second client's bytes wait in the kernel while the first is served. Its announcement and
// command come only after the first has left.
TEST_F(CommPortServerRccTest, SecondClientIsReadOnlyAfterTheFirstLeaves) {
    ASSERT_TRUE(test::setChannel(true, kRccPort));
    startServer();
    auto first = connectClient();
    ASSERT_TRUE(rcmd_.waitForCount(1));
    TcpClient second(number_);
    ASSERT_TRUE(second.send("B1\r\n"));
    ASSERT_TRUE(first->send("A1\r\n"));
    ASSERT_TRUE(rcmd_.waitForCount(2));
    // Leaves time for a wrongly read B1 to show up before the check.
    std::this_thread::sleep_for(200ms);
    EXPECT_THAT(texts(), ElementsAre("A1"));

    first->close();
    // Two announcements and two commands. Index 2 is the second client's announcement, which has
    // to precede its command.
    ASSERT_TRUE(rcmd_.waitForCount(4));
    const auto messages = rcmd_.messages();
    EXPECT_EQ(messages[2].id, RCC_MSG_CLIENT_CONNECTED);
    EXPECT_THAT(texts(), ElementsAre("A1", "B1"));
}

// The reader keeps reading on a port that is not the channel, because that is how it notices the
// client leaving. It posts nothing, not even an announcement.
TEST_F(CommPortServerRccTest, OtherPortsDropTheirDataButNoticeTheClientLeaving) {
    ASSERT_TRUE(test::setChannel(true, IP9));
    startServer();
    auto client = connectClient();
    ASSERT_TRUE(client->send("AB\r\n"));
    std::this_thread::sleep_for(200ms);
    client->close();
    EXPECT_TRUE(waitUntil([&] { return server_->get_listen_connect_task_id() != 0; }));
    EXPECT_TRUE(rcmd_.messages().empty());
}

// The record is consulted while the client stays connected, not just when it arrives. As the
// channel was off at that time, no announcement was posted, and the single message awaited is the
// command itself.
TEST_F(CommPortServerRccTest, ChannelEnabledWhileAClientIsConnectedTakesEffect) {
    ASSERT_TRUE(test::setChannel(false, kRccPort));
    startServer();
    auto client = connectClient();
    ASSERT_TRUE(client->send("early\r\n"));
    // The early command must have been read and dropped before the channel is switched on, or it
    // could still be taken as a valid one.
    ASSERT_TRUE(readerIdle());
    ASSERT_TRUE(test::setChannel(true, kRccPort));
    ASSERT_TRUE(client->send("late\r\n"));
    ASSERT_TRUE(rcmd_.waitForCount(1));
    std::this_thread::sleep_for(100ms);
    EXPECT_THAT(texts(), ElementsAre("late"));
}

// With no task registered, the announcement and the first command are lost and not kept for later,
// so after registration the count starts with "kept".
TEST_F(CommPortServerRccTest, CommandsAreDroppedWhileNoRemoteCommandTaskIsRegistered) {
    ASSERT_TRUE(test::setChannel(true, kRccPort));
    TaskList::Instance()->SetTask(TASK_RCMDTASK, nullptr);
    startServer();
    auto client = connectClient();
    ASSERT_TRUE(client->send("lost\r\n"));
    // Registering before the reader has finished with the first command could let it through.
    ASSERT_TRUE(readerIdle());
    TaskList::Instance()->SetTask(TASK_RCMDTASK, &rcmd_);
    ASSERT_TRUE(client->send("kept\r\n"));
    ASSERT_TRUE(rcmd_.waitForCount(1));
    EXPECT_THAT(texts(), ElementsAre("kept"));
}

}  // namespace
}  // namespace lmsx
