// The command port and the dispatcher's frame, driven by the python PC
// client over loopback: framing, reply ids, silent rows, malformed and
// oversized frames, one client at a time, and answers that must not outlive
// their connection. The dispatcher runs test rows here, so that the frame is
// checked apart from the sensor's own rows.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pclink/tests/PcLinkTestSupport.h"
#include "vxworks/taskLib.h"

namespace lmsx::command_port_test {

using test::pclink_support::PcLinkTest;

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
