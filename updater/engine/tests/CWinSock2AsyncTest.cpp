/*
 * Tests the event socket over real TCP connections on the loopback address. EventLog overrides the
 * socket's callbacks and turns them into a list of names, while OneShotListener plays the server
 * end step by step. Callbacks can arrive on another thread than the test's, so the log is guarded
 * by a mutex, and a test waits for one event before it causes the next. Further tests cover a
 * refused port, a socket that was never created and the address lookup.
 */
#include "engine/CWinSock2Async.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FlashlaneTestSupport.h"

namespace flashlane {
namespace {

// An event socket that records its events in order.
class EventLog : public CWinSock2Async {
public:
    // Closing here, while the overrides, the mutex and the lists still exist, keeps a late
    // callback from reaching members already destroyed.
    ~EventLog() override { Close(); }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::string Received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Waits (bounded) until an event of that name was seen.
    bool WaitFor(const std::string& name)
    {
        // At most 300 steps of 10 ms, about 3 s. Names match by prefix, so "connect" is also met
        // by "connect error".
        for (int step = 0; step < 300; ++step) {
            for (const std::string& event : Events()) {
                if (event.rfind(name, 0) == 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

protected:
    void OnRecieve(int32_t error) override
    {
        char piece[64];
        // The bytes are stored before the event is recorded, so a test that has seen "receive"
        // finds them in Received.
        for (ssize_t got; (got = Receive(piece, sizeof piece, 0)) > 0;) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(piece, static_cast<size_t>(got));
        }
        Record("receive", error);
    }
    void OnSend(int32_t error) override { Record("send", error); }
    void OnConnect(int32_t error) override
    {
        // The base handler runs first, so its work is done before a waiting test sees the event
        // and asks IsConnected.
        CWinSock2Async::OnConnect(error);
        Record("connect", error);
    }
    void OnClose(int32_t error) override
    {
        CWinSock2Async::OnClose(error);
        Record("close", error);
    }

private:
    void Record(const char* name, int32_t error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string event = std::string(name) + (error != 0 ? " error" : "");
        // A run of equal events counts once: TCP may deliver "hello" in two parts, and the log
        // still shows one "receive".
        if (events_.empty() || events_.back() != event) {
            events_.push_back(event);
        }
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::string received_;
};

// A one-connection TCP listener on the loopback address.
class OneShotListener {
public:
    OneShotListener() { fd_ = flashlane_test::LoopbackListener(1, port_); }
    ~OneShotListener()
    {
        if (peer_ >= 0) {
            close(peer_);
        }
        close(fd_);
    }
    int port() const { return port_; }
    void Accept() { peer_ = accept(fd_, nullptr, nullptr); }
    void Say(const std::string& text) { (void)!write(peer_, text.data(), text.size()); }
    void Hang()
    {
        close(peer_);
        // Resetting the descriptor keeps the destructor from closing the same number a second
        // time.
        peer_ = -1;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

TEST(CWinSock2AsyncTest, EventsOfAConnectionInTheirOrder)
{
    OneShotListener listener;
    EventLog socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_EQ(socket.GetThreadState(), CWinSock2Async::Running);
    ASSERT_TRUE(socket.Connect("127.0.0.1", listener.port()));
    listener.Accept();
    ASSERT_TRUE(socket.WaitFor("connect"));
    EXPECT_TRUE(socket.IsConnected());
    listener.Say("hello");
    ASSERT_TRUE(socket.WaitFor("receive"));
    listener.Hang();
    ASSERT_TRUE(socket.WaitFor("close"));
    EXPECT_EQ(socket.Events(), (std::vector<std::string>{"connect", "send", "receive", "close"}));
    EXPECT_EQ(socket.Received(), "hello");
    EXPECT_FALSE(socket.IsConnected());
    socket.Close();
    socket.Close();
    EXPECT_EQ(socket.GetThreadState(), CWinSock2Async::Stopped);
}

TEST(CWinSock2AsyncTest, AClosedPortIsRefusedLaterOrAtOnce)
{
    EventLog socket;
    ASSERT_TRUE(socket.Create());
    // A loopback refusal may be known at once, when Connect returns false, or only later through
    // the connect event; both are accepted.
    if (socket.Connect("127.0.0.1", flashlane_test::UnusedTcpPort())) {
        ASSERT_TRUE(socket.WaitFor("connect error")) << "the refusal arrives as the connect's outcome";
    }
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_EQ(socket.Events().size(), socket.Events().empty() ? 0u : 1u) << "no send, receive or close follows";
}

TEST(CWinSock2AsyncTest, NothingOpenIsClosedHarmlessly)
{
    EventLog never;
    never.Close();
    EXPECT_EQ(never.GetThreadState(), CWinSock2Async::NoThread);
    EXPECT_LT(never.Send("x", 1, 0), 0);
    EXPECT_FALSE(never.Connect("127.0.0.1", 23)) << "no socket was created";
}

TEST(CWinSock2AsyncTest, AddressLookup)
{
    EXPECT_EQ(CWinSock2Async::LookupAddress("127.0.0.1"), static_cast<int64_t>(htonl(0x7f000001)));
    EXPECT_EQ(CWinSock2Async::LookupAddress("localhost"), static_cast<int64_t>(htonl(0x7f000001)));
    EXPECT_EQ(CWinSock2Async::LookupAddress("no-such-host.invalid"), -1);
    EXPECT_EQ(CWinSock2Async::LookupAddress(""), -1);
    EXPECT_EQ(CWinSock2Async::LookupAddress(std::string(300, '1')), -1);
    EXPECT_EQ(CWinSock2Async::SocketInit(), 0);
}

}  // namespace
}  // namespace flashlane
