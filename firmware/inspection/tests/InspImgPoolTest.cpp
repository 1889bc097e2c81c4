// The inspection image pool over the camera facade of the simulated
// 640 x 480 CCD: 20 log buffers at most, one full field of view, and what
// exhaustion and foreign addresses do.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "PoolCameraFixture.h"
#include "inspection/InspImgPool.h"

namespace lmsx::inspection_test::image_pool {
namespace {

using InspImgPoolTest = PoolCameraTest;

TEST_F(InspImgPoolTest, NothingIsLentBeforeInitialize)
{
    InspImgPool pool;
    EXPECT_EQ(pool.getImageBuffer(), nullptr);
    EXPECT_EQ(pool.getFullFOVBuffer(), nullptr);
    uint8_t byte = 0;
    EXPECT_FALSE(pool.returnImageBuffer(&byte));
}

TEST_F(InspImgPoolTest, AtMostTwentyBuffersAndTheFirstSizesStay)
{
    InspImgPool pool;
    EXPECT_FALSE(pool.initialize(21, 64, 48));
    EXPECT_FALSE(pool.initialize(-1, 64, 48));
    EXPECT_EQ(pool.getImageBuffer(), nullptr);
    ASSERT_TRUE(pool.initialize(20, 64, 48));
    EXPECT_TRUE(pool.initialize(5, 640, 480));
    const std::vector<uint8_t*> taken = drain(pool, 64 * 48);
    EXPECT_EQ(taken.size(), 20u);
    EXPECT_EQ(std::set<uint8_t*>(taken.begin(), taken.end()).size(), 20u);
}

TEST_F(InspImgPoolTest, ExhaustionAndReturns)
{
    InspImgPool pool;
    ASSERT_TRUE(pool.initialize(11, 320, 240));
    std::vector<uint8_t*> taken = drain(pool, 320 * 240);
    ASSERT_EQ(taken.size(), 11u);
    EXPECT_EQ(pool.getImageBuffer(), nullptr);

    // A heap address is not the pool's: nothing changes.
    std::unique_ptr<uint8_t[]> heap(new uint8_t[16]);
    EXPECT_FALSE(pool.returnImageBuffer(heap.get()));
    EXPECT_FALSE(pool.returnImageBuffer(taken[4] + 1));
    EXPECT_EQ(pool.getImageBuffer(), nullptr);

    // A returned buffer is lent again; returned twice, the second is refused.
    EXPECT_TRUE(pool.returnImageBuffer(taken[4]));
    EXPECT_FALSE(pool.returnImageBuffer(taken[4]));
    EXPECT_EQ(pool.getImageBuffer(), taken[4]);
    EXPECT_EQ(pool.getImageBuffer(), nullptr);
}

TEST_F(InspImgPoolTest, TheFullFieldOfViewBufferServesOneCaptureAtATime)
{
    InspImgPool pool;
    ASSERT_TRUE(pool.initialize(0, 320, 240));
    EXPECT_EQ(pool.getImageBuffer(), nullptr);
    uint8_t* fov = pool.getFullFOVBuffer();
    ASSERT_NE(fov, nullptr);
    // (largest width + 1) x (largest height + 1) bytes.
    std::memset(fov, 0xA5, (kFovWidth + 1) * (kFovHeight + 1));
    EXPECT_EQ(pool.getFullFOVBuffer(), nullptr);
    EXPECT_TRUE(pool.returnImageBuffer(fov));
    EXPECT_EQ(pool.getFullFOVBuffer(), fov);
}

}  // namespace
}  // namespace lmsx::inspection_test::image_pool
