/*
 * Runs the bead inspection on small synthetic bands whose bead shape is known pixel by pixel. A
 * band has one column per position along the bead path and one row per path across it; dark pixels
 * form the bead. The helpers draw a band, set the limits and call inspectBead, which fills a
 * profile and replaces the band with a cleaned black and white mask. The tests then compare
 * sections, widths, outlines and mask pixels. Smoothing and transposing are also tested on their
 * own.
 */
#include "vision/ImageProcessing/BeadAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"

namespace lmsx {
namespace {

// These must match the region built by straightPath: x from 0 to 29 in steps of 1 gives 30
// positions, and a width of 9 gives 9 paths.
constexpr int32_t kPositions = 30;
constexpr int32_t kPaths = 9;

// A straight bead path of 30 positions and 9 paths: path p at y = 6 + p.
std::unique_ptr<ConnectedLineROI> straightPath()
{
    return std::make_unique<ConnectedLineROI>(std::vector<FloatCartesianPoint>{{0, 10}, {29, 10}}, 9.0f, 1.0f, false,
                                              false);
}

// A white band with dark paths top..bottom at positions from..to.
struct Band {
    Band() : image(kPositions, kPaths, static_cast<unsigned char>(255)) {}
    // Both ranges include their ends and are not checked against the band. Returning the band lets
    // calls be chained to draw several objects.
    Band& dark(int32_t from, int32_t to, int32_t top, int32_t bottom)
    {
        for (int32_t x = from; x <= to; ++x)
            for (int32_t y = top; y <= bottom; ++y)
                image.pixels[y * image.width + x] = 20;
        return *this;
    }
    Image<unsigned char> image;
};

BeadInspectionParams paramsWith(float minWidth, float maxWidth, bool ignoreEdges = false)
{
    BeadInspectionParams p;
    p.sampleRate = 1.0f;
    p.minWidthAllowed = minWidth;
    p.maxWidthAllowed = maxWidth;
    // Pixels of 20, as drawn by Band::dark, count as bead; 101 and above do not.
    p.threshold = 100;
    p.ignoreEdgeObjects = ignoreEdges;
    return p;
}

struct Inspection {
    int status = -1;
    BeadProfile profile;
};

// The band is taken by non-const reference because inspectBead rewrites it, and several tests look
// at the result. The default transform leaves the path coordinates unmoved.
Inspection inspect(Image<unsigned char>& band, const ConnectedLineROI& roi, const BeadInspectionParams& params,
                   const PointTransform& transform = PointTransform())
{
    Inspection result;
    Histogram<uint32_t> unused(256);
    result.status = inspectBead(band, roi, transform, params, unused, result.profile);
    return result;
}

// Both ends are included. On a closed loop start may be greater than end, when a section runs
// across position 0.
struct SectionSpan {
    int32_t start;
    int32_t end;
    BeadSection::TypeID type;
};

void expectSections(const BeadProfile& profile, const std::vector<SectionSpan>& expected)
{
    // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_EQ(profile.sections.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(profile.sections[i].startSample, expected[i].start) << i;
        EXPECT_EQ(profile.sections[i].endSample, expected[i].end) << i;
        EXPECT_EQ(profile.sections[i].type, expected[i].type) << i;
    }
}

TEST(BeadAnalysis, CleanBeadIsOneGoodSection)
{
    const auto roi = straightPath();
    ASSERT_EQ(roi->getWidth(), kPositions);
    ASSERT_EQ(roi->getHeight(), kPaths);
    Band band;
    // Paths 3 to 5 make a width of 3, inside the allowed 2 to 4.
    band.dark(0, 29, 3, 5);
    const PointTransform shift(FloatCartesianPoint(5.0f, -3.0f), FloatCartesianPoint(0.0f, 0.0f), 0.0f);
    const Inspection r = inspect(band.image, *roi, paramsWith(2.0f, 4.0f), shift);
    ASSERT_EQ(r.status, 0);
    // The per-position widths are not kept after an inspection; only their mean, minimum and
    // maximum remain.
    EXPECT_TRUE(r.profile.widths.empty());
    EXPECT_FLOAT_EQ(r.profile.meanWidth, 3.0f);
    EXPECT_FLOAT_EQ(r.profile.minWidth, 3.0f);
    EXPECT_FLOAT_EQ(r.profile.maxWidth, 3.0f);
    expectSections(r.profile, {{0, 29, BeadSection::GOOD}});
    const BeadSection& s = r.profile.sections[0];
    // The length counts both end positions: 0 to 29 at a sample rate of 1 is 30.
    EXPECT_FLOAT_EQ(s.length, 30.0f);
    // Centre paths 4 (y = 10), moved by (5, -3).
    EXPECT_FLOAT_EQ(s.center.x, 14.0f + 5.0f);
    EXPECT_FLOAT_EQ(s.center.y, 7.0f);
    ASSERT_EQ(r.profile.topPaths.size(), 30u);
    EXPECT_EQ(r.profile.topPaths[7], 3);
    EXPECT_EQ(r.profile.bottomPaths[7], 5);
    // One outline: 30 tops forward, 30 bottoms back; the margin two paths out.
    ASSERT_EQ(s.beadOutlines.size(), 1u);
    ASSERT_EQ(s.beadOutlines[0].size(), 60u);
    // Path 3 lies at y = 9 before the shift. The outline starts at the top of position 0 and ends
    // at the bottom of the same position, on path 5 at y = 11.
    EXPECT_FLOAT_EQ(s.beadOutlines[0].front().y, 9.0f - 3.0f);
    EXPECT_FLOAT_EQ(s.beadOutlines[0].back().y, 11.0f - 3.0f);
    EXPECT_FLOAT_EQ(s.beadOutlines[0].back().x, 0.0f + 5.0f);
    EXPECT_FLOAT_EQ(s.marginOutlines[0].front().y, 7.0f - 3.0f);
    EXPECT_FLOAT_EQ(s.marginOutlines[0].back().y, 13.0f - 3.0f);
    // The cleaned band: bead pixels 0, the rest 255.
    EXPECT_EQ(band.image.width, kPositions);
    // Pixels are indexed as path * kPositions + position: path 4 at position 7 is inside the bead,
    // path 2 is outside it.
    EXPECT_EQ(band.image.pixels[4 * kPositions + 7], 0);
    EXPECT_EQ(band.image.pixels[2 * kPositions + 7], 255);
}

TEST(BeadAnalysis, BreakIsANarrowSectionBetweenGoodOnes)
{
    const auto roi = straightPath();
    Band band;
    // Positions 10 to 12 stay white, a break three positions long.
    band.dark(0, 9, 3, 5).dark(13, 29, 3, 5);
    const Inspection r = inspect(band.image, *roi, paramsWith(2.0f, 4.0f));
    ASSERT_EQ(r.status, 0);
    // Only positive widths are averaged: the bead next to the break keeps its width.
    EXPECT_FLOAT_EQ(r.profile.minWidth, 0.0f);
    EXPECT_FLOAT_EQ(r.profile.maxWidth, 3.0f);
    // The break counts in the mean with width 0: 27 positions of width 3 over all 30 give 2.7.
    EXPECT_FLOAT_EQ(r.profile.meanWidth, 3.0f * 27 / 30);
    expectSections(r.profile, {{0, 9, BeadSection::GOOD}, {10, 12, BeadSection::NARROW}, {13, 29, BeadSection::GOOD}});
    // Where there is no bead its centre is taken on the middle path (4, y = 10).
    EXPECT_FLOAT_EQ(r.profile.sections[1].center.x, 11.0f);
    EXPECT_FLOAT_EQ(r.profile.sections[1].center.y, 10.0f);
    // The outline before the break reaches one position into it.
    const BeadSection::Outline& before = r.profile.sections[0].beadOutlines.at(0);
    // Positions 0 to 10 give 11 top points and then 11 bottom points, so points 10 and 11 are the
    // top and bottom at position 10. That position has no bead and takes paths 3 and 5 from the
    // bead before it.
    ASSERT_EQ(before.size(), 22u);
    EXPECT_FLOAT_EQ(before[10].x, 10.0f);
    EXPECT_FLOAT_EQ(before[10].y, 9.0f);
    EXPECT_FLOAT_EQ(before[11].x, 10.0f);
    EXPECT_FLOAT_EQ(before[11].y, 11.0f);
    EXPECT_TRUE(r.profile.sections[1].beadOutlines.empty());
    const BeadSection::Outline& after = r.profile.sections[2].beadOutlines.at(0);
    // Positions 13 to 29 are 17 tops and 17 bottoms. This outline is not extended back into the
    // break.
    ASSERT_EQ(after.size(), 34u);
    EXPECT_FLOAT_EQ(after.front().x, 13.0f);
}

TEST(BeadAnalysis, ChangingTheDominantObjectLeavesNoGap)
{
    // Object A: positions 0..14 on paths 1..3; object B, longer: positions
    // 10..29 on paths 5..7. B takes over where it starts.
    const auto roi = straightPath();
    Band band;
    band.dark(0, 14, 1, 3).dark(10, 29, 5, 7);
    const Inspection r = inspect(band.image, *roi, paramsWith(2.0f, 4.0f));
    ASSERT_EQ(r.status, 0);
    for (int32_t x = 0; x < kPositions; ++x) {
        // In the overlap, positions 10 to 14, both objects are present but the longer one, B,
        // supplies the edges.
        EXPECT_EQ(r.profile.topPaths[x], x < 10 ? 1 : 5) << x;
        EXPECT_EQ(r.profile.bottomPaths[x], x < 10 ? 3 : 7) << x;
    }
    // Both objects are 3 wide, so the jump from paths 1 to 3 to paths 5 to 7 does not split the
    // section or create a zero width.
    expectSections(r.profile, {{0, 29, BeadSection::GOOD}});
    EXPECT_FLOAT_EQ(r.profile.minWidth, 3.0f);
    // A's pixels where B dominates are cleared from the band.
    EXPECT_EQ(band.image.pixels[2 * kPositions + 12], 255);
    EXPECT_EQ(band.image.pixels[6 * kPositions + 12], 0);
}

TEST(BeadAnalysis, ObjectsOnTheOuterPathsCanBeIgnored)
{
    // C runs the whole length on paths 0..2 (touching the first path); D is
    // shorter, on paths 4..6.
    const auto roi = straightPath();
    struct Case {
        bool ignore;
        int32_t top;
        int32_t firstBead;
        int32_t lastBead;
    };
    // Without the option the longer C wins everywhere, so the top path is 0 throughout. With it C
    // is dropped and D alone remains, at positions 5 to 20.
    for (const Case c : {Case{false, 0, 0, 29}, Case{true, 4, 5, 20}}) {
        // A fresh band is needed for each case, since the inspection overwrites it.
        Band band;
        band.dark(0, 29, 0, 2).dark(5, 20, 4, 6);
        const Inspection r = inspect(band.image, *roi, paramsWith(2.0f, 4.0f, c.ignore));
        ASSERT_EQ(r.status, 0);
        for (int32_t x = 0; x < kPositions; ++x) {
            const bool bead = x >= c.firstBead && x <= c.lastBead;
            // A top path of -1 marks a position without a bead.
            EXPECT_EQ(r.profile.topPaths[x], bead ? c.top : -1) << c.ignore << " " << x;
        }
    }
}

TEST(BeadAnalysis, MarginsAreClampedToTheBand)
{
    // Wide bead touching both outer paths.
    const auto roi = straightPath();
    Band band;
    // All 9 paths are dark, so the width of 9 exceeds the limit of 4. A margin outside the bead
    // edges would leave the band, hence the clamp to paths 0 and 8.
    band.dark(0, 29, 0, 8);
    const Inspection r = inspect(band.image, *roi, paramsWith(2.0f, 4.0f));
    expectSections(r.profile, {{0, 29, BeadSection::WIDE}});
    const BeadSection::Outline& margin = r.profile.sections[0].marginOutlines.at(0);
    EXPECT_FLOAT_EQ(margin.front().y, 6.0f);  // path 0
    EXPECT_FLOAT_EQ(margin.back().y, 14.0f);  // path 8
}

TEST(BeadAnalysis, HolesAreFilledAndPaleRunsIgnored)
{
    const auto roi = straightPath();
    Band band;
    // The bead is 5 wide, within 4 to 6. If the hole were left open, the object's dark runs at
    // positions 10 to 12 would be only 2 paths wide.
    band.dark(0, 29, 2, 6);
    for (int32_t x = 10; x <= 12; ++x)
        band.image.pixels[4 * kPositions + x] = 200;  // a hole in the bead
    band.image.pixels[8 * kPositions + 3] = 101;      // just above the threshold
    const Inspection r = inspect(band.image, *roi, paramsWith(4.0f, 6.0f));
    expectSections(r.profile, {{0, 29, BeadSection::GOOD}});
    // The filled hole is written to the mask as bead, while the pale pixel of 101 becomes plain
    // background.
    EXPECT_EQ(band.image.pixels[4 * kPositions + 11], 0);
    EXPECT_EQ(band.image.pixels[8 * kPositions + 3], 255);
}

TEST(BeadAnalysis, SearchLimitsAreReportedNotTakenForAnEmptyBand)
{
    // 1000 positions by 99 paths. Stripes on every other path make 50
    // runs per position (50000 runs, beyond 44642); single dark pixels on
    // every other path and position make 25000 objects (beyond 8928).
    const ConnectedLineROI roi(std::vector<FloatCartesianPoint>{{0, 100}, {999, 100}}, 99.0f, 1.0f, false, false);
    ASSERT_EQ(roi.getWidth(), 1000);
    ASSERT_EQ(roi.getHeight(), 99);
    struct Case {
        int positionStep;
        int32_t status;
    };
    // Step 1 draws 50 unbroken stripes, many runs but few objects. Step 2 halves the runs to
    // 25000, below the run limit, so that the object limit is the one reached.
    for (const Case c : {Case{1, BLOB_FINDER_STREAK_LIMIT}, Case{2, BLOB_FINDER_BLOB_LIMIT}}) {
        Image<unsigned char> band(1000, 99, static_cast<unsigned char>(255));
        for (int32_t y = 0; y < 99; y += 2)
            for (int32_t x = 0; x < 1000; x += c.positionStep)
                band.pixels[y * 1000 + x] = 0;
        // The copy is taken before the inspection to show that a failed search leaves the band as
        // it was, in size and in pixels.
        const Image<unsigned char> original(band);
        const Inspection r = inspect(band, roi, paramsWith(2.0f, 4.0f));
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.profile.sections.empty());
        EXPECT_TRUE(r.profile.topPaths.empty());
        ASSERT_EQ(band.width, 1000);
        EXPECT_TRUE(std::equal(band.pixels, band.pixels + 99000, original.pixels));
    }
}

// The band has 31 positions against the region's 30, so its last column has no place on the path.
// The call must refuse it with its own status.
TEST(BeadAnalysis, BandLargerThanTheRegionIsRefused)
{
    const auto roi = straightPath();
    Image<unsigned char> band(kPositions + 1, kPaths, static_cast<unsigned char>(0));
    EXPECT_EQ(inspect(band, *roi, paramsWith(2.0f, 4.0f)).status, BEAD_BAND_OUTSIDE_REGION);
}

TEST(BeadAnalysis, SmoothingAveragesPositiveWidthsAndWrapsOnLoops)
{
    struct Case {
        const char* name;
        std::vector<float> widths;
        bool closed;
        // A negative value means that no exact figure is expected. If there are widths, position 0
        // must then merely exceed 3.
        float first;  // the smoothed width at position 0
        // A negative minimum switches off the check of the maximum as well; a negative mean skips
        // only the mean.
        float minWidth;
        float maxWidth;
        float meanWidth;
    };
    // On an open path three passes spread the 8 at the last position over
    // positions 3..7 only (the largest width becomes (3.783 + 3.979 +
    // 4.306) / 3); on a loop it reaches position 0 in the first pass.
    const Case cases[] = {
        {"zeros stay and do not pull down", {3, 3, 0, 3, 3}, false, 3.0f, 0.0f, 3.0f, 12.0f / 5.0f},
        {"open: the far end is not seen", {3, 3, 3, 3, 3, 3, 3, 8}, false, 3.0f, 3.0f, 4.0226851f, -1.0f},
        {"closed: the window wraps", {3, 3, 3, 3, 3, 3, 3, 8}, true, -1.0f, -1.0f, -1.0f, -1.0f},
        {"one position", {7}, true, 7.0f, 7.0f, 7.0f, 7.0f},
        {"no positions", {}, false, -1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        BeadProfile profile;
        profile.widths = c.widths;
        smoothBeadWidth(BeadInspectionParams(), profile, c.closed);
        ASSERT_EQ(profile.widths.size(), c.widths.size()) << c.name;
        if (c.first >= 0.0f) {
            EXPECT_FLOAT_EQ(profile.widths[0], c.first) << c.name;
        } else if (!c.widths.empty()) {
            // Only a window that wraps round the loop can bring the 8 from the last position here;
            // otherwise the value would stay 3.
            EXPECT_GT(profile.widths[0], 3.0f) << c.name;
        }
        if (c.minWidth >= 0.0f) {
            EXPECT_FLOAT_EQ(profile.minWidth, c.minWidth) << c.name;
            EXPECT_FLOAT_EQ(profile.maxWidth, c.maxWidth) << c.name;
        }
        if (c.meanWidth >= 0.0f) {
            EXPECT_FLOAT_EQ(profile.meanWidth, c.meanWidth) << c.name;
        }
    }
}

TEST(BeadAnalysis, ClosedLoopJoinsTheSectionsAcrossItsStart)
{
    // The last point stops 10 short of the first, yet the region still counts as a closed loop.
    const ConnectedLineROI roi(std::vector<FloatCartesianPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 10}},
                               5.0f, 1.0f, false, false);
    ASSERT_TRUE(roi.isClosedLoop());
    // The position count is read from the region, and the expected sections are written relative
    // to it.
    const int32_t n = roi.getWidth();
    Image<unsigned char> band(n, 5, static_cast<unsigned char>(255));
    // Bead on paths 1..3 except the first and last five positions.
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 5; x < n - 5; ++x)
            band.pixels[y * n + x] = 0;
    const Inspection r = inspect(band, roi, paramsWith(2.0f, 4.0f));
    ASSERT_EQ(r.status, 0);
    // The bare positions n - 5 to n - 1 and 0 to 4 form one section across the start, so its start
    // is greater than its end. It comes first in the list, and its length is 5 + 5 = 10.
    expectSections(r.profile, {{n - 5, 4, BeadSection::NARROW}, {5, n - 6, BeadSection::GOOD}});
    EXPECT_FLOAT_EQ(r.profile.sections[0].length, 10.0f);
}

TEST(BeadAnalysis, TransposeSwapsRowsAndColumns)
{
    const unsigned char values[6] = {1, 2, 3, 4, 5, 6};
    Image<unsigned char> image(3, 2, values);
    // The pixel at (x, y) moves to (y, x): rows 1 2 3 and 4 5 6 become 1 4, 2 5 and 3 6. The image
    // changes in place and must still own its pixels afterwards.
    transposeImage(image);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 3);
    EXPECT_TRUE(image.ownsPixels);
    EXPECT_EQ(std::vector<unsigned char>(image.pixels, image.pixels + 6),
              (std::vector<unsigned char>{1, 4, 2, 5, 3, 6}));
}

}  // namespace
}  // namespace lmsx
