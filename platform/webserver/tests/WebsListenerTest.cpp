// Connections served side by side over real sockets: idle, half-sent and
// slow clients hold up nobody, deadlines close the stalled ones only, and
// the caps refuse cleanly.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/SilentCrowd.h"
#include "webserver/tests/WebClient.h"
#include "webserver/websListener.h"
#include "webserver/websRec.h"

namespace {

using namespace std::chrono_literals;

// What the counting form saw last: the length of the body.
std::atomic<int> countedBody{-1};

void countingForm(webs_t wp, char*, char*)
{
    countedBody = websGetBodyLength(wp);
    websHeader(wp);
    websWrite(wp, "counted %d", static_cast<int>(websGetBodyLength(wp)));
    websFooter(wp);
    websDone(wp, 200);
}

void sendText(int fd, const std::string& text)
{
    if (!text.empty()) {
        ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
}

// Whether two socket addresses are the same.
bool same(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// Whether the server has read all that the client on fd sent so far: its end
// of the connection, in this process, holds nothing unread.
bool serverTookAll(int client)
{
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t length = sizeof local;
    getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
    length = sizeof remote;
    getpeername(client, reinterpret_cast<sockaddr*>(&remote), &length);
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in own{};
        sockaddr_in peer{};
        socklen_t ownLength = sizeof own;
        socklen_t peerLength = sizeof peer;
        if (fd != client && getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && same(own, remote) &&
            same(peer, local)) {
            return ktest::unreadBytes(fd) == 0;
        }
    }
    return false;
}

using web_test::connectTo;
using web_test::readUntilClosed;
using web_test::Received;

// The first of the loopback addresses that other clients connect from (host order).
constexpr uint32_t kCrowd = 0x7f000010;

class WebsListenerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        stop = true;
        if (loop.joinable()) {
            loop.join();
        }
        for (int fd : clients) {
            close(fd);
        }
        websCloseServer();
        websSetLimits(WebsLimits{});
    }

    // Opens the server with these limits and runs its loop as the web task does.
    void start(const WebsLimits& limits = WebsLimits{}, const char* password = "")
    {
        countedBody = -1;
        websSetLimits(limits);
        websSetPassword(password);
        websUrlHandlerDefine("", nullptr, 0, websSecurityHandler, WEBS_HANDLER_FIRST);
        websUrlHandlerDefine("/form", nullptr, 0, websFormHandler, 0);
        websUrlHandlerDefine("", nullptr, 0, websDefaultHandler, WEBS_HANDLER_LAST);
        websFormDefine("Count", countingForm);
        websSetIpaddr("127.0.0.1");
        port = websOpenServer(0, 0);
        ASSERT_GT(port, 0);
        loop = std::thread([this] {
            while (!stop) {
                if (socketSelect(-1, 50)) {
                    socketProcess(-1);
                }
            }
        });
    }

    // A connection from source kept open until the end of the test, after sending text.
    int openClient(const std::string& text, uint32_t source = INADDR_LOOPBACK)
    {
        const int fd = connectTo(port, source);
        EXPECT_GE(fd, 0);
        sendText(fd, text);
        clients.push_back(fd);
        return fd;
    }

    int port = -1;
    std::atomic<bool> stop{false};
    std::thread loop;
    std::vector<int> clients;
};

TEST_F(WebsListenerTest, StalledClientsHoldUpNoOtherRequest)
{
    start();
    struct Case {
        const char* what;
        std::string sent;
    };
    const Case cases[] = {
        {"silent", ""},
        {"half a header", "GET /index.html HTTP/1.0\r\nHost: sen"},
        {"half a body", "POST /form/Count HTTP/1.0\r\nContent-Length: 100\r\n\r\nabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From several addresses, each within its share of the connections.
        for (int i = 0; i < 50; ++i) {
            openClient(c.sent, kCrowd + static_cast<uint32_t>(clients.size() / 25));
        }
        // Each of them could hold the server up to its 10 s deadline: the
        // answer must come well before one of them runs out.
        const std::string answer = web_test::exchange(port, "GET /index.html HTTP/1.0\r\n\r\n", 3);
        EXPECT_EQ(web_test::statusLine(answer), "HTTP/1.0 200 OK");
    }
}

// Fifty connections that never send a byte hold no other client up, and
// each is closed unanswered at the header deadline; from one address, those
// beyond its share are refused at once.
TEST_F(WebsListenerTest, FiftySilentConnectionsDoNotHoldUpAnotherAndAreTimedOut)
{
    WebsLimits limits;
    limits.headerTimeoutMs = 3000;
    start(limits);
    for (const SilentCrowd& crowd : silentCrowds(kCrowd, 25)) {
        SCOPED_TRACE(crowd.what);
        std::vector<int> held;
        std::vector<int> refused;
        for (uint32_t i = 0; i < SilentCrowd::kClients; ++i) {
            const int fd = openClient("", crowd.address(i));
            (crowd.withinShare(i, limits.maxConnectionsPerAddress) ? held : refused).push_back(fd);
        }
        for (int fd : refused) {
            EXPECT_EQ(web_test::statusLine(readUntilClosed(fd, 5000).bytes), "HTTP/1.0 503 Service Unavailable");
        }
        const std::string answer = web_test::exchange(port, "GET /index.html HTTP/1.0\r\n\r\n", 3);
        EXPECT_EQ(web_test::statusLine(answer), "HTTP/1.0 200 OK");
        for (int fd : held) {
            const Received received = readUntilClosed(fd, 10000);
            EXPECT_TRUE(received.closed);
            EXPECT_EQ(received.bytes, "");
        }
    }
}

TEST_F(WebsListenerTest, MovingUploadOutlastsTheIdleTimeOut)
{
    WebsLimits limits;
    limits.idleTimeoutMs = 300;
    start(limits);
    const int pieces = 12;
    const std::string piece(1000, 'u');
    const int fd = openClient("POST /form/Count HTTP/1.0\r\nContent-Length: " + std::to_string(pieces * piece.size()) +
                              "\r\n\r\n");
    // Four times the idle time-out in all, never idle for half of it.
    for (int i = 0; i < pieces; ++i) {
        std::this_thread::sleep_for(100ms);
        sendText(fd, piece);
    }
    const Received received = readUntilClosed(fd, 3000);
    EXPECT_EQ(web_test::statusLine(received.bytes), "HTTP/1.0 200 OK");
    EXPECT_EQ(countedBody, pieces * static_cast<int>(piece.size()));
}

TEST_F(WebsListenerTest, DeadlinesCloseStalledConnectionsOnly)
{
    WebsLimits limits;
    limits.headerTimeoutMs = 600;
    limits.idleTimeoutMs = 300;
    start(limits);
    // A body that stops moving: closed after the idle time-out, never answered.
    const int stalled = openClient("POST /form/Count HTTP/1.0\r\nContent-Length: 100\r\n\r\nabc");
    // A header sent a byte at a time, each well within the idle time-out:
    // closed by the header deadline.
    const int trickling = openClient("GET /index.html HTTP/1.0\r\nX: ");
    bool trickleClosed = false;
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!trickleClosed && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        trickleClosed = send(trickling, "x", 1, MSG_NOSIGNAL) < 0;
    }
    EXPECT_TRUE(trickleClosed);
    const Received received = readUntilClosed(stalled, 3000);
    EXPECT_TRUE(received.closed);
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(countedBody, -1);
}

// From an address that holds a connection already, one beyond the cap is
// refused and takes nothing: once a slot frees, the address gets it however
// often it was refused.
TEST_F(WebsListenerTest, ConnectionsBeyondTheCapAreRefusedUntilOneCloses)
{
    WebsLimits limits;
    limits.maxConnections = 4;
    start(limits);
    for (int i = 0; i < limits.maxConnections; ++i) {
        openClient("", kCrowd + static_cast<uint32_t>(i));
    }
    for (int i = 0; i < 6; ++i) {
        const int refused = connectTo(port, kCrowd);
        ASSERT_GE(refused, 0);
        const Received received = readUntilClosed(refused, 3000);
        close(refused);
        EXPECT_TRUE(received.closed);
        EXPECT_EQ(web_test::statusLine(received.bytes), "HTTP/1.0 503 Service Unavailable") << i;
    }

    // A slot frees when its client leaves.
    close(clients.back());
    clients.pop_back();
    std::string answer;
    for (int tries = 0; tries < 50 && web_test::statusLine(answer) != "HTTP/1.0 200 OK"; ++tries) {
        std::this_thread::sleep_for(20ms);
        answer = web_test::exchange(port, "GET /index.html HTTP/1.0\r\n\r\n", 3, kCrowd);
    }
    EXPECT_EQ(web_test::statusLine(answer), "HTTP/1.0 200 OK");
}

// At the cap, a connection from an address that holds none replaces the
// oldest one whose request has not arrived, so that a crowd of addresses
// cannot keep others out; one whose request arrived is never replaced.
TEST_F(WebsListenerTest, AtTheCapANewAddressReplacesTheOldestIdleConnection)
{
    WebsLimits limits;
    limits.maxConnections = 4;
    limits.loginDelay = LoginDelayPolicy{30s, 30s, 60s};  // longer than the test
    start(limits, "secret");
    // Guesses whose answers are held back, then a header that stalls halfway: the cap.
    std::vector<int> guesses;
    for (uint32_t i = 0; i < 3; ++i) {
        guesses.push_back(openClient("GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n",
                                     kCrowd + 10 + i));
    }
    for (int fd : guesses) {
        ASSERT_TRUE(ktest::eventually([fd] { return serverTookAll(fd); }));  // arrived: held back, never replaced
    }
    const int stalled = openClient("GET /index.html HTTP/1.0\r\nHost: sen", kCrowd);

    const int silent = openClient("", kCrowd + 1);
    Received replaced = readUntilClosed(stalled, 3000);
    EXPECT_TRUE(replaced.closed);
    EXPECT_EQ(replaced.bytes, "");
    // "user:secret" in base64.
    const std::string right = "GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n";
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, right, 5, kCrowd + 2)), "HTTP/1.0 200 OK");
    replaced = readUntilClosed(silent, 3000);
    EXPECT_TRUE(replaced.closed);
    EXPECT_EQ(replaced.bytes, "");
    for (int fd : guesses) {
        pollfd held{fd, POLLIN, 0};
        EXPECT_EQ(poll(&held, 1, 0), 0) << "a connection whose request arrived was replaced";
    }
}

TEST_F(WebsListenerTest, BodiesBeyondTheBufferBudgetAreRefused)
{
    WebsLimits limits;
    limits.maxBufferedBody = 1500;
    start(limits);
    const auto post = [](int length) {
        return "POST /form/Count HTTP/1.0\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    // Holds 1000 of the 1500 bytes while its body is on the way.
    const int holder = openClient(post(1000));
    ASSERT_TRUE(ktest::eventually([holder] { return serverTookAll(holder); }));
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, post(600) + std::string(600, 'b'), 3)),
              "HTTP/1.0 503 Service Unavailable");
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, post(400) + std::string(400, 'b'), 3)),
              "HTTP/1.0 200 OK");
    // The holder's upload still completes.
    sendText(holder, std::string(1000, 'h'));
    EXPECT_EQ(web_test::statusLine(readUntilClosed(holder, 3000).bytes), "HTTP/1.0 200 OK");
    EXPECT_EQ(countedBody, 1000);
}

// A finished upload gives its share back: uploads one after the other, many
// times the budget in all, are all taken.
TEST_F(WebsListenerTest, FinishedUploadsGiveTheirBudgetBack)
{
    WebsLimits limits;
    limits.maxBufferedBody = 1500;
    start(limits);
    const std::string upload = "POST /form/Count HTTP/1.0\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'u');
    // The I/O thread ends each connection, giving its share back, before it
    // takes the next one.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(web_test::statusLine(web_test::exchange(port, upload, 3)), "HTTP/1.0 200 OK") << i;
    }
    EXPECT_EQ(countedBody, 1000);
}

TEST_F(WebsListenerTest, FailedLoginsAreAnsweredLateWithoutHoldingUpOthers)
{
    WebsLimits limits;
    limits.loginDelay = LoginDelayPolicy{400ms, 1600ms, 60s};
    start(limits, "secret");
    // "user:wrong" and "user:secret" in base64.
    const std::string wrong = "GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n";
    const std::string right = "GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n";
    const std::string none = "GET /index.html HTTP/1.0\r\n\r\n";
    const auto timed = [this](const std::string& request, std::chrono::milliseconds& took) {
        const auto begin = std::chrono::steady_clock::now();
        const std::string answer = web_test::exchange(port, request, 5);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        return web_test::statusLine(answer);
    };
    std::chrono::milliseconds took{};

    // Each failure from the address waits longer.
    EXPECT_EQ(timed(wrong, took), "HTTP/1.0 401 Unauthorized");
    EXPECT_GE(took, 400ms);
    EXPECT_EQ(timed(wrong, took), "HTTP/1.0 401 Unauthorized");
    EXPECT_GE(took, 800ms);

    // While the third failure is held back, another address logs in and a
    // request without credentials (a browser's first, not a guess) is
    // refused: both are answered before the held one.
    const auto heldSince = std::chrono::steady_clock::now();
    const int held = openClient(wrong);
    ASSERT_TRUE(ktest::eventually([held] { return serverTookAll(held); }));
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, right, 5, kCrowd)), "HTTP/1.0 200 OK");
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, none, 5)), "HTTP/1.0 401 Unauthorized");
    pollfd waiting{held, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the failed login was answered at once";
    // The guessing address's own login, right or wrong, is checked only once
    // that delay has ended: a hit would otherwise show at once to a guesser
    // that keeps many requests open.
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, right, 5)), "HTTP/1.0 200 OK");
    EXPECT_GE(std::chrono::steady_clock::now() - heldSince, 1600ms);
    EXPECT_EQ(web_test::statusLine(readUntilClosed(held, 5000).bytes), "HTTP/1.0 401 Unauthorized");

    // The correct login wiped the address's failures: the next waits the
    // first delay again (LoginDelayTest times that on a clock of its own),
    // not the cap of 1.6 s that would come after the held failure.
    EXPECT_FALSE(websLoginFailing("127.0.0.1"));
    EXPECT_EQ(timed(wrong, took), "HTTP/1.0 401 Unauthorized");
    EXPECT_GE(took, 400ms);
    EXPECT_TRUE(websLoginFailing("127.0.0.1"));
}

// Wrong passwords sent side by side from one address: one is checked at
// once, a short line waits for its turns, and the others are refused at once
// unchecked, so that no long queue builds up in front of the address's next
// login.
TEST_F(WebsListenerTest, ParallelGuessesFromOneAddressAreCheckedOneAtATimeAndQueueOnlyAShortLine)
{
    WebsLimits limits;
    limits.loginDelay = LoginDelayPolicy{400ms, 400ms, 60s};
    start(limits, "secret");
    const auto begin = std::chrono::steady_clock::now();
    std::vector<int> guesses;
    for (int i = 0; i < 8; ++i) {
        guesses.push_back(openClient("GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n"));
    }
    std::vector<std::chrono::steady_clock::duration> checked;
    int unchecked = 0;
    for (int fd : guesses) {
        const std::string answer = readUntilClosed(fd, 10000).bytes;
        EXPECT_EQ(web_test::statusLine(answer), "HTTP/1.0 401 Unauthorized");
        if (answer.find("being checked") != std::string::npos) {
            ++unchecked;
        } else {
            checked.push_back(std::chrono::steady_clock::now() - begin);
        }
    }
    EXPECT_EQ(unchecked, 8 - 1 - static_cast<int>(WebsListener::kLoginLine));
    std::sort(checked.begin(), checked.end());
    for (size_t i = 0; i < checked.size(); ++i) {
        EXPECT_GE(checked[i], 400ms * static_cast<int>(i + 1)) << i;
    }
    // Queued, the eight would keep the address waiting for 3.2 s.
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(web_test::statusLine(web_test::exchange(
                  port, "GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n", 5)),
              "HTTP/1.0 200 OK");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
}

// One address holds at most its share of the connections, idle, reopened or
// waiting for a delayed answer; another address is served meanwhile, and a
// client that hangs up while its answer is held back frees its connection.
TEST_F(WebsListenerTest, OneAddressHoldsOnlyItsShareOfTheConnections)
{
    WebsLimits limits;
    limits.maxConnections = 16;
    limits.maxConnectionsPerAddress = 3;
    limits.loginDelay = LoginDelayPolicy{30s, 30s, 60s};  // longer than the test
    start(limits, "secret");
    const std::string none = "GET /index.html HTTP/1.0\r\n\r\n";
    const int guesser = openClient("GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n", kCrowd);
    for (int i = 1; i < 3; ++i) {
        openClient("", kCrowd);
    }
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, none, 5, kCrowd)), "HTTP/1.0 503 Service Unavailable");
    EXPECT_EQ(web_test::statusLine(web_test::exchange(port, none, 5)), "HTTP/1.0 401 Unauthorized");

    ASSERT_TRUE(ktest::eventually([guesser] { return serverTookAll(guesser); }));  // on its way to be held back
    std::erase(clients, guesser);
    close(guesser);
    const auto hungUp = std::chrono::steady_clock::now();
    std::string answer;
    while (web_test::statusLine(answer) != "HTTP/1.0 401 Unauthorized" && std::chrono::steady_clock::now() - hungUp < 20s) {
        std::this_thread::sleep_for(20ms);
        answer = web_test::exchange(port, none, 5, kCrowd);
    }
    EXPECT_EQ(web_test::statusLine(answer), "HTTP/1.0 401 Unauthorized");
}

}  // namespace
