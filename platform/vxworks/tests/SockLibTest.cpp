#include "vxworks/sockLib.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// A TCP socket closed when the test ends.
struct ServiceSocket {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ~ServiceSocket() { ::close(fd); }
};

TEST(SockLibTest, BindsTheGivenPortOrReportsWhyNot)
{
    ServiceSocket first;
    const int chosen = sockBindService(first.fd, INADDR_LOOPBACK, 0);
    ASSERT_GT(chosen, 0);
    ServiceSocket second;
    EXPECT_EQ(sockBindService(second.fd, INADDR_LOOPBACK, static_cast<uint16_t>(chosen)), -1);
    EXPECT_EQ(errno, EADDRINUSE);
}

// A privileged port whose stand-in (port + 8000) is free just now.
uint16_t privilegedPortWithFreeStandIn()
{
    for (uint16_t port = 1023; port > 900; --port) {
        ServiceSocket probe;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port + kUnprivilegedPortOffset));
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(probe.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
            return port;
        }
    }
    return 0;
}

TEST(SockLibTest, UnprivilegedProcessBindsThePortPlus8000)
{
    const uint16_t port = privilegedPortWithFreeStandIn();
    ASSERT_NE(port, 0);
    // In a child that gives up root, so that the privileged bind is refused.
    // The child is a fresh run of this program: a plain fork would copy the
    // locks the kernel layer's threads hold just then, and could wait on one
    // for ever (as it does under the thread sanitizer, whose own locks it
    // copies too).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) {
                _exit(2);
            }
            ServiceSocket socket;
            _exit(sockBindService(socket.fd, INADDR_LOOPBACK, port) == port + kUnprivilegedPortOffset ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A poll(2) time-out to a deadline: 0 once the deadline has passed, however
// long ago (a negative one would wait for ever), never shorter than the time
// left (rounded up, so that a wait does not end just before it), and at
// most the cap of a minute, however far the deadline.
TEST(SockLibTest, PollTimeOutsEndAtTheDeadline)
{
    using namespace std::chrono;
    using Clock = steady_clock;
    const Clock::duration deadlines[] = {
        -hours(24 * 365 * 50), -hours(1), -milliseconds(1), -nanoseconds(1), nanoseconds(0),
        microseconds(100),     milliseconds(1), milliseconds(1) + nanoseconds(1), seconds(59),
        seconds(61),           hours(24 * 365 * 50),
    };
    for (const Clock::duration fromNow : deadlines) {
        SCOPED_TRACE(duration_cast<nanoseconds>(fromNow).count());
        const Clock::time_point before = Clock::now();
        const Clock::time_point deadline = before + fromNow;
        const int waitMs = sockPollMillisecondsUntil(deadline);
        const Clock::time_point after = Clock::now();
        EXPECT_GE(waitMs, 0);
        EXPECT_LE(waitMs, 60 * 1000);
        if (deadline <= before) {
            EXPECT_EQ(waitMs, 0);
        }
        // Never shorter than what was left once it was computed.
        EXPECT_GE(milliseconds(waitMs), std::min<Clock::duration>(deadline - after, minutes(1)));
        // Nor longer than what was left before, rounded up to a millisecond.
        EXPECT_LE(milliseconds(waitMs), std::max<Clock::duration>(ceil<milliseconds>(deadline - before), milliseconds(0)));
    }
}

TEST(SockLibTest, InputWaitingCountsEvenPastTheDeadline)
{
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        bool written;
        Clock::duration fromNow;
        bool ready;
    };
    const Case cases[] = {
        {"waiting, deadline passed long ago", true, -std::chrono::hours(1), true},
        {"waiting, deadline now", true, Clock::duration::zero(), true},
        {"nothing, deadline passed", false, -std::chrono::hours(1), false},
        {"nothing, a short wait", false, std::chrono::milliseconds(5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        if (c.written) {
            ASSERT_EQ(::write(pair[1], "x", 1), 1);
        }
        EXPECT_EQ(sockReadyBefore(pair[0], POLLIN, Clock::now() + c.fromNow), c.ready);
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

}  // namespace
