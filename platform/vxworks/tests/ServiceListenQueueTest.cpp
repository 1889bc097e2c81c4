// The FTP and telnet servers listen with a queue of 128 connection requests,
// so that a crowd connecting between two accepts waits in the queue instead
// of having its requests dropped and sent again. The queue is read back from
// the host kernel's listening socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "TempDataRoot.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/shellLib.h"

namespace service_listen_queue_test {

// The queue limit of this process's listening TCP socket on the port, or -1
// when there is none.
int listenQueueOn(int port)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        int listening = 0;
        socklen_t length = sizeof listening;
        sockaddr_in address{};
        socklen_t addressLength = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port) {
            continue;
        }
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0) {
            return -1;
        }
        return static_cast<int>(info.tcpi_sacked);  // a listener's queue limit
    }
    return -1;
}

// What the host grants of a queue of 128: it caps every queue at somaxconn.
int grantedOf128()
{
    int cap = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> cap;
    return cap > 0 ? std::min(cap, 128) : 128;
}

TEST(ServiceListenQueue, FtpAndTelnetQueue128ConnectionRequests)
{
    TempDataRoot root;
    std::filesystem::create_directories(*volumeResolve("/Tffs0/"));
    std::filesystem::create_directories(*volumeResolve("/RamDisk0/"));
    FtpServer ftp;
    const struct {
        const char* what;
        std::function<int()> start;
        std::function<void()> stop;
    } servers[] = {
        {"FTP", [&] { return ftp.start(INADDR_LOOPBACK, 0, FtpSettings{}); }, [&] { ftp.stop(); }},
        {"telnet", [] { return shellTelnetStart(INADDR_LOOPBACK, 0, ShellSettings{}); }, [] { shellTelnetStop(); }},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.what);
        const int port = server.start();
        ASSERT_GT(port, 0);
        EXPECT_EQ(listenQueueOn(port), grantedOf128());
        server.stop();
    }
}

}  // namespace service_listen_queue_test
