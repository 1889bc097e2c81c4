// The blob finder: joining runs, limits, finishing steps, filters and the
// timing switch.
#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BlobTestSupport.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

using blobtest::BlobList;
using blobtest::FinishOptions;
using blobtest::Picture;
using blobtest::findIn;
using blobtest::runsOf;

// Drives the blob finder with runs cut from pictures drawn as text and compares what it hands out,
// mostly as lists of ids or areas in hand-out order, so that one comparison covers count, order
// and values. Runs go in row by row through addNewStreak; finalize then applies the limits, fills
// holes, removes nested blobs, measures, filters and passes the blobs to the caller. Other tests
// look at the finder's own state, at the angle test and at printed text, which they capture from
// the console. The timing switch is a global, and the fixture around its test clears it again.
std::vector<int32_t> idsOf(const BlobList& list)
{
    std::vector<int32_t> ids;
    for (const Blob* b : list.blobs)
        ids.push_back(b->id);
    return ids;
}

std::vector<uint32_t> areasOf(const BlobList& list)
{
    std::vector<uint32_t> areas;
    for (const Blob* b : list.blobs)
        areas.push_back(b->area);
    return areas;
}

TEST(BlobFinder, JoinsRunsThatShareAColumnOnNeighbouringRows)
{
    struct Case {
        const char* name;
        Picture rows;
        std::vector<int32_t> ids;  // index of each surviving root's first run, hand-out order
        std::vector<uint32_t> areas;
    };
    // In the comb, the joining run meets roots 0, 1 and 2 in turn. Roots 0 and 1 have equal rank,
    // so 1 wins and its rank rises; root 2 then loses against the higher rank. The id stays 1 and
    // the area is 3 + 5 = 8. The W behaves alike, because its middle row merely hangs one run
    // under each arm: 3 + 3 + 5 = 11.
    const Case cases[] = {
        {"diagonal neighbours stay apart", {"#.", ".#"}, {0, 1}, {1, 1}},
        // The joining run goes under the left arm first; the right arm's root
        // wins the merge of equal ranks.
        {"U shape", {"#.#", "###"}, {1}, {5}},
        {"comb: the root of higher rank keeps winning", {"#.#.#", "#####"}, {1}, {8}},
        {"a skipped row separates", {"##", "..", "##"}, {0, 1}, {2, 2}},
        {"runs of one row apart", {"##.##", "....."}, {0, 1}, {2, 2}},
        {"W joins at the bottom", {"#.#.#", "#.#.#", "#####"}, {1}, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobList found;
        findIn(c.rows, found);
        EXPECT_EQ(c.ids, idsOf(found));
        EXPECT_EQ(c.areas, areasOf(found));
    }
}

TEST(BlobFinder, RefusesRunsBeyondItsLimitsWithoutChange)
{
    // The first argument limits the runs and the second the blobs, so this finder is full after
    // two runs although it has room for blobs.
    BlobFinder runs(2, 10, 2);
    EXPECT_EQ(BLOB_FINDER_OK, runs.addNewStreak({0, 0, 1, 0}));
    EXPECT_EQ(BLOB_FINDER_OK, runs.addNewStreak({1, 0, 1, 0}));
    EXPECT_EQ(BLOB_FINDER_STREAK_LIMIT, runs.addNewStreak({2, 0, 1, 0}));
    EXPECT_EQ(2u, runs.streaks.size());
    // The refused run lay on row 2. Had the finder moved on to that row before refusing, its state
    // would no longer match the runs it holds.
    EXPECT_EQ(1, runs.currentRow);

    // The limit is tested before any joining, so a finder with blobCount equal to its limit takes
    // no further run at all. To finish a picture it needs room for one blob more than it holds at
    // its fullest.
    BlobFinder blobs(10, 1, 10);
    EXPECT_EQ(BLOB_FINDER_OK, blobs.addNewStreak({0, 0, 1, 0}));
    EXPECT_EQ(BLOB_FINDER_BLOB_LIMIT, blobs.addNewStreak({1, 0, 1, 0}))
        << "refused even though it would join the existing blob";
    EXPECT_EQ(1u, blobs.streaks.size());
    EXPECT_EQ(1u, blobs.blobCount);
}

TEST(BlobFinder, FinishingFiltersBySizeEdgeAndNesting)
{
    // The ring has 16 pixels. Its hole counts as 9, not 8, because whatever is not the ring's own
    // pixel belongs to the hole, the dot included; filled, the blob has 25.
    const Picture ringWithDot = {
        "#####",
        "#...#",
        "#.#.#",
        "#...#",
        "#####",
    };
    struct Case {
        const char* name;
        Picture rows;
        FinishOptions options;
        // Rows whose runs count as lying on the region's border. With row 0 listed, the 2 x 2 blob
        // is an edge blob and the lone pixel on row 1 is not.
        std::vector<int32_t> flaggedRows;
        std::vector<uint32_t> areas;
    };
    // Puts the five finishing settings on one line of the table; the remaining options keep their
    // defaults.
    const auto opts = [](uint32_t minArea, uint32_t maxArea, bool keepEdge, bool fill, uint32_t hole) {
        FinishOptions o;
        o.minArea = minArea;
        o.maxArea = maxArea;
        o.keepEdge = keepEdge;
        o.fill = fill;
        o.maxHole = hole;
        return o;
    };
    // The cases fix the order of the steps. A 3 x 3 ring has 8 pixels and passes a minimum of 9
    // only when filled, so the minimum is judged after filling. In the final case the filled ring
    // of 25 exceeds 20 and goes before nesting is looked at, so the dot inside it survives.
    const Case cases[] = {
        {"areas equal to the limits pass", {"##.###", "......", "####.#"}, opts(2, 4, true, false, 0), {}, {2, 3, 4}},
        {"one above the maximum goes", {"#####"}, opts(0, 4, true, false, 0), {}, {}},
        {"edge blob goes", {"##..", "##.#"}, opts(0, 100, false, false, 0), {0}, {1}},
        {"edge blob kept on request", {"##..", "##.#"}, opts(0, 100, true, false, 0), {0}, {4, 1}},
        {"ring reaching the minimum once filled", {"###", "#.#", "###"}, opts(9, 100, true, true, 1), {}, {9}},
        {"ring below the minimum unfilled", {"###", "#.#", "###"}, opts(9, 100, true, false, 0), {}, {}},
        {"blob inside a filled hole is culled", ringWithDot, opts(0, 100, true, true, 9), {}, {25}},
        {"without filling both remain", ringWithDot, opts(0, 100, true, false, 0), {}, {16, 1}},
        {"filled past the maximum goes", ringWithDot, opts(0, 20, true, true, 9), {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobList found;
        findIn(c.rows, found, c.options, c.flaggedRows);
        EXPECT_EQ(c.areas, areasOf(found));
    }
}

TEST(BlobFinder, SmallestAndLargestNameTheFirstOfEqualAreas)
{
    BlobList found;
    // The areas in hand-out order are 2, 1, 2, 3, 3, 1. Both extremes occur twice, and a later
    // blob of equal area must not replace the first. The empty middle row keeps the two outer rows
    // apart.
    findIn({"##.#.##.###", "...........", "###.#......"}, found);
    ASSERT_EQ(6u, found.blobs.size());
    EXPECT_EQ(found.blobs[1], found.smallest);
    EXPECT_EQ(found.blobs[3], found.largest);

    // Without blobs both pointers have to stay null.
    BlobList none;
    findIn({"...."}, none);
    EXPECT_TRUE(none.blobs.empty());
    EXPECT_EQ(nullptr, none.smallest);
    EXPECT_EQ(nullptr, none.largest);
}

TEST(BlobFinder, FinalizeHandsOutEveryBlobAndKeepsNone)
{
    BlobFinder finder(100, 100, 10);
    for (const Streak& s : runsOf({"#.#", "..."}))
        finder.addNewStreak(s);
    // The null entry in front shows that finalize appends.
    std::vector<Blob*> blobs = {nullptr};
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    BlobFinder::FilteringResults results;
    // After the area limits come the switches for statistics, stored runs, edge blobs and hole
    // filling; here only edge blobs are switched on.
    EXPECT_EQ(0, finder.finalize(blobs, smallest, largest, 0, 100, false, false, true, false, 0,
                                 BlobFinder::Filters(), results));
    ASSERT_EQ(3u, blobs.size()) << "appended after what the vector held";
    // The finder has given its blobs away and no longer counts them. They belong to the caller,
    // which deletes them below.
    EXPECT_EQ(0u, finder.blobCount);
    EXPECT_TRUE(blobs[1]->streaks.empty()) << "runs are stored only on request";
    EXPECT_EQ(0.0f, blobs[1]->perimeter);
    delete blobs[1];
    delete blobs[2];
}

// Both sides of a comparison go through here, so the order of the flags matters only when reading
// a failure message.
std::vector<bool> flagsOf(const BlobFinder::FilteringResults& r)
{
    return {r.areaFiltered,           r.perimeterFiltered,      r.compactnessFiltered,
            r.majorAxisLengthFiltered, r.minorAxisLengthFiltered, r.majorAxisAngleFiltered,
            r.eccentricityFiltered,   r.minRadiusFiltered,      r.maxRadiusFiltered};
}

TEST(BlobFinder, FiltersRemoveBlobsOutsideTheirRanges)
{
    // A 3x3 square (area 9, compact) and a 1x7 line (area 7, long).
    const Picture rows = {"###.#######", "###........", "###........"};
    using F = BlobFinder::Filters;
    using R = BlobFinder::FilteringResults;
    struct Case {
        const char* name;
        F filters;
        std::vector<uint32_t> areas;
        R flags;
    };
    // Starts from filters that are all off and lets the given function switch on one, so a case
    // shows the effect of that filter alone.
    const auto with = [](auto set) {
        F f;
        set(f);
        return f;
    };
    // The limits lie between the two shapes. The square and the line measure about 9.66 and 15.14
    // in perimeter, 1.21 and 0.38 in compactness, 3.46 and 8.08 in major axis, 3.46 and 1.15 in
    // minor axis, 1.58 and 0.71 in smallest radius, 2.12 and 3.54 in largest. Both have angle 0,
    // so the range 0.1 to 1.0 removes both, while 1.0 to 0.0 wraps around and keeps both at its
    // upper end.
    const Case cases[] = {
        {"none", F(), {9, 7}, R()},
        {"area", with([](F& f) { f.useArea = true; f.areaMin = 8; f.areaMax = 9; }), {9},
         R(true, false, false, false, false, false, false, false, false)},
        {"perimeter", with([](F& f) { f.usePerimeter = true; f.perimeterMin = 10.0; f.perimeterMax = 100.0; }),
         {7}, R(false, true, false, false, false, false, false, false, false)},
        {"compactness", with([](F& f) { f.useCompactness = true; f.compactnessMin = 1.0; f.compactnessMax = 2.0; }),
         {9}, R(false, false, true, false, false, false, false, false, false)},
        {"major axis", with([](F& f) { f.useMajorAxisLength = true; f.majorAxisLengthMin = 0.0; f.majorAxisLengthMax = 5.0; }),
         {9}, R(false, false, false, true, false, false, false, false, false)},
        {"minor axis", with([](F& f) { f.useMinorAxisLength = true; f.minorAxisLengthMin = 2.0; f.minorAxisLengthMax = 9.0; }),
         {9}, R(false, false, false, false, true, false, false, false, false)},
        {"angle", with([](F& f) { f.useMajorAxisAngle = true; f.majorAxisAngleMin = 0.1; f.majorAxisAngleMax = 1.0; }),
         {}, R(false, false, false, false, false, true, false, false, false)},
        {"wrapping angle range", with([](F& f) { f.useMajorAxisAngle = true; f.majorAxisAngleMin = 1.0; f.majorAxisAngleMax = 0.0; }),
         {9, 7}, R()},
        {"eccentricity", with([](F& f) { f.useEccentricity = true; f.eccentricityMin = 1.0; f.eccentricityMax = 1.0; }),
         {9}, R(false, false, false, false, false, false, true, false, false)},
        {"min radius", with([](F& f) { f.useMinRadius = true; f.minRadiusMin = 1.0; f.minRadiusMax = 5.0; }),
         {9}, R(false, false, false, false, false, false, false, true, false)},
        {"max radius", with([](F& f) { f.useMaxRadius = true; f.maxRadiusMin = 0.0; f.maxRadiusMax = 3.0; }),
         {9}, R(false, false, false, false, false, false, false, false, true)},
        {"values equal to a limit pass", with([](F& f) { f.useArea = true; f.areaMin = 7; f.areaMax = 9; }),
         {9, 7}, R()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinishOptions o;
        o.filters = c.filters;
        BlobList found;
        // Starts with all flags set, so a flag that is merely left over cannot pass for one raised
        // by this search.
        found.results = R(true, true, true, true, true, true, true, true, true);
        findIn(rows, found, o);
        EXPECT_EQ(c.areas, areasOf(found));
        EXPECT_EQ(flagsOf(c.flags), flagsOf(found.results))
            << "results are reset, then collect every rejection";
    }
}

TEST(BlobFinder, AngularRangeMayWrap)
{
    struct Case {
        float angle, lo, hi;
        bool inside;
    };
    // With lo <= hi this is a plain closed interval. With lo > hi it is everything from lo upwards
    // and everything up to hi: for 1 and -1 the angles 1.2 and -1.2 are inside and 0 is outside.
    // The limits themselves count as inside.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, true},  {0.0f, 0.0f, 1.0f, true},  {1.0f, 0.0f, 1.0f, true},
        {1.1f, 0.0f, 1.0f, false}, {-0.1f, 0.0f, 1.0f, false},
        {1.2f, 1.0f, -1.0f, true}, {-1.2f, 1.0f, -1.0f, true}, {0.0f, 1.0f, -1.0f, false},
        {1.0f, 1.0f, -1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, BlobFinder::isInAngularRange(c.angle, c.lo, c.hi))
            << c.angle << " in [" << c.lo << ", " << c.hi << "]";
}

TEST(BlobFinder, FilteringResultsCombineAndPrint)
{
    using R = BlobFinder::FilteringResults;
    R r;
    EXPECT_FALSE(r.hasBlobBeenFiltered());
    r |= R(false, true, false, false, false, false, false, false, true);
    // Combining with an all-clear result must not erase flags collected earlier.
    r |= R(false, false, false, false, false, false, false, false, false);
    EXPECT_TRUE(r.hasBlobBeenFiltered());
    ConsoleCapture console;
    r.print();
    r.reset();
    r.print();
    BlobFinder::Filters f;
    f.useArea = true;
    f.areaMin = 3;
    f.areaMax = 40;
    f.useMaxRadius = true;
    f.maxRadiusMax = 2.5;
    f.print();
    // Compared character by character, spacing included. The area limits print as whole numbers,
    // the others with two decimals, and limits that were not set show as zero.
    EXPECT_EQ("area=0, perim=1, comp=0, majl=0, minl=0, maja=0, ecc=0, minr=0, maxr=1\n"
              "area=0, perim=0, comp=0, majl=0, minl=0, maja=0, ecc=0, minr=0, maxr=0\n"
              "Area=1[3,40], Perim=0[0.00,0.00], Comp=0[0.00,0.00], MajL=0[0.00,0.00], "
              "MinL=0[0.00,0.00], MajA=0[0.00,0.00], Ecc=0[0.00,0.00], MinR=0[0.00,0.00],"
              "MaxR =1[0.00,2.50]\n",
              console.text());
}

TEST(BlobFinder, PrintSummaryListsBlobsLargerThanTheArgument)
{
    BlobFinder finder(100, 100, 10);
    for (const Streak& s : runsOf({"#.###", "#...."}))
        finder.addNewStreak(s);
    ConsoleCapture console;
    // Blob 0 has two pixels, equal to the argument, and is left out, so the comparison is strict.
    // The centroid prints as 0.0 because it is computed in finalize, which has not run yet.
    finder.printSummary(2);
    EXPECT_EQ("Blob 000001 has area=     3 and centroid=   0.0,    0.0\n", console.text());
}

// Whether every line is "\t\t<milliseconds with 6 decimals> <step>" in order.
bool printsSteps(const std::string& text, const std::vector<std::string>& steps)
{
    std::istringstream lines(text);
    std::string line;
    size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        // Tests the count first, since steps[i] is read below; rfind() with position 0 matches
        // only at the start of the line.
        if (i >= steps.size() || line.rfind("\t\t", 0) != 0)
            return false;
        char* end = nullptr;
        // strtod moves end to the first character after the number, which gives the number's
        // length whatever the time was.
        std::strtod(line.c_str() + 2, &end);
        const size_t dot = line.find('.');
        const size_t numberEnd = static_cast<size_t>(end - line.c_str());
        // The dot and six decimals take seven characters: in "\t\t0.001234 to store streaks" the
        // dot is at 3 and the number ends at 10. One blank and the step's name must follow, and
        // nothing else.
        if (dot == std::string::npos || numberEnd != dot + 7 || line.substr(numberEnd) != " " + steps[i])
            return false;
    }
    // Also rejects output that stops early, and a last line without its newline, which getline()
    // would not reveal.
    return i == steps.size() && !text.empty() && text.back() == '\n';
}

class PrintTimers : public ::testing::Test {
protected:
    // Runs after a failed test too, so the switch cannot leak into tests that expect a quiet
    // console.
    void TearDown() override { gblPrintTimers = 0; }
};

TEST_F(PrintTimers, FinalizePrintsEachStepWhenSet)
{
    struct Case {
        bool fill;
        std::vector<std::string> steps;
    };
    // The two lists differ in the culling step, which appears only when holes are filled: a blob
    // can be nested only in a hole that has been filled.
    const Case cases[] = {
        {false,
         {"for preliminary filter", "to store streaks", "for hole filling, final size filters and centroids",
          "to accumulate moments", "to finish moments, perimeters, and pointers"}},
        {true,
         {"for preliminary filter", "to store streaks", "for hole filling, final size filters and centroids",
          "to cull nested blobs", "to accumulate moments", "to finish moments, perimeters, and pointers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        gblPrintTimers = 1;
        FinishOptions o;
        o.fill = c.fill;
        o.maxHole = 10;
        BlobList found;
        ConsoleCapture console;
        findIn({"#####", "#...#", "#####", "....."}, found, o);
        EXPECT_TRUE(printsSteps(console.text(), c.steps)) << console.text();
        EXPECT_EQ(1, gblPrintTimers) << "restored after the hole-filling step";
    }
    // The same search with the switch off has to print nothing at all.
    gblPrintTimers = 0;
    BlobList quiet;
    ConsoleCapture console;
    findIn({"###"}, quiet);
    EXPECT_EQ("", console.text());
}

}  // namespace
}  // namespace lmsx
