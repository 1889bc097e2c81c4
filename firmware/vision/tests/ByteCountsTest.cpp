#include "vision/ImageProcessing/ByteCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lmsx {
namespace {

// Runs of every length around the eight-byte steps, starting at odd places,
// of varied and of equal bytes, counted a run at a time and a byte at a
// time: the sum of the tables is the plain count, added onto what the
// buckets held.
TEST(ByteCounts, CountsEveryByteOfRunsOfAnyLength)
{
    std::vector<unsigned char> bytes(300);
    uint32_t seed = 3;
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    const std::vector<unsigned char> flat(40, 200);
    struct Run {
        const unsigned char* start;
        size_t length;
    };
    const Run runs[] = {{bytes.data(), 0},  {bytes.data() + 1, 1},  {bytes.data() + 3, 7},   {bytes.data() + 5, 8},
                        {bytes.data() + 7, 9}, {bytes.data() + 2, 17}, {bytes.data(), 300}, {flat.data() + 1, 39}};
    ByteCounts whole;
    ByteCounts single;
    uint32_t expected[256] = {};
    for (const Run& run : runs) {
        whole.add(run.start, run.length);
        for (size_t i = 0; i < run.length; ++i) {
            single.add(run.start[i], i);
            ++expected[run.start[i]];
        }
    }
    for (ByteCounts* counts : {&whole, &single}) {
        uint32_t buckets[256];
        for (uint32_t i = 0; i < 256; ++i) {
            buckets[i] = i;
        }
        counts->addTo(buckets);
        for (uint32_t i = 0; i < 256; ++i) {
            EXPECT_EQ(buckets[i], expected[i] + i) << "value " << i;
        }
    }
}

}  // namespace
}  // namespace lmsx
