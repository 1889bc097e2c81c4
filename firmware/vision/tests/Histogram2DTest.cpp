/*
 * Checks a two-dimensional histogram of 32-bit counts and the similarity measure built on it. The
 * histogram helper builds small sparse inputs from column, row and value triples, which then pass
 * through the totals, the maximum, the ranking, the printed summaries or intersectHistograms. Bins
 * lie row by row in one array, and that order also settles ties for the maximum. The intersection
 * tests treat the first histogram as the reference: its total is the divisor, so swapping the
 * arguments can change the result.
 */
#include "vision/Math/Histogram2D.h"

#include <gtest/gtest.h>

#include <vector>

#include "vision/Math/HistogramAnalysis2D.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

struct Count {
    uint32_t column, row, value;
};

// Unlisted bins stay 0 because the constructor clears them. Each triple is assigned, not added, so
// a repeated position keeps the last value. Columns must be below width and rows below height.
Histogram2D histogram(uint32_t width, uint32_t height, std::initializer_list<Count> counts)
{
    Histogram2D h(width, height);
    for (const Count& c : counts)
        h.at(c.column, c.row) = c.value;
    return h;
}

bool allZero(const Histogram2D& h)
{
    for (uint32_t i = 0; i < h.getBinCount(); ++i) {
        if (h.getBins()[i] != 0)
            return false;
    }
    return true;
}

TEST(Histogram2D, DimensionsAndClearing)
{
    const Histogram2D unit;
    EXPECT_EQ(1u, unit.getWidth());
    EXPECT_EQ(1u, unit.getHeight());
    EXPECT_EQ(1u, unit.getBinCount());
    EXPECT_TRUE(allZero(unit));

    Histogram2D h = histogram(4, 3, {{3, 2, 9}, {1, 0, 2}});
    EXPECT_EQ(12u, h.getBinCount());
    // Column 3 of row 2 in a width of 4 is index 11, the last of the 12 bins.
    EXPECT_EQ(9u, h.getBins()[3 + 2 * 4]);  // row-major

    h.resize(4, 3);  // same dimensions: cleared all the same
    EXPECT_TRUE(allZero(h));
    h.at(3, 2) = 1;
    h.resize(2, 5);
    EXPECT_EQ(2u, h.getWidth());
    EXPECT_EQ(5u, h.getHeight());
    EXPECT_EQ(10u, h.getBinCount());
    EXPECT_TRUE(allZero(h));
}

// Writing to the copy must not reach the original's bins, and assignment has to take over the
// dimensions too, since the target starts as 1 x 1.
TEST(Histogram2D, CopiesAreIndependent)
{
    const Histogram2D original = histogram(3, 2, {{2, 1, 7}});
    Histogram2D copy(original);
    Histogram2D assigned;
    assigned = original;
    copy.at(2, 1) = 1;
    EXPECT_EQ(7u, original.at(2, 1));
    EXPECT_EQ(3u, assigned.getWidth());
    EXPECT_EQ(7u, assigned.at(2, 1));
}

TEST(Histogram2D, TotalWrapsAt32Bits)
{
    EXPECT_EQ(12u, histogram(2, 2, {{0, 0, 5}, {1, 1, 7}}).computeTotalValue());
    // 0xFFFFFFFF + 2 is 2^32 + 1, which leaves 1 in 32 bits.
    EXPECT_EQ(1u, histogram(2, 1, {{0, 0, 0xFFFFFFFFu}, {1, 0, 2}}).computeTotalValue());
}

TEST(Histogram2D, MaxBinIsTheFirstLargestInRowMajorOrder)
{
    struct Case {
        const char* name;
        Histogram2D h;
        uint32_t column, row, value;
    };
    // On equal values the smaller row-major index wins. In a width of 4, column 3 of row 1 is
    // index 7 and comes before column 0 of row 2, index 8. An all-zero histogram reports its first
    // bin with value 0.
    const Case cases[] = {
        {"zeros", Histogram2D(3, 3), 0, 0, 0},
        {"lower row wins", histogram(4, 4, {{0, 2, 7}, {3, 1, 7}}), 3, 1, 7},
        {"lower column wins", histogram(4, 4, {{3, 1, 7}, {2, 1, 7}, {1, 1, 3}}), 2, 1, 7},
        {"single largest", histogram(4, 4, {{0, 0, 7}, {3, 3, 8}}), 3, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bin2D best = c.h.getMaxBin();
        EXPECT_EQ(c.column, best.column);
        EXPECT_EQ(c.row, best.row);
        EXPECT_EQ(c.value, best.value);
    }
}

TEST(Histogram2D, RankedBinsJoinWhatTheVectorHolds)
{
    const Histogram2D h = histogram(3, 2, {{0, 0, 4}, {2, 0, 9}, {1, 1, 1}});
    // The old entry lies outside the 3 x 2 histogram, which makes it easy to recognise. The three
    // non-zero bins are added and the whole vector is sorted by falling value; the empty bins are
    // left out.
    std::vector<Bin2D> ranked = {{7, 7, 5}};
    h.getRankedBins(ranked);
    ASSERT_EQ(4u, ranked.size());
    const uint32_t values[] = {9, 5, 4, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], ranked[i].value) << i;
    EXPECT_EQ(2u, ranked[0].column);
    EXPECT_EQ(7u, ranked[1].row);  // the entry that was there stays
    EXPECT_TRUE(binIsGreater(ranked[0], ranked[1]));
    // The comparison is strict: an entry is not greater than itself, which std::sort requires of
    // an ordering.
    EXPECT_FALSE(binIsGreater(ranked[1], ranked[1]));
}

TEST(Histogram2D, Summaries)
{
    // The total is 4, so the shares are 3/4 and 1/4. The grid prints empty bins, while the ranked
    // list skips them.
    const Histogram2D h = histogram(2, 2, {{0, 0, 3}, {1, 1, 1}});
    ConsoleCapture capture;
    h.printSummary();
    h.printRankedSummary();
    EXPECT_EQ("Histogram2D: width=2, height=2\n"
              "      3       0 \n"
              "      0       1 \n"
              "\n"
              "[r= 0, c= 0]:       3 ( 75.0000%)\n"
              "[r= 1, c= 1]:       1 ( 25.0000%)\n",
              capture.text());
}

TEST(HistogramIntersection, Similarity)
{
    const Histogram2D h1at11 = histogram(4, 4, {{1, 1, 10}});
    const Histogram2D h2at21 = histogram(4, 4, {{2, 1, 10}});
    struct Case {
        const char* name;
        Histogram2D h1, h2;
        float factor;
        float similarity;
    };
    // Equal positions are matched first, then leftovers go to the eight surrounding bins, weighted
    // by the factor. In the diagonal case 6 + 4 match directly and 3 of the remaining 4 match at
    // (2, 2), giving 13 of 14. In the truncation case half of 3 is 1.5, counted as 1, so the
    // result is 1/4.
    const Case cases[] = {
        {"identical", histogram(3, 3, {{0, 0, 4}, {2, 1, 6}}),
         histogram(3, 3, {{0, 0, 4}, {2, 1, 6}}), 0.0f, 1.0f},
        {"neighbour, full factor", h1at11, h2at21, 1.0f, 1.0f},
        {"neighbour, half factor", h1at11, h2at21, 0.5f, 0.5f},
        {"neighbour, no factor", h1at11, h2at21, 0.0f, 0.0f},
        {"two bins apart never match", histogram(4, 4, {{0, 1, 10}}),
         histogram(4, 4, {{2, 1, 10}}), 1.0f, 0.0f},
        {"direct, then diagonal neighbour", histogram(4, 4, {{1, 1, 10}, {3, 3, 4}}),
         histogram(4, 4, {{1, 1, 6}, {2, 2, 3}, {3, 3, 4}}), 1.0f, 13.0f / 14.0f},
        {"several neighbours, greedy", histogram(3, 3, {{1, 1, 10}}),
         histogram(3, 3, {{0, 0, 3}, {1, 0, 2}, {2, 2, 4}, {0, 2, 9}}), 1.0f, 1.0f},
        {"scaled leftovers are truncated", histogram(4, 4, {{1, 1, 4}}),
         histogram(4, 4, {{2, 1, 3}}), 0.5f, 0.25f},
        {"H2 holds more: all of H1 matched", histogram(2, 2, {{0, 0, 2}}),
         histogram(2, 2, {{0, 0, 50}, {1, 1, 50}}), 1.0f, 1.0f},
        {"negative factor matches nothing more", h1at11, h2at21, -2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float similarity = -1.0f;
        EXPECT_EQ(HISTOGRAM_INTERSECTION_OK, intersectHistograms(c.h1, c.h2, c.factor, similarity));
        EXPECT_FLOAT_EQ(c.similarity, similarity);
    }
}

TEST(HistogramIntersection, ErrorsLeaveTheSimilarityAlone)
{
    struct Case {
        const char* name;
        Histogram2D h1, h2;
        HistogramIntersectionStatus status;
    };
    // The first case has an empty reference as well as differing widths, so it also fixes that
    // dimensions are tested first. An empty first histogram would make the divisor 0 and gets its
    // own status.
    const Case cases[] = {
        {"widths differ", Histogram2D(4, 4), Histogram2D(3, 4), HISTOGRAM_DIMENSIONS_DIFFER},
        {"heights differ", histogram(4, 4, {{0, 0, 1}}), Histogram2D(4, 5),
         HISTOGRAM_DIMENSIONS_DIFFER},
        {"empty reference", Histogram2D(4, 4), histogram(4, 4, {{0, 0, 1}}),
         HISTOGRAM_REFERENCE_EMPTY},
    };
    for (const Case& c : cases) {
        float similarity = -1.0f;
        EXPECT_EQ(c.status, intersectHistograms(c.h1, c.h2, 1.0f, similarity)) << c.name;
        // The preset -1 cannot be a similarity, so finding it again shows that nothing was
        // written.
        EXPECT_EQ(-1.0f, similarity) << c.name;
    }
}

TEST(HistogramIntersection, InputsAreNotChanged)
{
    const Histogram2D h1 = histogram(3, 3, {{1, 1, 10}});
    const Histogram2D h2 = histogram(3, 3, {{0, 0, 3}, {1, 1, 2}});
    float similarity = 0.0f;
    intersectHistograms(h1, h2, 1.0f, similarity);
    EXPECT_EQ(10u, h1.at(1, 1));
    EXPECT_EQ(3u, h2.at(0, 0));
    EXPECT_EQ(2u, h2.at(1, 1));
    // 2 counts match directly and 3 at the diagonal neighbour, so 5 of 10 are matched.
    EXPECT_FLOAT_EQ(0.5f, similarity);
}

}  // namespace
}  // namespace lmsx
