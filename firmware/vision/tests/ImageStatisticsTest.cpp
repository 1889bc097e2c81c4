/*
 * Tests histograms, means, standard deviations, colour detection and contrast stretching on images
 * small enough to work out by hand. Statistics are taken over a whole image, over a region cut to
 * the image, or per colour of a Bayer mosaic. The point operations change their image in place,
 * and most tests here lay an image over a local array so that results can be read straight from
 * it. Fractions are cut off wherever a result is stored as a byte.
 */
#include "vision/ImageProcessing/ImageStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {
namespace {

using Counts = std::map<uint32_t, uint32_t>;

// Non-empty buckets of a histogram.
Counts nonEmpty(const Histogram<uint32_t>& h)
{
    // Comparing maps means that buckets absent from the expected list must be zero, without
    // writing out all 256.
    Counts counts;
    for (uint32_t i = 0; i < h.bucketCount; ++i) {
        if (h.buckets[i] != 0)
            counts[i] = h.buckets[i];
    }
    return counts;
}

// A 5 x 4 image whose pixel (x, y) holds 10 * y + x.
Image<unsigned char> ramp()
{
    // The value tells the position: 23 is row 2, column 3.
    Image<unsigned char> image(5, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            image.pixels[y * 5 + x] = static_cast<unsigned char>(10 * y + x);
    return image;
}

RectangularROI rectangle(float x0, float y0, float x1, float y1)
{
    return RectangularROI(FloatCartesianPoint(x0, y0), FloatCartesianPoint(x1, y1));
}

TEST(ImageStatistics, HistogramsAreResizedAndClearedFirst)
{
    // Starts with the wrong size and an old count of 50 in bucket 1. Bucket 1 is missing from the
    // expected counts, so the old value has to be cleared.
    Histogram<uint32_t> h(3);
    h.buckets[1] = 50;
    unsigned char bytes[6] = {4, 4, 9, 255, 0, 4};
    computeHistogram(Image<unsigned char>(3, 2, bytes, false), h);
    EXPECT_EQ(h.bucketCount, 256u);
    EXPECT_EQ(nonEmpty(h), (Counts{{0, 1}, {4, 3}, {9, 1}, {255, 1}}));

    // The channels share one histogram, with bucket 3 * value + channel. Red 1 occurs twice and
    // lands in 3; green 2 and 0 land in 7 and 1; blue 3 and 255 land in 11 and 767.
    RGBPixel colours[2] = {RGBPixel(1, 2, 3), RGBPixel(1, 0, 255)};
    computeHistogram(Image<RGBPixel>(2, 1, colours, false), h);
    EXPECT_EQ(h.bucketCount, 768u);
    EXPECT_EQ(nonEmpty(h), (Counts{{3, 2}, {7, 1}, {1, 1}, {11, 1}, {767, 1}}));
}

TEST(ImageStatistics, RegionsCountOnlyTheirMaskedPixelsInsideTheImage)
{
    const Image<unsigned char> image = ramp();
    // On the 5 x 4 image this leaves columns 3 and 4 of rows 1 to 3. The mask removes the value
    // 24, so the mean is 117 / 5 = 23.4, stored as 23.
    RectangularROI withMask = rectangle(3, 1, 6, 5);  // columns 3..6, rows 1..5
    withMask.addMask(rectangle(4, 2, 4, 2));
    struct Case {
        const char* name;
        const AreaROI* roi;
        Counts expected;
        unsigned char mean;
    };
    const RectangularROI inside = rectangle(1, 1, 2, 2);
    const RectangularROI overLeftTop = rectangle(-2, -1, 0, 1);
    // A region without pixels in the image is not an error: the call returns 0, the histogram is
    // empty and the mean is 0.
    const RectangularROI outside = rectangle(6, 0, 9, 3);
    const Case cases[] = {
        {"inside", &inside, {{11, 1}, {12, 1}, {21, 1}, {22, 1}}, 16},
        {"over the left and top", &overLeftTop, {{0, 1}, {10, 1}}, 5},
        {"masked, over the right and bottom", &withMask, {{13, 1}, {14, 1}, {23, 1}, {33, 1}, {34, 1}}, 23},
        {"wholly outside", &outside, {}, 0},
    };
    for (const Case& c : cases) {
        Histogram<uint32_t> h(1);
        computeHistogram(image, *c.roi, h);
        EXPECT_EQ(h.bucketCount, 256u) << c.name;
        EXPECT_EQ(nonEmpty(h), c.expected) << c.name;
        unsigned char mean = 99;
        EXPECT_EQ(computeMeanValue(image, *c.roi, mean), 0);
        EXPECT_EQ(mean, c.mean) << c.name;
    }
}

TEST(ImageStatistics, MeanAndDeviationOfWholeImages)
{
    // The sum is 7, and 7 / 4 = 1.75 becomes 1 rather than 2.
    unsigned char bytes[4] = {1, 2, 2, 2};
    unsigned char mean = 99;
    computeMeanValue(Image<unsigned char>(2, 2, bytes, false), mean);
    EXPECT_EQ(mean, 1);
    // An empty image has no pixels to divide by, so the result is defined as 0 and must replace
    // the old value.
    computeMeanValue(Image<unsigned char>(0, 0), mean);
    EXPECT_EQ(mean, 0);

    // The mean is 5 and each pixel is 5 away from it. The squares are divided by the number of
    // pixels; dividing by one less would give about 5.77.
    unsigned char alternating[4] = {0, 10, 0, 10};
    float sigma = -1.0f;
    computeStandardDeviation(Image<unsigned char>(4, 1, alternating, false), sigma);
    EXPECT_FLOAT_EQ(sigma, 5.0f);
    computeStandardDeviation(Image<unsigned char>(0, 0), sigma);
    EXPECT_EQ(sigma, 0.0f);
}

TEST(ImageStatistics, BayerMeansAndDeviationsPerColour)
{
    for (BayerStartColor start : {BAYER_GB, BAYER_B, BAYER_R, BAYER_GR}) {
        // Mosaic of (200, 100, 40), then one green class raised by 20.
        BayerImage mosaic(start);
        rgbToBayer(Image<RGBPixel>(6, 4, RGBPixel(200, 100, 40)), mosaic);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const BayerStartColor site = computeBayerColorOffset(start, x, y);
                // Green has two kinds of site. Raising one kind from 100 to 120 gives a green mean
                // of 110 with each green site 10 away from it, so both kinds must be pooled. Red
                // and blue stay uniform and have deviation 0.
                if (site == BAYER_GB)
                    mosaic.pixels[y * 6 + x] = 120;
            }
        }
        RGBPixel means;
        computeMeanValues(mosaic, means);
        EXPECT_EQ(means, RGBPixel(200, 110, 40)) << start;
        float red = -1, green = -1, blue = -1;
        computeStandardDeviations(mosaic, red, green, blue);
        EXPECT_EQ(red, 0.0f) << start;
        EXPECT_FLOAT_EQ(green, 10.0f) << start;
        EXPECT_EQ(blue, 0.0f) << start;
    }
}

TEST(ImageStatistics, BayerMeansOfOddAndTinyMosaics)
{
    // 3 x 1, start R: R G R; the last (even) column counts as red.
    unsigned char row[3] = {10, 50, 21};
    RGBPixel means;
    computeMeanValues(BayerImage(BAYER_R, 3, 1, row, false), means);
    EXPECT_EQ(means, RGBPixel(15, 50, 0));  // no blue site: 0

    // A single pixel fills one colour, and its deviation is 0. The two colours without a site must
    // also give 0 instead of a division by zero.
    unsigned char one = 77;
    computeMeanValues(BayerImage(BAYER_GB, 1, 1, &one, false), means);
    EXPECT_EQ(means, RGBPixel(0, 77, 0));
    float red = -1, green = -1, blue = -1;
    computeStandardDeviations(BayerImage(BAYER_GB, 1, 1, &one, false), red, green, blue);
    EXPECT_EQ(red, 0.0f);
    EXPECT_EQ(green, 0.0f);
    EXPECT_EQ(blue, 0.0f);
}

TEST(ImageStatistics, IsColor)
{
    Image<RGBPixel> rgb;
    grayToRGB(ramp(), rgb);
    EXPECT_FALSE(isColor(rgb));
    // Index 19 is the last pixel of the 5 x 4 image, so the search has to reach the end.
    rgb.pixels[19].blue = 1;
    EXPECT_TRUE(isColor(rgb));
    // Red and blue agree here and green is off by one, so comparing red with blue would not be
    // enough and there is no tolerance.
    rgb.pixels[19] = RGBPixel(5, 6, 5);
    EXPECT_TRUE(isColor(rgb));
}

TEST(ImageStatistics, PointOperations)
{
    using Bytes = std::vector<unsigned char>;
    using Operation = void (*)(Image<unsigned char>&);
    struct Case {
        const char* name;
        Operation operation;
        Bytes before, after;
    };
    // Normalizing maps the lowest value to 0 and the highest to 255: with 50 to 150, 100 becomes
    // 127.5, cut to 127, and 75 becomes 63. A flat image has no range to divide by and turns to 0.
    // The cast selects the grey version, since normalize also exists for RGB images.
    const Case cases[] = {
        {"invert", &invert, {0, 1, 254, 255}, {255, 254, 1, 0}},
        {"normalize", static_cast<Operation>(&normalize), {50, 100, 150, 75}, {0, 127, 255, 63}},
        {"normalize flat", static_cast<Operation>(&normalize), {9, 9, 9, 9}, {0, 0, 0, 0}},
        {"adaptive flat", &normalizeAdaptively, Bytes(10, 9), Bytes(10, 0)},
        // Fewer than ten pixels: both 10 % points are at the ends.
        {"adaptive small", &normalizeAdaptively, {0, 51, 255, 0}, {0, 51, 255, 0}},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.before;
        Image<unsigned char> image(static_cast<int32_t>(bytes.size()), 1, bytes.data(), false);
        c.operation(image);
        EXPECT_EQ(bytes, c.after) << c.name;
    }
    // Passes if both calls return; an empty image has no lowest or highest value to look up.
    Image<unsigned char> empty(0, 0);
    normalize(empty);
    normalizeAdaptively(empty);
}

TEST(ImageStatistics, AdaptiveNormalizationStretchesBetweenTheTenPercentPoints)
{
    // 10 % at 0, 80 % at 100, 10 % at 200: low 0, high 200, so 100 becomes 127.
    std::vector<unsigned char> bytes(100, 100);
    for (int i = 0; i < 10; ++i) {
        bytes[i] = 0;
        bytes[90 + i] = 200;
    }
    // The image borrows the vector's memory, so it also sees the values filled in for the second
    // half. The vector must not be resized in between.
    Image<unsigned char> image(10, 10, bytes.data(), false);
    normalizeAdaptively(image);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[50], 127);
    EXPECT_EQ(bytes[99], 255);

    // Tails beyond the points are cut: 20 % at 10 and at 250, the rest spread.
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i < 20 ? 10 : i >= 80 ? 250 : 100 + i);
    normalizeAdaptively(image);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[99], 255);
    // The points are now 10 and 250. Pixel 20 holds 120, which gives 110 / 240 * 255 = 116.9,
    // stored as 116.
    EXPECT_EQ(bytes[20], static_cast<unsigned char>(110.0f / 240.0f * 255.0f));
}

TEST(ImageStatistics, ColourNormalizationUsesEachChannelsOwnRange)
{
    // Red runs from 10 to 30 and green from 0 to 100, so red 20 and green 50 both become 127. Blue
    // is 7 throughout and becomes 0, as a flat grey image does.
    RGBPixel pixels[3] = {RGBPixel(10, 0, 7), RGBPixel(20, 100, 7), RGBPixel(30, 50, 7)};
    Image<RGBPixel> image(3, 1, pixels, false);
    normalize(image);
    EXPECT_EQ(pixels[0], RGBPixel(0, 0, 0));
    EXPECT_EQ(pixels[1], RGBPixel(127, 255, 0));
    EXPECT_EQ(pixels[2], RGBPixel(255, 127, 0));
}

}  // namespace
}  // namespace lmsx
