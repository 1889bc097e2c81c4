/*
 * Checks the path from a ribbon laid over an image to the edges found along it: sampling into a
 * straightened image, searching one array of samples, then searching a whole sampled image by
 * column or row. A sampled value of 0 means outside the source, so black pixels inside it become
 * 1, and the search and smoothing cases rely on that. The whole-image searches add stretch lengths
 * and source-image locations to what the single-array search reports. Several tests share a step
 * profile and an 11 x 11 ribbon, with expected numbers small enough to work out by hand.
 */
#include "vision/ImageProcessing/RibbonTransitions.h"

#include <gtest/gtest.h>

#include <vector>

#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

using Pixels = std::vector<unsigned char>;

// A column (or row) that steps from `low` to `high` between index at - 1 and at.
Pixels step(int n, int at, unsigned char low, unsigned char high)
{
    Pixels v(static_cast<size_t>(n), low);
    // With at >= n the loop does not run and the profile stays flat at low. A negative at is not
    // allowed, because k is cast to an unsigned index.
    for (int k = at; k < n; ++k)
        v[static_cast<size_t>(k)] = high;
    return v;
}

TEST(RibbonTransitions, SampledImageAtPixelCentres)
{
    // Pixel (x, y) holds 10x + y, so each value names its own position: 63 can only come from
    // column 6, row 3. The largest value, 95, still fits a byte.
    Image<unsigned char> source(10, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            source.pixels[y * 10 + x] = static_cast<unsigned char>(10 * x + y);
    source.pixels[2 * 10 + 4] = 0;  // a black pixel inside the image
    // A spine of length 4 at rate 1 gives 5 columns, and span 3 gives 3 rows centred on y = 2.5.
    // Every sample falls on a pixel centre: sample (j, i) reads source pixel (2 + j, 1 + i).
    const LinearRibbon ribbon({2.5f, 2.5f}, {6.5f, 2.5f}, 3, 1, 1);
    Image<unsigned char> sampled(5, 3);
    ASSERT_EQ(0, computeSampledImage(ribbon, source, sampled));
    ASSERT_EQ(5, sampled.width);
    ASSERT_EQ(3, sampled.height);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 5; ++j) {
            const unsigned char expected = source.pixels[(1 + i) * 10 + 2 + j];
            EXPECT_EQ(expected == 0 ? 1 : expected, sampled.pixels[i * 5 + j]) << j << "," << i;
        }
    }
    // Source pixel (4, 2) lands here. Left at 0, it could not be told from a sample outside the
    // image.
    EXPECT_EQ(1, sampled.pixels[1 * 5 + 2]);
}

TEST(RibbonTransitions, SampledImageBetweenPixelsAndAtTheBorder)
{
    // Brightness depends on x alone: pixel 1 holds 30 and pixel 2 holds 50, and x = 2.0 is the
    // edge they share.
    Image<unsigned char> source(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            source.pixels[y * 8 + x] = static_cast<unsigned char>(20 * x + 10);
    struct Case {
        const char* name;
        float startX;
        unsigned char first;  // sample at the start of the spine, middle row
    };
    const Case cases[] = {
        {"pixel edge averages both sides", 2.0f, 40},  // (30 + 50) / 2
        {"first pixel centre", 0.5f, 10},
        {"less than half a pixel from the edge", 0.4f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinearRibbon ribbon({c.startX, 2.5f}, {c.startX + 1, 2.5f}, 1, 1, 1);
        Image<unsigned char> sampled(2, 1);
        ASSERT_EQ(0, computeSampledImage(ribbon, source, sampled));
        EXPECT_EQ(c.first, sampled.pixels[0]);
    }
    // The last pixel centre is inside; so is anything up to a quarter pixel
    // beyond it (positions round down to quarter pixels), but not further.
    const LinearRibbon right({6.5f, 1.5f}, {7.5f, 1.5f}, 1, 1, 1);
    // The second sample lies one pixel after the start, at 7.5, 7.7 and 7.8 in turn. 7.7 rounds
    // down to 7.5 and reads pixel 7, which holds 20 * 7 + 10 = 150. 7.8 rounds down to 7.75, past
    // the last centre, and gives 0.
    Image<unsigned char> sampled(2, 1);
    ASSERT_EQ(0, computeSampledImage(right, source, sampled));
    EXPECT_EQ(150, sampled.pixels[1]);
    const LinearRibbon within({6.7f, 1.5f}, {7.7f, 1.5f}, 1, 1, 1);
    ASSERT_EQ(0, computeSampledImage(within, source, sampled));
    EXPECT_EQ(150, sampled.pixels[1]);
    const LinearRibbon beyond({6.8f, 1.5f}, {7.8f, 1.5f}, 1, 1, 1);
    ASSERT_EQ(0, computeSampledImage(beyond, source, sampled));
    EXPECT_EQ(0, sampled.pixels[1]);
}

TEST(RibbonTransitions, SampledImageMustFitTheCapacity)
{
    const Image<unsigned char> source(20, 20, static_cast<unsigned char>(100));
    const LinearRibbon ribbon({2, 5}, {6, 5}, 3, 1, 1);  // 5 x 3 samples
    Image<unsigned char> small(2, 2, static_cast<unsigned char>(7));
    ConsoleCapture quiet;
    // The 15 samples do not fit into 4 pixels, so the call returns a nonzero status and leaves
    // both the size and the contents of the image as they were.
    EXPECT_EQ(5, computeSampledImage(ribbon, source, small));
    EXPECT_EQ(2, small.width);
    EXPECT_EQ(2, small.height);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(7, small.pixels[k]);
    // Enough pixels in another shape: the image takes the ribbon's shape.
    Image<unsigned char> strip(20, 1, static_cast<unsigned char>(7));
    // Capacity counts pixels, not sides: a 20 x 1 image is only one row high, yet it has room for
    // 5 x 3 = 15 samples.
    EXPECT_EQ(0, computeSampledImage(ribbon, source, strip));
    EXPECT_EQ(5, strip.width);
    EXPECT_EQ(3, strip.height);
}

TEST(RibbonTransitions, LocalSearch)
{
    // falling is 0 for dark to bright and 1 for bright to dark, while strength is positive for
    // both. Position k is the leading edge of sample k, so a step between samples 4 and 5 is at
    // 5.0 and an edge centred on sample 3 is at 3.5.
    struct Found {
        float position;
        int32_t falling;
        int32_t strength;
    };
    struct Case {
        const char* name;
        Pixels v;
        float threshold;
        float rate;
        std::vector<Found> found;
    };
    // In the two-ramps profile, samples two apart differ by 100 around index 3 (150 - 50) and
    // index 6 (250 - 150), and by at most 50 elsewhere. Threshold 60 therefore leaves two separate
    // edges, at 3.5 and 6.5. Bridged, they become one edge midway between them, at 5.0.
    const Case cases[] = {
        {"rising step", step(11, 5, 50, 200), 20, 1, {{5.0f, 0, 150}}},
        {"falling step", step(11, 5, 200, 50), 20, 1, {{5.0f, 1, 150}}},
        {"below the threshold", step(11, 5, 50, 60), 20, 1, {}},
        {"stripe", {50, 50, 50, 200, 200, 50, 50, 50, 50}, 20, 1,
         {{3.0f, 0, 150}, {5.0f, 1, 150}}},
        // A pause in the gradient splits the run at rate 1 ...
        {"two ramps", {50, 50, 50, 100, 150, 150, 200, 250, 250, 250, 250}, 60, 1,
         {{3.5f, 0, 100}, {6.5f, 0, 100}}},
        // ... and is bridged at rate 2, which looks 3 samples ahead.
        {"bridged ramps", {50, 50, 50, 100, 150, 150, 200, 250, 250, 250, 250}, 60, 2,
         {{5.0f, 0, 100}}},
        // Samples outside the image (0) give no gradient.
        {"image edge", {0, 0, 0, 200, 200, 200, 200}, 20, 1, {}},
        // With threshold 0 the flat column is one run, still open at the end.
        {"open at the end", Pixels(9, 100), 0, 1, {}},
        {"empty", {}, 20, 1, {}},
        {"one sample", {9}, 20, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Transition> columns;
        std::vector<Transition> rows;
        // The empty case passes a count of 0 and a pointer that may be null, so the searches must
        // look at the count before they read a sample.
        findLocalTransitionsInColumn(c.v.data(), static_cast<int32_t>(c.v.size()), 7.0f,
                                     c.threshold, c.rate, columns);
        findLocalTransitionsInRow(c.v.data(), static_cast<int32_t>(c.v.size()), 3.0f, c.threshold,
                                  c.rate, rows);
        ASSERT_EQ(c.found.size(), columns.size());
        ASSERT_EQ(c.found.size(), rows.size());
        for (size_t k = 0; k < c.found.size(); ++k) {
            // The same profile goes through both searches. The fixed coordinate is x for a column
            // (7) and y for a row (3), and the found position takes the other axis.
            EXPECT_EQ(FloatCartesianPoint(7.0f, c.found[k].position), columns[k].location);
            EXPECT_EQ(FloatCartesianPoint(c.found[k].position, 3.0f), rows[k].location);
            EXPECT_EQ(c.found[k].falling, columns[k].falling);
            EXPECT_EQ(c.found[k].strength, columns[k].strength);
            // The single-array search leaves the length at 0; findTransitionsInColumns and
            // findTransitionsInRows are the ones that report it.
            EXPECT_EQ(0.0f, columns[k].length);
            EXPECT_EQ(0, columns[k].reservedWord);
        }
    }
}

// A ribbon whose sampled image is 11 x 11: spine (10, 10) to (20, 10), span 10.
LinearRibbon squareRibbon(float spineRate = 1.0f)
{
    // The span sample counts used in these tests are all odd, which puts a middle row on the
    // spine: spans 1 and 3 give 1 and 3 rows, while spans 2 and 10 give 3 and 11.
    return LinearRibbon({10, 10}, {20, 10}, 10, spineRate, 1.0f);
}

// Every column of the sampled image is the given profile.
Image<unsigned char> columnsOf(const Pixels& profile, int width)
{
    const int height = static_cast<int>(profile.size());
    Image<unsigned char> image(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image.pixels[r * width + c] = profile[static_cast<size_t>(r)];
    return image;
}

TEST(RibbonTransitions, ColumnsCarryLengthsAndImageLocations)
{
    const LinearRibbon ribbon = squareRibbon();
    const Image<unsigned char> sampled = columnsOf(step(11, 5, 50, 200), 11);
    TransitionSearchParameters parameters;
    parameters.threshold = 20;
    std::vector<Transition> found = {Transition{}};  // results are appended
    ASSERT_EQ(0, findTransitionsInColumns(ribbon, sampled, parameters, found));
    ASSERT_EQ(12u, found.size());
    for (int c = 0; c < 11; ++c) {
        // The + 1 skips the entry that was in the vector before the call. After it comes one
        // transition per column, in column order.
        const Transition& t = found[static_cast<size_t>(c) + 1];
        EXPECT_EQ(FloatCartesianPoint(static_cast<float>(c), 5.0f), t.location);
        // With no later transition, the length runs to the end of the profile: 11 - 5 = 6. At rate
        // 1 a sample is one pixel, so both lengths agree.
        EXPECT_EQ(6.0f, t.length);
        EXPECT_EQ(6.0f, t.pixelLength);
        EXPECT_EQ(0, t.falling);
        // Row 5 is the middle of the 11 rows and lies on the spine, so position 5 maps back to y =
        // 10 in every column.
        EXPECT_EQ(FloatCartesianPoint(10.0f + c, 10.0f), t.imageLocation);
    }
}

TEST(RibbonTransitions, ShortStretchesAndPolarity)
{
    struct Case {
        const char* name;
        Pixels profile;
        TransitionPolarity polarity;
        float minimumLength;
        std::vector<float> positions;
        std::vector<float> lengths;
    };
    // Falling at 2, a bright stripe from 5 to 7, then dark to the end (11).
    const Pixels stripe = {200, 200, 50, 50, 50, 200, 200, 50, 50, 50, 50};
    // Rising at 2, falling at 6.
    const Pixels plateau = {50, 50, 200, 200, 200, 200, 50, 50, 50, 50, 50};
    // In the stripe profile the edges at 2, 5 and 7 have lengths 5 - 2 = 3, 7 - 5 = 2 and 11 - 7 =
    // 4. A minimum of 2.5 drops the edge at 5 together with its partner at 7, and the edge at 2
    // grows to 3 + 2 + 4 = 9. Without an earlier edge to take the lengths, nothing is reported. An
    // edge dropped for its polarity alone does not pass on its length: the rising edge of the
    // plateau stays at 4.
    const Case cases[] = {
        {"all kept", stripe, TransitionPolarity::BOTH, 0, {2, 5, 7}, {3, 2, 4}},
        // The stripe and its far edge go; their lengths join the falling edge.
        {"stripe merged", stripe, TransitionPolarity::BOTH, 2.5f, {2}, {9}},
        {"stripe first", {50, 50, 50, 200, 200, 50, 50, 50, 50, 50, 50},
         TransitionPolarity::BOTH, 2.5f, {}, {}},
        {"both", plateau, TransitionPolarity::BOTH, 1, {2, 6}, {4, 5}},
        {"rising only", plateau, TransitionPolarity::RISING, 1, {2}, {4}},
        {"falling only", plateau, TransitionPolarity::FALLING, 1, {6}, {5}},
        // The short stretch still counts to the last kept transition.
        {"falling only, merged", stripe, TransitionPolarity::FALLING, 2.5f, {2}, {9}},
        {"rising only, nothing before", stripe, TransitionPolarity::RISING, 2.5f, {}, {}},
        // The last transition is short: only its own length is added.
        {"short at the end", {200, 200, 50, 50, 50, 50, 50, 50, 50, 200, 200},
         TransitionPolarity::BOTH, 3, {2}, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinearRibbon ribbon = squareRibbon();
        const Image<unsigned char> sampled = columnsOf(c.profile, 11);
        TransitionSearchParameters parameters;
        parameters.threshold = 20;
        parameters.polarity = c.polarity;
        parameters.minimumLength = c.minimumLength;
        std::vector<Transition> found;
        ASSERT_EQ(0, findTransitionsInColumns(ribbon, sampled, parameters, found));
        // All 11 columns are alike, so each yields the same list. Results come column by column,
        // which makes the first entries those of column 0.
        ASSERT_EQ(11 * c.positions.size(), found.size());
        for (size_t k = 0; k < c.positions.size(); ++k) {
            EXPECT_EQ(c.positions[k], found[k].location.y);
            EXPECT_EQ(c.lengths[k], found[k].length);
            EXPECT_EQ(c.lengths[k], found[k].pixelLength);
        }
    }
}

TEST(RibbonTransitions, RowsUseTheSpineRate)
{
    // Spine rate 2: 11 samples along 5 pixels.
    const LinearRibbon ribbon({10, 10}, {15, 10}, 2, 2.0f, 1.0f);
    // Five pixels at two samples per pixel make 10 intervals and so 11 samples. The span rate
    // stays at 1.
    ASSERT_EQ(11, ribbon.getSpineSampleCount());
    ASSERT_EQ(3, ribbon.getSpanSampleCount());
    const Pixels profile = step(11, 5, 200, 40);
    Image<unsigned char> sampled(11, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 11; ++c)
            sampled.pixels[r * 11 + c] = profile[static_cast<size_t>(c)];
    TransitionSearchParameters parameters;
    parameters.threshold = 20;
    std::vector<Transition> found;
    ASSERT_EQ(0, findTransitionsInRows(ribbon, sampled, parameters, found));
    ASSERT_EQ(3u, found.size());
    for (int r = 0; r < 3; ++r) {
        const Transition& t = found[static_cast<size_t>(r)];
        EXPECT_EQ(FloatCartesianPoint(5.0f, static_cast<float>(r)), t.location);
        // length counts samples, and pixelLength divides by the spine rate: 6 / 2 = 3. The image
        // location scales the same way, x = 10 + 5 / 2 = 12.5, and row 1 of 3 is the spine, so row
        // r lies at y = 9 + r.
        EXPECT_EQ(6.0f, t.length);
        EXPECT_EQ(3.0f, t.pixelLength);
        EXPECT_EQ(1, t.falling);
        EXPECT_EQ(160, t.strength);
        EXPECT_EQ(FloatCartesianPoint(12.5f, 9.0f + r), t.imageLocation);
    }
}

TEST(RibbonTransitions, SampledImageSmallerThanTheRibbonIsRefused)
{
    const LinearRibbon ribbon = squareRibbon();
    const Image<unsigned char> sampled(5, 5, static_cast<unsigned char>(50));
    TransitionSearchParameters parameters;
    std::vector<Transition> found;
    // The ribbon calls for 11 x 11 samples and the image holds 5 x 5, so a search sized by the
    // ribbon would read past its end. Both searches must refuse it and append nothing.
    EXPECT_NE(0, findTransitionsInColumns(ribbon, sampled, parameters, found));
    EXPECT_NE(0, findTransitionsInRows(ribbon, sampled, parameters, found));
    EXPECT_TRUE(found.empty());
}

TEST(RibbonTransitions, Smoothing)
{
    struct Case {
        Pixels in;
        int32_t window;
        Pixels out;
    };
    // The window mean skips zeros and covers fewer samples at the ends. In the first case index 2
    // averages 10 and 20 to 15, and index 3, itself 0, becomes (20 + 40) / 2 = 30. Means are
    // truncated: index 1 of the last case is 10 / 4, giving 2. A window with no nonzero sample
    // stays 0.
    const Case cases[] = {
        {{0, 10, 20, 0, 40}, 3, {10, 15, 15, 30, 40}},
        {{0, 0, 0}, 5, {0, 0, 0}},
        {{8, 0, 4}, 1, {8, 0, 4}},
        {{1, 2, 3, 4, 5}, 5, {2, 2, 3, 3, 4}},
    };
    for (const Case& c : cases) {
        Pixels v = c.in;
        Pixels work(v.size());
        // The work buffer must be as long as the data. Each mean uses the unsmoothed neighbours,
        // and the result ends up in v.
        smoothPixelArray(v.data(), work.data(), static_cast<int32_t>(v.size()), c.window);
        EXPECT_EQ(c.out, v);
    }
}

}  // namespace
}  // namespace lmsx
