// Message queues: order, full and empty queues with and without waiting,
// message sizes, deletion and deleted receivers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "KernelTestSupport.h"

namespace {

// Sends the int as its raw bytes, so the queue must take messages of at least sizeof(int). By
// default it does not wait and adds the message at the tail.
STATUS sendInt(MSG_Q_ID q, int value, int timeout = NO_WAIT, int priority = MSG_PRI_NORMAL)
{
    return msgQSend(q, reinterpret_cast<const char*>(&value), sizeof value, timeout, priority);
}

// Puts the value and the outcome in one int. A failed receive gives -1000 + ERROR, which is -1001,
// and a message of the wrong length gives -1000 plus that length. The tests send only values from
// 0 up, so the two cannot be confused.
int receiveInt(MSG_Q_ID q, int timeout = NO_WAIT)
{
    int value = -1;
    int n = msgQReceive(q, reinterpret_cast<char*>(&value), sizeof value, timeout);
    return n == static_cast<int>(sizeof value) ? value : -1000 + n;
}

TEST(MsgQueueTest, CreationRefusesBadSizes)
{
    // A queue needs room for at least one message, and its message length may not be negative.
    EXPECT_EQ(msgQCreate(0, 4, MSG_Q_FIFO), nullptr);
    EXPECT_EQ(msgQCreate(4, -1, MSG_Q_FIFO), nullptr);
}

TEST(MsgQueueTest, DeliversInOrderWithUrgentMessagesFirst)
{
    ktest::Queue q(msgQCreate(10, sizeof(int), MSG_Q_FIFO));
    ASSERT_EQ(sendInt(q, 1), OK);
    ASSERT_EQ(sendInt(q, 2), OK);
    // An urgent message goes to the head: after 1 and 2 the queue reads 3, 1, 2, and the normal 4
    // then joins at the tail.
    ASSERT_EQ(sendInt(q, 3, NO_WAIT, MSG_PRI_URGENT), OK);
    ASSERT_EQ(sendInt(q, 4), OK);
    EXPECT_EQ(msgQNumMsgs(q), 4);
    for (int expected : {3, 1, 2, 4}) {
        EXPECT_EQ(receiveInt(q), expected);
    }
    EXPECT_EQ(msgQNumMsgs(q), 0);
}

TEST(MsgQueueTest, CarriesPointerSizedEntries)
{
    ktest::Queue q(msgQCreate(100, sizeof(void*), MSG_Q_FIFO));
    std::string payload = "message 1329";
    // The message is the pointer's own bytes, not the text. The string must therefore stay alive
    // until the receiver has used the pointer.
    void* sent = &payload;
    ASSERT_EQ(msgQSend(q, reinterpret_cast<char*>(&sent), sizeof sent, WAIT_FOREVER, MSG_PRI_NORMAL), OK);
    void* received = nullptr;
    EXPECT_EQ(msgQReceive(q, reinterpret_cast<char*>(&received), sizeof received, WAIT_FOREVER),
              static_cast<int>(sizeof(void*)));
    EXPECT_EQ(received, sent);
}

TEST(MsgQueueTest, MessageSizesAreChecked)
{
    ktest::Queue q(msgQCreate(4, 8, MSG_Q_FIFO));
    EXPECT_EQ(msgQSend(q, "123456789", 9, NO_WAIT, MSG_PRI_NORMAL), ERROR);  // longer than the queue takes
    // A null buffer is refused when the length says there are bytes to copy.
    EXPECT_EQ(msgQSend(q, nullptr, 3, NO_WAIT, MSG_PRI_NORMAL), ERROR);
    ASSERT_EQ(msgQSend(q, "12345678", 8, NO_WAIT, MSG_PRI_NORMAL), OK);
    char small[3] = {};
    EXPECT_EQ(msgQReceive(q, small, sizeof small, NO_WAIT), 3);  // cut to the buffer
    EXPECT_EQ(std::string(small, 3), "123");
    // An empty message is valid and is received with length 0. That also shows the five bytes cut
    // off above were dropped, since otherwise they would arrive here.
    ASSERT_EQ(msgQSend(q, "", 0, NO_WAIT, MSG_PRI_NORMAL), OK);
    char any[8];
    EXPECT_EQ(msgQReceive(q, any, sizeof any, NO_WAIT), 0);
}

TEST(MsgQueueTest, FullQueueRefusesNoWaitSends)
{
    ktest::Queue q(msgQCreate(2, sizeof(int), MSG_Q_FIFO));
    EXPECT_EQ(sendInt(q, 1), OK);
    EXPECT_EQ(sendInt(q, 2), OK);
    EXPECT_EQ(sendInt(q, 3), ERROR);
    // Urgency changes the place in the queue, not its capacity: a full queue refuses this one too.
    EXPECT_EQ(sendInt(q, 3, NO_WAIT, MSG_PRI_URGENT), ERROR);
    EXPECT_EQ(msgQNumMsgs(q), 2);
    // The two messages accepted come out unchanged, so the refused sends left nothing behind.
    EXPECT_EQ(receiveInt(q), 1);
    EXPECT_EQ(receiveInt(q), 2);
}

TEST(MsgQueueTest, WaitingSenderPostsWhenRoomIsMade)
{
    ktest::Queue q(msgQCreate(2, sizeof(int), MSG_Q_FIFO));
    ASSERT_EQ(sendInt(q, 1), OK);
    ASSERT_EQ(sendInt(q, 2), OK);
    // Starts at 1, which is neither OK nor ERROR, so the check below cannot pass before the send
    // has returned.
    std::atomic<STATUS> result{1};
    // Declared after the queue and the result its task uses, so it is destroyed before them.
    ktest::Tasks tasks;
    int sender = tasks.spawn([&] { result = sendInt(q, 3, WAIT_FOREVER); });
    // Room may be made only once the sender is really waiting; otherwise the send might find a
    // free place and the test would not cover the wait.
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(sender); }));
    EXPECT_EQ(msgQNumMsgs(q), 2);

    // Frees one place, which the waiting sender fills. The count therefore returns to 2, and 3
    // comes out behind the older 2.
    EXPECT_EQ(receiveInt(q), 1);
    EXPECT_TRUE(ktest::eventually([&] { return result.load() == OK; }));
    EXPECT_EQ(msgQNumMsgs(q), 2);
    EXPECT_EQ(receiveInt(q), 2);
    EXPECT_EQ(receiveInt(q), 3);
}

TEST(MsgQueueTest, EmptyQueueRefusesNoWaitReceives)
{
    ktest::Queue q(msgQCreate(2, sizeof(int), MSG_Q_FIFO));
    char buffer[sizeof(int)];
    EXPECT_EQ(msgQReceive(q, buffer, sizeof buffer, NO_WAIT), ERROR);
}

TEST(MsgQueueTest, WaitingReceiverGetsTheNextMessage)
{
    ktest::Queue q(msgQCreate(2, sizeof(int), MSG_Q_FIFO));
    std::atomic<int> received{0};
    ktest::Tasks tasks;
    int receiver = tasks.spawn([&] { received = receiveInt(q, WAIT_FOREVER); });
    // Without this wait the message could be queued before the receiver blocks, and the hand-over
    // to a waiting task would go untested.
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(receiver); }));

    EXPECT_EQ(sendInt(q, 42), OK);
    EXPECT_TRUE(ktest::eventually([&] { return received.load() == 42; }));
    EXPECT_EQ(msgQNumMsgs(q), 0);
}

TEST(MsgQueueTest, DeletionReleasesWaitersWithError)
{
    // To make a task wait, the receiver needs an empty queue and the sender a full one, hence the
    // fill flag. The receiver's lambda turns the -1001 of a failed receive back into ERROR, so
    // both cases are checked alike.
    const struct {
        const char* what;
        bool fill;
        std::function<int(MSG_Q_ID)> wait;
    } cases[] = {
        {"receiver", false, [](MSG_Q_ID q) { return receiveInt(q, WAIT_FOREVER) == -1000 + ERROR ? ERROR : OK; }},
        {"sender", true, [](MSG_Q_ID q) { return sendInt(q, 9, WAIT_FOREVER); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Held as a plain id, because the test deletes the queue itself. With room for one
        // message, a single send fills it.
        MSG_Q_ID q = msgQCreate(1, sizeof(int), MSG_Q_FIFO);
        if (c.fill) {
            ASSERT_EQ(sendInt(q, 1), OK);
        }
        std::atomic<int> result{1};
        ktest::Tasks tasks;
        int waiter = tasks.spawn([&] { result = c.wait(q); });
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(waiter); }));

        EXPECT_EQ(msgQDelete(q), OK);
        EXPECT_TRUE(ktest::eventually([&] { return result.load() == ERROR; }));
        // The deleted id is refused by later calls as well, not just by the one that was waiting.
        EXPECT_EQ(msgQNumMsgs(q), ERROR);
        EXPECT_EQ(sendInt(q, 2), ERROR);
    }
}

TEST(MsgQueueTest, DeletedReceiverLosesNoMessage)
{
    ktest::Queue q(msgQCreate(2, sizeof(int), MSG_Q_FIFO));
    ktest::Tasks tasks;
    int receiver = tasks.spawn([&] { receiveInt(q, WAIT_FOREVER); });
    ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(receiver); }));
    // The deleted task must also leave the queue's list of waiters. If it stayed there, the
    // message sent next could be handed to a task that no longer exists.
    ASSERT_EQ(taskDelete(receiver), OK);

    EXPECT_EQ(sendInt(q, 7), OK);
    EXPECT_EQ(msgQNumMsgs(q), 1);
    EXPECT_EQ(receiveInt(q), 7);
}

// The message and the deletion reach the blocked receiver at once: it may
// leave while the wake-up owed to it is still on its way, and no message may
// be lost either way (the sanitizer builds also see the waiter outlive the
// signal).
TEST(MsgQueueTest, ReceiverDeletedAsAMessageReachesItLosesNoMessage)
{
    // An even number of rounds, so sending first and deleting first get 50 turns each.
    constexpr int kRounds = 100;
    ktest::Queue q(msgQCreate(2, sizeof(int), MSG_Q_FIFO));
    for (int round = 0; round < kRounds; ++round) {
        // Rounds count from 0, so -1 cannot be mistaken for a message received.
        std::atomic<int> received{-1};
        ktest::Tasks tasks;
        int receiver = tasks.spawn([&] { received = receiveInt(q, WAIT_FOREVER); });
        ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(receiver); }));
        // Each goes first in turn (the other starts a thread first). The
        // deletion fails when the receiver has already ended with the message.
        const bool sendFirst = round % 2 == 0;
        std::thread second([&] { sendFirst ? taskDelete(receiver) : sendInt(q, round); });
        sendFirst ? sendInt(q, round) : taskDelete(receiver);
        second.join();
        // The message ends in one of two places: with the receiver, or still in the queue, where
        // it is fetched here. Fetching it also leaves the queue empty, which the next round needs
        // for its receiver to block.
        if (received != round) {
            ASSERT_EQ(receiveInt(q), round) << "round " << round;
        }
        ASSERT_EQ(msgQNumMsgs(q), 0) << "round " << round;
    }
}

TEST(MsgQueueTest, ManyProducersOneConsumer)
{
    // Five places for 900 messages, so the producers run into a full queue and have to wait.
    ktest::Queue q(msgQCreate(5, sizeof(int), MSG_Q_FIFO));
    const int producers = 3;
    const int each = 300;
    ktest::Tasks tasks;
    for (int p = 0; p < producers; ++p) {
        // The producer number is captured by value, because the loop goes on changing it while the
        // task runs.
        tasks.spawn([&, p] {
            for (int i = 0; i < each; ++i) {
                // The value carries its sender: 650 is 2 * 300 + 50, message 50 of producer 2, and
                // dividing by 300 gives the 2 back.
                sendInt(q, p * each + i, WAIT_FOREVER);
            }
        });
    }
    std::vector<int> lastOf(producers, -1);
    bool inOrder = true;
    for (int n = 0; n < producers * each; ++n) {
        // Waits at most a minute for each message, so a lost one fails the test instead of hanging
        // it.
        int value = receiveInt(q, msToTicks(60000));
        // Must come before the division below: a failed receive is negative and would index
        // outside the array.
        ASSERT_GE(value, 0) << "message " << n;
        int p = value / each;
        // Only the order within one producer is checked, as the producers may interleave freely.
        // The start value of -1 lets the first message, 0, count as in order.
        inOrder = inOrder && value > lastOf[p];  // each producer's messages keep their order
        lastOf[p] = value;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(msgQNumMsgs(q), 0);
}

}  // namespace
