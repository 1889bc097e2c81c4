// The pair sums of the raster correlation against plain 64-bit sums, over
// lengths around the vector steps and the blocks that bound the 32-bit
// lanes, with the largest bytes where an overflow would show.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acquisition/RasterMoments.h"

namespace lmsx::raster_moments_test {

TEST(RasterMoments, SumsOfEveryLengthMatchPlainSums)
{
    struct Case {
        int32_t length;
        bool brightest;  // every byte 255
    };
    const Case cases[] = {{0, false},     {1, false},     {15, false},    {31, false},   {32, false},
                          {33, false},    {97, false},    {8191, false},  {8192, false}, {8193, false},
                          {16001, false}, {16001, true},  {600000, true}, {65, true}};
    for (const Case& c : cases) {
        std::vector<unsigned char> a(static_cast<size_t>(c.length) + 1);
        std::vector<unsigned char> b(a.size());
        uint32_t seed = 5u + static_cast<uint32_t>(c.length);
        for (size_t i = 0; i < a.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            a[i] = c.brightest ? 255 : static_cast<unsigned char>(seed >> 24);
            b[i] = c.brightest ? 255 : static_cast<unsigned char>(seed >> 16);
        }
        // Odd starts: the rows of a block need not be aligned.
        raster::PairMoments got;
        got.a = 7;  // added to, not replaced
        raster::addPairMoments(a.data() + 1, b.data() + 1, c.length, got);
        raster::PairMoments want;
        for (size_t i = 1; i < a.size(); ++i) {
            want.a += a[i];
            want.b += b[i];
            want.aa += uint64_t{a[i]} * a[i];
            want.bb += uint64_t{b[i]} * b[i];
            want.ab += uint64_t{a[i]} * b[i];
        }
        EXPECT_EQ(got.a, want.a + 7) << c.length;
        EXPECT_EQ(got.b, want.b) << c.length;
        EXPECT_EQ(got.aa, want.aa) << c.length;
        EXPECT_EQ(got.bb, want.bb) << c.length;
        EXPECT_EQ(got.ab, want.ab) << c.length;
    }
}

}  // namespace lmsx::raster_moments_test
