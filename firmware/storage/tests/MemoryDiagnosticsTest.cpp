/*
 * Tests the partition checker and the memory usage monitors by what they print and count. The
 * checker tests build a partition in an arena, fragment it, in some cases overwrite a header or a
 * link, pass the bounds to memCheckSetup and then run memCheck in a spawned task, because a
 * failing check suspends its caller. Two atomics carry the outcome from that task back to the
 * test. The monitor tests allocate from the system partition instead and compare the reported
 * deltas with the change in used bytes measured around each allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TrackingLogState.h"
#include "storage/MemoryCheck.h"
#include "storage/MemoryMonitor.h"
#include "storage/MemorySentinel.h"
#include "vxworks/console.h"
#include "vxworks/kernelCore.h"
#include "vxworks/taskLib.h"

using namespace lmsx;

namespace {

// A partition over an arena of this test's own, with bounds that hold the
// arena and the partition object.
class Partition {
public:
    // arena_ is built before the body runs, although it is declared last, so its storage is ready
    // for memPartCreate.
    explicit Partition(size_t bytes) : arena_(bytes)
    {
        id = memPartCreate(arena_.data(), static_cast<unsigned>(arena_.size()));
        auto object = reinterpret_cast<uintptr_t>(id);
        low = std::min(reinterpret_cast<uintptr_t>(arena_.data()), object);
        // The partition object may lie below, inside or above the arena, so the bounds stretch to
        // cover both. The 4096 bytes are an allowance for the object, whose size is not asked for
        // here.
        high = std::max(reinterpret_cast<uintptr_t>(arena_.data()) + arena_.size(), object + 4096);
    }
    // Allocates count blocks and frees every other one, leaving count/2 free blocks apart.
    std::vector<void*> fragment(size_t count, unsigned size)
    {
        std::vector<void*> blocks;
        // All blocks are allocated before the first is freed; otherwise a later allocation could
        // reuse a freed one and spoil the pattern.
        for (size_t i = 0; i < count; ++i) {
            blocks.push_back(memPartAlloc(id, size));
        }
        // Even indexes are freed and odd ones stay allocated: with count 6, blocks 0, 2 and 4 go
        // free while 1, 3 and 5 keep them from merging.
        for (size_t i = 0; i < count; i += 2) {
            memPartFree(id, static_cast<char*>(blocks[i]));
        }
        // Freed blocks stay in the result, since the damage cases write to their free-list links
        // through these pointers.
        return blocks;
    }
    char* arenaStart() { return arena_.data(); }

    PART_ID id = nullptr;
    // Lower and upper address that tests hand to memCheckSetup as the region pointers must lie in.
    uintptr_t low = 0;
    uintptr_t high = 0;

private:
    // Backs the partition for its whole life; resizing it could move the memory that id still
    // refers to.
    std::vector<char> arena_;
};

// Polls every 5 ms for at most 2000 rounds, so it gives up after roughly ten seconds. The
// condition is evaluated once more at the end, so it must stay true once met.
bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Written by the spawned task and polled by the test thread, hence atomic.
std::atomic<bool> checkReturned{false};
std::atomic<int32_t> checkResult{0};

int checkingTask()
{
    // The result is stored before the flag is raised, so a test that sees checkReturned also sees
    // the matching checkResult. The name and number reappear in the expected failure text.
    checkResult = memCheck("CheckTask", 42);
    checkReturned = true;
    return 0;
}

class MemoryCheckTest : public ::testing::Test {
protected:
    ConsoleCapture console;

    // The partition under test is a local of the test body and is gone by now, so the checker must
    // not keep its id.
    void TearDown() override { memCheckSetup(nullptr, 0, 0x4000000); }

    bool printed(const std::string& text) const { return console.text().find(text) != std::string::npos; }

    // Runs memCheck in a task of its own, which a failing check suspends.
    // Gives whether the task halted; a halted task is resumed and let finish.
    bool checkHalts()
    {
        // Cleared before the spawn; a true left by an earlier run would look like this task
        // returning.
        checkReturned = false;
        // Only text after this offset counts, so a halt message from an earlier check in the same
        // test is not taken for this one.
        const size_t seen = console.text().size();
        auto haltPrinted = [this, seen] { return console.text().find("Halting task.", seen) != std::string::npos; };
        int tid = taskSpawn("tMemCheck", 100, 0, 64 * 1024, checkingTask);
        EXPECT_NE(tid, ERROR);
        // Either outcome ends the wait. The last operand tells them apart: a check that returned,
        // or a wait that timed out without a halt message, must not count as halted.
        bool halted = waitFor([&] { return haltPrinted() || checkReturned; }) && !checkReturned;
        if (halted) {
            // The task suspends itself after the message: resumed before, it would halt for good.
            EXPECT_TRUE(waitFor([tid] { return vxk::taskIsSuspendedForTest(tid); }));
            EXPECT_FALSE(checkReturned);
            taskResume(tid);
        }
        // Waiting for the return on both paths means memCheck has finished with the partition
        // before the caller changes or destroys it.
        EXPECT_TRUE(waitFor([] { return checkReturned.load(); }));
        return halted;
    }
};

TEST_F(MemoryCheckTest, HealthyPartitionPassesSilently)
{
    Partition p(1 << 20);
    p.fragment(20, 100);
    memCheckSetup(p.id, p.low, p.high);
    // Taken before the check, as an independent account of the same partition for the counters to
    // match.
    MEM_PART_STATS stats{};
    ASSERT_EQ(memPartInfoGet(p.id, &stats), OK);

    EXPECT_FALSE(checkHalts());
    EXPECT_EQ(checkResult, static_cast<int32_t>(stats.numBytesFree));
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(memcheck::errors, 0);
    EXPECT_EQ(memcheck::totalFreeNodes, stats.numBlocksFree);
    EXPECT_GT(memcheck::largestFree, stats.maxBlockSizeFree);
    // Allocations are carved from the top of the free space, so every allocated block follows a free one.
    EXPECT_EQ(memcheck::totalAlloc, stats.numBytesAlloc);
    EXPECT_EQ(memcheck::totalAllocNodes, stats.numBlocksAlloc);
    EXPECT_GT(memcheck::largestAlloc, 100u);
}

TEST_F(MemoryCheckTest, PointersOutsideTheBoundsHaltTheTask)
{
    Partition p(1 << 16);
    p.fragment(6, 64);
    // The upper bound is 64 MiB, and the test relies on the arena and the partition object lying
    // outside that range. The partition is undamaged; only the bounds make it fail.
    memCheckSetup(p.id, 0, 0x4000000);
    EXPECT_TRUE(checkHalts());
    EXPECT_TRUE(printed("Memory Partition: Pointer"));
    EXPECT_TRUE(printed("Node: Pointer"));
    EXPECT_TRUE(printed("not in memory region"));
    EXPECT_TRUE(printed("Memory check CheckTask (42) failed with"));

    ConsoleCapture again;
    // With an upper bound of UINTPTR_MAX no address is too high, so the same partition now passes.
    memCheckSetup(p.id, 0, UINTPTR_MAX);
    EXPECT_FALSE(checkHalts());
    EXPECT_EQ(again.text(), "");
}

// Formats with fewer than three %p work too, because snprintf ignores surplus arguments.
std::string pointerText(const char* format, const void* a, const void* b = nullptr, const void* c = nullptr)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A stray write into the header before block 3 (allocated): the blocks stop
// holding together there, and that is the one error; the free list, which the
// write left alone, is still walked whole. Allocations are carved from the
// top, so block 4 lies just below block 3 and block 5 below that; a header
// starts 16 bytes before its block, with the link to the header before it.
TEST_F(MemoryCheckTest, DamagedBlockHeaderIsTheOneErrorReported)
{
    const struct {
        const char* what;
        void (*damage)(const std::vector<void*>& blocks);
        size_t linked;  // the block the damaged header names as the one before
    } cases[] = {
        {"size word", [](const std::vector<void*>& b) { static_cast<char*>(b[3])[-8] ^= 0x5A; }, 4},
        {"link to the block before",
         [](const std::vector<void*>& b) { static_cast<char**>(b[3])[-2] = static_cast<char*>(b[5]) - 16; }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Partition p(1 << 16);
        std::vector<void*> blocks = p.fragment(6, 64);
        // Flipping bits with 0x5A is sure to change the byte at the start of the size word. The
        // other case stores the address of block 5's header, 16 bytes before the block, so the
        // link skips block 4.
        c.damage(blocks);
        memCheckSetup(p.id, p.low, p.high);
        const size_t seen = console.text().size();
        EXPECT_TRUE(checkHalts());
        // Compares the whole output of this run, so a further message would fail the test. A
        // damaged size word leaves the link naming block 4, the same as last; the damaged link
        // shows block 5 against block 4.
        EXPECT_EQ(console.text().substr(seen),
                  pointerText("mem list broken  current: %p, curr->prev: %p, last: %p\n", blocks[3],
                              blocks[c.linked], blocks[4]) +
                      "Memory check CheckTask (42) failed with 1 error(s). Halting task.\n");
        EXPECT_EQ(memcheck::errors, 1);
    }
}

// Free-list links a stray write changed. fragment(6, 64) leaves blocks 0, 2
// and 4 free, each on the list with its next and back links at the start of
// its memory; the list runs 4, 2, 0, then the partition's remaining free
// space, which lies below all six blocks and is the list's last node.
TEST_F(MemoryCheckTest, DamagedFreeListIsReported)
{
    struct Case {
        const char* what;
        void (*damage)(const std::vector<void*>& blocks);
        // Builds the texts to look for from the addresses of this run; last is the list's final
        // node before the damage.
        std::vector<std::string> (*messages)(const std::vector<void*>& blocks, const void* last);
    };
    const Case cases[] = {
        {"list cut short",
         [](const std::vector<void*>& b) { static_cast<void**>(b[2])[0] = nullptr; },
         [](const std::vector<void*>& b, const void* last) {
             // The walk now goes 4, 2 and ends, so the header's last pointer disagrees with block
             // 2, and block 0 is free without being on the list.
             return std::vector<std::string>{
                 pointerText("List header last pointer %p does not point to last node %p\n", last, b[2]),
                 pointerText("Free block %p not found in free node list.\n", b[0])};
         }},
        {"allocated block on the list",
         [](const std::vector<void*>& b) {
             // Block 4 now leads to allocated block 3, whose first 16 bytes are zeroed so that its
             // next link is null. The walk ends there and misses blocks 2 and 0.
             static_cast<void**>(b[4])[0] = b[3];
             std::memset(b[3], 0, 16);
         },
         [](const std::vector<void*>& b, const void* last) {
             return std::vector<std::string>{
                 pointerText(" Node %p: Marked as used.\n", b[3]),
                 pointerText("List header last pointer %p does not point to last node %p\n", last, b[3]),
                 pointerText("Free block %p not found in free node list.\n", b[2]),
                 pointerText("Free block %p not found in free node list.\n", b[0])};
         }},
        {"back link changed", [](const std::vector<void*>& b) { static_cast<void**>(b[2])[1] = b[0]; },
         [](const std::vector<void*>&, const void*) {
             // The next links are intact, so each node is still reached; only block 2's back link,
             // naming 0 instead of 4, is wrong.
             return std::vector<std::string>{"Memory check CheckTask (42) failed with 1 error(s). Halting task.\n"};
         }},
        {"first node links back", [](const std::vector<void*>& b) { static_cast<void**>(b[4])[1] = b[2]; },
         [](const std::vector<void*>&, const void*) {
             // Block 4 heads the list and has no node before it, so a back link to block 2 is the
             // single error.
             return std::vector<std::string>{"Memory check CheckTask (42) failed with 1 error(s). Halting task.\n"};
         }},
        {"link out of the partition",
         [](const std::vector<void*>& b) { static_cast<void**>(b[2])[0] = reinterpret_cast<void*>(0x1000); },
         [](const std::vector<void*>&, const void*) {
             // Matched in two pieces, leaving out the addresses printed between and after them.
             return std::vector<std::string>{"Node: Pointer ", " not in memory region ("};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t seen = console.text().size();
        Partition p(1 << 16);
        std::vector<void*> blocks = p.fragment(6, 64);
        // The remaining free space: the lowest block, the list's last node.
        const void* last = nullptr;
        // Captures nothing and hands the address out through context. Returning false stops the
        // walk at its first block, the lowest.
        auto lowest = [](const MEM_BLOCK_INFO& block, void* context) {
            *static_cast<const void**>(context) = block.address;
            return false;
        };
        ASSERT_EQ(memPartWalk(p.id, lowest, &last), OK);
        c.damage(blocks);
        memCheckSetup(p.id, p.low, p.high);
        EXPECT_TRUE(checkHalts());
        // Each text must occur somewhere in this case's output; unlike the header test, other
        // messages may appear beside it.
        for (const std::string& message : c.messages(blocks, last)) {
            const std::string text = console.text().substr(seen);
            EXPECT_NE(text.find(message), std::string::npos) << message << "\nin\n" << text;
        }
    }
}

TEST_F(MemoryCheckTest, FreeListWalkStopsAfter2500Nodes)
{
    Partition p(1 << 20);
    // Allocates 5010 blocks and frees 2505 of them, enough to pass the limit of 2500 even without
    // the remaining free space.
    p.fragment(2 * memcheck::MAX_FREE_NODES + 10, 16);
    memCheckSetup(p.id, p.low, p.high);
    EXPECT_TRUE(checkHalts());
    EXPECT_TRUE(printed("Detected more than 2500 memory nodes.\n"));
    EXPECT_EQ(memcheck::totalFreeNodes, memcheck::MAX_FREE_NODES);
}

TEST_F(MemoryCheckTest, BlockWalkGivesUpAfter25000BlocksWithoutAnError)
{
    Partition p(4 << 20);
    // 25005 blocks stay allocated, five more than the walk will count.
    for (uint32_t i = 0; i < memcheck::MAX_BLOCKS + 5; ++i) {
        ASSERT_NE(memPartAlloc(p.id, 16), nullptr);
    }
    memCheckSetup(p.id, p.low, p.high);
    // Reaching this limit prints a message but is no error, so the task returns with a result; the
    // free-list limit above does halt it.
    EXPECT_FALSE(checkHalts());
    EXPECT_GT(checkResult, 0);
    EXPECT_TRUE(printed("Detected more than 25000 memory blocks. Aborting.\n"));
    EXPECT_EQ(memcheck::errors, 0);
    EXPECT_EQ(memcheck::totalAllocNodes, memcheck::MAX_BLOCKS);
}

TEST_F(MemoryCheckTest, ShellTestChecksTheSystemPartition)
{
    int32_t free = memCheckTest();
    EXPECT_GT(free, 0);
    EXPECT_EQ(memcheck::errors, 0);
    const std::string text = console.text();
    size_t first = text.find("Allocated 16 bytes at ");
    ASSERT_NE(first, std::string::npos);
    // Searching from one past the first match requires a second, separate allocation message.
    EXPECT_NE(text.find("Allocated 16 bytes at ", first + 1), std::string::npos);
}

class MemoryMonitorTest : public ::testing::Test {
protected:
    TrackingLogState log;
    ConsoleCapture console;
    // Blocks stay allocated until TearDown, so their use still shows while a test compares deltas.
    std::vector<char*> blocks;

    void TearDown() override
    {
        for (char* b : blocks) {
            memPartFree(memSysPartId, b);
        }
    }
    // Allocates from the system partition and gives the change in used bytes.
    int32_t allocate(unsigned bytes)
    {
        // The change is measured, not assumed to equal bytes, because a block can take more from
        // the partition than was asked for.
        uint32_t free0 = 0, used0 = 0, free1 = 0, used1 = 0;
        QueryMemoryUsage(free0, used0);
        blocks.push_back(static_cast<char*>(memPartAlloc(memSysPartId, bytes)));
        QueryMemoryUsage(free1, used1);
        return static_cast<int32_t>(used1 - used0);
    }
};

TEST_F(MemoryMonitorTest, DeltasAccumulateOverMonitoringPeriods)
{
    MemoryMonitor m;
    MemoryMonitor next;
    // Instance numbers follow construction order, so nothing may create a monitor between these
    // two.
    EXPECT_EQ(next.GetInstanceID(), m.GetInstanceID() + 1);
    EXPECT_EQ(m.IsMonitoring(), 0);
    EXPECT_EQ(m.RestartMonitor(), OK);
    int32_t first = allocate(1000);
    EXPECT_EQ(m.GetDeltaBytesUsed(), first);
    EXPECT_EQ(m.GetDeltaBytesFree(), -first);
    m.StopMonitor();
    allocate(5000);  // not monitored
    // Starting again keeps the earlier total: the result is first + second, without the 5000 bytes
    // allocated while stopped.
    m.StartMonitor();
    int32_t second = allocate(200);
    m.StopMonitor();
    int32_t deltaFree = 0, deltaUsed = 0;
    EXPECT_EQ(m.GetDeltaBytes(deltaFree, deltaUsed), OK);
    EXPECT_EQ(deltaUsed, first + second);
    EXPECT_EQ(deltaFree, -(first + second));

    m.ClearMonitor();
    EXPECT_EQ(m.GetDeltaBytesUsed(), 0);
    m.RestartMonitor();
    allocate(64);
    // Reset has to do two things here: stop a running monitor and drop the change from the 64-byte
    // allocation.
    m.ResetMonitor();
    EXPECT_EQ(m.IsMonitoring(), 0);
    EXPECT_EQ(m.GetDeltaBytesUsed(), 0);

    uint32_t free = 0, used = 0;
    // No allocation happens between these calls, so the single getters must agree with the pair.
    EXPECT_EQ(m.GetActiveBytes(free, used), OK);
    EXPECT_EQ(m.GetActiveBytesUsed(), used);
    EXPECT_EQ(m.GetActiveBytesFree(), free);
}

TEST_F(MemoryMonitorTest, SentinelReportsOnlyChangesUnlessForced)
{
    // Both masks admit the sentinel's entries, so the empty console below means no change was
    // found, not that output was filtered.
    TrackingLogAddClassMask(TRACK_MEMORY);
    TrackingLogAddTypeMask(TRACK_DEBUG);
    MemorySentinel sentinel("Probe", false);
    sentinel.ShowDeltas("Quiet", false);
    EXPECT_EQ(console.text(), "");

    int32_t grown = allocate(300);
    // A number is printed as Index=7, while a string is printed as it stands.
    sentinel.ShowDeltas(7, false);
    const std::string text = console.text();
    EXPECT_NE(text.find("DEBUG {MEMORY} Sentinel(Probe @ Index=7) DETECTED MEMORY CHANGE\n  Free<"), std::string::npos)
        << text;
    char delta[64];
    // This is the first change reported, so the total and the last delta are equal. Values are
    // padded to eight digits: 304 would print as 00000304.
    std::snprintf(delta, sizeof delta, "DeltaUsed<%08d> LastDelta<%08d>\n", grown, grown);
    EXPECT_NE(text.find(delta), std::string::npos) << text;

    // Used bytes have not moved since the last report, so nothing is printed although the total is
    // still above zero.
    sentinel.ShowDeltas("Again", false);
    EXPECT_EQ(console.text(), text);
    // Forcing prints a status even without a change, with a last delta of zero.
    sentinel.ShowDeltas("Forced", true);
    EXPECT_NE(console.text().find("Sentinel(Probe @ Forced) MEMORY STATUS"), std::string::npos);
    EXPECT_NE(console.text().find("LastDelta<00000000>"), std::string::npos);
}

TEST_F(MemoryMonitorTest, SentinelReportsAtDestructionWhenAsked)
{
    TrackingLogShowDebug();
    // Opens each class bit, so the missing Quiet text must come from its false flag. Each sentinel
    // is destroyed at the end of its own braces, before the console is read.
    tl_EntryClassMask = 0xFFFFFFFFu;
    { MemorySentinel quiet("Quiet", false); }
    { MemorySentinel loud("Loud", true); }
    EXPECT_EQ(console.text().find("Quiet"), std::string::npos);
    EXPECT_NE(console.text().find("Sentinel(Loud @ Destructor) MEMORY STATUS"), std::string::npos);
}

TEST_F(MemoryMonitorTest, ShellCommandsShowTheShellSentinel)
{
    // Cleared first, so the mask checks below show that the shell commands turn on exactly these
    // bits.
    tl_EntryClassMask = 0;
    tl_EntryTypeMask = 0;
    // Resetting before the allocation makes grown the whole change that MMInfo has to show.
    EXPECT_EQ(MMReset(), 0);
    int32_t grown = allocate(128);
    EXPECT_EQ(MMInfo(), 0);
    EXPECT_EQ(tl_EntryClassMask, uint32_t{TRACK_MEMORY});
    EXPECT_EQ(tl_EntryTypeMask, uint32_t{TRACK_DEBUG});
    char expected[64];
    std::snprintf(expected, sizeof expected, "DeltaUsed<%08d> LastDelta<%08d>", grown, grown);
    EXPECT_NE(console.text().find("Sentinel(Shell @ Prompt) MEMORY STATUS"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find(expected), std::string::npos) << console.text();
}

}  // namespace
