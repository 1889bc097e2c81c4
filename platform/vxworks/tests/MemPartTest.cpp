// Memory partitions: placement, coalescing, figures and the consistency walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/console.h"
#include "vxworks/memPartLib.h"

namespace {

// Exercises a memory partition laid over a 64 KiB arena, comparing its reported figures and its
// consistency walk with the state recorded before the first allocation. Most tests allocate, free
// in some awkward order and then require that every figure has returned to that state, so a lost
// byte or an unmerged neighbour shows up as a difference. Others write straight into block headers
// and free-list links, and expect the walks or the free to report it. The last tests leave the
// arena and check partition creation, the system partition and the heap's usage figure.
constexpr unsigned kArena = 64 * 1024;

// Each test gets a new object and so a new arena and partition. Tests may therefore leave the
// partition damaged without affecting the next one.
class MemPart : public ::testing::Test {
protected:
    // Records the figures before the test body allocates anything, as expectFresh() compares
    // against them. A failed ASSERT here keeps the test body from running with a null partition.
    void SetUp() override
    {
        part = memPartCreate(arena.data(), kArena);
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(memPartInfoGet(part, &fresh), OK);
    }

    // Uses EXPECT because ASSERT returns without a value, which does not compile in a function
    // that returns one.
    MEM_PART_STATS stats()
    {
        MEM_PART_STATS s{};
        EXPECT_EQ(memPartInfoGet(part, &s), OK);
        return s;
    }

    // Every figure as it was before anything was allocated.
    void expectFresh()
    {
        MEM_PART_STATS s = stats();
        EXPECT_EQ(s.numBytesFree, fresh.numBytesFree);
        // A count of one proves that neighbours were merged: the byte total alone could match
        // while the space was still split into several blocks.
        EXPECT_EQ(s.numBlocksFree, 1u);
        EXPECT_EQ(s.maxBlockSizeFree, fresh.maxBlockSizeFree);
        EXPECT_EQ(s.numBytesAlloc, 0u);
        EXPECT_EQ(s.numBlocksAlloc, 0u);
        EXPECT_EQ(memPartWalk(part, nullptr, nullptr), OK);
    }

    // The block headers around user memory, as a stray write would reach them.
    char* headerOf(void* user) { return static_cast<char*>(user) - 16; }

    // The partition keeps its blocks inside this storage, so the vector must not be resized or
    // reassigned while part is in use.
    std::vector<char> arena = std::vector<char>(kArena);
    PART_ID part = nullptr;
    MEM_PART_STATS fresh{};
};

TEST_F(MemPart, FreshPartitionIsOneFreeBlock)
{
    EXPECT_EQ(fresh.numBlocksFree, 1u);
    EXPECT_EQ(fresh.numBlocksAlloc, 0u);
    // Allows less than 64 bytes of the arena to be lost to alignment and bookkeeping, so more than
    // 65472 of the 65536 bytes must be reported free.
    EXPECT_GT(fresh.numBytesFree, kArena - 64);
    EXPECT_LE(fresh.numBytesFree, kArena);
    // The two figures measure different things: the byte total counts block headers, while the
    // largest size is what a caller could request. They differ even with a single block.
    EXPECT_LT(fresh.maxBlockSizeFree, fresh.numBytesFree);
    EXPECT_EQ(memPartFindMax(part), static_cast<int>(fresh.maxBlockSizeFree));
    EXPECT_EQ(memPartWalk(part, nullptr, nullptr), OK);
}

TEST_F(MemPart, FreeingInAnyOrderCoalescesBackToOneBlock)
{
    // Each row lists indexes into blocks in the order they are freed. Between them the rows make a
    // block merge with a neighbour on one side, on both sides or on neither.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 3, 0, 2, 4}, {2, 0, 4, 1, 3}, {4, 0, 3, 1, 2},
    };
    for (const auto& order : orders) {
        std::vector<void*> blocks;
        for (unsigned size : {24u, 100u, 1u, 4000u, 333u}) {
            blocks.push_back(memPartAlloc(part, size));
            ASSERT_NE(blocks.back(), nullptr);
        }
        for (int i : order) {
            ASSERT_EQ(memPartFree(part, static_cast<char*>(blocks[i])), OK);
            // Walking after each free pins a broken merge to the step that caused it, before later
            // merges can hide it.
            ASSERT_EQ(memPartWalk(part, nullptr, nullptr), OK);
        }
        SCOPED_TRACE(::testing::PrintToString(order));
        expectFresh();
    }
}

TEST_F(MemPart, BlocksDoNotOverlapAndKeepTheirContents)
{
    // A fixed seed makes the sequence repeat, so a failure can be reproduced.
    std::mt19937 random(7);
    std::vector<std::pair<unsigned char*, unsigned>> live;
    for (int step = 0; step < 400; ++step) {
        // Frees on about one step in three, so live blocks pile up and the arena gets crowded.
        if (!live.empty() && random() % 3 == 0) {
            size_t i = random() % live.size();
            auto [p, size] = live[i];
            for (unsigned k = 0; k < size; ++k) {
                // The pattern depends on the block's size and the offset, modulo 256: a 300-byte
                // block starts with 44, 45, 46. Another block's bytes written over it would
                // usually not match.
                ASSERT_EQ(p[k], static_cast<unsigned char>(size + k)) << "block of " << size << " bytes changed";
            }
            ASSERT_EQ(memPartFree(part, reinterpret_cast<char*>(p)), OK);
            live.erase(live.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        unsigned size = 1 + random() % 700;
        auto p = static_cast<unsigned char*>(memPartAlloc(part, size));
        // A full or fragmented arena is expected here and is no failure; later steps free blocks
        // and make room again.
        if (p == nullptr) {
            continue;
        }
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        ASSERT_GE(p, reinterpret_cast<unsigned char*>(arena.data()));
        ASSERT_LE(p + size, reinterpret_cast<unsigned char*>(arena.data()) + kArena);
        for (unsigned k = 0; k < size; ++k) {
            p[k] = static_cast<unsigned char>(size + k);
        }
        live.emplace_back(p, size);
    }
    ASSERT_EQ(memPartWalk(part, nullptr, nullptr), OK);
    for (auto [p, size] : live) {
        ASSERT_EQ(memPartFree(part, reinterpret_cast<char*>(p)), OK);
    }
    expectFresh();
}

TEST_F(MemPart, AlignedAllocationsAreAlignedAndReturnEverything)
{
    // A small block first, so that the free block does not start on a large boundary.
    void* offset = memPartAlloc(part, 40);
    // Each block is freed before the next request, so every combination starts from the same
    // layout. Space split off to reach a boundary must be merged back, or expectFresh() fails at
    // the end.
    for (unsigned alignment : {1u, 8u, 16u, 32u, 64u, 256u, 4096u}) {
        for (unsigned size : {1u, 48u, 1000u}) {
            void* p = memPartAlignedAlloc(part, size, alignment);
            ASSERT_NE(p, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment << " " << size;
            // Fills the whole requested size, so that a block shorter than promised would spill
            // into its neighbour and be caught by the walk below.
            std::memset(p, 0xab, size);
            EXPECT_EQ(memPartWalk(part, nullptr, nullptr), OK) << alignment << " " << size;
            EXPECT_EQ(memPartFree(part, static_cast<char*>(p)), OK);
        }
    }
    memPartFree(part, static_cast<char*>(offset));
    expectFresh();
}

TEST_F(MemPart, RequestsThatCannotBeMetFail)
{
    // Alignments 0, 3 and 48 are not powers of two; 48 is included because it is still a multiple
    // of 16. The whole arena cannot be had because headers need room too. The last two sizes
    // overflow 32 bits once a header is added: 0xfffffff0 + 16 wraps to 0, which must not pass for
    // a tiny request.
    struct Case {
        unsigned size;
        unsigned alignment;
    } cases[] = {{16, 0}, {16, 3}, {16, 48}, {kArena, 16}, {0xfffffff0u, 16}, {0xffffffffu, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(memPartAlignedAlloc(part, c.size, c.alignment), nullptr) << c.size << " " << c.alignment;
    }
    EXPECT_EQ(memPartAlloc(nullptr, 16), nullptr);
    expectFresh();
}

TEST_F(MemPart, TheLargestFreeBlockCanBeAllocatedExactly)
{
    void* low = memPartAlloc(part, 5000);
    int largest = memPartFindMax(part);
    ASSERT_GT(largest, 0);
    // One byte more than the reported maximum must fail and exactly the maximum must succeed,
    // which pins the figure from both sides.
    EXPECT_EQ(memPartAlloc(part, static_cast<unsigned>(largest) + 1), nullptr);
    void* all = memPartAlloc(part, static_cast<unsigned>(largest));
    ASSERT_NE(all, nullptr);
    // Taking the largest block whole leaves no free remainder, so the maximum drops to 0 and even
    // one byte is refused.
    EXPECT_EQ(memPartFindMax(part), 0);
    EXPECT_EQ(memPartAlloc(part, 1), nullptr);
    memPartFree(part, static_cast<char*>(all));
    memPartFree(part, static_cast<char*>(low));
    expectFresh();
}

TEST_F(MemPart, FiguresFollowAllocations)
{
    std::vector<void*> blocks;
    for (unsigned size : {10u, 200u, 3000u}) {
        blocks.push_back(memPartAlloc(part, size));
    }
    MEM_PART_STATS s = stats();
    EXPECT_EQ(s.numBlocksAlloc, 3u);
    // Headers count as part of their blocks in both figures, so allocating moves bytes from one to
    // the other and the sum stays the same.
    EXPECT_EQ(s.numBytesAlloc + s.numBytesFree, fresh.numBytesFree);
    // 10 + 200 + 3000 = 3210 bytes were requested; headers and rounding can only add to that.
    EXPECT_GE(s.numBytesAlloc, 3210u);
    EXPECT_EQ(s.maxBlockSizeFree, static_cast<uint32_t>(memPartFindMax(part)));

    // A hole in the middle is a second free block; the largest stays the high one.
    memPartFree(part, static_cast<char*>(blocks[1]));
    s = stats();
    EXPECT_EQ(s.numBlocksAlloc, 2u);
    // The freed block lies between two allocated ones and has nothing to merge with, so it counts
    // beside the remaining free space.
    EXPECT_EQ(s.numBlocksFree, 2u);
    EXPECT_EQ(s.numBytesAlloc + s.numBytesFree, fresh.numBytesFree);
    for (void* p : {blocks[0], blocks[2]}) {
        memPartFree(part, static_cast<char*>(p));
    }
    expectFresh();
}

TEST_F(MemPart, BadFreesAreRefusedAndChangeNothing)
{
    char* a = static_cast<char*>(memPartAlloc(part, 64));
    char* b = static_cast<char*>(memPartAlloc(part, 64));
    char outside[32];
    // Block b still separates a from the rest of the free space, so a stays a free block of its
    // own. The double free below thus meets an intact header that is marked free.
    ASSERT_EQ(memPartFree(part, a), OK);
    MEM_PART_STATS before = stats();
    // The pointer 16 bytes into b is correctly aligned, so alignment alone cannot refuse it; what
    // would be its header is b's user data. The arena start is inside the arena but is not a
    // block's user memory.
    struct Case {
        const char* what;
        char* pointer;
    } cases[] = {{"double free", a}, {"inside a block", b + 16}, {"unaligned", b + 1}, {"outside the arena", outside},
                 {"arena start", arena.data()}};
    for (const Case& c : cases) {
        EXPECT_EQ(memPartFree(part, c.pointer), ERROR) << c.what;
    }
    MEM_PART_STATS after = stats();
    EXPECT_EQ(after.numBytesFree, before.numBytesFree);
    EXPECT_EQ(after.numBlocksAlloc, before.numBlocksAlloc);
    EXPECT_EQ(memPartWalk(part, nullptr, nullptr), OK);
    EXPECT_EQ(memPartFree(nullptr, b), ERROR);
    // Freeing b normally shows that the refused attempts on pointers into it left its header
    // usable.
    EXPECT_EQ(memPartFree(part, b), OK);
    expectFresh();
}

TEST_F(MemPart, AFreedBlockMergedIntoItsNeighbourCannotBeFreedAgain)
{
    char* a = static_cast<char*>(memPartAlloc(part, 64));
    char* b = static_cast<char*>(memPartAlloc(part, 64));
    char* c = static_cast<char*>(memPartAlloc(part, 64));
    // Freed while a and c are both allocated, b cannot merge yet; freeing a then joins the two.
    // One of the old headers now lies inside the merged block, and neither pointer may be accepted
    // again.
    ASSERT_EQ(memPartFree(part, b), OK);
    ASSERT_EQ(memPartFree(part, a), OK);  // a and b merge, in whichever direction
    EXPECT_EQ(memPartFree(part, a), ERROR);
    EXPECT_EQ(memPartFree(part, b), ERROR);
    EXPECT_EQ(memPartFree(part, c), OK);
    expectFresh();
}

TEST_F(MemPart, WalkVisitsEveryBlockInAddressOrder)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(memPartAlloc(part, 100));
    }
    memPartFree(part, static_cast<char*>(blocks[1]));

    std::vector<MEM_BLOCK_INFO> seen;
    // The walk takes a plain function pointer, so the lambda captures nothing and reaches its
    // vector through context.
    auto collect = [](const MEM_BLOCK_INFO& info, void* context) {
        static_cast<std::vector<MEM_BLOCK_INFO>*>(context)->push_back(info);
        return true;
    };
    ASSERT_EQ(memPartWalk(part, collect, &seen), OK);
    uint32_t total = 0;
    int freeCount = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        total += seen[i].size;
        freeCount += seen[i].free;
        if (i > 0) {
            // The address is the user pointer while the size includes the header, so adding them
            // gives the next block's user pointer. Equality means there is neither a gap nor an
            // overlap.
            EXPECT_EQ(static_cast<const char*>(seen[i - 1].address) + seen[i - 1].size, seen[i].address);
        }
    }
    EXPECT_EQ(total, fresh.numBytesFree);
    // The hole left by blocks[1] and the space never allocated.
    EXPECT_EQ(freeCount, 2);
    for (void* p : {blocks[0], blocks[2], blocks[3]}) {
        EXPECT_NE(std::find_if(seen.begin(), seen.end(), [p](const auto& b) { return b.address == p && !b.free; }), seen.end());
    }

    int visits = 0;
    // Returns true on the first visit and false on the second, which ends the walk. Stopping early
    // is not an error, so the result is still OK.
    auto stopAtTwo = [](const MEM_BLOCK_INFO&, void* context) { return ++*static_cast<int*>(context) < 2; };
    EXPECT_EQ(memPartWalk(part, stopAtTwo, &visits), OK);
    EXPECT_EQ(visits, 2);
}

TEST_F(MemPart, WalkReportsDamagedLinks)
{
    struct Case {
        const char* what;
        // Receives the header of the upper of the first two blocks, and the user memory of the
        // freed one. In a header the link to the previous block is at offset 0 and the size word
        // at offset 8, with the free flag in its lowest bit. A free block keeps its next and
        // previous list links in its first 16 user bytes.
        void (*damage)(char* secondHeader, char* freeNode);
    } cases[] = {
        {"overrun into the next header", [](char* h, char*) { std::memset(h, 0x5a, 16); }},
        {"previous-block link changed", [](char* h, char*) { *reinterpret_cast<uintptr_t*>(h) += 16; }},
        {"size word grown", [](char* h, char*) { *reinterpret_cast<uint32_t*>(h + 8) += 64; }},
        {"free flag set", [](char* h, char*) { *reinterpret_cast<uint32_t*>(h + 8) |= 1; }},
        {"free-list link into the void", [](char*, char* n) { *reinterpret_cast<uintptr_t*>(n) = 0x1000; }},
        {"free-list back link changed", [](char*, char* n) { *reinterpret_cast<uintptr_t*>(n + 8) = 0x1000; }},
    };
    for (const Case& c : cases) {
        // Despite its name this is a new, empty arena; each case needs its own because the damage
        // is never repaired.
        std::vector<char> copy(kArena);
        PART_ID damaged = memPartCreate(copy.data(), kArena);
        char* first = static_cast<char*>(memPartAlloc(damaged, 32));
        char* second = static_cast<char*>(memPartAlloc(damaged, 32));
        char* hole = static_cast<char*>(memPartAlloc(damaged, 32));
        // Keeps hole from merging with the remaining free space when it is freed, so its list
        // links stay at its own address.
        memPartAlloc(damaged, 32);
        memPartFree(damaged, hole);  // a free block with neighbours, on the free list
        ASSERT_EQ(memPartWalk(damaged, nullptr, nullptr), OK);
        // Blocks are carved from the top of the free block, so first lies just above second
        // and an overrun of second reaches first's header.
        char* victim = second < first ? first : second;
        c.damage(headerOf(victim), hole);
        EXPECT_EQ(memPartWalk(damaged, nullptr, nullptr), ERROR) << c.what;
    }
}

// The free list as it stands, for a check that judges it: nodes in list
// order with their back links and free flags, the recorded last node, and a
// link that leaves the arena named but not followed.
TEST_F(MemPart, ListWalkShowsTheFreeListAsItStands)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(static_cast<char*>(memPartAlloc(part, 32)));
    }
    memPartFree(part, blocks[0]);
    memPartFree(part, blocks[2]);  // freed last, so first on the list

    struct Seen {
        std::vector<MEM_FREE_NODE_INFO> nodes;
        int blocks = 0;
    };
    auto countBlock = [](const MEM_BLOCK_INFO&, void* context) {
        ++static_cast<Seen*>(context)->blocks;
        return true;
    };
    auto collect = [](const MEM_FREE_NODE_INFO& node, void* context) {
        static_cast<Seen*>(context)->nodes.push_back(node);
        return true;
    };
    Seen seen;
    const void* tail = nullptr;
    ASSERT_EQ(memPartWalkLists(part, countBlock, collect, &seen, &tail), OK);
    // The four blocks allocated above plus the free space left over from them.
    EXPECT_EQ(seen.blocks, 5);
    ASSERT_EQ(seen.nodes.size(), 3u);
    EXPECT_EQ(seen.nodes[0].address, blocks[2]);
    EXPECT_EQ(seen.nodes[0].prevNode, nullptr);
    EXPECT_EQ(seen.nodes[1].address, blocks[0]);
    EXPECT_EQ(seen.nodes[1].prevNode, blocks[2]);
    // The leftover space has been on the list longest, so it comes last, after both freed blocks.
    EXPECT_EQ(seen.nodes[2].address, tail);
    for (const MEM_FREE_NODE_INFO& node : seen.nodes) {
        EXPECT_TRUE(node.free && node.intact);
    }

    // An allocated block linked in is shown as such; memPartWalk refuses it.
    reinterpret_cast<char**>(blocks[0])[0] = blocks[1];
    // Clears the words that will be read as list links, so the walk ends at this block instead of
    // following whatever its user memory held.
    std::memset(blocks[1], 0, 16);
    // The callbacks only append, so the results of the walk before must be dropped first.
    seen = Seen{};
    // Returns OK although an allocated block is on the list: this walk reports what it finds and
    // leaves the verdict to its caller.
    ASSERT_EQ(memPartWalkLists(part, nullptr, collect, &seen, &tail), OK);
    ASSERT_EQ(seen.nodes.size(), 3u);
    EXPECT_EQ(seen.nodes[2].address, blocks[1]);
    EXPECT_FALSE(seen.nodes[2].free);
    EXPECT_TRUE(seen.nodes[2].intact);
    EXPECT_EQ(memPartWalk(part, nullptr, nullptr), ERROR);

    reinterpret_cast<uintptr_t*>(blocks[0])[0] = 0x1000;
    seen = Seen{};
    EXPECT_EQ(memPartWalkLists(part, nullptr, collect, &seen, &tail), ERROR);
    ASSERT_EQ(seen.nodes.size(), 3u);
    EXPECT_EQ(seen.nodes[2].address, reinterpret_cast<const void*>(0x1000));
    // The bad address is still passed to the callback, marked as not intact, before the walk ends
    // with ERROR.
    EXPECT_FALSE(seen.nodes[2].intact);

    // A list that runs in a circle ends with ERROR.
    reinterpret_cast<char**>(blocks[0])[0] = blocks[2];
    // blocks[2] leads to blocks[0], which now leads back to blocks[2], so no null link ever ends
    // the list. The walk has to notice this by itself, and here it must also cope with null
    // callbacks.
    EXPECT_EQ(memPartWalkLists(part, nullptr, nullptr, nullptr, nullptr), ERROR);
}

TEST_F(MemPart, FreeOfABlockWithADamagedHeaderIsRefused)
{
    char* a = static_cast<char*>(memPartAlloc(part, 32));
    char* b = static_cast<char*>(memPartAlloc(part, 32));
    // The higher block is damaged so that the walk, going up through the arena, passes the intact
    // blocks first and meets the damaged one last.
    char* upper = a > b ? a : b;
    std::memset(headerOf(upper), 0, 16);
    EXPECT_EQ(memPartFree(part, upper), ERROR);
    EXPECT_EQ(memPartWalk(part, nullptr, nullptr), ERROR);

    // The list walk ends the blocks with the damaged one and still walks the free list.
    struct Seen {
        std::vector<MEM_BLOCK_INFO> blocks;
        int nodes = 0;
    } seen;
    auto collectBlock = [](const MEM_BLOCK_INFO& block, void* context) {
        static_cast<Seen*>(context)->blocks.push_back(block);
        return true;
    };
    auto countNode = [](const MEM_FREE_NODE_INFO&, void* context) {
        ++static_cast<Seen*>(context)->nodes;
        return true;
    };
    EXPECT_EQ(memPartWalkLists(part, collectBlock, countNode, &seen, nullptr), ERROR);
    ASSERT_FALSE(seen.blocks.empty());
    EXPECT_EQ(seen.blocks.back().address, upper);
    EXPECT_FALSE(seen.blocks.back().intact);
    EXPECT_EQ(seen.blocks.back().prevBlock, nullptr) << "the damaged header's link reads null";
    EXPECT_EQ(seen.nodes, 1) << "the free space before the two blocks";
}

TEST_F(MemPart, ConcurrentUseKeepsThePartitionConsistent)
{
    auto worker = [this](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<char*> mine;
        for (int i = 0; i < 2000; ++i) {
            // Frees at random, and without fail once a thread holds 21 blocks. Three threads thus
            // hold at most 63 blocks of up to 300 bytes, 18900 bytes before headers and alignment,
            // well within the arena.
            if (!mine.empty() && (random() % 2 == 0 || mine.size() > 20)) {
                EXPECT_EQ(memPartFree(part, mine.back()), OK);
                mine.pop_back();
            } else if (char* p = static_cast<char*>(memPartAlignedAlloc(part, 1 + random() % 300, 16u << (random() % 3)))) {
                mine.push_back(p);
            }
        }
        for (char* p : mine) {
            EXPECT_EQ(memPartFree(part, p), OK);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        threads.emplace_back(worker, seed);
    }
    for (auto& t : threads) {
        t.join();
    }
    // Only meaningful after every thread has been joined, as each frees its remaining blocks at
    // the end.
    expectFresh();
}

TEST_F(MemPart, ShowPrintsTheFiguresOnTheConsole)
{
    // Held during the output so that the allocated figure searched for is not zero.
    void* p = memPartAlloc(part, 100);
    MEM_PART_STATS s = stats();
    ConsoleCapture capture;
    ASSERT_EQ(memPartShow(part, 1), OK);
    std::string text = capture.text();
    EXPECT_NE(text.find(std::to_string(s.numBytesFree)), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(s.numBytesAlloc)), std::string::npos) << text;
    EXPECT_EQ(memPartShow(nullptr, 0), ERROR);
    memPartFree(part, static_cast<char*>(p));
}

TEST(MemPartCreate, RefusesPoolsWithoutRoomForABlock)
{
    // The fixed alignment makes pool + 3 certainly unaligned. Its first 16-byte boundary is pool +
    // 16, which leaves 240 of the 253 bytes passed.
    alignas(16) static char pool[256];
    EXPECT_EQ(memPartCreate(nullptr, 4096), nullptr);
    EXPECT_EQ(memPartCreate(pool, 0), nullptr);
    EXPECT_EQ(memPartCreate(pool, 40), nullptr);
    // An unaligned pool is trimmed to its aligned part.
    PART_ID part = memPartCreate(pool + 3, sizeof pool - 3);
    ASSERT_NE(part, nullptr);
    void* p = memPartAlloc(part, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(static_cast<char*>(p), pool + 3);
}

TEST(MemSysPart, HasRealisticRoom)
{
    ASSERT_NE(memSysPartId, nullptr);
    EXPECT_GT(memPartFindMax(memSysPartId), 16 << 20);
    MEM_PART_STATS before{};
    ASSERT_EQ(memPartInfoGet(memSysPartId, &before), OK);
    char* p = static_cast<char*>(memPartAlloc(memSysPartId, 1 << 20));
    ASSERT_NE(p, nullptr);
    // Writes to the whole mebibyte, so the memory must really be there and not just be accounted
    // for.
    std::memset(p, 1, 1 << 20);
    EXPECT_EQ(memPartFree(memSysPartId, p), OK);
    MEM_PART_STATS after{};
    ASSERT_EQ(memPartInfoGet(memSysPartId, &after), OK);
    EXPECT_EQ(after.numBytesFree, before.numBytesFree);
    EXPECT_EQ(memPartWalk(memSysPartId, nullptr, nullptr), OK);
}

// The heap that new and malloc draw from here, which the system partition's
// own figures do not see.
TEST(MemSysHeap, BytesUsedFollowTheHeapsAllocations)
{
    // With 8 MiB allocated and a margin of 1 MiB, the figure must rise by more than 7 MiB and then
    // fall by more than 7 MiB.
    constexpr uint32_t kBlock = 8u << 20;
    constexpr uint32_t kMargin = 1u << 20;  // other threads may allocate meanwhile
    const uint32_t before = memSysHeapBytesUsed();
    std::vector<char> block(kBlock, 1);
    const uint32_t during = memSysHeapBytesUsed();
    // Assigning an empty vector gives the storage back; clear() would keep the capacity and the
    // figure would not fall.
    block = std::vector<char>();
    const uint32_t after = memSysHeapBytesUsed();
    EXPECT_GT(during, before + kBlock - kMargin);
    EXPECT_LT(after, during - kBlock + kMargin);
}

}  // namespace
