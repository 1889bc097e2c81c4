/*
 * Checks a shared sine and cosine table that steps by about a milliradian, with angle 0 at index
 * 6283. The angles are summed in single precision, so they drift from exact multiples of 0.001,
 * and the expected values have to include that drift.
 */
#include "vision/Math/TrigLookupTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace lmsx {
namespace {

TEST(TrigLookupTable, CentreEntryIsExactlyZeroAngle)
{
    const TrigLookupTable* t = TrigLookupTable::getInstance();
    EXPECT_EQ(t->mySinTable[6283], 0.0f);
    EXPECT_EQ(t->myCosTable[6283], 1.0f);
}

TEST(TrigLookupTable, EntriesFollowMilliradians)
{
    const TrigLookupTable* t = TrigLookupTable::getInstance();
    // Angles of the entries as the single-precision steps accumulate them
    // (computed once by stepping a float by 0.001), not k * 0.001: the ends
    // lie at +-6.2827272, about 2.7e-4 short of 6.283.
    struct Case {
        int index;
        double angle;
    };
    // Near a full turn the sine changes about as fast as the angle, so a drift of 2.7e-4 is far
    // outside the 1e-6 tolerance.
    const Case cases[] = {
        {0, -6.282727241516113}, {12566, 6.282727241516113}, {6283 + 1571, 1.5710173845291138},
        {6284, 0.001},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(t->mySinTable[c.index], std::sin(c.angle), 1e-6) << c.index;
        EXPECT_NEAR(t->myCosTable[c.index], std::cos(c.angle), 1e-6) << c.index;
    }
}

TEST(TrigLookupTable, AnglesAccumulateInSinglePrecision)
{
    float theta = 0.0f;
    // Each sum is formed in double and rounded back to float. The loop must keep that order,
    // because the comparison below is exact.
    for (int k = 0; k < 3000; ++k)
        theta = static_cast<float>(static_cast<double>(theta) + 0.001);
    EXPECT_EQ(TrigLookupTable::getInstance()->mySinTable[6283 + 3000], std::sin(theta));
}

TEST(TrigLookupTable, ConcurrentFirstUseBuildsOneTable)
{
    std::vector<TrigLookupTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, and each thread writes only its own
    // element. i is captured by value because the loop goes on changing it. The joins come before
    // the first read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = TrigLookupTable::getInstance(); });
    for (std::thread& th : threads)
        th.join();
    for (TrigLookupTable* p : seen)
        EXPECT_EQ(p, TrigLookupTable::getInstance());
}

}  // namespace
}  // namespace lmsx
