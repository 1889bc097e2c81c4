// The bead tool annotation: how it is built from a bead run, and its encode
// and decode contracts.
#include "messaging/BeadToolAnnotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "AnnotationTestSupport.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace lmsx::bead_annotation_test {

using namespace annotation_test;

// Puts runs from several blocks into the order the annotation's region and threshold lists are
// expected in: by row, then by first column. Touching runs are not merged, so callers must pass
// them as the annotation would store them.
std::vector<Streak> joined(std::initializer_list<std::vector<Streak>> parts)
{
    std::vector<Streak> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end(),
              [](const Streak& a, const Streak& b) { return a.row != b.row ? a.row < b.row : a.first < b.first; });
    return all;
}

// Both ends of a run belong to it.
bool covers(const std::vector<Streak>& runs, int32_t x, int32_t y)
{
    return std::any_of(runs.begin(), runs.end(),
                       [&](const Streak& s) { return s.row == y && s.first <= x && x <= s.last; });
}

// A polygon outline of the rectangle x0..x1, y0..y1: it covers columns x0 to
// x1 and rows y0 to y1 - 1.
BeadSection::Outline rectangle(float x0, float y0, float x1, float y1)
{
    // The corners go round the outline in order. For example, rectangle(20, 12, 22, 14) fills
    // columns 20 to 22 in rows 12 and 13.
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A 40 x 30 grey image of level 180 with a dark block (20) at columns 10..13,
// rows 12..16 and one bright pixel (250) at (30, 13); a straight bead path
// from (5, 15) to (34, 15), 9 paths wide, whose band covers rows 11..18 and
// columns 5..34.
struct BeadRun {
    BeadRun() : image(40, 30, static_cast<unsigned char>(180)), histogram(256)
    {
        for (int32_t y = 12; y <= 16; ++y)
            for (int32_t x = 10; x <= 13; ++x)
                image.pixels[y * image.width + x] = 20;
        image.pixels[13 * image.width + 30] = 250;
        // These counts are set by hand and are not the image's own; they feed the heights, while
        // the runs come from the pixels.
        histogram.buckets[180] = 1000;
        histogram.buckets[255] = 30;
        // The threshold of 100 separates the block (20) from the background (180), and the reject
        // level of 200 separates the background from the bright pixel (250).
        params.threshold = 100;
        params.rejectLevel = 200;
    }

    // Reads params and profile at the time of the call, so a test changes those fields first and
    // builds afterwards. The defaults mean no masks and an unmoved part.
    BeadToolAnnotation build(const ConnectedLineROI& region, const std::vector<AreaROI*>& masks = {},
                             const PointTransform& transform = PointTransform()) const
    {
        return BeadToolAnnotation(histogram, region, masks, transform, params, image, profile);
    }
    BeadToolAnnotation build() const { return build(path); }

    BeadSection section(BeadSection::TypeID type) const { return BeadSection(0, 4, type, centres, params); }

    Image<unsigned char> image;
    Histogram<uint32_t> histogram;
    ConnectedLineROI path{{{5, 15}, {34, 15}}, 9.0f, 1.0f, false, false};
    BeadInspectionParams params;
    BeadProfile profile;
    std::vector<FloatCartesianPoint> centres = std::vector<FloatCartesianPoint>(30);
};

// The moved band covers columns 7 to 36. The mask's columns 20 and 21 move to 22 and 23 and split
// each row into 7..21 and 24..36; a mask that stayed behind would leave the gap at 20. The null
// entry in the mask list must be skipped.
TEST(BeadToolAnnotation, RegionIsTheBandBetweenFirstAndLastPathMinusTheMovedMasks)
{
    const BeadRun run;
    EXPECT_EQ(run.build().regionStreaks, rowBlock(11, 18, 5, 34));

    // Band and masks move together with the part.
    RectangularROI mask(FloatCartesianPoint(20, 0), FloatCartesianPoint(21, 29));
    const PointTransform moved(FloatCartesianPoint(2, 0), FloatCartesianPoint(0, 0), 0.0f);
    const std::vector<AreaROI*> masks = {nullptr, &mask};
    EXPECT_EQ(run.build(run.path, masks, moved).regionStreaks,
              joined({rowBlock(11, 18, 7, 21), rowBlock(11, 18, 24, 36)}));
}

// The path ends at (10, 7), two rows short of its start at (10, 5), and still counts as a closed
// loop. Its band must leave the interior free: filling the outer outline alone would also cover
// (20, 15).
TEST(BeadToolAnnotation, ClosedLoopBandIsARing)
{
    const BeadRun run;
    const ConnectedLineROI loop({{10, 5}, {30, 5}, {30, 25}, {10, 25}, {10, 7}}, 4.0f, 1.0f, false, false);
    ASSERT_TRUE(loop.isClosedLoop());
    const std::vector<Streak> region = run.build(loop).regionStreaks;
    EXPECT_TRUE(covers(region, 20, 5)) << "on the path";
    EXPECT_TRUE(covers(region, 30, 15)) << "on the path";
    EXPECT_TRUE(covers(region, 10, 15)) << "on the path";
    EXPECT_FALSE(covers(region, 20, 15)) << "inside the loop";
    EXPECT_FALSE(covers(region, 20, 9)) << "inside the loop, beyond the band";
}

// With a reject level of 200 the pixel of 250 at column 30, row 13 is the one that exceeds it; the
// background of 180 does not. It is reported for a light bead and ignored for a dark one.
TEST(BeadToolAnnotation, RejectRunsOnlyForLightBeadsBelowLevel255)
{
    struct Case {
        int32_t beadColor;
        uint8_t rejectLevel;
        std::vector<Streak> expected;
    };
    const Case cases[] = {
        {0, 200, {}},
        {1, 200, {Streak{13, 30, 30}}},
        {1, 255, {}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that no setting carries over.
        BeadRun run;
        run.params.beadColor = c.beadColor;
        run.params.rejectLevel = c.rejectLevel;
        EXPECT_EQ(run.build().rejectStreaks, c.expected) << c.beadColor << " " << int{c.rejectLevel};
    }
}

// The comparison changes direction with the bead colour, and both results are confined to the
// region of rows 11 to 18.
TEST(BeadToolAnnotation, ThresholdRunsFollowTheBeadColour)
{
    BeadRun run;
    EXPECT_EQ(run.build().thresholdStreaks, rowBlock(12, 16, 10, 13)) << "dark bead: grey at or below 100";

    // A light bead's threshold belongs to the inverted band: 100 there is 155 here.
    run.params.beadColor = 1;
    // Grey levels from 255 - 100 = 155 upwards count, so the background and the bright pixel are
    // in and the dark block is out. Rows 12 to 16 are split around columns 10 to 13, the other
    // rows are whole.
    EXPECT_EQ(run.build().thresholdStreaks,
              joined({rowBlock(11, 11, 5, 34), rowBlock(12, 16, 5, 9), rowBlock(12, 16, 14, 34),
                      rowBlock(17, 18, 5, 34)}));
}

// The dark block is columns 10 to 13, rows 12 to 16. The good section's margin covers columns 8 to
// 10 and removes column 10; the narrow section's covers columns 11 and 12 from row 14 on. That
// leaves 11..13 in rows 12 and 13, and column 13 alone in rows 14 to 16. Margins cut whatever the
// type of their section.
TEST(BeadToolAnnotation, MarginOutlinesCutTheThresholdRuns)
{
    BeadRun run;
    BeadSection good = run.section(BeadSection::GOOD);
    good.marginOutlines = {rectangle(8, 0, 10, 30)};
    BeadSection narrow = run.section(BeadSection::NARROW);
    narrow.marginOutlines = {rectangle(11, 14, 12, 30)};
    run.profile.sections = {good, narrow};
    EXPECT_EQ(run.build().thresholdStreaks, joined({rowBlock(12, 13, 11, 13), rowBlock(14, 16, 13, 13)}));
}

// The type of a section selects the list its bead outlines go to. The narrow and wide outlines lie
// in rows 1 and 20, outside the band's rows 11 to 18, and are still expected whole, so these lists
// are not cut to the region.
TEST(BeadToolAnnotation, BeadOutlinesFillTheListOfTheirSectionType)
{
    BeadRun run;
    BeadSection good = run.section(BeadSection::GOOD);
    good.beadOutlines = {rectangle(20, 12, 22, 14), rectangle(10, 12, 13, 14)};
    BeadSection narrow = run.section(BeadSection::NARROW);
    narrow.beadOutlines = {rectangle(1, 1, 2, 2)};
    BeadSection wide = run.section(BeadSection::WIDE);
    wide.beadOutlines = {rectangle(30, 20, 31, 21)};
    // A section of type 0 matches none of the three lists, so its outline must not appear in them.
    BeadSection unknown = run.section(static_cast<BeadSection::TypeID>(0));
    unknown.beadOutlines = {rectangle(0, 0, 5, 5)};
    run.profile.sections = {good, unknown, narrow, wide};

    const BeadToolAnnotation annotation = run.build();
    // The first outline's runs come first, as listed, not sorted.
    std::vector<Streak> expectedGood = rowBlock(12, 13, 20, 22);
    const std::vector<Streak> second = rowBlock(12, 13, 10, 13);
    expectedGood.insert(expectedGood.end(), second.begin(), second.end());
    EXPECT_EQ(annotation.goodStreaks, expectedGood);
    EXPECT_EQ(annotation.narrowStreaks, rowBlock(1, 1, 1, 2));
    EXPECT_EQ(annotation.wideStreaks, rowBlock(20, 20, 30, 31));
}

// The first build has good runs and, for its light bead, reject runs; the second has neither.
// Anything left over would lengthen the encoding, so comparing the bytes with a fresh build checks
// the heights and all lists at once.
TEST(BeadToolAnnotation, ReinitializeReplacesTheWholeContent)
{
    BeadRun run;
    BeadSection good = run.section(BeadSection::GOOD);
    good.beadOutlines = {rectangle(20, 12, 22, 14)};
    run.profile.sections = {good};
    run.params.beadColor = 1;
    BeadToolAnnotation annotation = run.build();

    BeadRun other;
    // Gives the second run other heights than the first, so that stale ones would be noticed.
    other.histogram.buckets[10] = 400;
    annotation.BeadToolAnnotationReinitialize(other.histogram, other.path, {}, PointTransform(), other.params,
                                              other.image, other.profile);
    EXPECT_EQ(encodedBytes(annotation), encodedBytes(other.build()));
}

// A grid allocator that has no memory: the path region is left without a grid.
void* noMemory(size_t) { return nullptr; }
// Pairs with noMemory: there is nothing to give back, so it just reports success.
bool releaseNothing(void*) { return true; }

TEST(BeadToolAnnotation, PathWithoutGridGivesAnEmptyBand)
{
    const BeadRun run;
    bool success = true;
    const ConnectedLineROI gridless({{5, 15}, {34, 15}}, 9.0f, 1.0f, noMemory, releaseNothing, noMemory,
                                    releaseNothing, true, success, false, false);
    // The rest of the test means something only if the region really has no grid.
    ASSERT_FALSE(gridless.hasGrid());
    const BeadToolAnnotation annotation = run.build(gridless);
    EXPECT_TRUE(annotation.regionStreaks.empty());
    // Dark pixels lie on the path, but threshold runs are looked for inside the region, so an
    // empty region gives none.
    EXPECT_TRUE(annotation.thresholdStreaks.empty());
}

// Built from the histogram and path alone, the annotation has the same heights as a full build but
// no runs. The length shows it: 256 heights of 4 bytes are 1024, and six empty lists need 4 bytes
// each for their counts, 1048 in all.
TEST(BeadToolAnnotation, PathOnlyConstructorKeepsTheHeights)
{
    const BeadRun run;
    const BeadToolAnnotation annotation(run.histogram, run.path);
    const BeadToolAnnotation built = run.build();
    EXPECT_EQ(annotation.heights, built.heights);
    EXPECT_EQ(annotation.computeEncodedLength(), 1048u);
}

// Region and threshold runs come from the build; the other four lists get runs whose numbers
// differ from list to list, so that lists encoded or decoded in the wrong order would show.
BeadToolAnnotation beadSample()
{
    const BeadRun run;
    BeadToolAnnotation annotation = run.build();
    annotation.rejectStreaks = {Streak{3, 4, 5}};
    annotation.goodStreaks = {Streak{6, 7, 8}, Streak{9, 10, 11}};
    annotation.narrowStreaks = {Streak{12, 13, 14}};
    annotation.wideStreaks = {Streak{15, 16, 17}};
    return annotation;
}

// A refused decode must empty all six lists and zero the heights, including the lists that were
// complete before the cut.
bool beadCleared(const BeadToolAnnotation& a)
{
    return allZero(a.heights.data(), a.heights.size()) && a.regionStreaks.empty() && a.rejectStreaks.empty() &&
           a.thresholdStreaks.empty() && a.goodStreaks.empty() && a.narrowStreaks.empty() && a.wideStreaks.empty();
}

TEST(BeadToolAnnotation, EncodeDecodeContract)
{
    const BeadToolAnnotation sample = beadSample();
    expectEncodeNeedsItsLength(sample);
    expectEveryTruncationRefused(sample, beadCleared);
    const BeadToolAnnotation decoded = decodedCopy(sample);
    EXPECT_EQ(decoded.heights, sample.heights);
    EXPECT_EQ(decoded.regionStreaks, sample.regionStreaks);
    EXPECT_EQ(decoded.rejectStreaks, sample.rejectStreaks);
    EXPECT_EQ(decoded.thresholdStreaks, sample.thresholdStreaks);
    EXPECT_EQ(decoded.goodStreaks, sample.goodStreaks);
    EXPECT_EQ(decoded.narrowStreaks, sample.narrowStreaks);
    EXPECT_EQ(decoded.wideStreaks, sample.wideStreaks);
}

// The debug image is the grey image with 100 rows added below for the height bars: 3 + 100 = 103
// rows. The regions include a run in row -1 and one from column -5 to 50, which must not be
// painted outside the image.
TEST(BeadToolAnnotation, DebugImagePaintsListsAndHeights)
{
    BeadToolAnnotation annotation;
    annotation.regionStreaks = {Streak{1, 0, 3}, Streak{-1, 0, 3}, Streak{2, -5, 50}};
    annotation.wideStreaks = {Streak{1, 2, 2}};
    annotation.heights[0] = 100;
    annotation.heights[1] = 1;
    annotation.heights[2] = 250;
    const Image<unsigned char> gray(4, 3, static_cast<unsigned char>(9));

    // Starts empty, so the renderer has to give it its size.
    Image<RGBPixel> out;
    annotation.renderDebugImage(gray, out);
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 103);
    auto at = [&](int32_t x, int32_t y) { return out.pixels[y * out.width + x]; };
    EXPECT_EQ(at(0, 0), RGBPixel(9, 9, 9));
    EXPECT_EQ(at(0, 1), RGB_WHITE);
    EXPECT_EQ(at(2, 1), RGB_BLUE) << "later lists paint over earlier ones";
    EXPECT_EQ(at(3, 2), RGB_WHITE) << "runs are cut to the image";
    // Bars rise from the bottom row; a height of h paints h - 1 rows, at most 99.
    EXPECT_EQ(at(0, 102), RGB_WHITE);
    // A height of 100 paints 99 rows, from 102 up to 4, and row 3 stays free. The height of 250 in
    // column 2 is cut to the same bar, and the height of 1 in column 1 paints nothing.
    EXPECT_EQ(at(0, 4), RGB_WHITE);
    EXPECT_NE(at(0, 3), RGB_WHITE);
    EXPECT_NE(at(1, 102), RGB_WHITE);
    EXPECT_EQ(at(2, 4), RGB_WHITE);

    // An image that does not own its pixels cannot be given a new size. The renderer must leave
    // its size and pixels alone and print a warning.
    RGBPixel borrowedPixels[4] = {};
    Image<RGBPixel> borrowed(2, 2, borrowedPixels, false);
    // Has to exist before the call, or the warning would not be captured.
    ConsoleCapture console;
    annotation.renderDebugImage(gray, borrowed);
    EXPECT_EQ(borrowed.width, 2);
    EXPECT_EQ(borrowedPixels[0], RGBPixel());
    EXPECT_NE(console.text().find("WARNING"), std::string::npos);
}

}  // namespace lmsx::bead_annotation_test
