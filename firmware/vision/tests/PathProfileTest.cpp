/*
 * Checks the chain that turns an image into edge tags along a path: pixels are sampled into a
 * rectangular grid, averaged into one line of values, smoothed, turned into edges, and thinned.
 * Each stage is tested alone on short integer lists, with two small helpers converting between
 * lists and profiles so that expectations can be compared whole. Output profiles are passed in
 * with the wrong size or left over from an earlier call, so each stage has to set the count of its
 * own result.
 */
#include "vision/ImageProcessing/PathProfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "vision/ImageProcessing/ROI/LineROI.h"

namespace lmsx {
namespace {

PathProfile profileOf(const std::vector<int32_t>& values)
{
    PathProfile p(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        p[static_cast<int32_t>(i)] = values[i];
    return p;
}

// Reads exactly count values, so a stage that leaves a stale count fails the comparison even when
// its values are right. An empty profile gives an empty list.
std::vector<int32_t> valuesOf(const PathProfile& p)
{
    return std::vector<int32_t>(p.values.get(), p.values.get() + p.count);
}

TEST(PathProfile, CopiesResizesAndRefusesSelfAssignment)
{
    PathProfile a = profileOf({1, 2, 3});
    PathProfile b(a);
    // Writing to the copy must not reach the source, so the copy needs its own storage.
    b[0] = 9;
    EXPECT_EQ(valuesOf(a), (std::vector<int32_t>{1, 2, 3}));
    PathProfile c(5);
    c = a;
    EXPECT_EQ(valuesOf(c), (std::vector<int32_t>{1, 2, 3}));
    // Going through a reference makes both sides of the assignment the same object. An assignment
    // that dropped its old storage before copying would lose 1, 2, 3 here.
    PathProfile& alias = c;
    c = alias;
    EXPECT_EQ(valuesOf(c), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_NE(c.resize(2), nullptr);
    // Resizing does not keep the old contents: 1 and 2 are gone and both values read 0.
    EXPECT_EQ(valuesOf(c), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(c.resize(0), nullptr);
    EXPECT_EQ(c.resize(-4), nullptr);
    EXPECT_EQ(c.count, 0);
    const PathProfile empty;
    EXPECT_EQ(empty.count, 0);
}

// Near the ends the window shrinks to the samples that exist. With window 3 over 10, 20, 30, 40
// the first value is (10 + 20) / 2 = 15 and the second (10 + 20 + 30) / 3 = 20. Windows 0 and 1
// leave the values alone. The mean -15 is expected as -14, which is what adding a half and then
// cutting toward zero gives.
TEST(PathProfile, SmoothingWindows)
{
    struct Case {
        std::vector<int32_t> in;
        int32_t window;
        std::vector<int32_t> out;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, 3, {15, 20, 30, 35}},
        {{10, 21}, 7, {16, 16}},  // shorter than the window: the rounded mean
        {{-10, -20}, 3, {-14, -14}},
        {{0, 0, 0, 100, 0, 0, 0}, 3, {0, 0, 33, 33, 33, 0, 0}},
        {{10, 20, 30, 40, 50, 60}, 5, {20, 25, 30, 40, 45, 50}},
        {{10, 20, 30, 40, 50, 60, 70}, 7, {25, 30, 35, 40, 45, 50, 55}},
        {{5, 7, 9}, 0, {5, 7, 9}},
        {{5, 7, 9}, 1, {5, 7, 9}},
        {{}, 3, {}},
    };
    for (const Case& c : cases) {
        PathProfile p = profileOf(c.in);
        SmoothLineProfile(p, c.window);
        EXPECT_EQ(valuesOf(p), c.out) << "window " << c.window;
    }
}

// A sample equal to the threshold is not a crossing by itself. In 50, 100, 150 the rising tag sits
// at the 150, and in 150, 100, 50 the falling tag sits at the 50. A profile that starts on the
// threshold and then rises, as 100, 100, 120, gets no tag.
TEST(PathProfile, EdgesFromTheLineProfile)
{
    struct Case {
        std::vector<int32_t> line;
        int32_t threshold;
        std::vector<int32_t> edges;
    };
    const Case cases[] = {
        {{100, 100, 120, 90, 90, 130}, 100, {0, 0, 0, -1, 0, 1}},
        {{50, 100, 150, 100, 50}, 100, {0, 0, 1, 0, -1}},
        {{150, 50, 150, 50}, 100, {0, -1, 1, -1}},
        {{100, 100, 100}, 100, {0, 0, 0}},
        {{}, 100, {}},
    };
    for (const Case& c : cases) {
        // The output starts with three values, which differs from the length of most inputs, so it
        // has to be resized to the line.
        PathProfile edges(3);
        FindEdgesFromLineProfile(profileOf(c.line), edges, c.threshold);
        EXPECT_EQ(valuesOf(edges), c.edges);
    }
}

TEST(PathProfile, EdgesFromEdgeStrength)
{
    // A step of 90 between samples 5 and 6: the strength ramps over 3 width
    // samples each side and the ends (3 and 4 widths) stay 0.
    const PathProfile rising = profileOf({0, 0, 0, 0, 0, 0, 90, 90, 90, 90, 90, 90});
    PathProfile strength;
    PathProfile edges;
    // The strength at j is the mean of samples j + 1 to j + 3 less the mean of j - 3 to j - 1. At
    // j = 3 that is 90 / 3 - 0 = 30, and at j = 7 it is 90 - 30 = 60. The threshold is inclusive,
    // so the strengths of exactly 60 are tagged too.
    FindEdgesFromEdgeStrengthProfile(rising, strength, edges, 60, 1);
    EXPECT_EQ(valuesOf(strength), (std::vector<int32_t>{0, 0, 0, 30, 60, 90, 90, 60, 30, 0, 0, 0}));
    EXPECT_EQ(valuesOf(edges), (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));

    const PathProfile falling = profileOf({90, 90, 90, 90, 90, 90, 0, 0, 0, 0, 0, 0});
    FindEdgesFromEdgeStrengthProfile(falling, strength, edges, 90, 1);
    EXPECT_EQ(valuesOf(edges), (std::vector<int32_t>{0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0}));

    // Width 2: sums of 6 values, strengths only for j = 6 .. n - 8.
    std::vector<int32_t> wide(20, 0);
    for (size_t i = 10; i < wide.size(); ++i)
        wide[i] = 60;
    FindEdgesFromEdgeStrengthProfile(profileOf(wide), strength, edges, 1, 2);
    const std::vector<int32_t> s = valuesOf(strength);
    EXPECT_EQ(s[5], 0);   // before 3 widths
    EXPECT_EQ(s[6], 40);  // the window 8..13 holds four samples of the step: 240 / 6
    EXPECT_EQ(s[8], 60);
    // Here the window ahead, 14..19, averages 60 while the one behind, 6..11, already holds two
    // samples of the step: 120 / 6 = 20, leaving 40.
    EXPECT_EQ(s[12], 40); // the last one, n - 4 widths
    EXPECT_EQ(s[13], 0);
    // A width of 0 spans no samples. The edges must still come back at full length and cleared,
    // not as the previous call left them.
    FindEdgesFromEdgeStrengthProfile(profileOf(wide), strength, edges, 1, 0);
    EXPECT_EQ(valuesOf(edges), std::vector<int32_t>(20, 0));
}

// A tag keeps the sign of its run, and the comparison is exact, so its size of 1 or 2 matters as
// well as its place. In the first case the run spans 1..4 once the gap is bridged, and its tag
// lands on 3.
TEST(PathProfile, RunsThinToOneTagNearTheirMiddle)
{
    struct Case {
        std::vector<int32_t> in;
        int32_t halfGap;
        std::vector<int32_t> out;
    };
    const Case cases[] = {
        {{0, 1, 1, 0, 1, 0, 0, 0}, 1, {0, 0, 0, 1, 0, 0, 0, 0}},  // the gap is bridged
        {{1, 0, 0, 1, 0, 0, 0}, 1, {2, 0, 0, 2, 0, 0, 0}},        // a gap of two is not
        {{1, 0, 0, 1, 0, 0, 0}, 2, {0, 0, 1, 0, 0, 0, 0}},        // unless the half gap is 2
        {{1, 1, 0, 0, 0, 0}, 1, {0, 1, 0, 0, 0, 0}},
        {{1, 1, 1, 0, 0, 0}, 1, {0, 2, 0, 0, 0, 0}},
        {{0, 0, 1, 1}, 1, {0, 0, 2, 0}},                          // a run reaching the end
        {{0, 0, 1, 1, 1}, 1, {0, 0, 0, 1, 0}},
        {{0, -1, -1, 0, 0}, 1, {0, 0, -1, 0, 0}},
        {{-1, -1, -1, 0, 0}, 1, {0, -2, 0, 0, 0}},
        {{0, 0, 0, -1, -1}, 1, {0, 0, 0, -2, 0}},
        {{1, -1, 1, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},             // opposite tags cancel
    };
    for (const Case& c : cases) {
        PathProfile p = profileOf(c.in);
        DilateAndThinLocationProfile(p, c.halfGap);
        EXPECT_EQ(valuesOf(p), c.out);
    }
}

TEST(PathProfile, SampledPathsBecomeOneLineProfile)
{
    // Columns 0..9 at 40, 10..19 at 200; a band of two paths along the rows.
    Image<unsigned char> image(20, 12, static_cast<unsigned char>(40));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 10; x < 20; ++x)
            image.pixels[y * 20 + x] = 200;
    LineROI roi(FloatCartesianPoint(2.5f, 5.5f), FloatCartesianPoint(17.5f, 5.5f), 3, 1);
    roi.computePaths();
    ASSERT_EQ(roi.getHeight(), 2);
    const int32_t samples = roi.getWidth();
    Image<unsigned char> sampled;
    ASSERT_TRUE(SampleAlongPaths(image, roi, sampled));
    ASSERT_EQ(sampled.width, samples);
    ASSERT_EQ(sampled.height, 2);
    PathProfile line;
    CreateLineProfile(sampled, line);
    ASSERT_EQ(line.count, samples);
    for (int32_t j = 0; j < samples; ++j) {
        const float x = roi.GetPoint(0, j).x;
        // Samples between 9 and 11 are left unchecked because they lie around the step from 40 to
        // 200, where a sample may mix both sides.
        if (x < 9.0f) {
            EXPECT_EQ(line[j], 40) << j;
        } else if (x > 11.0f) {
            EXPECT_EQ(line[j], 200) << j;
        }
    }
    // A borrowed result that is too small is refused and left alone.
    unsigned char buffer[4] = {7, 7, 7, 7};
    Image<unsigned char> borrowed(2, 2, buffer, false);
    EXPECT_FALSE(SampleAlongPaths(image, roi, borrowed));
    EXPECT_EQ(buffer[0], 7);
    // Points too close to the border sample as 0.
    LineROI outside(FloatCartesianPoint(-5.0f, 5.5f), FloatCartesianPoint(5.0f, 5.5f), 1, 1);
    outside.computePaths();
    ASSERT_TRUE(SampleAlongPaths(image, outside, sampled));
    EXPECT_EQ(sampled.pixels[0], 0);
    EXPECT_EQ(sampled.pixels[outside.getWidth() - 1], 40);
}

TEST(PathProfile, LineProfileAveragesRows)
{
    const Image<unsigned char> sampled(3, 2, std::vector<unsigned char>{10, 20, 31, 20, 21, 30}.data());
    PathProfile line;
    CreateLineProfile(sampled, line);
    // The column means are cut, not rounded: (20 + 21) / 2 gives 20 and (31 + 30) / 2 gives 30.
    EXPECT_EQ(valuesOf(line), (std::vector<int32_t>{15, 20, 30}));
    CreateLineProfile(Image<unsigned char>(0, 0), line);
    EXPECT_EQ(line.count, 0);
}

}  // namespace
}  // namespace lmsx
