// The inspection log's queue: what each strategy keeps when more entries
// arrive than it holds, locking, the selective flush and popping order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bindings/InspLogQueue.h"

namespace {

using lmsx::InspectionData;
using lmsx::InspLogQueue;

// Fills queues with entries that differ only in their inspection number, then empties them to see
// which numbers stayed and in what order. Each strategy is pushed past its capacity, locked or
// flushed; push and pop answer 0 on success, and a refused push answers -1. Draining consumes the
// queue, so the tests check its count and its full or locked state beforehand.
std::unique_ptr<InspectionData> logEntry(int32_t inspection)
{
    auto entry = std::make_unique<InspectionData>();
    entry->inspection_number = inspection;
    return entry;
}

// The inspection numbers of the entries, oldest first (the queue is emptied).
std::vector<int32_t> drainNumbers(InspLogQueue& queue)
{
    std::vector<int32_t> numbers;
    std::unique_ptr<InspectionData> entry;
    while (queue.pop(entry) == 0) {
        numbers.push_back(entry->inspection_number);
    }
    // The variable still held the last entry before the final pop, so a pop from an empty queue
    // has to clear it.
    EXPECT_EQ(entry, nullptr);
    return numbers;
}

// One strategy with what it should do once ten entries are in; kept lists the numbers left at the
// end, oldest first.
struct OverflowCase {
    int32_t strategy;
    std::vector<int> pushResults;  // of the 11th and 12th push
    std::vector<int32_t> kept;
    bool fullAfterTen;
};

class InspLogQueueOverflow : public testing::TestWithParam<OverflowCase> {};

TEST_P(InspLogQueueOverflow, TwelveEntriesIntoTen)
{
    const OverflowCase& c = GetParam();
    std::unique_ptr<InspLogQueue> queue = InspLogQueue::create(c.strategy, 10);
    EXPECT_EQ(queue->get_strategy(), c.strategy);
    for (int32_t n = 1; n <= 10; ++n) {
        EXPECT_EQ(queue->push(logEntry(n)), 0);
    }
    // Only the FIFO reports full at ten entries. The other two make room for a new entry and so do
    // not count as full.
    EXPECT_EQ(queue->is_full(), c.fullAfterTen);
    EXPECT_EQ(queue->push(logEntry(11)), c.pushResults[0]);
    EXPECT_EQ(queue->push(logEntry(12)), c.pushResults[1]);
    EXPECT_EQ(drainNumbers(*queue), c.kept);
    EXPECT_TRUE(queue->is_empty());
}

// The FIFO refuses 11 and 12 and keeps the oldest ten, while the ring drops 1 and 2 to take them
// in.
INSTANTIATE_TEST_SUITE_P(
    Strategies, InspLogQueueOverflow,
    testing::Values(OverflowCase{lmsx::LOGFIFO, {-1, -1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true},
                    OverflowCase{lmsx::LOGRing, {0, 0}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
                    // The five first stay; the sixth and seventh oldest make room.
                    OverflowCase{lmsx::LOGFIFORing, {0, 0}, {1, 2, 3, 4, 5, 8, 9, 10, 11, 12}, false}));

TEST(InspLogQueue, AnyOtherStrategyValueIsFifoRing)
{
    EXPECT_EQ(InspLogQueue::create(7, 10)->get_strategy(), lmsx::LOGFIFORing);
    EXPECT_EQ(InspLogQueue::create(-1, 10)->get_strategy(), lmsx::LOGFIFORing);
}

TEST(InspLogQueue, EveryStrategyRefusesWhileLocked)
{
    for (int32_t strategy : {lmsx::LOGFIFO, lmsx::LOGRing, lmsx::LOGFIFORing}) {
        std::unique_ptr<InspLogQueue> queue = InspLogQueue::create(strategy, 10);
        queue->push(logEntry(1));
        queue->lock_queue();
        EXPECT_TRUE(queue->is_locked());
        EXPECT_EQ(queue->push(logEntry(2)), -1) << strategy;
        queue->unlock_queue();
        EXPECT_EQ(queue->push(logEntry(3)), 0) << strategy;
        // Entry 2 was refused for good and does not turn up after unlocking; entry 1, pushed
        // before the lock, is still there.
        EXPECT_EQ(drainNumbers(*queue), (std::vector<int32_t>{1, 3})) << strategy;
    }
}

TEST(InspLogQueue, SelectiveFlushKeepsTheOthersInOrder)
{
    std::unique_ptr<InspLogQueue> queue = InspLogQueue::create(lmsx::LOGFIFO, 10);
    for (int32_t n : {5, 2, 5, 3, 5}) {
        queue->push(logEntry(n));
    }
    // The argument is an inspection number, not a count: the three entries numbered 5 go, wherever
    // they stand.
    queue->flush(5);
    EXPECT_EQ(queue->get_count(), 2);
    EXPECT_EQ(drainNumbers(*queue), (std::vector<int32_t>{2, 3}));
}

TEST(InspLogQueue, FlushEmptiesAndFreesRoom)
{
    std::unique_ptr<InspLogQueue> queue = InspLogQueue::create(lmsx::LOGFIFO, 2);
    queue->push(logEntry(1));
    queue->push(logEntry(2));
    // This refusal proves the queue was full, so the push after the flush shows that room was
    // freed.
    EXPECT_EQ(queue->push(logEntry(3)), -1);
    queue->flush();
    EXPECT_TRUE(queue->is_empty());
    EXPECT_EQ(queue->push(logEntry(4)), 0);
}

// With room for one entry there is no protected first part: entry 2 replaces entry 1, where a
// larger queue would keep its oldest.
TEST(InspLogQueue, FifoRingOfOneBehavesAsARing)
{
    std::unique_ptr<InspLogQueue> queue = InspLogQueue::create(lmsx::LOGFIFORing, 1);
    queue->push(logEntry(1));
    queue->push(logEntry(2));
    EXPECT_EQ(drainNumbers(*queue), (std::vector<int32_t>{2}));
}

}  // namespace
