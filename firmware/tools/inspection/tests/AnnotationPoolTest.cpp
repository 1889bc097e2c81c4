// The annotation pool: per-frame blocks, stack-order reclaim, holders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tools/inspection/AnnotationPool.h"

namespace lmsx {
namespace annotation_pool_test {

// Which of the pool's block allocations fails (counted from 0); set only in
// a child process that builds a pool of its own.
int failingBlockAllocation = -1;
int blockAllocations = 0;

}  // namespace annotation_pool_test
}  // namespace lmsx

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    using namespace lmsx::annotation_pool_test;
    if (failingBlockAllocation >= 0 && size == lmsx::AnnotationPool::BLOCK_SIZE &&
        blockAllocations++ == failingBlockAllocation) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace lmsx {
namespace annotation_pool_test {

// The pool is a process-wide singleton: every test gives back all it takes,
// and uses frame numbers of its own.
class AnnotationPoolTest : public testing::Test {
protected:
    AnnotationPool& pool = *AnnotationPool::getInstance();

    int blockOf(unsigned frame) const
    {
        for (int i = 0; i < AnnotationPool::NUM_BLOCKS; ++i) {
            if (pool.blockFrame(i) == static_cast<int>(frame)) {
                return i;
            }
        }
        return -1;
    }
    void TearDown() override
    {
        for (int i = 0; i < AnnotationPool::NUM_BLOCKS; ++i) {
            EXPECT_EQ(pool.blockFrame(i), AnnotationPool::FREE_FRAME) << "block " << i;
        }
    }
};

TEST_F(AnnotationPoolTest, ABlockHoldsExactlyItsSize)
{
    char* whole = pool.claimNewBuffer(150000, 100);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pool.blockFreeSpace(blockOf(100)), 0u);
    EXPECT_TRUE(pool.releaseBuffer(whole));
    EXPECT_EQ(blockOf(100), -1);
}

TEST_F(AnnotationPoolTest, AFailedClaimDoesNotKeepAFreeBlockBound)
{
    EXPECT_EQ(pool.claimNewBuffer(150001, 101), nullptr);
    EXPECT_EQ(blockOf(101), -1);
}

TEST_F(AnnotationPoolTest, OneFrameStaysInItsBlockEvenWhenOthersAreFree)
{
    char* a = pool.claimNewBuffer(100000, 102);
    char* b = pool.claimNewBuffer(50000, 102);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a + 100000);
    EXPECT_EQ(pool.claimNewBuffer(1, 102), nullptr);
    // The full block keeps its buffers: the failed claim unbinds nothing.
    EXPECT_NE(blockOf(102), -1);
    EXPECT_TRUE(pool.releaseBuffer(b));
    EXPECT_TRUE(pool.releaseBuffer(a));
}

TEST_F(AnnotationPoolTest, SpaceComesBackInStackOrderOnly)
{
    char* a = pool.claimNewBuffer(1000, 103);
    char* b = pool.claimNewBuffer(2000, 103);
    const int block = blockOf(103);
    EXPECT_TRUE(pool.releaseBuffer(a));
    EXPECT_EQ(pool.blockFrame(block), 103);
    EXPECT_EQ(pool.blockFreeSpace(block), 150000u - 3000u);
    EXPECT_FALSE(pool.releaseBuffer(a));  // its count is already 0
    EXPECT_TRUE(pool.releaseBuffer(b));
    EXPECT_EQ(pool.blockFrame(block), AnnotationPool::FREE_FRAME);
    EXPECT_EQ(pool.blockFreeSpace(block), 150000u);
}

TEST_F(AnnotationPoolTest, EveryHolderMustRelease)
{
    char* a = pool.claimNewBuffer(10, 104);
    EXPECT_EQ(pool.getExistingBuffer(a), a);
    EXPECT_TRUE(pool.releaseBuffer(a));
    EXPECT_NE(blockOf(104), -1);
    EXPECT_TRUE(pool.releaseBuffer(a));
    EXPECT_EQ(blockOf(104), -1);
    char unknown = 0;
    EXPECT_EQ(pool.getExistingBuffer(&unknown), nullptr);
    EXPECT_FALSE(pool.releaseBuffer(&unknown));
    EXPECT_FALSE(pool.releaseBuffer(nullptr));
}

TEST_F(AnnotationPoolTest, AThirteenthFrameGetsNothingUntilAFrameIsReleased)
{
    std::vector<char*> held;
    for (unsigned frame = 200; frame < 212; ++frame) {
        held.push_back(pool.claimNewBuffer(16, frame));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(pool.claimNewBuffer(16, 212), nullptr);
    EXPECT_EQ(blockOf(212), -1);
    EXPECT_TRUE(pool.releaseBuffer(held[3]));
    char* late = pool.claimNewBuffer(16, 212);
    EXPECT_NE(late, nullptr);
    EXPECT_TRUE(pool.releaseBuffer(late));
    for (size_t i = 0; i < held.size(); ++i) {
        if (i != 3) {
            EXPECT_TRUE(pool.releaseBuffer(held[i]));
        }
    }
}

// In a child process: a pool whose first block got no memory still gives
// every frame that another block can take its buffer. The faults found, on
// stderr; their count.
int claimsAroundABlockWithoutMemory()
{
    failingBlockAllocation = 0;
    AnnotationPool& pool = *AnnotationPool::getInstance();
    int faults = 0;
    auto expect = [&](bool holds, const char* fault, unsigned frame) {
        if (!holds) {
            std::fprintf(stderr, "%s (frame %u)\n", fault, frame);
            ++faults;
        }
    };
    for (unsigned frame = 300; frame < 300 + AnnotationPool::NUM_BLOCKS - 1; ++frame) {
        expect(pool.claimNewBuffer(16, frame) != nullptr, "no buffer", frame);
        expect(pool.blockFrame(0) == AnnotationPool::FREE_FRAME, "the block without memory was bound", frame);
    }
    const unsigned oneTooMany = 300 + AnnotationPool::NUM_BLOCKS - 1;
    expect(pool.claimNewBuffer(16, oneTooMany) == nullptr, "a buffer beyond the blocks with memory", oneTooMany);
    return faults;
}

TEST(AnnotationPoolWithoutMemoryTest, ABlockWithoutMemoryIsNeverChosen)
{
    // The pool is built once per process: this one is built in a fresh child.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(claimsAroundABlockWithoutMemory()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace annotation_pool_test
}  // namespace lmsx
