/*
 * Checks the three 256-entry tables that WhiteBalanceMap derives from a reference colour, and
 * their use on Bayer images. configure scales each channel by the largest reference component
 * divided by its own, so that the reference colour itself comes out neutral. The tests read the
 * tables directly, then run applyWhiteBalancing on small mosaics worked out by hand, and last
 * compare the printed summary.
 */
#include "vision/ImageProcessing/WhiteBalanceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vxworks/console.h"

namespace lmsx {
namespace {

bool isIdentity(const unsigned char* table)
{
    for (int i = 0; i < 256; ++i) {
        if (table[i] != i)
            return false;
    }
    return true;
}

TEST(WhiteBalanceMap, NewAndResetMapsAreIdentities)
{
    WhiteBalanceMap map;
    EXPECT_EQ(map.referenceColor, RGBPixel(128, 128, 128));
    EXPECT_TRUE(isIdentity(map.redTable) && isIdentity(map.greenTable) && isIdentity(map.blueTable));
    // Gives reset something to undo; on a new map the checks below would hold anyway.
    map.configure(RGBPixel(100, 200, 50));
    map.reset();
    EXPECT_EQ(map.referenceColor, RGBPixel(128, 128, 128));
    EXPECT_TRUE(isIdentity(map.redTable) && isIdentity(map.greenTable) && isIdentity(map.blueTable));
    // A black reference offers nothing to scale by, so the map ends in the same state as after a
    // reset.
    map.configure(RGBPixel(0, 0, 0));
    EXPECT_EQ(map.referenceColor, RGBPixel(128, 128, 128));
    EXPECT_TRUE(isIdentity(map.redTable));
}

TEST(WhiteBalanceMap, ChannelsAreStretchedToTheLargestReferenceValue)
{
    WhiteBalanceMap map;
    map.configure(RGBPixel(100, 200, 50));
    EXPECT_EQ(map.referenceColor, RGBPixel(100, 200, 50));
    EXPECT_TRUE(isIdentity(map.greenTable));
    struct Case {
        const unsigned char* table;
        int index;
        int value;
    };
    // Red is doubled and blue multiplied by four, with results held at 255: red 127 gives 254 and
    // 128 would give 256, while blue 63 gives 252 and 64 would give 256.
    const Case cases[] = {{map.redTable, 100, 200},  {map.redTable, 127, 254}, {map.redTable, 128, 255},
                          {map.blueTable, 50, 200},  {map.blueTable, 63, 252}, {map.blueTable, 64, 255},
                          {map.blueTable, 255, 255}, {map.redTable, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.table[c.index], c.value) << c.index;

    // A scale of 1.5: the exact half 1.5 rounds toward zero, 4.5 to 4.
    map.configure(RGBPixel(150, 100, 150));
    EXPECT_EQ(map.greenTable[1], 1);
    EXPECT_EQ(map.greenTable[3], 4);
    EXPECT_EQ(map.greenTable[100], 150);

    // A zero component has no usable scale, so its whole table becomes 0, while the two channels
    // at the maximum stay unchanged.
    map.configure(RGBPixel(0, 100, 100));
    EXPECT_EQ(map.redTable[255], 0);
    EXPECT_EQ(map.redTable[1], 0);
    EXPECT_TRUE(isIdentity(map.greenTable) && isIdentity(map.blueTable));
}

TEST(WhiteBalanceMap, ApplicationPicksTheSiteTable)
{
    WhiteBalanceMap map;
    map.configure(RGBPixel(100, 200, 50));  // red doubled, blue quadrupled
    // Start GB: red sites at (even column, odd row), blue at (odd column, even row).
    std::vector<unsigned char> bytes = {10, 10, 10, 10, 10, 70, 70, 70, 70, 70, 3, 3, 3, 3, 3};
    BayerImage mosaic(BAYER_GB, 5, 3, bytes.data(), false);
    applyWhiteBalancing(mosaic, map);
    // The image is changed in place. Row 0 alternates green and blue, so 10 becomes 40 at odd
    // columns; row 1 alternates red and green, so 70 becomes 140 at even columns.
    EXPECT_EQ(bytes, (std::vector<unsigned char>{10, 40, 10, 40, 10, 140, 70, 140, 70, 140, 3, 12, 3, 12, 3}));

    std::vector<unsigned char> bright(4, 100);
    BayerImage cell(BAYER_R, 2, 2, bright.data(), false);
    applyWhiteBalancing(cell, map);
    // Red doubles to 200, both greens stay, and blue would reach 400 but stops at 255.
    EXPECT_EQ(bright, (std::vector<unsigned char>{200, 100, 100, 255}));
}

TEST(WhiteBalanceMap, SummaryListsEveryIndex)
{
    WhiteBalanceMap map;
    map.configure(RGBPixel(100, 200, 50));
    ConsoleCapture capture;
    map.printSummary();
    const std::string text = capture.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 256);
    EXPECT_NE(text.find("  0:   0   0   0\n"), std::string::npos);
    // The columns are the index, then red, green and blue: 50 maps to 100, 50 and 200.
    EXPECT_NE(text.find(" 50: 100  50 200\n"), std::string::npos);
}

}  // namespace
}  // namespace lmsx
