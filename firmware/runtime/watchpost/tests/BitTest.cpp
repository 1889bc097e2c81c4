// The built-in test task: announcements, the stop handshake, the memory
// check and what it reports.
#include <gtest/gtest.h>

#include <memory>

#include "WatchpostTestSupport.h"
#include "runtime/watchpost/BackMon.h"
#include "runtime/watchpost/Bit.h"

namespace lmsx::bit_test {

using test::watchpost_support::Deliveries;
using test::watchpost_support::eventually;
using test::watchpost_support::reportedCodes;
using test::watchpost_support::StandInTask;

class BitTest : public test::watchpost_support::WatchpostTest {
protected:
    void SetUp() override
    {
        WatchpostTest::SetUp();
        bit = std::make_unique<Bit>();
        start(*bit);
    }
    void stopTasks() override
    {
        bit.reset();
        backMon.reset();
    }

    // Posts 1070 and waits for the answer, so that everything queued before
    // it has been handled.
    void sync()
    {
        // Counted before the post; a quick answer would otherwise already be in the count and the
        // wait for one more would fail.
        const size_t before = log.count(TASK_BACKMON, BackMon::kAliveMessage);
        ASSERT_EQ(bit->putQueue(new CMF_Command_VAR(BackMon::kAliveMessage)), 0);
        ASSERT_TRUE(eventually([&] { return log.count(TASK_BACKMON, BackMon::kAliveMessage) == before + 1; }));
    }

    // Declared before backMon, which keeps a reference to it.
    Deliveries log;
    // Exists before SetUp starts Bit, so the start-up announcement finds a receiver. With false it
    // only records a 1070 and posts no heartbeat.
    std::unique_ptr<StandInTask> backMon = std::make_unique<StandInTask>(TASK_BACKMON, log, false);
    std::unique_ptr<Bit> bit;
};

TEST_F(BitTest, AnnouncesItselfAtStartAndAnswersEachPoll)
{
    // Read without waiting: the announcement must be posted before the start-up semaphore is
    // given. Two syncs then make 1 + 2 = 3.
    EXPECT_EQ(log.count(TASK_BACKMON, BackMon::kAliveMessage), 1u);
    sync();
    sync();
    EXPECT_EQ(log.count(TASK_BACKMON, BackMon::kAliveMessage), 3u);
    EXPECT_TRUE(reportedCodes().empty());
}

TEST_F(BitTest, StopAnswersReadyReportsAndEndsTheLoop)
{
    ASSERT_EQ(bit->putQueue(new CMF_Command_VAR(BackMon::kStopMessage)), 0);
    ASSERT_TRUE(eventually([&] { return !bit->isRunning(); }));
    // The 1070 is the start-up announcement, the 1075 the answer to the stop message.
    const std::vector<std::pair<TASK_ID, uint32_t>> expected = {{TASK_BACKMON, 1070}, {TASK_BACKMON, 1075}};
    EXPECT_EQ(log.entries(), expected);
    EXPECT_EQ(reportedCodes(), std::vector<int>{Bit::kErrorExiting});
}

TEST_F(BitTest, MessagesAreCheckedOrReported)
{
    struct Case {
        uint32_t id;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {Bit::kMemoryCheckMessage, {}},
        {4242, {Bit::kErrorInvalidMessage}},
        {BackMon::kResetMessage, {Bit::kErrorInvalidMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Reported codes pile up over the cases, so each case compares only the tail. For the last
        // one, before is 1 and the second code is checked.
        const size_t before = reportedCodes().size();
        ASSERT_EQ(bit->putQueue(new CMF_Command_VAR(c.id)), 0);
        sync();
        const std::vector<int> codes = reportedCodes();
        EXPECT_EQ(std::vector<int>(codes.begin() + static_cast<long>(before), codes.end()), c.codes);
    }
    EXPECT_TRUE(bit->isRunning());
}

TEST_F(BitTest, ShortReceiveIsReportedAndTheLoopGoesOn)
{
    // Sent straight to the kernel queue, past putQueue, so that the loop receives three bytes
    // instead of a whole message. The sync that follows shows that it still answers.
    const char partial[3] = {1, 2, 3};
    ASSERT_EQ(bit->get_task_msg_q_ptr()->send(partial, sizeof partial), 0);
    sync();
    EXPECT_EQ(reportedCodes(), std::vector<int>{Bit::kErrorShortReceive});
}

// The check must really write its word and read it back, not compare a
// value the compiler already knows.
TEST(BitMemoryCheck, WritesThePatternToTheWordItChecks)
{
    volatile uint32_t word = 0;
    EXPECT_TRUE(Bit::memoryCheck(word));
    EXPECT_EQ(word, Bit::kMemoryCheckPattern);
}

}  // namespace lmsx::bit_test
