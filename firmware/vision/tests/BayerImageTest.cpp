/*
 * Checks how a Bayer image derives the colour of a site from its start colour, and how its
 * constructors treat pixel memory. The site colour depends only on the start colour and on whether
 * x and y are odd, so the pattern repeats every two columns and rows, also for negative
 * coordinates. The start colour is a label beside the pixels: changing it alters how the bytes are
 * read, not the bytes.
 */
#include "vision/ImageProcessing/BayerImage.h"

#include <gtest/gtest.h>

#include <climits>

namespace lmsx {
namespace {

TEST(BayerImage, ColourOfSite)
{
    struct Case {
        BayerStartColor start;
        int32_t x;
        int32_t y;
        BayerStartColor colour;
    };
    // An odd x swaps GB with B and R with GR; an odd y swaps GB with R and B with GR. INT_MIN is
    // even and INT_MIN + 1 odd, so GR there becomes B. Values outside the four start colours come
    // back unchanged.
    const Case cases[] = {
        {BAYER_GB, 0, 0, BAYER_GB},  {BAYER_GB, 1, 0, BAYER_B},   {BAYER_GB, 0, 1, BAYER_R},
        {BAYER_GB, 1, 1, BAYER_GR},  {BAYER_R, -1, 0, BAYER_GR},  {BAYER_R, 1, 0, BAYER_GR},
        {BAYER_B, 2, 4, BAYER_B},    {BAYER_B, 3, 5, BAYER_R},    {BAYER_GR, 0, -3, BAYER_B},
        {BAYER_GR, INT_MIN, INT_MIN + 1, BAYER_B},
        {static_cast<BayerStartColor>(7), 1, 1, static_cast<BayerStartColor>(7)},
        {static_cast<BayerStartColor>(-1), 0, 1, static_cast<BayerStartColor>(-1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeBayerColorOffset(c.start, c.x, c.y), c.colour)
            << c.start << " " << c.x << "," << c.y;
}

TEST(BayerImage, CellsOfEachStartColour)
{
    // Row 0 then row 1 of the 2 x 2 cell, as the imagers lay them out.
    const char* const cells[] = {"GB/RG", "BG/GR", "RG/GB", "GR/BG"};
    // Indexed by the enum value, 0 to 3; GB and GR are both green sites.
    const char names[] = {'G', 'B', 'R', 'G'};
    for (int start = 0; start < 4; ++start) {
        const auto s = static_cast<BayerStartColor>(start);
        // Five characters and a terminating 0, which EXPECT_STREQ needs.
        char cell[6] = {names[computeBayerColorOffset(s, 0, 0)], names[computeBayerColorOffset(s, 1, 0)], '/',
                        names[computeBayerColorOffset(s, 0, 1)], names[computeBayerColorOffset(s, 1, 1)], 0};
        EXPECT_STREQ(cell, cells[start]);
    }
}

TEST(BayerImage, ConstructorsKeepStartColour)
{
    unsigned char raw[4] = {1, 2, 3, 4};
    const BayerImage plain(BAYER_R);
    const BayerImage sized(BAYER_B, 4, 2);
    const BayerImage filled(BAYER_GR, 2, 2, 9);
    // The const pointer selects the constructor that copies the bytes; the one below, with the
    // ownership flag false, uses raw itself.
    const BayerImage copied(BAYER_GB, 2, 2, static_cast<const unsigned char*>(raw));
    const BayerImage borrowed(BAYER_R, 2, 2, raw, false);
    EXPECT_EQ(plain.getStartColor(), BAYER_R);
    EXPECT_EQ(plain.width, 1);
    EXPECT_EQ(sized.getStartColor(), BAYER_B);
    EXPECT_EQ(sized.capacity, 8u);
    EXPECT_EQ(filled.pixels[3], 9);
    EXPECT_EQ(copied.pixels[2], 3);
    EXPECT_NE(copied.pixels, raw);
    EXPECT_EQ(borrowed.pixels, raw);
    // raw lives on the stack, so the image must not take ownership of it.
    EXPECT_FALSE(borrowed.ownsPixels);
    EXPECT_EQ(DEFAULT_BAYER_START_COLOR, BAYER_GB);
}

TEST(BayerImage, SetStartColourLeavesPixels)
{
    BayerImage image(BAYER_GB, 2, 1, 42);
    image.setStartColor(BAYER_GR);
    EXPECT_EQ(image.getStartColor(), BAYER_GR);
    EXPECT_EQ(image.pixels[0], 42);
    EXPECT_EQ(image.pixels[1], 42);
}

}  // namespace
}  // namespace lmsx
