// The TCP transport over loopback, with real clients.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "CommPortTestSupport.h"
#include "runtime/portstead/CommPortTCP.h"
#include "runtime/portstead/CommPortUDP.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

using namespace std::chrono_literals;
using test::TcpClient;

// Drives the transport directly, without a proxy and its listener tasks, so each test supplies the
// thread that waits for a client. Raised errors are cleared first because some tests compare the
// whole list.
class CommPortTCPTest : public testing::Test {
protected:
    CommPortTCPTest() { test::clearRaisedErrors(); }

    // The constructor already binds the port number, so a test may change `number_` beforehand, as
    // the socket option cases do, but a second port on the same number has to wait until the first
    // is gone.
    std::unique_ptr<CommPortTCP> makePort(const std::function<void(CommPortConfigDataIP&)>& change = {}) {
        CommPortConfigDataIP config;
        config.set_port_id(IP3);
        config.set_port_number(number_);
        if (change) {
            change(config);
        }
        return std::make_unique<CommPortTCP>(config);
    }

    // Accepts one client in another thread; the transport is connected when it returns 0.
    static std::future<int> acceptAsync(CommPortTCP& port) {
        // Holds the port by reference. The future waits for its thread when destroyed, so it has
        // to be declared after the port, which then outlives the thread.
        return std::async(std::launch::async, [&port] { return port.connect_blocking(PORT_CONNECTION_INCOMING); });
    }

    TempDataRoot root_;
    int number_ = test::freeTcpPort();
};

// Takes one connection through its whole life: refused before a client, exchanging data in both
// directions, ended by the client and then released by a disconnect.
TEST_F(CommPortTCPTest, ExchangesDataWithOneClient) {
    auto port = makePort();
    ASSERT_EQ(port->get_comm_port_state(), COMM_PORT_INITIALIZED);
    EXPECT_EQ(port->send_blocking("x", 1), COMM_ERR_NOT_CONNECTED);
    auto accepted = acceptAsync(*port);
    TcpClient client(number_);
    ASSERT_EQ(accepted.get(), COMM_OK);
    EXPECT_TRUE(port->is_connected());
    EXPECT_EQ(port->connect_blocking(PORT_CONNECTION_INCOMING), COMM_ERR_ALREADY_CONNECTED);

    const std::string big(12000, 'q');
    EXPECT_EQ(port->send_blocking(big.data(), static_cast<int>(big.size())), COMM_OK);
    EXPECT_EQ(client.receive(big.size()), big);

    ASSERT_TRUE(client.send("hello"));
    char buffer[16] = {};
    // This overload takes exactly five bytes; the buffer was zeroed, so they form a terminated
    // string.
    EXPECT_EQ(port->receive_blocking(buffer, 5), COMM_OK);
    EXPECT_STREQ(buffer, "hello");
    ASSERT_TRUE(client.send("abc"));
    int count = 0;
    // With a count the receive returns what has arrived, here 3 of at most 16 bytes.
    EXPECT_EQ(port->receive_blocking(buffer, sizeof buffer, count), COMM_OK);
    EXPECT_EQ(count, 3);

    client.close();
    // A client that has closed shows up as a receive error. The port still counts as connected
    // until the disconnect below, which therefore succeeds once and fails the second time.
    EXPECT_EQ(port->receive_blocking(buffer, sizeof buffer, count), COMM_ERR_RECEIVE);
    EXPECT_EQ(port->disconnect_blocking(), COMM_OK);
    EXPECT_EQ(port->get_comm_port_state(), COMM_PORT_INITIALIZED);
    EXPECT_EQ(port->disconnect_blocking(), COMM_ERR_NOT_CONNECTED);
}

// One port object serves both rounds: the disconnect closes only the client's connection, so the
// listening socket can take the next one.
TEST_F(CommPortTCPTest, AcceptsTheNextClientOnTheSameListeningSocket) {
    auto port = makePort();
    for (const char* word : {"first", "second"}) {
        SCOPED_TRACE(word);
        auto accepted = acceptAsync(*port);
        TcpClient client(number_);
        ASSERT_EQ(accepted.get(), COMM_OK);
        ASSERT_EQ(port->send_blocking(word, static_cast<int>(std::strlen(word))), COMM_OK);
        EXPECT_EQ(client.receive(std::strlen(word)), word);
        EXPECT_EQ(port->disconnect_blocking(), COMM_OK);
        EXPECT_TRUE(client.closedByPeer());
    }
}

// Operations the transport does not offer answer with their own code and leave the state
// unchanged.
TEST_F(CommPortTCPTest, OffersNoOutgoingConnection) {
    auto port = makePort();
    EXPECT_EQ(port->connect_blocking(PORT_CONNECTION_OUTGOING), COMM_ERR_NOT_OFFERED);
    EXPECT_EQ(port->get_comm_port_state(), COMM_PORT_INITIALIZED);
    // Starts at 7 to show that the count is set to 0 even though the call is refused.
    int count = 7;
    EXPECT_EQ(port->get_num_bytes_available(count), COMM_ERR_NOT_OFFERED);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(port->reset(), COMM_ERR_NOT_OFFERED);
    EXPECT_EQ(port->override_configuration(port->get_configuration()), COMM_ERR_NOT_OFFERED);
}

TEST_F(CommPortTCPTest, KillEndsASendBlockedOnAClientThatDoesNotRead) {
    auto port = makePort();
    auto accepted = acceptAsync(*port);
    // The small receive buffer and a client that never reads make the 16 MiB below fill up the
    // connection, so the send cannot finish by itself.
    TcpClient client(number_, 4096);
    ASSERT_EQ(accepted.get(), COMM_OK);
    const std::string flood(16 << 20, 'f');
    const int length = static_cast<int>(flood.size());
    auto sending = std::async(std::launch::async, [&] { return port->send_blocking(flood.data(), length); });
    ASSERT_EQ(sending.wait_for(300ms), std::future_status::timeout) << "the send should block";
    EXPECT_EQ(port->kill_port(), COMM_OK);
    ASSERT_EQ(sending.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(sending.get(), COMM_ERR_SEND);
}

// Reads the options from the accepted socket, the one that carries data, rather than from the
// listening one alone.
TEST_F(CommPortTCPTest, SocketOptionsReachTheAcceptedConnection) {
    struct Case {
        const char* name;
        std::function<void(CommPortConfigDataIP&)> change;
        // The keep-alive times are expected in seconds, two ticks each and rounded up: 9 ticks
        // become 5 and 3 become 2, while the probe count stays as it is. Where keep-alive is off,
        // the three values are -1 and not compared.
        int keepAlive, idle, interval, probes, noDelay, lingerOn, linger;
    };
    const Case cases[] = {
        // Keep-alive times are in half-second ticks of the sensor's stack.
        {"defaults", {}, 1, 60, 7, 10, 1, 0, 0},
        {"odd ticks round up", [](CommPortConfigDataIP& c) { c.set_keep_alive(true, {40, 9, 3, 2}); }, 1, 5, 2, 2, 1, 0,
         0},
        {"keep-alive and no-delay off",
         [](CommPortConfigDataIP& c) {
             c.set_keep_alive(false, {40, 120, 14, 10});
             c.set_tcp_no_delay_enabled(false);
         },
         0, -1, -1, -1, 0, 0, 0},
        {"linger", [](CommPortConfigDataIP& c) { c.set_linger_time(5); }, 1, 60, 7, 10, 1, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sockets are looked up by port number, so a new one per row keeps those of the
        // previous row out of the search.
        number_ = test::freeTcpPort();
        auto port = makePort(c.change);
        // Found before any connect call, since the socket is bound during construction.
        const int listener = test::findListenSocket(number_);
        ASSERT_GE(listener, 0);
        EXPECT_EQ(test::intOption(listener, SOL_SOCKET, SO_REUSEADDR), 1);
        auto accepted = acceptAsync(*port);
        TcpClient client(number_);
        ASSERT_EQ(accepted.get(), COMM_OK);
        const int fd = test::findAcceptedSocket(number_);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(test::intOption(fd, SOL_SOCKET, SO_KEEPALIVE), c.keepAlive);
        if (c.keepAlive != 0) {
            EXPECT_EQ(test::intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), c.idle);
            EXPECT_EQ(test::intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), c.interval);
            EXPECT_EQ(test::intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), c.probes);
        }
        EXPECT_EQ(test::intOption(fd, IPPROTO_TCP, TCP_NODELAY), c.noDelay);
        linger value{};
        socklen_t length = sizeof value;
        getsockopt(fd, SOL_SOCKET, SO_LINGER, &value, &length);
        EXPECT_EQ(value.l_onoff != 0, c.lingerOn != 0);
        // The time has no meaning while linger is off, so it is compared only when on.
        if (c.lingerOn != 0) {
            EXPECT_EQ(value.l_linger, c.linger);
        }
        // Linux reports twice the size asked for.
        EXPECT_GE(test::intOption(fd, SOL_SOCKET, SO_SNDBUF), 51200);
    }
}

// Another socket already listens on the number, so construction cannot bind. The port reports this
// on the console and as error 701, stays uninitialised and refuses to connect.
TEST_F(CommPortTCPTest, PortNumberHeldByAnotherListenerLeavesThePortUninitialised) {
    const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // With the option set on both sockets, the bind still fails on Linux because this one is
    // listening.
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number_));
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(other, 1), 0);

    // Has to exist before the port is made, as the message is printed during construction.
    ConsoleCapture console;
    auto port = makePort();
    EXPECT_EQ(port->get_comm_port_state(), COMM_PORT_NOT_INITIALIZED);
    EXPECT_THAT(console.text(), testing::HasSubstr("CommPortTCP::configure_port() ERROR (" + std::to_string(number_) +
                                                   ") - unable to bind socket ("));
    EXPECT_TRUE(test::raised(701));
    // Listening now would take a port the kernel picks.
    EXPECT_EQ(port->connect_blocking(PORT_CONNECTION_INCOMING), COMM_ERR_CONNECT);
    close(other);
}

// The inner block destroys the first port, and the second binds the same number straight away.
// Without SO_REUSEADDR the connection left in TIME_WAIT would make that bind fail.
TEST_F(CommPortTCPTest, RebuiltPortBindsAtOnceAfterClosingAConnection) {
    {
        auto port = makePort();
        auto accepted = acceptAsync(*port);
        TcpClient client(number_);
        ASSERT_EQ(accepted.get(), COMM_OK);
        // The sensor closes first, so its side of the connection waits in TIME_WAIT.
        ASSERT_EQ(port->disconnect_blocking(), COMM_OK);
        ASSERT_TRUE(client.closedByPeer());
    }
    auto rebuilt = makePort();
    EXPECT_EQ(rebuilt->get_comm_port_state(), COMM_PORT_INITIALIZED);
    auto accepted = acceptAsync(*rebuilt);
    TcpClient client(number_);
    EXPECT_EQ(accepted.get(), COMM_OK);
}

// A failed accept ends the wait with COMM_ERR_CONNECT, raises 708 and leaves the port ready for
// another attempt.
TEST_F(CommPortTCPTest, FailedAcceptRaisesItsErrorAndAnswers10) {
    auto port = makePort();
    auto accepted = acceptAsync(*port);
    int listener = -1;
    // Finding the socket is not enough; it has to be in the listening state, which SO_ACCEPTCONN
    // reports.
    ASSERT_TRUE(test::waitUntil([&] {
        listener = test::findListenSocket(number_);
        return listener >= 0 && test::intOption(listener, SOL_SOCKET, SO_ACCEPTCONN) == 1;
    }));
    // The port waits for a client: the shutdown wakes that wait.
    ASSERT_TRUE(ktest::eventually([&] { return ktest::waitedOn(listener); }));
    shutdown(listener, SHUT_RD);  // the accept after it fails
    EXPECT_EQ(accepted.get(), COMM_ERR_CONNECT);
    EXPECT_EQ(port->get_comm_port_state(), COMM_PORT_INITIALIZED);
    EXPECT_THAT(test::raisedErrors(), testing::ElementsAre(708));
}

// A task that owns the port between clients waits in connect_blocking; the
// cancel lets it go without a client, and only that one wait.
TEST_F(CommPortTCPTest, CancelEndsAWaitForAClientAndLeavesThePortAccepting) {
    auto port = makePort();
    // This cancel must leave no trace: if it were remembered, the wait started below would end at
    // once and the 300 ms check would fail.
    EXPECT_EQ(port->cancel_connect(), COMM_OK);  // nobody waits: nothing to end
    // Shared between the two threads, with 0 meaning that the waiting one has not started.
    std::atomic<pid_t> thread{0};
    auto waiting = std::async(std::launch::async, [&] {
        thread = ktest::threadId();
        return port->connect_blocking(PORT_CONNECTION_INCOMING);
    });
    // The cancel ends only a wait that has begun, however late its thread started.
    ASSERT_TRUE(ktest::eventually([&] { return thread != 0 && ktest::asleep(thread); }));
    ASSERT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "a cancel before the wait ended it";
    EXPECT_EQ(port->cancel_connect(), COMM_OK);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), COMM_ERR_CONNECT);
    EXPECT_EQ(port->get_comm_port_state(), COMM_PORT_INITIALIZED);
    // A cancel answers with the same code as a failed accept but raises no error, which is how the
    // two can be told apart.
    EXPECT_THAT(test::raisedErrors(), testing::IsEmpty());

    // The cancelled wait must not affect the next one: the port accepts a client and carries data
    // as usual.
    auto accepted = acceptAsync(*port);
    TcpClient client(number_);
    ASSERT_EQ(accepted.get(), COMM_OK);
    ASSERT_EQ(port->send_blocking("after", 5), COMM_OK);
    EXPECT_EQ(client.receive(5), "after");
}

// The port reports itself initialised, yet each operation is refused, in both directions and in
// blocking and non-blocking form.
TEST(CommPortUDP, EveryOperationAnswers9) {
    // The braces matter: with parentheses the line would declare a function instead of an object.
    CommPortUDP port{CommPortConfigDataIP()};
    EXPECT_EQ(port.get_comm_port_state(), COMM_PORT_INITIALIZED);
    char buffer[8] = {};
    // Starts at 5 so that the reset to 0 is visible.
    int count = 5;
    EXPECT_EQ(port.get_num_bytes_available(count), COMM_ERR_NOT_OFFERED);
    EXPECT_EQ(count, 0);
    const int results[] = {
        port.send_blocking("x", 1),
        port.send_nonblocking("x", 1),
        port.receive_blocking(buffer, 4, count),
        port.receive_blocking(buffer, 4),
        port.receive_nonblocking(buffer, 4, count),
        port.receive_nonblocking(buffer, 4),
        port.connect_blocking(PORT_CONNECTION_INCOMING),
        port.connect_nonblocking(PORT_CONNECTION_OUTGOING),
        port.disconnect_blocking(),
        port.disconnect_nonblocking(),
        port.override_configuration(port.get_configuration()),
        port.reset(),
        port.kill_port(),
        port.cancel_connect(),
    };
    for (int result : results) {
        EXPECT_EQ(result, COMM_ERR_NOT_OFFERED);
    }
}

}  // namespace
}  // namespace lmsx
