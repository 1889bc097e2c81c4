// The tool image pool: size rule, strict fit, lent blocks and deletion.
#include <gtest/gtest.h>

#include <cstdint>

#include "hal/CamHal.h"
#include "tools/inspection/ToolImagePool.h"

namespace lmsx {
namespace tool_image_pool_test {

class ToolImagePoolTest : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(ToolImagePool::lentBlocks(), 0);
        ToolImagePool::deletePool();
    }
};

TEST_F(ToolImagePoolTest, SizeIsATenLevelPyramidOfFourBytesPlus65535)
{
    struct Case {
        uint32_t w, h;
        bool highRes;
        uint32_t expected;
    };
    const Case cases[] = {
        // 64x48, 32x24, 16x12, 8x6, 4x3, 2x1, then levels with a zero side.
        {64, 48, true, (3072 + 768 + 192 + 48 + 12 + 2) * 4 + 65535},
        {64, 48, false, ((3072 + 768 + 192 + 48 + 12 + 2) * 4 + 65535) * 2},
        // Odd sides lose their last pixel at each halving.
        {5, 3, true, (15 + 2) * 4 + 65535},
        {0, 0, true, 65535},
        // 640x480 on a grey VGA product.
        {640, 480, false,
         2 * (65535 + 4 * (307200 + 76800 + 19200 + 4800 + 1200 + 300 + 70 + 15 + 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.highRes);
        EXPECT_EQ(ToolImagePool::computePoolSize(c.w, c.h, c.highRes), c.expected);
    }
}

TEST_F(ToolImagePoolTest, ARequestMustBeStrictlySmallerThanTheLargestFreeBlock)
{
    ToolImagePool::getInstance(64, 48, true);
    // The largest granted request, found by bisection.
    uint32_t lo = 0;
    uint32_t hi = ToolImagePool::poolSize;
    while (lo + 1 < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        void* p = ToolImagePool::getImageBuffer(mid);
        if (p != nullptr) {
            ToolImagePool::returnImageBuffer(p);
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // lo is granted, lo + 1 (the largest free block) is refused.
    void* granted = ToolImagePool::getImageBuffer(lo);
    ASSERT_NE(granted, nullptr);
    EXPECT_EQ(ToolImagePool::lentBlocks(), 1);
    EXPECT_EQ(ToolImagePool::getImageBuffer(16), nullptr);  // pool exhausted
    EXPECT_TRUE(ToolImagePool::returnImageBuffer(granted));
    EXPECT_EQ(ToolImagePool::getImageBuffer(lo + 1), nullptr);
}

TEST_F(ToolImagePoolTest, AlignedBlocksAreAlignedAndEveryBlockComesBack)
{
    ToolImagePool::getInstance(64, 48, true);
    void* blocks[4];
    for (void*& b : blocks) {
        b = ToolImagePool::getAlignedImageBuffer(32, 1000);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
    }
    EXPECT_EQ(ToolImagePool::lentBlocks(), 4);
    for (void* b : blocks) {
        EXPECT_TRUE(ToolImagePool::returnImageBuffer(b));
    }
}

TEST_F(ToolImagePoolTest, ThePoolIsNotDeletedWhileBlocksAreLent)
{
    ToolImagePool::getInstance(64, 48, true);
    void* block = ToolImagePool::getImageBuffer(100);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(ToolImagePool::deletePool());
    static_cast<char*>(block)[99] = 1;  // still valid memory
    EXPECT_TRUE(ToolImagePool::returnImageBuffer(block));
    EXPECT_TRUE(ToolImagePool::deletePool());
}

TEST_F(ToolImagePoolTest, WithoutACameraThereIsNoPartitionAndRequestsAnswerNull)
{
    if (CamHal::mInstance_ != nullptr) {
        GTEST_SKIP() << "a camera facade exists in this program";
    }
    ToolImagePool::deletePool();
    ToolImagePool::getInstance();
    EXPECT_EQ(ToolImagePool::getImageBuffer(1), nullptr);
    EXPECT_FALSE(ToolImagePool::returnImageBuffer(nullptr));
}

}  // namespace tool_image_pool_test
}  // namespace lmsx
