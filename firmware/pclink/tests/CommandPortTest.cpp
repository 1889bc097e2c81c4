// The command port and the dispatcher's frame, driven by the python PC
// client over loopback: framing, reply ids, silent rows, malformed and
// oversized frames, one client at a time, and answers that must not outlive
// their connection. The dispatcher runs test rows here, so that the frame is
// checked apart from the sensor's own rows.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pclink/tests/PcLinkTestSupport.h"
#include "runtime/portstead/tests/PortsteadTestSupport.h"
#include "vxworks/sockLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/FailingSystemCalls.h"

namespace lmsx::command_port_test {

using test::pclink_support::PcLinkTest;
using test::pclink_support::RecorderTask;

namespace {

void answerModeEight(CommsMgr& comms) { comms.reply(CMF_Variant::ofI32(8)); }

void answerStatus(CommsMgr& comms) { comms.reply(); }

void echoU16(CommsMgr& comms)
{
    if (comms.param().tag != VT_UI2) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    comms.reply(CMF_Variant::ofU16(comms.param().value.u16));
}

// Long enough for its client to leave and the next one to be accepted.
void answerLate(CommsMgr& comms)
{
    taskDelay(sysClkRateGet() / 3);
    comms.reply();
}

void neverAnswer(CommsMgr&) {}

constexpr PcMessageRow kTestRows[] = {
    {1001, answerModeEight, PcReply::Variant, VT_I4}, {1002, neverAnswer, PcReply::None, 0},
    {1005, echoU16, PcReply::Variant, VT_UI2},        {1006, answerLate, PcReply::Status, 0},
    {1230, answerStatus, PcReply::Status, 0},         {1253, answerStatus, PcReply::Status, 0},
};

class CommandPortTest : public PcLinkTest {
protected:
    void SetUp() override
    {
        static const std::array<std::span<const PcMessageRow>, 2> groups = {frameRows(), kTestRows};
        bringUp(groups);
    }
};

TEST_F(CommandPortTest, ExchangesFramedRequestsAndReplies) { peer("exchange"); }

TEST_F(CommandPortTest, RequestsWithoutAnswerStaySilent)
{
    const size_t heartbeats = backMon->count(CommsMgr::kHeartbeat);
    peer("silent");
    // Ids without a row are named on the console; rows that do nothing are not.
    const std::string text = console.text();
    EXPECT_NE(text.find("CommsMgr: Invalid message 1072 received.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CommsMgr: Invalid message 4000 received.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CommsMgr: Invalid message 2147418113 received.\n"), std::string::npos) << text;
    for (const char* quiet : {"1120", "1260", "1339", "1002", "1070"}) {
        EXPECT_EQ(text.find(quiet), std::string::npos) << quiet;
    }
    // The heartbeat is answered to the monitor.
    EXPECT_EQ(backMon->count(CommsMgr::kHeartbeat), heartbeats + 1);
}

TEST_F(CommandPortTest, MalformedFramesAreAnsweredAsWrongType) { peer("malformed"); }

TEST_F(CommandPortTest, OversizedFrameIsReadAndAnsweredAsWrongType)
{
    peer("oversized", std::to_string(CcpSvr::kMaxPayload));
}

TEST_F(CommandPortTest, ProtocolIdWithoutBuiltRowAnswersFailure) { peer("unbuilt", "1014"); }

TEST_F(CommandPortTest, ConnectionStateAndProductChangeBlockFollowTheClient)
{
    ASSERT_TRUE(ktest::eventually([&] { return manager->count(CcpSvr::kNotConnected) == 1; }));
    EXPECT_FALSE(server->isConnected());
    EXPECT_EQ(CcpSvr::ConnectionState.load(), 0);

    // Half a header, then gone: nothing is dispatched, and the server listens again.
    peer("half-header");
    ASSERT_TRUE(ktest::eventually([&] { return manager->count(CcpSvr::kNotConnected) == 2; }));
    EXPECT_EQ(manager->count(CcpSvr::kConnected), 1u);
    EXPECT_FALSE(server->isConnected());
    EXPECT_EQ(console.text().find("CommsMgr:"), std::string::npos) << console.text();

    peer("second-client");
    ASSERT_TRUE(ktest::eventually([&] { return manager->count(CcpSvr::kNotConnected) == 4; }));
    EXPECT_EQ(manager->count(CcpSvr::kConnected), 3u);
}

TEST_F(CommandPortTest, AnswerNeverReachesTheClientAfterItsOwn) { peer("stale-reply"); }

// The descriptor of this process whose socket has these two ends, or -1.
int socketWithEnds(const sockaddr_in& local, const sockaddr_in& peer)
{
    int found = -1;
    DIR* folder = opendir("/proc/self/fd");
    while (dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in near{}, far{};
        socklen_t nearLength = sizeof near, farLength = sizeof far;
        if (entry->d_name[0] != '.' && getsockname(fd, reinterpret_cast<sockaddr*>(&near), &nearLength) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&far), &farLength) == 0 && near.sin_port == local.sin_port &&
            far.sin_port == peer.sin_port) {
            found = fd;
        }
    }
    if (folder != nullptr) {
        closedir(folder);
    }
    return found;
}

int tcpOption(int fd, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, IPPROTO_TCP, name, &value, &length) == 0 ? value : -1;
}

// A PC that falls silent is dropped by keep-alive alone: 60 s idle, then 10
// probes 7 s apart. The 20 s bound on setting up a connection must not stay
// on the connection, where it would drop the PC at the first unanswered probe.
TEST_F(CommandPortTest, EstablishedConnectionKeepsOnlyTheKeepAliveBound)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    const sockaddr_in server = sockInetAddress(INADDR_LOOPBACK, static_cast<uint16_t>(port));
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
    ASSERT_TRUE(ktest::eventually([&] { return manager->count(CcpSvr::kConnected) == 1; }));
    sockaddr_in clientEnd{};
    socklen_t length = sizeof clientEnd;
    ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr*>(&clientEnd), &length), 0);
    const int accepted = socketWithEnds(server, clientEnd);
    ASSERT_GE(accepted, 0);

    EXPECT_EQ(tcpOption(accepted, TCP_USER_TIMEOUT), 0) << "the system's own";
    EXPECT_EQ(tcpOption(accepted, TCP_KEEPIDLE), 60);
    EXPECT_EQ(tcpOption(accepted, TCP_KEEPINTVL), 7);
    EXPECT_EQ(tcpOption(accepted, TCP_KEEPCNT), 10);
    int keepAlive = 0;
    length = sizeof keepAlive;
    ASSERT_EQ(getsockopt(accepted, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length), 0);
    EXPECT_EQ(keepAlive, 1);
    close(client);
}

// Each socket call of the server failing in turn: the error it raises, and
// whether the start-up had its signal. Without a bound socket the sensor's
// start-up is held at the command port, and the console and the start-up's
// wait are told which port could not be had and why; once bound the start-up
// goes on, and a later failure only ends the server.
TEST(CommandPortFailureTest, EachFailedSocketCallEndsTheServerWithItsError)
{
    struct Case {
        const char* name;
        ktest::FailingCall call;  // none for a port that another socket holds
        int code;
        bool signalled;
        int32_t state;      // ConnectionState once the server has ended
        const char* cause;  // what is said with the port and the error's text; null: nothing
        int error;
    };
    const Case cases[] = {
        {"no socket", {SYS_socket, EMFILE}, 309, false, -1, "cannot open a socket for command port", EMFILE},
        {"bind refused", {SYS_bind, EADDRINUSE}, 310, false, -1, "cannot bind command port", EADDRINUSE},
        {"port held by another socket", {}, 310, false, -1, "cannot bind command port", EADDRINUSE},
        {"options refused", {SYS_setsockopt, ENOPROTOOPT}, 311, true, -1, nullptr, 0},
        {"listen refused", {SYS_listen, EADDRINUSE}, 312, true, -1, nullptr, 0},
        {"accept fails", {SYS_accept4, EMFILE}, 313, true, 0, nullptr, 0},
    };
    TempDataRoot root;
    // A port of the loopback address that another socket listens on.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in held = sockInetAddress(INADDR_LOOPBACK, 0);
    socklen_t length = sizeof held;
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&held), sizeof held), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&held), &length), 0);
    const int heldPort = ntohs(held.sin_port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::clearRaisedErrors();
        RecorderTask manager(TASK_INSPMGR);
        CcpSvr server;
        // Where the bind is to fail, the held port, so that its number shows.
        const int port = c.signalled ? 0 : heldPort;
        server.listenOn(INADDR_LOOPBACK, port);
        ktest::Sem startup(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY));
        ConsoleCapture console;
        std::vector<ktest::FailingCall> calls;
        if (c.call.number != 0) {
            calls.push_back(c.call);
        }
        ASSERT_TRUE(ktest::withFailingCalls(calls, [&] { ASSERT_TRUE(server.Initialize(startup)); }));
        ASSERT_TRUE(ktest::eventually([&] { return ktest::gone(server.get_task_id()); }));
        EXPECT_EQ(test::raisedErrors(), std::vector<int>{c.code});
        EXPECT_EQ(semTake(startup, NO_WAIT) == OK, c.signalled);
        EXPECT_EQ(CcpSvr::ConnectionState.load(), c.state);
        // The PC's absence is posted once the port is bound.
        EXPECT_EQ(manager.count(CcpSvr::kNotConnected), c.signalled ? 1u : 0u);
        if (c.cause == nullptr) {
            EXPECT_EQ(server.startupTrouble(), "");
            continue;
        }
        const std::string said =
            std::string(c.cause) + " " + std::to_string(port) + " (" + std::strerror(c.error) + ")";
        EXPECT_EQ(server.startupTrouble().substr(0, said.size()), said);
        EXPECT_NE(console.text().find("CcpSvr::handleConnections ERROR - " + said), std::string::npos)
            << console.text();
    }
    close(holder);
    test::clearRaisedErrors();
}

TEST(PcMessageTableTest, GroupsClaimOnlyProtocolIdsAndEachOnce)
{
    const PcMessageTable table;
    EXPECT_TRUE(table.conflicts().empty()) << "first slip: " << table.conflicts()[0];
    int ids = 0;
    for (uint32_t id = 0; id < 2000; ++id) {
        ids += isPcMessageId(id) ? 1 : 0;
    }
    EXPECT_EQ(ids, 197);
    EXPECT_TRUE(isPcMessageId(89));
    EXPECT_FALSE(isPcMessageId(1072));
    EXPECT_FALSE(isPcMessageId(1353));
    // A test table with a slip reports it.
    constexpr PcMessageRow slips[] = {{1001, neverAnswer, PcReply::None, 0},
                                      {1001, neverAnswer, PcReply::None, 0},
                                      {1072, neverAnswer, PcReply::None, 0}};
    const std::array<std::span<const PcMessageRow>, 1> groups = {slips};
    const PcMessageTable slipped(groups);
    ASSERT_EQ(slipped.conflicts().size(), 2u);
    EXPECT_EQ(slipped.conflicts()[0], 1001u);
    EXPECT_EQ(slipped.conflicts()[1], 1072u);
}

TEST(PcMessageTableTest, RepliesCarryTheRequestIdExceptTheRemappedOnes)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{1253, 1254}, {1259, 1261}, {1301, 1130}, {1302, 1131},
                                                   {1230, 1220}, {1001, 1001}, {1254, 1254}, {89, 89}};
    for (const auto& [request, reply] : cases) {
        EXPECT_EQ(pcReplyId(request), reply) << request;
    }
}

}  // namespace
}  // namespace lmsx::command_port_test
