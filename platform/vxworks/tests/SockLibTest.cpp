#include "vxworks/sockLib.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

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
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) {
            _exit(2);
        }
        ServiceSocket socket;
        _exit(sockBindService(socket.fd, INADDR_LOOPBACK, port) == port + kUnprivilegedPortOffset ? 0 : 1);
    }
    int status = -1;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
