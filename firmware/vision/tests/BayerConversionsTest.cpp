/*
 * Tests both directions between colour images and Bayer mosaics. Most checks build a mosaic,
 * either from a known colour through rgbToBayer or from raw bytes, demosaic it and compare pixels
 * with values worked out by hand or from neighbour sums. Interior pixels are averages of nearby
 * sites of the same colour, border pixels are copies of the nearest interior pixel, and a colour
 * with no site in the mosaic comes out as 0. Targets that borrow their buffer cannot be resized,
 * so a size mismatch must end in a console warning with the buffer untouched.
 */
#include "vision/ImageProcessing/BayerConversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vxworks/console.h"

namespace lmsx {
namespace {

constexpr BayerStartColor kStarts[] = {BAYER_GB, BAYER_B, BAYER_R, BAYER_GR};

// Pixels are stored row by row. There is no bounds check, so callers must keep x and y inside the
// image.
RGBPixel at(const Image<RGBPixel>& image, int32_t x, int32_t y) { return image.pixels[y * image.width + x]; }

using Demosaic = void (*)(const BayerImage&, Image<RGBPixel>&);

// The mosaic of a colour image: site bytes from rgbToBayer.
BayerImage mosaicOf(BayerStartColor start, int32_t w, int32_t h, RGBPixel colour)
{
    // Only the start colour is given here; rgbToBayer sizes the mosaic to the source image and
    // reads the start colour from it.
    BayerImage mosaic(start);
    rgbToBayer(Image<RGBPixel>(w, h, colour), mosaic);
    return mosaic;
}

// In a mosaic of one colour, all sites of a channel hold the same byte, so averaging within a
// channel returns it exactly. Any mixing of channels or reading outside the image shows up as a
// wrong pixel.
TEST(BayerConversions, UniformColoursSurviveEveryStartAndSize)
{
    struct Size {
        int32_t w, h;
    };
    // Even and odd widths, and mosaics too small to have an interior.
    // Wide rows span several of the blocks the rows are computed in.
    const Size sizes[] = {{8, 6}, {7, 5}, {3, 3}, {2, 2}, {5, 2}, {2, 5}, {1101, 4}, {1030, 3}};
    // Grey cannot reveal swapped channels, since its three bytes are equal; the second colour can.
    const RGBPixel colours[] = {RGBPixel(100, 100, 100), RGBPixel(200, 100, 40)};
    for (Demosaic demosaic : {&bayerToRGB, &bayerToRGBType2}) {
        for (BayerStartColor start : kStarts) {
            for (const Size& s : sizes) {
                for (const RGBPixel& colour : colours) {
                    Image<RGBPixel> rgb;
                    demosaic(mosaicOf(start, s.w, s.h, colour), rgb);
                    // The sizes are asserted before the loop because it indexes pixels by the
                    // expected width and height.
                    ASSERT_EQ(rgb.width, s.w);
                    ASSERT_EQ(rgb.height, s.h);
                    for (int32_t i = 0; i < s.w * s.h; ++i)
                        ASSERT_EQ(rgb.pixels[i], colour) << start << " " << s.w << "x" << s.h << " pixel " << i;
                }
            }
        }
    }
}

TEST(BayerConversions, SingleRowsAndColumnsLackAColour)
{
    // Start GB: a row holds green and blue sites, a column green and red ones.
    Image<RGBPixel> rgb;
    // Row 0 is G B G B, so no red site exists and red is 0.
    bayerToRGB(mosaicOf(BAYER_GB, 4, 1, RGBPixel(200, 100, 40)), rgb);
    EXPECT_EQ(at(rgb, 3, 0), RGBPixel(0, 100, 40));
    // Column 0 is G R G, so blue is the channel left at 0. The same rgb image is reused and takes
    // the new size.
    bayerToRGB(mosaicOf(BAYER_GB, 1, 3, RGBPixel(200, 100, 40)), rgb);
    EXPECT_EQ(at(rgb, 0, 2), RGBPixel(200, 100, 0));
    bayerToRGB(mosaicOf(BAYER_GB, 1, 1, RGBPixel(200, 100, 40)), rgb);
    EXPECT_EQ(at(rgb, 0, 0), RGBPixel(0, 100, 0));
}

// One red site of 200 in a black mosaic shows how far red spreads. A pixel beside it averages two
// red sites, (200 + 0) / 2 = 100, and a diagonal one averages four, 200 / 4 = 50. The next red
// site, two columns and two rows on, keeps its own 0.
TEST(BayerConversions, RedSiteImpulseSpreadsToItsNeighbours)
{
    // Near the start of a row, and far along a wide odd row (past the first block).
    struct Where {
        int32_t width, x;
    };
    // With start R the red sites lie on even columns and rows, so x must be even; row 2 is even
    // too. For x = 1028 the last case reads column 1030, the right border of the 1031-wide image.
    for (const Where& where : {Where{6, 2}, Where{1031, 702}, Where{1031, 1028}}) {
        const int32_t w = where.width;
        const int32_t cx = where.x;
        BayerImage mosaic(BAYER_R, w, 6, static_cast<unsigned char>(0));
        mosaic.pixels[2 * w + cx] = 200;
        Image<RGBPixel> rgb;
        bayerToRGB(mosaic, rgb);
        struct Case {
            int32_t dx, dy;
            unsigned char red;
        };
        const Case cases[] = {{0, 0, 200}, {-1, 0, 100}, {1, 0, 100}, {0, -1, 100}, {0, 1, 100},
                              {-1, -1, 50}, {1, -1, 50}, {-1, 1, 50}, {1, 1, 50},  {2, 2, 0}};
        for (const Case& c : cases)
            EXPECT_EQ(at(rgb, cx + c.dx, 2 + c.dy).red, c.red) << cx + c.dx << "," << 2 + c.dy;
        EXPECT_EQ(at(rgb, cx, 2), RGBPixel(200, 0, 0));
    }
}

TEST(BayerConversions, GreenSitesAreSmoothedOnlyByTheFirstAlgorithm)
{
    // Start GB: (1, 1) is a green site whose diagonals are green sites too.
    for (BayerStartColor start : {BAYER_GB, BAYER_GR}) {
        BayerImage mosaic(start, 4, 4, static_cast<unsigned char>(0));
        mosaic.pixels[1 * 4 + 1] = 80;
        // Indices 0, 2, 8 and 10 are (0, 0), (2, 0), (0, 2) and (2, 2) in a mosaic four wide, the
        // diagonals of (1, 1).
        for (int32_t i : {0, 2, 8, 10})
            mosaic.pixels[i] = 160;
        Image<RGBPixel> smoothed;
        Image<RGBPixel> plain;
        bayerToRGB(mosaic, smoothed);
        bayerToRGBType2(mosaic, plain);
        // The site has weight 4 and each diagonal weight 1: (4 * 80 + 4 * 160) / 8 = 120. The
        // second algorithm keeps the site's own 80.
        EXPECT_EQ(at(smoothed, 1, 1).green, 120) << start;
        EXPECT_EQ(at(plain, 1, 1).green, 80) << start;
    }
}

TEST(BayerConversions, EachChannelComesFromTheRightNeighbours)
{
    // A 4 x 4 mosaic with unrelated values, so that every neighbour sum differs.
    const std::vector<unsigned char> bytes = {13, 200, 7, 91, 150, 33, 240, 5, 66, 180, 19, 222, 3, 77, 130, 48};
    auto v = [&](int32_t x, int32_t y) { return static_cast<int32_t>(bytes[y * 4 + x]); };
    auto pixel = [](int32_t r, int32_t g, int32_t b) {
        return RGBPixel(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b));
    };
    // With these bytes: (4 * 33 + 13 + 7 + 66 + 19) >> 3 = 237 >> 3 = 29. The shift drops the
    // remainder, so a rounding average would not match in every case.
    const int32_t smoothedGreen = (4 * v(1, 1) + v(0, 0) + v(2, 0) + v(0, 2) + v(2, 2)) >> 3;
    // Green at (2, 1), which is a red or blue site, from its four direct neighbours: (7 + 19 + 33
    // + 5) >> 2 = 16.
    const int32_t cross = (v(2, 0) + v(2, 2) + v(1, 1) + v(3, 1)) >> 2;
    // The colour missing at (2, 1) besides green, from its four diagonals: (200 + 222 + 91 + 180)
    // >> 2 = 173.
    const int32_t diagonal = (v(1, 0) + v(3, 0) + v(1, 2) + v(3, 2)) >> 2;
    struct Case {
        BayerStartColor start;
        int32_t x;
        RGBPixel expected;
    };
    // Row 1 holds R G R G for start GB (so (1, 1) is green on a green/red
    // row) and B G B G for start GR.
    const Case cases[] = {
        {BAYER_GB, 1, pixel((v(0, 1) + v(2, 1)) >> 1, smoothedGreen, (v(1, 0) + v(1, 2)) >> 1)},
        {BAYER_GB, 2, pixel(v(2, 1), cross, diagonal)},
        {BAYER_GR, 1, pixel((v(1, 0) + v(1, 2)) >> 1, smoothedGreen, (v(0, 1) + v(2, 1)) >> 1)},
        {BAYER_GR, 2, pixel(diagonal, cross, v(2, 1))},
    };
    // For start GB the expected pixels are (195, 29, 190) at x = 1 and (240, 16, 173) at x = 2.
    // Start GR gives the same numbers with red and blue exchanged.
    for (const Case& c : cases) {
        Image<RGBPixel> rgb;
        bayerToRGB(BayerImage(c.start, 4, 4, bytes.data()), rgb);
        EXPECT_EQ(at(rgb, c.x, 1), c.expected) << c.start << " x " << c.x;
    }
}

TEST(BayerConversions, BordersRepeatTheirInnerNeighbours)
{
    std::vector<unsigned char> bytes(7 * 5);
    // The cast wraps modulo 256, for example 37 * 7 + 11 = 270 becomes 14, which gives the pixels
    // varied values.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(37 * i + 11);
    Image<RGBPixel> rgb;
    bayerToRGB(BayerImage(BAYER_B, 7, 5, bytes.data()), rgb);
    for (int32_t y = 0; y < 5; ++y) {
        // Rows 0 and 4 copy rows 1 and 3, and columns 0 and 6 copy columns 1 and 5. A corner
        // therefore takes the pixel diagonally inside it, such as (0, 0) from (1, 1).
        const int32_t inner = y == 0 ? 1 : y == 4 ? 3 : y;
        EXPECT_EQ(at(rgb, 0, y), at(rgb, 1, inner)) << y;
        EXPECT_EQ(at(rgb, 6, y), at(rgb, 5, inner)) << y;
        for (int32_t x = 1; x < 6; ++x)
            EXPECT_EQ(at(rgb, x, y), at(rgb, x, inner)) << x << "," << y;
    }
}

TEST(BayerConversions, BgrIsRgbWithRedAndBlueExchanged)
{
    std::vector<unsigned char> bytes(6 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(53 * i);
    // One mosaic feeds both conversions, so any difference in how they interpolate appears as a
    // mismatch, not only a wrong channel order.
    const BayerImage mosaic(BAYER_GR, 6, 4, bytes.data());
    Image<RGBPixel> rgb;
    Image<BGRPixel> bgr;
    bayerToRGB(mosaic, rgb);
    bayerToBGR(mosaic, bgr);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(bgr.pixels[i], BGRPixel(rgb.pixels[i].blue, rgb.pixels[i].green, rgb.pixels[i].red)) << i;
}

TEST(BayerConversions, RgbToBayerTakesTheSiteChannel)
{
    // Red 1, green 2 and blue 3 make each output byte name the channel taken: start GB gives G B
    // over R G, hence 2, 3, 1, 2.
    const Image<RGBPixel> colour(2, 2, RGBPixel(1, 2, 3));
    struct Case {
        BayerStartColor start;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {{BAYER_GB, {2, 3, 1, 2}},
                          {BAYER_B, {3, 2, 2, 1}},
                          {BAYER_R, {1, 2, 2, 3}},
                          {BAYER_GR, {2, 1, 3, 2}},
                          // Not a start colour: read as the default, GB.
                          {static_cast<BayerStartColor>(9), {2, 3, 1, 2}}};
    for (const Case& c : cases) {
        BayerImage mosaic(c.start);
        rgbToBayer(colour, mosaic);
        EXPECT_EQ(std::vector<unsigned char>(mosaic.pixels, mosaic.pixels + 4), c.bytes) << c.start;
        // The start colour is left as it was given, even the value 9 whose sites are laid out as
        // GB.
        EXPECT_EQ(mosaic.startColor, c.start);
    }
}

TEST(BayerConversions, BorrowedTargetsOfTheWrongSizeAreNotWritten)
{
    // A mosaic full of 9s would give nonblack pixels, so a stray write into the black buffers
    // would be seen.
    const BayerImage mosaic(BAYER_GB, 4, 4, static_cast<unsigned char>(9));
    RGBPixel rgbBuffer[2];
    BGRPixel bgrBuffer[2];
    Image<RGBPixel> rgb(2, 1, rgbBuffer, false);
    Image<BGRPixel> bgr(2, 1, bgrBuffer, false);
    const std::string tail = " called with a non-resizable image with the wrong dimensions.\n";
    {
        // This capture sits in its own block so that it ends before the next one starts. The names
        // in the messages are matched exactly: bayerToBGR reports itself as bayerToRGB.
        ConsoleCapture capture;
        bayerToRGB(mosaic, rgb);
        bayerToBGR(mosaic, bgr);
        bayerToRGBType2(mosaic, rgb);
        EXPECT_EQ(capture.text(), "WARNING: bayerToRGB" + tail + "WARNING: bayerToRGB" + tail +
                                      "WARNING: bayerToRgbType2" + tail);
    }
    EXPECT_EQ(rgbBuffer[1], RGB_BLACK);
    EXPECT_EQ(bgrBuffer[1], BGR_BLACK);

    unsigned char bytes[2] = {7, 7};
    BayerImage target(BAYER_R, 2, 1, bytes, false);
    ConsoleCapture capture;
    // The 3 x 3 source does not fit the borrowed 2 x 1 target, so the 7s must survive.
    rgbToBayer(Image<RGBPixel>(3, 3), target);
    EXPECT_EQ(capture.text(), "WARNING: RgbToBayer" + tail);
    EXPECT_EQ(bytes[0], 7);
}

}  // namespace
}  // namespace lmsx
