/*
 * Checks the conversions between colour, grey, binary, short and double images, comparing small
 * results with hand-worked pixels. Weighted grey is a fixed-point sum, channel selection copies
 * one component, and the numeric types are stretched from their own range to 0..255. The images
 * built with a trailing false borrow a local array, which has to outlive them and cannot be
 * resized. The last test applies one sizing rule to the conversions: an owned target takes the
 * source's size, while a borrowed one must already match.
 */
#include "vision/ImageProcessing/ImageConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vxworks/console.h"
#include "GreyTestImages.h"

namespace lmsx {
namespace {

using greytest::pixelsOf;

TEST(ImageConversions, WeightedGrayOfPrimariesAndWhite)
{
    struct Case {
        RGBPixel colour;
        const ColorToGrayWeightSet* weights;
        unsigned char gray;
    };
    // The weights are scaled by 65536, and 32768 is added before the shift by 16. Red under the
    // optimal set gives 255 * 19661 + 32768 = 5046323, or 77. The uniform weights add up to only
    // 65535, so without that half a grey of 3 would come out as 2.
    const Case cases[] = {
        {RGB_RED, &CTGWS_OPTIMAL, 77},      {RGB_GREEN, &CTGWS_OPTIMAL, 150}, {RGB_BLUE, &CTGWS_OPTIMAL, 28},
        {RGB_WHITE, &CTGWS_OPTIMAL, 255},   {RGB_WHITE, &CTGWS_UNIFORM, 255}, {RGB_BLACK, &CTGWS_UNIFORM, 0},
        {RGBPixel(3, 3, 3), &CTGWS_UNIFORM, 3}, {RGBPixel(10, 200, 90), &CTGWS_UNIFORM, 100},
    };
    for (const Case& c : cases) {
        const Image<RGBPixel> rgb(1, 1, c.colour);
        // The BGRPixel constructor takes blue first, so this is the same colour in the other byte
        // order and must give the same grey.
        const Image<BGRPixel> bgr(1, 1, BGRPixel(c.colour.blue, c.colour.green, c.colour.red));
        Image<unsigned char> fromRgb;
        Image<unsigned char> fromBgr;
        rgbToGray(rgb, fromRgb, *c.weights);
        bgrToGray(bgr, fromBgr, *c.weights);
        EXPECT_EQ(fromRgb.pixels[0], c.gray) << int(c.colour.red) << "," << int(c.colour.green);
        EXPECT_EQ(fromBgr.pixels[0], c.gray) << int(c.colour.red) << "," << int(c.colour.green);
    }
}

TEST(ImageConversions, WeightsBeyondTheFixedPointRangeWrapLikeThirtyTwoBitSums)
{
    // 255 * 1310720000 + 32768 overflows 32 bits; the sum wraps to 3521150976,
    // whose bits 16..23 are 224.
    const ColorToGrayWeightSet huge(20000.0f, 0.0f, 0.0f);
    const Image<RGBPixel> rgb(1, 1, RGBPixel(255, 0, 0));
    Image<unsigned char> gray;
    rgbToGray(rgb, gray, huge);
    EXPECT_EQ(gray.pixels[0], 224);
}

TEST(ImageConversions, ChannelSelection)
{
    // The three components differ, so picking the wrong one changes the result.
    const Image<RGBPixel> rgb(1, 1, RGBPixel(1, 2, 3));
    const Image<BGRPixel> bgr(1, 1, BGRPixel(3, 2, 1));  // the same colour
    struct Case {
        int32_t channel;
        unsigned char fromRgb;
        unsigned char fromBgr;
    };
    // RGB numbering: 0 red, 1 green, else blue; BGR numbering: 1 green, 2 red, else blue.
    const Case cases[] = {{0, 1, 3}, {1, 2, 2}, {2, 3, 1}, {7, 3, 3}, {-1, 3, 3}};
    for (const Case& c : cases) {
        Image<unsigned char> a;
        Image<unsigned char> b;
        rgbToGray(rgb, a, static_cast<RGBChannelNumber>(c.channel));
        bgrToGray(bgr, b, static_cast<BGRChannelNumber>(c.channel));
        EXPECT_EQ(a.pixels[0], c.fromRgb) << c.channel;
        EXPECT_EQ(b.pixels[0], c.fromBgr) << c.channel;
    }
}

TEST(ImageConversions, GrayBinaryAndChannelSwap)
{
    unsigned char grey[3] = {0, 128, 255};
    Image<RGBPixel> rgb;
    grayToRGB(Image<unsigned char>(3, 1, grey, false), rgb);
    EXPECT_EQ(pixelsOf(rgb), (std::vector<RGBPixel>{{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}));

    bool mask[4] = {true, false, false, true};
    // The fill of 99 proves that false pixels are written as 0 and not just skipped.
    Image<unsigned char> fromMask(2, 2, 99);
    binaryToGray(Image<bool>(2, 2, mask, false), fromMask);
    EXPECT_EQ(pixelsOf(fromMask), (std::vector<unsigned char>{255, 0, 0, 255}));

    Image<BGRPixel> bgr(2, 1, BGRPixel(1, 2, 3));
    swapRedAndBlue(bgr);
    EXPECT_EQ(bgr.pixels[1], BGRPixel(3, 2, 1));
    Image<RGBPixel> swapped(1, 1, RGBPixel(1, 2, 3));
    swapRedAndBlue(swapped);
    EXPECT_EQ(swapped.pixels[0], RGBPixel(3, 2, 1));
}

TEST(ImageConversions, RangeStretch)
{
    short s[3] = {-100, 0, 100};
    // One target serves all three conversions and owns its pixels, so it is resized from 3 x 1 to
    // 2 x 2 and then to 4 x 1.
    Image<unsigned char> out;
    shortToGray(Image<short>(3, 1, s, false), out);
    // The minimum maps to 0 and the maximum to 255, with fractions cut off: 100 * 255 / 200 =
    // 127.5 gives 127.
    EXPECT_EQ(pixelsOf(out), (std::vector<unsigned char>{0, 127, 255}));

    unsigned short u[4] = {1000, 1000, 65535, 2000};
    unsignedShortToGray(Image<unsigned short>(2, 2, u, false), out);
    // 2000 lies 1000 above the minimum in a range of 64535, so 1000 * 255 / 64535 = 3.95 gives 3.
    EXPECT_EQ(pixelsOf(out), (std::vector<unsigned char>{0, 0, 255, 3}));

    double d[4] = {-1.5, 0.0, 1.5, NAN};
    doubleToGray(Image<double>(4, 1, d, false), out);
    // NaN takes no part in finding the range, which stays -1.5 to 1.5, and becomes 0 itself.
    EXPECT_EQ(pixelsOf(out), (std::vector<unsigned char>{0, 127, 255, 0}));
}

TEST(ImageConversions, RangeStretchOfFlatOrUnscalableImagesIsZero)
{
    short flatShort[2] = {-7, -7};
    unsigned short flatUnsigned[2] = {9, 9};
    double infinite[2] = {-INFINITY, INFINITY};
    double allNan[2] = {NAN, NAN};
    // Filled with 55, and refilled before each later call, so that the zeros must come from the
    // conversion. A range of zero, an infinite range or no usable value at all leaves nothing to
    // scale by.
    Image<unsigned char> out(2, 1, 55);
    shortToGray(Image<short>(2, 1, flatShort, false), out);
    EXPECT_EQ(pixelsOf(out), (std::vector<unsigned char>{0, 0}));
    out.setAllPixels(55);
    unsignedShortToGray(Image<unsigned short>(2, 1, flatUnsigned, false), out);
    EXPECT_EQ(pixelsOf(out), (std::vector<unsigned char>{0, 0}));
    for (double* values : {infinite, allNan}) {
        out.setAllPixels(55);
        doubleToGray(Image<double>(2, 1, values, false), out);
        EXPECT_EQ(pixelsOf(out), (std::vector<unsigned char>{0, 0}));
    }
    // An empty source leaves an empty target.
    Image<unsigned char> empty(0, 0);
    shortToGray(Image<short>(0, 0), empty);
    EXPECT_EQ(empty.width, 0);
}

// Every conversion: a borrowed target of the wrong size gets its warning and
// no byte; one of the right size is written; an owned one is resized.
TEST(ImageConversions, TargetSizingRule)
{
    using Convert = std::function<void(Image<unsigned char>&)>;
    const Image<RGBPixel> rgb(2, 2, RGBPixel(9, 9, 9));
    const Image<BGRPixel> bgr(2, 2, BGRPixel(9, 9, 9));
    const Image<short> shorts(2, 2, short{9});
    const Image<unsigned short> ushorts(2, 2, static_cast<unsigned short>(9));
    const Image<double> doubles(2, 2, 9.0);
    const Image<bool> mask(2, 2, true);
    struct Case {
        // This is also the function name expected in the warning, so both overloads of a
        // conversion carry the same one.
        const char* name;
        Convert convert;
    };
    // The lambdas hold references to the source images above, which therefore have to live until
    // the loop is done.
    const Case cases[] = {
        {"rgbToGray", [&](auto& t) { rgbToGray(rgb, t, RGB_RED_CHANNEL); }},
        {"rgbToGray", [&](auto& t) { rgbToGray(rgb, t, CTGWS_OPTIMAL); }},
        {"bgrToGray", [&](auto& t) { bgrToGray(bgr, t, BGR_RED_CHANNEL); }},
        {"bgrToGray", [&](auto& t) { bgrToGray(bgr, t, CTGWS_UNIFORM); }},
        {"shortToGray", [&](auto& t) { shortToGray(shorts, t); }},
        {"unsignedShortToGray", [&](auto& t) { unsignedShortToGray(ushorts, t); }},
        {"doubleToGray", [&](auto& t) { doubleToGray(doubles, t); }},
        {"binaryToGray", [&](auto& t) { binaryToGray(mask, t); }},
    };
    for (const Case& c : cases) {
        // The target has three pixels and the sources four, so converting anyway would run past
        // this array.
        unsigned char small[3] = {1, 1, 1};
        Image<unsigned char> wrong(3, 1, small, false);
        // A new capture for each case, made before the call, keeps warnings of earlier cases out
        // of the comparison.
        ConsoleCapture capture;
        c.convert(wrong);
        EXPECT_EQ(capture.text(), std::string("WARNING: ") + c.name +
                                      " called with a non-resizable image with the wrong dimensions.\n");
        EXPECT_EQ((std::vector<unsigned char>(small, small + 3)), (std::vector<unsigned char>{1, 1, 1}));

        // The flat sources convert to 9, 0 or 255, never to 1, so a changed last element shows
        // that the view was written through to its end.
        unsigned char exact[4] = {1, 1, 1, 1};
        Image<unsigned char> view(2, 2, exact, false);
        c.convert(view);
        EXPECT_NE(exact[3], 1) << c.name;

        Image<unsigned char> owned(7, 7);
        c.convert(owned);
        EXPECT_EQ(owned.width, 2) << c.name;
        EXPECT_EQ(owned.height, 2) << c.name;
    }

    // The target has no pixel memory at all, so this works only because grayToRGB gives up before
    // writing. It stands apart from the table because its target is a colour image.
    Image<RGBPixel> wrongColour(1, 1, nullptr, false);
    ConsoleCapture capture;
    grayToRGB(Image<unsigned char>(2, 2, 5), wrongColour);
    EXPECT_EQ(capture.text(), "WARNING: grayToRGB called with a non-resizable image with the wrong dimensions.\n");
}

}  // namespace
}  // namespace lmsx
