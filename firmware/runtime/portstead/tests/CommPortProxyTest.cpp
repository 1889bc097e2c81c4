// Comm-port proxies with real clients: the server's listener tasks, the send
// watchdog, the pseudo-server's shared connection and the client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "CommPortTestSupport.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/CommPortProxyServer.h"
#include "runtime/portstead/CommPortSerial.h"
#include "runtime/portstead/CommPortTCP.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace lmsx {
namespace {

using namespace std::chrono_literals;
using test::TcpClient;
using test::waitUntil;

// The background tasks put the number of the port id after their name: 4 for IP3 here, and 0 for
// the COM1 proxies, whose watchdog is looked up as "WDTimeout0". Changing this id means changing
// the names in the tests as well.
constexpr TY_COMM_PORT_ID kPort = IP3;  // tasks "CListen4", "DListen4", "WDTimeout4"

// Looks the name up among all tasks, not those of one proxy, so a check for an absent task holds
// only once earlier proxies on the same port id are gone.
bool taskAlive(const char* name) { return taskNameToId(name) != ERROR; }

// Builds proxies over a real TCP port or a pseudo-terminal. The data root and the port number are
// members, so they exist before the constructor body creates the devices, and proxies local to a
// test are destroyed before the destructor resets the singletons.
class CommPortProxyTest : public testing::Test {
protected:
    CommPortProxyTest() {
        ttyDevsCreate();
        // Raised errors are collected across tests, and a later check compares the exact list, so
        // it has to start empty.
        test::clearRaisedErrors();
    }
    ~CommPortProxyTest() override { test::resetCommSingletons(); }

    // The result goes straight into a proxy and nothing here deletes it. Every call uses the same
    // port number, so a test holds one such transport at a time.
    CommPortTCP* tcp() {
        CommPortConfigDataIP config;
        config.set_port_id(kPort);
        config.set_port_number(number_);
        return new CommPortTCP(config);
    }

    static CommPortSerial* serial(const std::function<void(CommPortConfigDataSerial&)>& change = {}) {
        CommPortConfigDataSerial config;
        config.set_port_id(COM1);
        config.set_comm_protocol(COMM_PROTOCOL_SERIAL);
        // The default argument is an empty std::function, and calling one throws, hence the check.
        if (change) {
            change(config);
        }
        return new CommPortSerial(config);
    }

    // Waits until the server has a client whose reading task is not `previous`.
    static bool served(CommPortProxyServer& server, int previous = 0) {
        return waitUntil([&] {
            // The reader's id alone is not enough: just after a client leaves, the old id can
            // still be set while the connect id is still 0, which looks the same as a served
            // client. Passing the old id as `previous` makes the wait last until another reader
            // has taken over.
            const int reader = server.get_listen_disconnect_task_id();
            return server.get_listen_connect_task_id() == 0 && reader != 0 && reader != previous;
        });
    }

    TempDataRoot root_;
    int number_ = test::freeTcpPort();
};

// The constructor alone starts the listening task, so its id and name are there before any client.
// Both receive overloads are refused because incoming data belongs to the server's own reading
// task.
TEST_F(CommPortProxyTest, ServerWithoutClientRefusesToSendAndNeverReceives) {
    CommPortProxyServer server(tcp());
    EXPECT_EQ(server.get_port_strategy(), COMM_STRATEGY_SERVER);
    EXPECT_NE(server.get_listen_connect_task_id(), 0);
    EXPECT_TRUE(taskAlive("CListen4"));
    EXPECT_EQ(server.send("x", 1), COMM_ERR_NOT_CONNECTED);
    char buffer[8];
    int count = 0;
    EXPECT_EQ(server.receive(buffer, 4, count), COMM_ERR_REFUSED);
    EXPECT_EQ(server.receive(buffer, 4), COMM_ERR_REFUSED);
    // Connecting succeeds without a client.
    EXPECT_EQ(server.connect(), COMM_OK);
}

// Follows the two listener tasks through three clients: CListen4 waits for a client, DListen4
// reads it, and they take turns. The second client is already queued when the first leaves; the
// third arrives after the server has gone back to waiting.
TEST_F(CommPortProxyTest, ServerServesOneClientAtATimeAndTheNextWhenItLeaves) {
    auto server = std::make_unique<CommPortProxyServer>(tcp());
    TcpClient first(number_);
    ASSERT_TRUE(served(*server));
    const int firstReader = server->get_listen_disconnect_task_id();
    EXPECT_TRUE(taskAlive("DListen4"));
    EXPECT_FALSE(taskAlive("CListen4"));

    TcpClient second(number_);  // waits in the backlog
    // The kernel completes the handshake for a queued client, so it counts as connected although
    // the server has not accepted it yet.
    ASSERT_TRUE(second.connected());
    ASSERT_EQ(server->send("one", 3), COMM_OK);
    EXPECT_EQ(first.receive(3), "one");
    // An empty result after 300 ms shows that the send reached the first client only.
    EXPECT_EQ(second.receive(1, 300ms), "");

    first.close();
    ASSERT_TRUE(served(*server, firstReader)) << "the second client is accepted once the first has gone";
    ASSERT_EQ(server->send("two", 3), COMM_OK);
    EXPECT_EQ(second.receive(3), "two");

    second.close();
    // Nobody is queued now, so the listening task stays. Having seen its id set, the next wait
    // needs no `previous`: the id returning to 0 can only mean the third client.
    ASSERT_TRUE(waitUntil([&] { return server->get_listen_connect_task_id() != 0; }));
    TcpClient third(number_);
    ASSERT_TRUE(served(*server));
    ASSERT_EQ(server->send("three", 5), COMM_OK);
    EXPECT_EQ(third.receive(5), "three");

    // Destroying the server must end both tasks and close the connection, so it happens before the
    // checks while the third client is still open.
    server.reset();
    EXPECT_FALSE(taskAlive("CListen4"));
    EXPECT_FALSE(taskAlive("DListen4"));
    EXPECT_TRUE(third.closedByPeer());
}

// The client has a small receive buffer and never reads, so 16 MiB cannot fit in the socket
// buffers and the send blocks. After the one-second timeout the watchdog breaks the connection,
// the send returns COMM_ERR_SEND and the server takes the next client.
TEST_F(CommPortProxyTest, WatchdogKillsASendThatBlocksAndTheServerListensAgain) {
    CommPortProxyServer server(tcp());
    ASSERT_EQ(server.get_timeout(), CommPortProxy::DEFAULT_TIMEOUT_SECONDS);
    server.set_timeout(1);
    TcpClient stuck(number_, 4096);  // never reads
    ASSERT_TRUE(served(server));
    // Kept so that the wait for the next client cannot be satisfied by the reader of the stuck
    // one.
    const int reader = server.get_listen_disconnect_task_id();

    const std::string flood(16 << 20, 'f');
    // Runs in its own thread because the call blocks, leaving this one free to watch the watchdog
    // task appear.
    auto sending =
        std::async(std::launch::async, [&] { return server.send(flood.data(), static_cast<int>(flood.size())); });
    EXPECT_TRUE(waitUntil([] { return taskAlive("WDTimeout4"); }));
    ASSERT_EQ(sending.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(sending.get(), COMM_ERR_SEND);
    EXPECT_TRUE(waitUntil([] { return !taskAlive("WDTimeout4"); })) << "the watchdog task ends when it fires";
    EXPECT_TRUE(stuck.closedByPeer());

    TcpClient next(number_);
    ASSERT_TRUE(served(server, reader));
    EXPECT_EQ(server.send("ok", 2), COMM_OK);
    EXPECT_EQ(next.receive(2), "ok");
    EXPECT_TRUE(taskAlive("WDTimeout4")) << "the next send starts a new watchdog task";
}

// Provokes a failing accept from outside by shutting down the server's own listening socket, then
// checks that the server recovers on the same port number.
TEST_F(CommPortProxyTest, FailedAcceptIsReportedAndTheServerListensAgain) {
    CommPortProxyServer server(tcp());
    int listener = -1;
    // SO_ACCEPTCONN turns 1 only after listen(), so a socket that is merely bound does not end
    // this wait.
    ASSERT_TRUE(waitUntil([&] {
        listener = test::findListenSocket(number_);
        return listener >= 0 && test::intOption(listener, SOL_SOCKET, SO_ACCEPTCONN) == 1;
    }));
    ASSERT_TRUE(ktest::eventually([&] { return ktest::waitedOn(listener); }));
    shutdown(listener, SHUT_RD);  // wakes the wait for a client; the accept fails
    // Waiting for 713, the later of the two, makes the exact comparison below meaningful. The bare
    // transport raises 708 alone for the same failure; 713 comes on top of it when a server proxy
    // is in charge.
    ASSERT_TRUE(waitUntil([] { return test::raised(713); }));
    EXPECT_THAT(test::raisedErrors(), testing::ElementsAre(708, 713));

    TcpClient client(number_);
    ASSERT_TRUE(served(server));
    ASSERT_EQ(server.send("back", 4), COMM_OK);
    EXPECT_EQ(client.receive(4), "back");
}

// With a client being read, a disconnect succeeds but leaves the same reading task in place, shown
// by the unchanged id.
TEST_F(CommPortProxyTest, DisconnectStartsNoSecondReader) {
    CommPortProxyServer server(tcp());
    TcpClient client(number_);
    ASSERT_TRUE(served(server));
    const int reader = server.get_listen_disconnect_task_id();
    EXPECT_EQ(server.disconnect(), COMM_OK);
    EXPECT_EQ(server.get_listen_disconnect_task_id(), reader);
    EXPECT_TRUE(server.is_any_listen_task_alive());
}

// Users are counted: two connects share one client, so the first disconnect takes the count from 2
// to 1 and keeps the connection, and the second takes it to 0 and closes it.
TEST_F(CommPortProxyTest, PseudoServerSharesOneConnectionBetweenUsers) {
    CommPortProxyPseudoServer proxy(tcp());
    EXPECT_EQ(proxy.get_port_strategy(), COMM_STRATEGY_PSEUDO_SERVER);
    auto first = std::async(std::launch::async, [&] { return proxy.connect(); });
    ASSERT_EQ(first.wait_for(200ms), std::future_status::timeout) << "the first connect waits for a client";
    TcpClient client(number_);
    ASSERT_EQ(first.get(), COMM_OK);
    // Returns without a second client, since the first user's connection is shared.
    EXPECT_EQ(proxy.connect(), COMM_OK);
    EXPECT_TRUE(proxy.is_connected());

    ASSERT_EQ(proxy.send("shared", 6), COMM_OK);
    EXPECT_EQ(client.receive(6), "shared");
    EXPECT_EQ(proxy.get_wd_timeout_task_id(), 0) << "pseudo-server sends are not watched";

    EXPECT_EQ(proxy.disconnect(), COMM_OK);
    EXPECT_TRUE(proxy.is_connected());
    EXPECT_FALSE(client.closedByPeer(200ms));
    EXPECT_EQ(proxy.disconnect(), COMM_OK);
    EXPECT_FALSE(proxy.is_connected());
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(proxy.disconnect(), COMM_ERR_NOT_CONNECTED) << "a disconnect too many changes nothing";
}

// A failed connect must leave the user count at 0. Were it counted, the second call would take the
// connection as already there and answer COMM_OK.
TEST_F(CommPortProxyTest, PseudoServerConnectThatFailsIsNotCounted) {
    CommPortProxyPseudoServer broken(serial([](CommPortConfigDataSerial& c) {
        c.set_baud_rate(static_cast<TY_SER_BAUD_RATE>(40));
    }));
    EXPECT_EQ(broken.connect(), COMM_ERR_CONNECT);
    EXPECT_EQ(broken.connect(), COMM_ERR_CONNECT) << "a later user tries again rather than sharing nothing";
    EXPECT_FALSE(broken.is_connected());

    // Uses the same device while the broken proxy still exists, so the failed connects must not
    // have kept it from being opened.
    CommPortProxyPseudoServer working(serial());
    EXPECT_EQ(working.connect(), COMM_OK);
    EXPECT_TRUE(working.is_connected());
    EXPECT_EQ(working.disconnect(), COMM_OK);
    EXPECT_FALSE(working.is_connected());
}

// The client proxy asks for an outgoing connection, which the TCP transport does not offer; the
// serial transport opens its device for either direction.
TEST_F(CommPortProxyTest, ClientConnectsOutgoingWhereTheTransportCan) {
    CommPortProxyClient overTcp(tcp());
    EXPECT_EQ(overTcp.get_port_strategy(), COMM_STRATEGY_CLIENT);
    EXPECT_EQ(overTcp.connect(), COMM_ERR_NOT_OFFERED);
    EXPECT_FALSE(overTcp.is_connected());

    CommPortProxyClient overSerial(serial());
    EXPECT_EQ(overSerial.connect(), COMM_OK);
    EXPECT_TRUE(overSerial.is_connected());
    EXPECT_EQ(overSerial.disconnect(), COMM_OK);
}

// Only a positive timeout starts a watchdog: 125 does, 0 and -4 do not. The first send creates the
// task and the second reuses it, so the id stays the same; for unwatched proxies it stays 0.
TEST_F(CommPortProxyTest, GuardedSendsShareOneWatchdogTask) {
    const struct {
        int32_t timeout;
        bool watched;
    } cases[] = {{125, true}, {0, false}, {-4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        // Built anew for each row, so its destructor ends the watchdog before the next row.
        // Otherwise the task from the 125 row would still be found in the row for 0.
        CommPortProxyClient proxy(serial());
        ASSERT_EQ(proxy.connect(), COMM_OK);
        proxy.set_timeout(c.timeout);
        EXPECT_EQ(proxy.get_timeout(), c.timeout);
        ASSERT_EQ(proxy.send("a", 1), COMM_OK);
        const int task = proxy.get_wd_timeout_task_id();
        EXPECT_EQ(task != 0, c.watched);
        EXPECT_EQ(taskAlive("WDTimeout0"), c.watched);
        ASSERT_EQ(proxy.send("b", 1), COMM_OK);
        EXPECT_EQ(proxy.get_wd_timeout_task_id(), task);
    }
    EXPECT_FALSE(taskAlive("WDTimeout0")) << "a proxy ends its watchdog task with itself";
}

}  // namespace
}  // namespace lmsx
