// The FTP server's settings and its life: login data from the data root, and
// a stop that ends sessions still connected.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "TempDataRoot.h"
#include "vxworks/ftpServer.h"
#include "vxworks/sockLib.h"

namespace {

TEST(FtpServerSettings, FactoryLoginUnlessTheDataRootSetsOne)
{
    TempDataRoot root;
    FtpSettings factory = ftpSettingsLoad();
    EXPECT_EQ(factory.user, "target");
    EXPECT_EQ(factory.password, "quillmark");
    EXPECT_EQ(factory.port, 21);
    EXPECT_FALSE(factory.listenOnAll);

    std::ofstream(root.path() + "/ftp.conf") << "user=service\r\npassword=a=b c\nport=2121\nlisten=all\nnoise\nport=70000\n";
    FtpSettings set = ftpSettingsLoad();
    EXPECT_EQ(set.user, "service");
    EXPECT_EQ(set.password, "a=b c");
    EXPECT_EQ(set.port, 2121);  // an impossible port later in the file is ignored
    EXPECT_TRUE(set.listenOnAll);
}

// Reads one reply line (bounded by the socket's receive time-out).
std::string ftpServerTestReply(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < 512 && recv(fd, &c, 1, 0) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

TEST(FtpServerLife, StopEndsConnectedSessions)
{
    TempDataRoot root;
    FtpServer server;
    int port = server.start(INADDR_LOOPBACK, 0, FtpSettings{});
    ASSERT_GT(port, 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{20, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in target = sockInetAddress(INADDR_LOOPBACK, static_cast<uint16_t>(port));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "220 ");
    const char login[] = "USER target\r\nPASS quillmark\r\nPASV\r\n";
    ASSERT_EQ(send(client, login, sizeof login - 1, 0), static_cast<ssize_t>(sizeof login - 1));
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "331 ");
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "230 ");
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "227 ");
    server.stop();
    char byte = 0;
    EXPECT_EQ(recv(client, &byte, 1, 0), 0) << "the session outlived the server";
    close(client);
}

}  // namespace
