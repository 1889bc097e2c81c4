/*
 * Checks how averages, standard deviations and histograms are computed for colour and grey images.
 * The channel tests fill a histogram by hand and pass it with a pixel total, so the arithmetic for
 * linear values and for hue angles is tested without an image. The image tests send a small known
 * scene, a region and an intensity band through computeColorStatistics, then compare status,
 * counts and averages with values worked out by hand. The last test takes its expected histograms
 * from a plain pixel count over many region widths and starts.
 */
#include "vision/ImageProcessing/ColorStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GreyTestImages.h"
#include "vision/ImageProcessing/ImageConversions.h"

namespace lmsx {
namespace {

// Counts are assigned, not added, so a bucket listed twice keeps its last count. The bucket number
// is not checked here: it must lie below the histogram's size, 256 or 360 in these tests.
void load(Histogram<uint32_t>& histogram, const std::vector<std::pair<uint32_t, uint32_t>>& counts)
{
    histogram.clear();
    for (const auto& [bucket, count] : counts)
        histogram.buckets[bucket] = count;
}

// Bucket counts, the pixel total the caller passes, and the expected results.
struct ChannelCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> counts;
    // Passed separately from the counts and free to disagree with them; the results are divided by
    // this number, not by the histogram's own sum.
    uint32_t total;
    float average;
    float deviation;
};

TEST(ChannelStatistics, Linear)
{
    // Two values: the average is (1*2 + 3*2) / 4 = 2 and every pixel lies 1 away. With the
    // caller's total, one pixel at 10 over a total of 2 averages 5, and the deviation is sqrt((10
    // - 5)^2 / 2). The shortcut of mean square minus squared mean would give 5 there, so this case
    // tells the two formulas apart.
    const ChannelCase cases[] = {
        {"two values", {{1, 2}, {3, 2}}, 4, 2.0f, 1.0f},
        {"one value", {{200, 9}}, 9, 200.0f, 0.0f},
        {"all in bucket 0", {{0, 50}}, 50, 0.0f, 0.0f},
        {"no pixels", {{7, 3}}, 0, 0.0f, 0.0f},
        {"total from the caller", {{10, 1}}, 2, 5.0f, std::sqrt(25.0f / 2.0f)},
        {"top bucket", {{255, 1}, {0, 1}}, 2, 127.5f, 127.5f},
    };
    for (const ChannelCase& c : cases) {
        ChannelStatistics statistics(256);
        // Starting from 99 proves that zeros are really written, above all when the total is 0.
        statistics.average = 99.0f;
        statistics.standardDeviation = 99.0f;
        load(statistics.histogram, c.counts);
        computeLinearChannelStatistics(statistics.histogram, c.total, statistics);
        EXPECT_FLOAT_EQ(statistics.average, c.average) << c.name;
        EXPECT_FLOAT_EQ(statistics.standardDeviation, c.deviation) << c.name;
    }
}

TEST(ChannelStatistics, LinearSumsBeyond32Bits)
{
    // 20 million pixels at 255: the weighted sum needs more than 32 bits.
    ChannelStatistics statistics(256);
    // 20,000,000 * 255 is 5,100,000,000, while 32 unsigned bits end at 4,294,967,295.
    statistics.histogram.buckets[255] = 20000000;
    computeLinearChannelStatistics(statistics.histogram, 20000000, statistics);
    EXPECT_FLOAT_EQ(statistics.average, 255.0f);
    EXPECT_NEAR(statistics.standardDeviation, 0.0f, 0.001f);
}

TEST(ChannelStatistics, AngularHueIsCircular)
{
    // Hues are averaged as directions. Three pixels at 0 and one at 240 sum to the vector (2.5,
    // -0.866), which points to -19.1, reported as 340.9. The deviation uses the shorter way round:
    // three distances of 19.1 and one of 100.9 give sqrt(11275 / 4) = 53.09.
    const ChannelCase cases[] = {
        {"across zero", {{350, 5}, {10, 5}}, 10, 0.0f, 10.0f},
        {"single hue", {{90, 7}}, 7, 90.0f, 0.0f},
        {"three to one", {{0, 3}, {240, 1}}, 4, 340.8934f, 53.0911f},
        {"no pixels", {{90, 7}}, 0, 0.0f, 0.0f},
    };
    for (const ChannelCase& c : cases) {
        ChannelStatistics statistics(360);
        load(statistics.histogram, c.counts);
        computeAngularChannelStatistics(statistics.histogram, c.total, statistics);
        EXPECT_GE(statistics.average, 0.0f) << c.name;
        EXPECT_LT(statistics.average, 360.0f) << c.name;
        // An average of 359.999 is as good as 0, so the error is also taken the other way round
        // the circle: 360 - 359.999 = 0.001.
        const float error = std::fabs(statistics.average - c.average);
        EXPECT_LT(std::fmin(error, 360.0f - error), 0.01f) << c.name << ": " << statistics.average;
        EXPECT_NEAR(statistics.standardDeviation, c.deviation, 0.01f) << c.name;
    }
}

// Three (255, 51, 51) pixels (hue 0, saturation 80, grey 112) and one
// (0, 0, 255) (hue 240, saturation 100, grey 28) in row 0, grey (9, 9, 9)
// in row 1.
struct ColourScene {
    // The grey image is derived from the colours once they are all set, so both images have the
    // same size and agree pixel by pixel.
    ColourScene() : colour(4, 2)
    {
        for (int32_t x = 0; x < 3; ++x)
            colour.pixels[x] = RGBPixel(255, 51, 51);
        colour.pixels[3] = RGBPixel(0, 0, 255);
        for (int32_t x = 4; x < 8; ++x)
            colour.pixels[x] = RGBPixel(9, 9, 9);
        rgbToGray(colour, gray, CTGWS_OPTIMAL);
    }
    Image<RGBPixel> colour;
    Image<unsigned char> gray;
};

TEST(ColorStatistics, HsiUsesTheHueOfTheMeanColour)
{
    const ColourScene scene;
    ColorStatistics statistics;
    const ColorStatisticsParameters parameters{0, 255, COLOR_SPACE_HSI};
    ASSERT_EQ(computeColorStatistics(scene.colour, scene.gray, greytest::rectangle(0, 0, 3, 0), parameters, statistics),
              COLOR_STATISTICS_OK);
    // Mean colour (191, 38, 102): hue 335 and saturation 81, where the
    // circular mean would be 340.9 and the mean saturation 85.
    EXPECT_FLOAT_EQ(statistics.hue.average, 335.0f);
    // The deviation is still measured around the circular mean 340.9, not around the reported hue
    // 335; it equals the "three to one" result above.
    EXPECT_NEAR(statistics.hue.standardDeviation, 53.0911f, 0.01f);
    EXPECT_FLOAT_EQ(statistics.saturation.average, 81.0f);
    // Also taken around the plain mean: three pixels at 80 and one at 100 average 85, so the
    // variance is (3 * 25 + 225) / 4 = 75.
    EXPECT_FLOAT_EQ(statistics.saturation.standardDeviation, std::sqrt(75.0f));
    EXPECT_EQ(statistics.hue.histogram.buckets[0], 3u);
    EXPECT_EQ(statistics.hue.histogram.buckets[240], 1u);
    EXPECT_EQ(statistics.saturation.histogram.buckets[80], 3u);
    // (3 * 112 + 28) / 4 = 91, the same in both colour spaces.
    EXPECT_FLOAT_EQ(statistics.intensity.average, 91.0f);
    EXPECT_EQ(statistics.intensity.histogram.buckets[112], 3u);
    // With HSI the red, green and blue channels must stay empty rather than hold partial results.
    for (const ChannelStatistics* channel : {&statistics.red, &statistics.green, &statistics.blue}) {
        EXPECT_EQ(channel->average, 0.0f);
        EXPECT_EQ(channel->standardDeviation, 0.0f);
        EXPECT_EQ(channel->histogram.getTotalCount(), 0u);
    }
}

TEST(ColorStatistics, RgbFillsTheChannelsAndLeavesHueEmpty)
{
    const ColourScene scene;
    ColorStatistics statistics;
    const ColorStatisticsParameters parameters{0, 255, COLOR_SPACE_RGB};
    ASSERT_EQ(computeColorStatistics(scene.colour, scene.gray, greytest::rectangle(0, 0, 3, 0), parameters, statistics),
              COLOR_STATISTICS_OK);
    // Unlike the mean colour behind the HSI hue, these averages keep their fractions: (3 * 255 +
    // 0) / 4 = 191.25 and (3 * 51) / 4 = 38.25.
    EXPECT_FLOAT_EQ(statistics.red.average, 191.25f);
    EXPECT_FLOAT_EQ(statistics.green.average, 38.25f);
    EXPECT_FLOAT_EQ(statistics.blue.average, 102.0f);
    EXPECT_EQ(statistics.red.histogram.buckets[255], 3u);
    EXPECT_EQ(statistics.hue.histogram.getTotalCount(), 0u);
    EXPECT_EQ(statistics.saturation.histogram.getTotalCount(), 0u);
    EXPECT_FLOAT_EQ(statistics.intensity.average, 91.0f);
}

TEST(ColorStatistics, IntensityBandAndFailures)
{
    const ColourScene scene;
    struct Case {
        const char* name;
        ColorStatisticsParameters parameters;
        int status;
        uint32_t counted;
    };
    // The scene holds three pixels of grey 112, one of 28 and four of 9. The band 9..28 therefore
    // counts 4 + 1 = 5, which needs both ends to be included. An unknown colour space reports the
    // same status as an empty band.
    const Case cases[] = {
        {"0..255 counts every level", {0, 255, COLOR_SPACE_HSI}, COLOR_STATISTICS_OK, 8},
        {"band drops the dark pixels", {20, 255, COLOR_SPACE_HSI}, COLOR_STATISTICS_OK, 4},
        {"band ends inclusive", {9, 28, COLOR_SPACE_RGB}, COLOR_STATISTICS_OK, 5},
        {"band admits nothing", {200, 255, COLOR_SPACE_RGB}, COLOR_STATISTICS_NO_PIXELS, 0},
        {"unknown colour space", {0, 255, 3}, COLOR_STATISTICS_NO_PIXELS, 0},
    };
    for (const Case& c : cases) {
        ColorStatistics statistics;
        // A stale count that the call has to clear, also when it fails; otherwise the total below
        // would be 5 too high.
        statistics.intensity.histogram.buckets[7] = 5;
        // The region reaches beyond the image on every side.
        EXPECT_EQ(computeColorStatistics(scene.colour, scene.gray, greytest::rectangle(-2, -2, 9, 9), c.parameters,
                                         statistics),
                  c.status)
            << c.name;
        EXPECT_EQ(statistics.intensity.histogram.getTotalCount(), c.counted) << c.name;
    }
}

TEST(ColorStatistics, BandThatAdmitsEveryPixelChangesNothing)
{
    // 0..255 counts whole runs at once; 0..254 tests every pixel (the
    // brightest grey here is 112). Both must count the same.
    const ColourScene scene;
    ColorStatistics whole;
    ColorStatistics banded;
    const RectangularROI roi = greytest::rectangle(0, 0, 3, 1);
    ASSERT_EQ(computeColorStatistics(scene.colour, scene.gray, roi, {0, 255, COLOR_SPACE_HSI}, whole), 0);
    ASSERT_EQ(computeColorStatistics(scene.colour, scene.gray, roi, {0, 254, COLOR_SPACE_HSI}, banded), 0);
    // The comparison is exact, without a tolerance: equal histograms have to lead to identical
    // averages and deviations, whichever way the pixels were counted.
    for (const auto member : {&ColorStatistics::hue, &ColorStatistics::saturation, &ColorStatistics::intensity}) {
        const ChannelStatistics& a = whole.*member;
        const ChannelStatistics& b = banded.*member;
        EXPECT_EQ(a.average, b.average);
        EXPECT_EQ(a.standardDeviation, b.standardDeviation);
        EXPECT_TRUE(std::equal(a.histogram.buckets, a.histogram.buckets + a.histogram.bucketCount, b.histogram.buckets));
    }
}

TEST(ColorStatistics, RefusalsLeaveTheStatisticsCleared)
{
    const ColourScene scene;
    ColorStatistics statistics;
    statistics.hue.average = 5.0f;
    RectangularROI empty = greytest::rectangle(0, 0, 3, 1);
    // The mask covers the whole rectangle, so the region has no segments left to count.
    empty.addMask(greytest::rectangle(0, 0, 3, 1));
    const ColorStatisticsParameters parameters{0, 255, COLOR_SPACE_HSI};
    EXPECT_EQ(computeColorStatistics(scene.colour, scene.gray, empty, parameters, statistics),
              COLOR_STATISTICS_NO_SEGMENTS);
    EXPECT_EQ(statistics.hue.average, 0.0f);
    EXPECT_EQ(computeColorStatistics(scene.gray, empty, parameters, statistics), COLOR_STATISTICS_NO_SEGMENTS);
    // The region fits inside both images, so only the differing widths, 4 and 3, can cause the
    // refusal.
    const Image<unsigned char> otherGray(3, 2, static_cast<unsigned char>(0));
    EXPECT_EQ(computeColorStatistics(scene.colour, otherGray, greytest::rectangle(0, 0, 2, 1), parameters, statistics),
              COLOR_STATISTICS_SIZES_DIFFER);
}

TEST(ColorStatistics, GreyOverloadFillsOnlyIntensity)
{
    const ColourScene scene;
    ColorStatistics statistics;
    // 77 is no known colour space, yet the call succeeds: the grey overload does not depend on
    // that field. The lower limit 10 drops the four pixels of grey 9.
    const ColorStatisticsParameters parameters{10, 255, 77};
    ASSERT_EQ(computeColorStatistics(scene.gray, greytest::rectangle(0, 0, 3, 1), parameters, statistics),
              COLOR_STATISTICS_OK);
    EXPECT_EQ(statistics.intensity.histogram.getTotalCount(), 4u);
    EXPECT_FLOAT_EQ(statistics.intensity.average, 91.0f);
    EXPECT_EQ(statistics.red.histogram.getTotalCount(), 0u);
    EXPECT_EQ(statistics.hue.histogram.getTotalCount(), 0u);
    // The darkest grey in the scene is 9, just above this band.
    const ColorStatisticsParameters dark{0, 8, COLOR_SPACE_HSI};
    EXPECT_EQ(computeColorStatistics(scene.gray, greytest::rectangle(0, 0, 3, 1), dark, statistics),
              COLOR_STATISTICS_NO_PIXELS);
}

// Runs of every length from 1 to 19 at odd and even starts, counted whole
// (no band) in both overloads, against a plain count of the same pixels.
TEST(ColorStatistics, WholeRunsCountEveryPixelOfTheRegion)
{
    Image<RGBPixel> colour(23, 4);
    // A fixed seed gives the same picture on every run. Unsigned arithmetic wraps by definition,
    // and the top byte is used because the low bits of such a generator repeat after short
    // periods.
    uint32_t seed = 31;
    for (int32_t i = 0; i < 23 * 4; ++i) {
        unsigned char c[3];
        for (unsigned char& v : c) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<unsigned char>(seed >> 24);
        }
        colour.pixels[i] = RGBPixel(c[0], c[1], c[2]);
    }
    Image<unsigned char> gray;
    rgbToGray(colour, gray, CTGWS_OPTIMAL);
    for (int32_t left : {0, 1, 3}) {
        for (int32_t width = 1; width <= 19; ++width) {
            // Right and bottom are inclusive. The furthest column is 3 + 19 - 1 = 21, inside the
            // width of 23, and the unused rows 0 and 3 would expose counts taken outside the
            // region.
            const RectangularROI roi = greytest::rectangle(left, 1, left + width - 1, 2);
            ColorStatistics wanted;
            for (int32_t y = 1; y <= 2; ++y) {
                for (int32_t x = left; x < left + width; ++x) {
                    const RGBPixel& p = colour.pixels[y * 23 + x];
                    ++wanted.red.histogram.buckets[p.red];
                    ++wanted.green.histogram.buckets[p.green];
                    ++wanted.blue.histogram.buckets[p.blue];
                    ++wanted.intensity.histogram.buckets[gray.pixels[y * 23 + x]];
                }
            }
            ColorStatistics colourCounts;
            ColorStatistics greyCounts;
            ASSERT_EQ(computeColorStatistics(colour, gray, roi, {0, 255, COLOR_SPACE_RGB}, colourCounts), 0);
            ASSERT_EQ(computeColorStatistics(gray, roi, {0, 255, COLOR_SPACE_RGB}, greyCounts), 0);
            // Compares all 256 buckets, so a pixel that is skipped, counted twice or put in the
            // wrong channel shows up even if the total happens to agree.
            const auto same = [](const ChannelStatistics& a, const ChannelStatistics& b) {
                return std::equal(a.histogram.buckets, a.histogram.buckets + 256, b.histogram.buckets);
            };
            EXPECT_TRUE(same(colourCounts.red, wanted.red)) << left << " + " << width;
            EXPECT_TRUE(same(colourCounts.green, wanted.green)) << left << " + " << width;
            EXPECT_TRUE(same(colourCounts.blue, wanted.blue)) << left << " + " << width;
            EXPECT_TRUE(same(colourCounts.intensity, wanted.intensity)) << left << " + " << width;
            EXPECT_TRUE(same(greyCounts.intensity, wanted.intensity)) << left << " + " << width;
        }
    }
}

}  // namespace
}  // namespace lmsx
