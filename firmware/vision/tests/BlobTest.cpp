// Blob measures: sums, moments and the equivalent ellipse, perimeter and
// radii, hole filling, nesting, ordering, the printouts and the plots.
#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BlobTestSupport.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

using blobtest::BlobList;
using blobtest::FinishOptions;
using blobtest::Picture;
using blobtest::findIn;

// The only blob of the picture, with statistics.
struct OneBlob {
    // The count is checked with EXPECT_EQ because gtest's fatal ASSERT macros return from the
    // function and so cannot be used in a constructor. A wrong count is reported, but the object
    // still gets built.
    explicit OneBlob(const Picture& rows, const FinishOptions& o = FinishOptions())
    {
        findIn(rows, list, o);
        EXPECT_EQ(1u, list.blobs.size());
    }
    // Both accessors go through at(0), so after a failed count of zero the access is range-checked
    // instead of reading past the list. The returned blob belongs to the fixture's list, so the
    // fixture must outlive each use of it.
    Blob& operator*() const { return *list.blobs.at(0); }
    Blob* operator->() const { return list.blobs.at(0); }
    BlobList list;
};

TEST(Blob, ConstructionAndAccumulationKeepSumsAndBox)
{
    // A run is given as row, first column, last column, boundary flag. Here row 4, columns 3 to 7
    // gives 5 pixels, a row sum of 4 * 5 = 20 and a column sum of 3+4+5+6+7 = 25.
    Blob blob({4, 3, 7, 0}, 12);
    EXPECT_EQ(12, blob.id);
    EXPECT_EQ(5u, blob.area);
    EXPECT_EQ(20u, blob.rowSum);
    EXPECT_EQ(25u, blob.columnSum);
    EXPECT_EQ(0, blob.onBoundary);
    EXPECT_EQ(ImagePoint({0, 0}), blob.minRadiusPoint);

    // Row 5, columns 1 to 2 adds 2 pixels, 10 to the row sum and 3 to the column sum. The next run
    // is the single pixel (8, 6). Both ends of a run are inclusive, so equal ends still count one
    // pixel.
    blob.accumulateStreakData({5, 1, 2, 1});
    blob.accumulateStreakData({6, 8, 8, 0});
    EXPECT_EQ(8u, blob.area);
    EXPECT_EQ(3, blob.streakCount);
    EXPECT_EQ(20u + 10u + 6u, blob.rowSum);
    EXPECT_EQ(25u + 3u + 8u, blob.columnSum);
    EXPECT_EQ(1, blob.onBoundary) << "a flagged run marks the blob, a later plain one does not clear it";
    EXPECT_EQ(1, blob.minColumn);
    EXPECT_EQ(8, blob.maxColumn);
    EXPECT_EQ(4, blob.minRow);
    EXPECT_EQ(6, blob.maxRow);

    // The absorbed blob holds 2 pixels on row 9 with a column sum of 20 + 21 = 41. Sums, run count
    // and box have to be merged before the centroid is taken, since that is derived from them.
    Blob other({9, 20, 21, 1}, 40);
    blob.absorbBlob(other);
    EXPECT_EQ(10u, blob.area);
    EXPECT_EQ(4, blob.streakCount);
    EXPECT_EQ(21, blob.maxColumn);
    EXPECT_EQ(9, blob.maxRow);
    EXPECT_EQ(36u + 18u, blob.rowSum);
    EXPECT_EQ(36u + 41u, blob.columnSum);

    // The float centroid adds 0.5 to move from pixel index to pixel centre: 77 / 10 + 0.5 = 8.2
    // and 54 / 10 + 0.5 = 5.9. The integer centroid is the rounded mean index, so 7.7 gives 8 and
    // 5.4 gives 5.
    blob.computeCentroid();
    EXPECT_FLOAT_EQ(77.0f / 10.0f + 0.5f, blob.centroidX);
    EXPECT_FLOAT_EQ(54.0f / 10.0f + 0.5f, blob.centroidY);
    EXPECT_EQ(8, blob.centroidColumn);
    EXPECT_EQ(5, blob.centroidRow);
}

TEST(Blob, StoreStreakReservesForAllRunsAndClearsTheFlag)
{
    // Construction and the two accumulated runs bring the run count to 3 while nothing is stored
    // yet. The first storeStreak call can therefore reserve room for all three. The run is handed
    // over with its boundary flag set, yet the stored copy has 0 there.
    Blob blob({0, 0, 1, 1}, 0);
    blob.accumulateStreakData({1, 0, 1, 0});
    blob.accumulateStreakData({2, 0, 1, 0});
    ConnectedStreak run;
    run.row = 0;
    run.first = 0;
    run.last = 1;
    run.onBoundary = 1;
    blob.storeStreak(run);
    EXPECT_GE(blob.streaks.capacity(), 3u);
    EXPECT_EQ(Streak({0, 0, 1, 0}), blob.streaks[0]);
}

TEST(Blob, PixelIsInBlobWalksOneRowWithACursor)
{
    // The runs are assigned directly, sorted by row and then by column. The cursor is an index
    // into this list and moves forward past runs that end before the asked column.
    Blob blob({0, 0, 0, 0}, 0);
    blob.streaks = {{3, 2, 4, 0}, {3, 8, 9, 0}, {4, 0, 9, 0}};
    struct Probe {
        int32_t column;
        bool inside;
        int32_t cursorAfter;
    };
    // Increasing columns of row 3 from the row's first run.
    const Probe probes[] = {
        {1, false, 0}, {2, true, 0}, {4, true, 0}, {5, false, 1},
        {8, true, 1},  {9, true, 1}, {10, false, -1}, {11, false, -1},
    };
    // One cursor is shared by all probes, so their order matters. Column 5 lies past run 0, which
    // ends at 4, so the cursor moves to run 1. Column 10 lies past run 1 and the next run is on
    // row 4, so the cursor becomes -1 and later probes of the row stay false.
    int32_t cursor = 0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.column);
        EXPECT_EQ(p.inside, blob.pixelIsInBlob(p.column, 3, cursor));
        EXPECT_EQ(p.cursorAfter, cursor);
    }
    // Run 2 is the last in the list, so there is no following row to detect. The cursor ends at 3,
    // the list size, and not at -1. A caller has to expect both end states.
    int32_t atLastRow = 2;
    EXPECT_FALSE(blob.pixelIsInBlob(10, 4, atLastRow));
    EXPECT_EQ(3, atLastRow) << "running off the end leaves the cursor at the end";
}

TEST(Blob, PerimeterWeightsEachBoundaryPixelByItsOpenSides)
{
    struct Case {
        const char* name;
        Picture rows;
        float perimeter;
        size_t boundaryPixels;
    };
    // The expected sums show the weight per pixel: 1 for one open side, 1.41421 for two adjacent
    // ones, 2 for two opposite ones, 2.570796 for three and 3.14159 for four. In the ring the
    // middle pixels of the edges are open both outwards and to the hole, so they weigh 2 where
    // those of the full square weigh 1.
    const Case cases[] = {
        {"one pixel", {"#"}, 3.14159f, 1},
        {"horizontal line", {"#####"}, 2 * 2.570796f + 3 * 2.0f, 5},
        {"vertical line", {"#", "#", "#", "#"}, 2 * 2.570796f + 2 * 2.0f, 4},
        {"2x2 square", {"##", "##"}, 4 * 1.41421f, 4},
        {"3x3 square", {"###", "###", "###"}, 4 * 1.41421f + 4.0f, 8},
        {"3x3 ring", {"###", "#.#", "###"}, 4 * 1.41421f + 4 * 2.0f, 8},
        {"T", {"###", ".#.", ".#."}, 2 * 2.570796f + 1.0f + 2.0f + 2.570796f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBlob blob(c.rows);
        EXPECT_NEAR(c.perimeter, blob->perimeter, 1e-4);
        EXPECT_EQ(c.boundaryPixels, blob->perimeterPoints.size());
        const float area = static_cast<float>(blob->area);
        // Compactness is the area times 12.5663 over the squared perimeter. For the 3x3 square
        // that is 9 * 12.5663 / 9.65684^2, about 1.21, so values above 1 are normal for small
        // blobs.
        EXPECT_NEAR(area * 12.5663f / (c.perimeter * c.perimeter), blob->compactness, 1e-4);
    }
}

TEST(Blob, BoundaryPixelsComeRunByRunInScanOrder)
{
    // Points are column first, then row, the reverse of a run, which starts with its row.
    OneBlob blob({"#####", "#####", "#####", "..#.."});
    const std::vector<ImagePoint> expected = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},  // top row
        {0, 1}, {4, 1},                          // inner pixels covered above and below skipped
        {0, 2}, {1, 2}, {3, 2}, {4, 2},          // (2, 2) is covered by the bottom run
        {2, 3},
    };
    EXPECT_EQ(expected, blob->perimeterPoints);
}

TEST(Blob, EquivalentEllipseOfShapes)
{
    // Axis lengths are four times the square root of the principal moments. For the five-pixel
    // line that is 4 * sqrt(24/12 + 1/12) = 5.7735. Eccentricity here is the ratio major / minor,
    // so a circle has 1 and not 0. Angles are in radians, and since rows grow downwards a positive
    // one slopes down to the right.
    struct Case {
        const char* name;
        Picture rows;
        float major, minor, angle, eccentricity;
    };
    // Pure moments carry a pixel square's 1/12, the mixed one none, so a
    // single pixel is a circle of orientation 0.
    const Case cases[] = {
        {"one pixel", {"#"}, 1.154698f, 1.154698f, 0.0f, 1.0f},
        {"horizontal line", {"#####"}, 5.773502f, 1.154698f, 0.0f, 5.0f},
        {"vertical line", {"#", "#", "#"}, 3.464101f, 1.154698f, 1.570796f, 3.0f},
        {"staircase down to the right", {"##..", ".##.", "..##"}, 5.233736f, 2.146623f, 0.606013f,
         2.438126f},
        {"staircase up to the right", {"..##", ".##.", "##.."}, 5.233736f, 2.146623f, -0.606013f,
         2.438126f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBlob blob(c.rows);
        EXPECT_NEAR(c.major, blob->majorAxisLength, 1e-4);
        EXPECT_NEAR(c.minor, blob->minorAxisLength, 1e-4);
        EXPECT_NEAR(c.angle, blob->majorAxisAngle, 1e-4);
        EXPECT_NEAR(c.eccentricity, blob->eccentricity, 1e-4);
    }
}

TEST(Blob, MomentSumsAreTakenAboutTheRoundedCentroid)
{
    // The columns 0,1,1,2,2,3 lie -2,-1,-1,0,0,1 from column 2, whose squares add up to 7. The
    // staircase ellipse above rests on these sums: 7/6 + 1/12 = 1.25 across and 4/6 + 1/12 = 0.75
    // down. Taking them about the exact mean would change its expected lengths and angle.
    OneBlob blob({"##..", ".##.", "..##"});
    // Mean column 1.5 rounds to 2, mean row 1.
    EXPECT_EQ(2, blob->centroidColumn);
    EXPECT_EQ(1, blob->centroidRow);
    EXPECT_EQ(7, blob->momentXX);
    EXPECT_EQ(4, blob->momentYY);
    EXPECT_EQ(4, blob->momentXY);
    EXPECT_EQ(0, blob->momentShift);
}

TEST(Blob, LargeBlobsRescaleTheirMomentSums)
{
    // With the centroid at index 200, the unscaled column moment is 401 * 5373400 = 2154733400,
    // just above the signed 32-bit limit of 2147483647. A much smaller side would no longer
    // exercise the rescaling.
    const int side = 401;
    Picture rows(side, std::string(side, '#'));
    OneBlob blob(rows);
    EXPECT_GT(blob->momentShift, 0);
    EXPECT_LE(blob->momentXX, 1 << 30);
    // A square of side L has both axes L * sqrt(4/3).
    EXPECT_NEAR(side * 1.154700, blob->majorAxisLength, side * 1e-3);
    EXPECT_NEAR(side * 1.154700, blob->minorAxisLength, side * 1e-3);
}

TEST(Blob, ThinAndTinyBlobsHaveFiniteMeasures)
{
    // Lines one pixel thick have no spread across their width. The minor axis stays above zero
    // through the 1/12 share of each pixel, which also keeps the eccentricity ratio finite.
    const Picture shapes[] = {
        {"#"}, {"##"}, {"#", "#"}, {"##########################"}, {"#.", "##", ".#"},
        {"##......", ".##.....", "..##....", "...##...", "....##..", ".....##.", "......##"},
    };
    for (const Picture& rows : shapes) {
        SCOPED_TRACE(rows[0]);
        OneBlob blob(rows);
        for (float v : {blob->majorAxisLength, blob->minorAxisLength, blob->majorAxisAngle,
                        blob->eccentricity, blob->perimeter, blob->compactness, blob->minRadius,
                        blob->maxRadius}) {
            EXPECT_TRUE(std::isfinite(v)) << v;
        }
        EXPECT_GT(blob->minorAxisLength, 0.0f);
        EXPECT_GE(blob->majorAxisLength, blob->minorAxisLength);
        // Every pixel reaches at least half a diagonal from its own centre.
        EXPECT_GE(blob->maxRadius, 0.70f);
        EXPECT_LE(blob->maxRadius, 40.0f);
    }
}

TEST(Blob, RadiiKeepTheFirstBoundaryPixelAtEqualDistance)
{
    // A 3x3 square at columns 10..12, rows 20..22: centroid (11.5, 21.5).
    Picture rows(23, std::string(13, '.'));
    // All four edge middles lie at squared distance 1 from the centre pixel (11, 21), and all four
    // corners at 2. The expected points are the first of each group in scan order.
    for (int y = 20; y <= 22; ++y)
        rows[y].replace(10, 3, "###");
    OneBlob blob(rows);
    EXPECT_EQ(ImagePoint({11, 20}), blob->minRadiusPoint);
    EXPECT_EQ(3, blob->minRadiusSides) << "an inner pixel open above";
    EXPECT_EQ(1, blob->minSquaredRadius);
    // Squared radii run between pixel indices, the float radii from the centroid to the far corner
    // of the chosen pixel. From (11.5, 21.5) to the corner (11, 20) that is sqrt(0.5^2 + 1.5^2) =
    // 1.581.
    EXPECT_NEAR(1.581139f, blob->minRadius, 1e-5);
    EXPECT_EQ(ImagePoint({10, 20}), blob->maxRadiusPoint);
    EXPECT_EQ(2, blob->maxSquaredRadius);
    EXPECT_NEAR(2.121320f, blob->maxRadius, 1e-5);
}

TEST(Blob, OnePixelBlobRadiiReachItsCorners)
{
    // The pixel sits far from the origin because a new blob's minimum radius point is (0, 0), so a
    // point that was not updated would show. The distance between indices is 0 here, and the
    // radius is half a pixel diagonal.
    Picture rows(101, std::string(101, '.'));
    rows[100][100] = '#';
    OneBlob blob(rows);
    EXPECT_EQ(ImagePoint({100, 100}), blob->minRadiusPoint);
    EXPECT_EQ(ImagePoint({100, 100}), blob->maxRadiusPoint);
    EXPECT_NEAR(0.707107f, blob->minRadius, 1e-5);
    EXPECT_NEAR(0.707107f, blob->maxRadius, 1e-5);
}

TEST(Blob, FillHolesClosesEnclosedBackgroundUpToTheLimit)
{
    struct Case {
        const char* name;
        Picture rows;
        uint32_t maxHole;
        uint32_t area;
        std::vector<Streak> streaks;
    };
    // The limit is inclusive and applies to each hole by itself: the hole spanning rows has 2 + 3
    // = 5 pixels and is filled at limit 5, while the 9-pixel hole stays open at limit 2.
    // Background that reaches the blob's outside, even through the top row, is no hole. A filled
    // row is stored as one merged run.
    const Case cases[] = {
        {"ring, hole allowed", {"###", "#.#", "###"}, 1, 9,
         {{0, 0, 2, 0}, {1, 0, 2, 0}, {2, 0, 2, 0}}},
        {"ring, no hole allowed", {"###", "#.#", "###"}, 0, 8,
         {{0, 0, 2, 0}, {1, 0, 0, 0}, {1, 2, 2, 0}, {2, 0, 2, 0}}},
        {"open to the side", {"###", "#..", "###"}, 10, 7,
         {{0, 0, 2, 0}, {1, 0, 0, 0}, {2, 0, 2, 0}}},
        {"open in the top row", {"##.##", "#...#", "#####"}, 10, 11,
         {{0, 0, 1, 0}, {0, 3, 4, 0}, {1, 0, 0, 0}, {1, 4, 4, 0}, {2, 0, 4, 0}}},
        {"only the small holes",
         {"#######", "#.#...#", "###...#", "#.#...#", "#######"}, 2, 26,
         {{0, 0, 6, 0}, {1, 0, 2, 0}, {1, 6, 6, 0}, {2, 0, 2, 0}, {2, 6, 6, 0},
          {3, 0, 2, 0}, {3, 6, 6, 0}, {4, 0, 6, 0}}},
        {"two holes on one row", {"#####", "#.#.#", "#####"}, 5, 15,
         {{0, 0, 4, 0}, {1, 0, 4, 0}, {2, 0, 4, 0}}},
        {"hole spanning rows", {"#####", "#..##", "#...#", "#####"}, 5, 20,
         {{0, 0, 4, 0}, {1, 0, 4, 0}, {2, 0, 4, 0}, {3, 0, 4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBlob blob(c.rows);
        blob->fillHoles(c.maxHole);
        EXPECT_EQ(c.area, blob->area);
        EXPECT_EQ(c.streaks, blob->streaks);
    }
}

TEST(Blob, FillHolesCountsTheHoleRunsAndKeepsTheSums)
{
    OneBlob blob({"#####", "#...#", "#...#", "#####"}, FinishOptions());
    // The outer rows give one run each and the two middle rows two each. A wrong start count would
    // make the later figure meaningless, hence the fatal check.
    ASSERT_EQ(6, blob->streakCount);
    blob->fillHoles(100);
    EXPECT_EQ(20u, blob->area);
    // The count grows by one per hole run although filling merges the stored runs, so after a fill
    // it must not be taken for the length of the run list. The sums equal those of a solid 5 by 4
    // rectangle.
    EXPECT_EQ(8, blob->streakCount) << "two hole runs added";
    EXPECT_EQ(5u * (0 + 1 + 2 + 3), blob->rowSum);
    EXPECT_EQ(4u * (0 + 1 + 2 + 3 + 4), blob->columnSum);
}

TEST(Blob, FillHolesReportsAMissingRow)
{
    // Rows 0 and 2 have runs and row 1 has none, which a connected blob cannot produce. Filling
    // then prints the error and leaves the 4 + 4 pixels and both stored runs as they were.
    Blob blob({0, 0, 3, 0}, 0);
    blob.accumulateStreakData({2, 0, 3, 0});
    ConnectedStreak a;
    a.row = 0;
    a.last = 3;
    ConnectedStreak b = a;
    b.row = 2;
    blob.storeStreak(a);
    blob.storeStreak(b);
    ConsoleCapture console;
    blob.fillHoles(100);
    EXPECT_EQ("ERROR!\n", console.text());
    EXPECT_EQ(8u, blob.area);
    EXPECT_EQ(2u, blob.streaks.size());
}

TEST(Blob, NestingRegistersOnlyBlobsThatOverlapNothing)
{
    // There is one list of registered runs per image row, indexed by row number, so it must reach
    // the highest row of any blob passed in.
    std::vector<std::vector<Streak>> rows(4);
    Blob outer({0, 0, 9, 0}, 0);
    outer.streaks = {{0, 0, 9, 0}, {1, 0, 9, 0}};
    Blob inside({1, 4, 5, 0}, 1);
    inside.streaks = {{1, 4, 5, 0}};
    Blob beside({1, 10, 12, 0}, 2);
    beside.streaks = {{1, 10, 12, 0}, {2, 10, 10, 0}};
    // The call order matters, as a blob is compared with the runs registered before it. The outer
    // blob comes first and covers columns 0 to 9 of row 1. Columns 4 to 5 overlap it and return 1,
    // while a run starting at column 10 merely touches it and is registered.
    EXPECT_EQ(0, outer.accumulateNestingInformation(rows));
    EXPECT_EQ(1, inside.accumulateNestingInformation(rows));
    EXPECT_EQ(0, beside.accumulateNestingInformation(rows));
    EXPECT_EQ(2u, rows[1].size()) << "the nested blob registered nothing";
}

TEST(Blob, OrderingFollowsTheSortSettings)
{
    auto set = [](Blob& b, float cx, float cy, uint32_t area, float perimeter) {
        b.centroidX = cx;
        b.centroidY = cy;
        b.area = area;
        b.perimeter = perimeter;
    };
    struct Case {
        const char* name;
        int32_t order, direction;
        float ax, ay;
        uint32_t aArea;
        float aPerimeter;
        float bx, by;
        uint32_t bArea;
        float bPerimeter;
        bool aLess, bLess;
    };
    // For position order, rows 10 and 19 fall into one band, so the smaller column wins, while
    // rows 10 and 30 do not. With order 1 the direction also picks the axis: 3 and 5 compare x, 4
    // and 6 compare y. For area and perimeter, 1 ascends and the other directions used here
    // descend.
    const Case cases[] = {
        {"position: rows first", 0, 0, 50, 10, 1, 0, 5, 30, 1, 0, true, false},
        {"position: same band, by column", 0, 0, 50, 10, 1, 0, 5, 19, 1, 0, false, true},
        {"position: order outside 0..10", 42, 0, 5, 10, 1, 0, 50, 12, 1, 0, true, false},
        {"x ascending", 1, 3, 5, 90, 1, 0, 6, 0, 1, 0, true, false},
        {"y ascending", 1, 4, 5, 90, 1, 0, 6, 0, 1, 0, false, true},
        {"x descending", 1, 5, 5, 90, 1, 0, 6, 0, 1, 0, false, true},
        {"y descending", 1, 6, 5, 90, 1, 0, 6, 0, 1, 0, true, false},
        {"area ascending", 2, 1, 0, 0, 3, 0, 0, 0, 4, 0, true, false},
        {"area descending", 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, false, true},
        {"perimeter ascending", 3, 1, 0, 0, 1, 2.5f, 0, 0, 1, 2.0f, false, true},
        {"perimeter descending", 3, 7, 0, 0, 1, 2.5f, 0, 0, 1, 2.0f, true, false},
        {"equal area, ascending", 2, 1, 0, 0, 4, 0, 9, 9, 4, 0, false, false},
        {"equal area, descending", 2, 0, 0, 0, 4, 0, 9, 9, 4, 0, false, false},
        {"equal position", 0, 0, 3, 3, 1, 0, 3, 3, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blob a({0, 0, 0, 0}, 0);
        Blob b({0, 0, 0, 0}, 1);
        set(a, c.ax, c.ay, c.aArea, c.aPerimeter);
        set(b, c.bx, c.by, c.bArea, c.bPerimeter);
        // Both sides need equal settings, otherwise the comparison prints a warning.
        a.sortOrder = b.sortOrder = c.order;
        a.sortDirection = b.sortDirection = c.direction;
        EXPECT_EQ(c.aLess, a < b);
        EXPECT_EQ(c.bLess, b < a);
        // A blob must not sort before itself, and equal keys must give false both ways. Sorting
        // with std::sort relies on this strict ordering.
        EXPECT_FALSE(a < a);
    }
}

TEST(Blob, OrderingWarnsAboutMismatchedSettings)
{
    Blob a({0, 0, 0, 0}, 0);
    Blob b({0, 0, 0, 0}, 1);
    // Two separate conditions are set up: the orders 1 and 2 differ, and direction 9 is not one
    // that order 1 knows. Each prints its own line, the mismatch first, and the comparison still
    // returns a result.
    a.sortOrder = 1;
    a.sortDirection = 9;
    b.sortOrder = 2;
    a.centroidX = 1.0f;
    b.centroidX = 2.0f;
    ConsoleCapture console;
    EXPECT_TRUE(a < b);
    EXPECT_EQ("Blob::operator <: Warning - comparison settings do not match.\n"
              "Blob::operator<: Warning, unexpected comparison settings.\n",
              console.text());
}

TEST(Blob, PrintsSummaryAndDetails)
{
    OneBlob blob({"###", "###", "###"});
    // The id is set by hand so that the zero padding to six digits is visible.
    blob->id = 7;
    ConsoleCapture console;
    blob->printSummary();
    blob->printDetails();
    EXPECT_EQ("Blob 000007 has area=     9 and centroid=   1.5,    1.5\n"
              "Blob 000007\n"
              "\tArea              = 9\n"
              "\tCentroid          = 1.50, 1.50\n"
              "\tMajor Axis Length =     3.46\n"
              "\tMinor Axis Length =     3.46\n"
              "\tMajor Axis Angle  =     0.00 (deg)\n"
              "\tEccentricity      =     1.00\n"
              "\tPerimeter Length  =     9.66\n"
              "\tCompactness       =     1.21\n"
              "\tMin Radius        =     1.58 @ (   1,    0)\n"
              "\tMax Radius        =     2.12 @ (   0,    0)\n",
              console.text());
}

// Rows of a colour image as text: '.' black, 'g' green, 'r' red, 'w'
// white, 'm' medium grey, 'x' anything else.
Picture render(const Image<RGBPixel>& image)
{
    Picture rows;
    for (int32_t y = 0; y < image.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < image.width; ++x) {
            // Pixels are stored row by row, so the index is row * width + column.
            const RGBPixel p = image.pixels[y * image.width + x];
            row += p == RGB_BLACK ? '.' : p == RGB_GREEN ? 'g' : p == RGB_RED ? 'r'
                 : p == RGB_WHITE ? 'w' : p == RGB_MEDIUM_GRAY ? 'm' : 'x';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(Blob, PlotsClipToTheImage)
{
    Blob blob({0, 0, 0, 0}, 0);
    // The runs cover a row above the image, a start left of it and an end right of it. What
    // remains is columns 0 to 1 of row 0 and columns 3 to 4 of row 2. Of the points only (4, 1) is
    // inside, since row 3 is already past a height of 3.
    blob.streaks = {{-1, 0, 3, 0}, {0, -2, 1, 0}, {2, 3, 9, 0}};
    blob.perimeterPoints = {{-1, 0}, {4, 1}, {2, 3}};
    Image<RGBPixel> image(5, 3, RGB_BLACK);
    blob.plotStreaksOnImage(image, RGB_WHITE);
    blob.plotPerimeterOnImage(image, RGB_GREEN);
    EXPECT_EQ(Picture({"ww...", "....g", "...ww"}), render(image));

    Image<unsigned char> grey(5, 3, static_cast<unsigned char>(0));
    blob.plotStreaksOnImage(grey, 9);
    EXPECT_EQ(9, grey.pixels[0]);
    EXPECT_EQ(9, grey.pixels[2 * 5 + 4]);
    EXPECT_EQ(0, grey.pixels[1 * 5 + 2]);

    Image<RGBPixel> cross(7, 7, RGB_BLACK);
    // The centroid is truncated to pixel (1, 5), as 1.9 would otherwise give column 2. The arms
    // reach three pixels each way, and the left and lower ones are cut to one pixel by the border.
    blob.centroidX = 1.9f;
    blob.centroidY = 5.2f;
    blob.plotCentroidOnImage(cross, RGB_RED);
    EXPECT_EQ(Picture({".......", ".......", ".r.....", ".r.....", ".r.....", "rrrrr..", ".r....."}),
              render(cross));
}

TEST(Blob, EllipsePlotDrawsTheEquivalentEllipse)
{
    Blob blob({0, 0, 0, 0}, 0);
    blob.centroidX = 10.5f;
    blob.centroidY = 10.5f;
    blob.majorAxisLength = 12.0f;
    blob.minorAxisLength = 6.0f;
    blob.majorAxisAngle = 0.0f;
    Image<RGBPixel> image(21, 21, RGB_BLACK);
    blob.plotEllipseOnImage(image, RGB_GREEN);
    const Picture rows = render(image);
    // The curve points are truncated to pixels: 10.5 + 6 = 16.5 gives column 16 and 10.5 - 6 = 4.5
    // gives column 4.
    EXPECT_EQ('g', rows[10][16]) << "end of the major semi-axis 6";
    EXPECT_EQ('g', rows[10][4]);
    EXPECT_EQ('g', rows[13][10]) << "end of the minor semi-axis 3";
    EXPECT_EQ('g', rows[7][10]);
    // Six pixels above the centre would be hit if the axes were swapped, and a green centre would
    // mean a filled ellipse instead of an outline.
    EXPECT_EQ('.', rows[4][10]);
    EXPECT_EQ('.', rows[10][10]);
}

TEST(Blob, BlobsOnImageRenderTheThresholdResultOfTheRegion)
{
    // Green channel: 'b' 200, 'd' 50; the last column lies outside the region.
    const Picture scene = {
        "bbdbbb",
        "bdddbb",
        "ddbddd",
    };
    BlobList found;
    findIn({"##...", "#...."}, found);
    // The null entry checks that plotting skips empty slots. It is popped again at the end, so the
    // list is left as findIn filled it.
    found.blobs.push_back(nullptr);
    const RectangularROI region(FloatCartesianPoint(0, 0), FloatCartesianPoint(4, 2));
    struct Case {
        const char* name;
        bool bright;
        bool centroids;
        Picture expected;
    };
    // Blob pixels are green whatever their brightness. Other pixels that pass the threshold of 100
    // are grey, and those that fail are black for bright blobs and white for dark ones. The
    // region's end column 4 is included, so column 5 keeps its scene colour and shows as 'x'. The
    // centroid cross is drawn last, at pixel (0, 0), over the green.
    const Case cases[] = {
        {"bright", true, false, {"gg.mmx", "g...mx", "..m..x"}},
        {"dark", false, false, {"ggmwwx", "gmmmwx", "mmwmmx"}},
        {"bright with centroid cross", true, true, {"rrrrmx", "r...mx", "r.m..x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<RGBPixel> image(6, 3, RGB_BLACK);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 6; ++x)
                image.pixels[y * 6 + x] = RGBPixel(1, scene[y][x] == 'b' ? 200 : 50, 3);
        plotBlobsOnImage(found.blobs, image, c.bright, 100, c.centroids, false, region);
        EXPECT_EQ(c.expected, render(image));
    }
    found.blobs.pop_back();
}

TEST(Blob, BlobsOverImagePaintPixelsThenBoundaries)
{
    BlobList found;
    findIn({"###.", "###.", "###."}, found);
    found.blobs.push_back(nullptr);
    Image<RGBPixel> image(4, 3, RGB_BLACK);
    // Boundaries go on after the pixels, so of the nine white pixels only the enclosed middle one
    // stays white. Column 3 belongs to no blob and keeps its old colour.
    plotBlobsOverImage(found.blobs, image, true, RGB_WHITE, true, RGB_GREEN);
    EXPECT_EQ(Picture({"ggg.", "gwg.", "ggg."}), render(image));
    Image<RGBPixel> pixelsOnly(4, 3, RGB_BLACK);
    plotBlobsOverImage(found.blobs, pixelsOnly, true, RGB_WHITE, false, RGB_GREEN);
    EXPECT_EQ(Picture({"www.", "www.", "www."}), render(pixelsOnly));
    found.blobs.pop_back();
}

}  // namespace
}  // namespace lmsx
