// The Modbus/TCP kit's socket hooks when the system refuses them: a listener
// that cannot be opened stops the fieldbus with its fatal line, a failed send
// closes that connection only, and a failed close still frees the entry.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fieldbus/FieldbusSockets.h"
#include "fieldbuskit/MbtcpKit.h"
#include "vxworks/console.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::mbtcp_hooks_test {
namespace {

TEST(MbtcpListener, RefusedListenerStopsTheFieldbusWithItsFatalLine)
{
    struct Case {
        ktest::FailingCall call;
        const char* printed;
        int code;
    };
    const Case cases[] = {
        {{SYS_socket, EMFILE}, "MBTCP_ - Error getting TCP listener socket - ", 0},
        {{SYS_bind, EADDRINUSE}, "MBTCP_ - Error binding TCP listener socket - ", 1},
        {{SYS_listen, EADDRINUSE}, "MBTCP_ - Error in listen() call TCP listener socket - ", 2},
    };
    fieldbusListenOn(INADDR_LOOPBACK, FieldbusPorts{0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        ConsoleCapture console;
        ktest::Tasks tasks;
        // The fatal error never returns: its task is deleted at the end.
        ASSERT_TRUE(ktest::withFailingCalls({c.call}, [&] { tasks.spawn([] { mbtcp_usersock_init(); }); }));
        const std::string error = std::strerror(c.call.error);
        const std::string fatal =
            "MBTCP Fatal Error: \"StartTcpListen\" Error: " + std::to_string(c.code) + " - " + error + " \n";
        ASSERT_TRUE(ktest::eventually([&] { return console.text().find("MBTCP Fatal") != std::string::npos; }));
        EXPECT_EQ(console.text(), c.printed + error + " \n" + fatal);
        EXPECT_EQ(MbtcpSockets[0].socket, -1);
    }
    fieldbusListenOn(0, FieldbusPorts{});
}

// A connection in entry 3 of the table, its other end kept by the test.
class MbtcpConnection : public testing::Test {
protected:
    void SetUp() override
    {
        freeAllSockets(MbtcpSockets);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        MbtcpSockets[3].socket = pair[0];
        MbtcpSockets[3].sent = 1;
    }
    void TearDown() override
    {
        close(pair[1]);
        freeAllSockets(MbtcpSockets);
    }

    int pair[2] = {-1, -1};
    ConsoleCapture console;
};

TEST_F(MbtcpConnection, FailedSendClosesThatConnection)
{
    MbtcpSockets[4].socket = 77;  // another connection, left alone
    unsigned char answer[] = {0, 1, 0, 0, 0, 3, 1, 7, 2};
    ASSERT_TRUE(ktest::withFailingCalls({{SYS_sendto, EPIPE}},
                                        [&] { mbtcp_usersock_sendData(pair[0], answer, sizeof answer); }));
    EXPECT_EQ(console.text(), "MBTCP_ - ERROR on TCP send - " + std::string(std::strerror(EPIPE)) + " \n");
    EXPECT_EQ(MbtcpSockets[3].socket, -1);
    EXPECT_EQ(MbtcpSockets[3].sent, 0);
    EXPECT_EQ(MbtcpSockets[4].socket, 77);
    char byte = 0;
    EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), 0) << "the connection is closed";
}

TEST_F(MbtcpConnection, FailedCloseIsPrintedAndTheEntryFreedAnyway)
{
    ASSERT_TRUE(ktest::withFailingCalls({{SYS_close, EIO}}, [&] { mbtcp_usersock_tcpClose(pair[0]); }));
    EXPECT_EQ(console.text(), "MBTCP_ - Error on TCP socket close " + std::to_string(EIO) + " \n");
    EXPECT_EQ(MbtcpSockets[3].socket, -1);
    EXPECT_EQ(MbtcpSockets[3].sent, 0);
    close(pair[0]);  // the refused close left it open
}

}  // namespace
}  // namespace lmsx::mbtcp_hooks_test
