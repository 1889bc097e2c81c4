/*
 * Checks how edge points are grouped into segments by distance, and how segments are filtered and
 * compared by length. Inputs are small hand-made point lists; pointsOf turns bare coordinates into
 * edge points, and positionsOf strips the results back to coordinates so that nested lists can be
 * compared directly. That comparison is strict about the order of segments and of the points
 * inside them, except in the labelling test, which compares the grouping alone. Each test builds
 * its own finder and output list, so the tests share no state.
 */
#include "vision/ImageProcessing/EdgeSegmentFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lmsx::edge_segment_finder_test {
namespace {

using Points = std::vector<SimpleEdgePoint>;
using Position = std::pair<int32_t, int32_t>;

// The direction is just the point's index in the list. Grouping is expected to depend on position
// alone, so distinct directions must not split a segment.
Points pointsOf(const std::vector<Position>& positions)
{
    Points points;
    uint32_t direction = 0;
    for (const auto& [x, y] : positions)
        points.push_back({x, y, direction++});
    return points;
}

// Keeps both orders, of segments and of points within each, so a comparison with the result fails
// if either changes.
std::vector<std::vector<Position>> positionsOf(const EdgeSegmentList& segments)
{
    std::vector<std::vector<Position>> out;
    for (const EdgeSegment& s : segments) {
        out.emplace_back();
        for (const SimpleEdgePoint& p : s)
            out.back().emplace_back(p.x, p.y);
    }
    return out;
}

TEST(EdgeSegmentFinder, ChainsWithinTheGap)
{
    using Segments = std::vector<std::vector<Position>>;
    struct Case {
        const char* name;
        std::vector<Position> points;
        uint32_t gap;
        bool excludeIsolated;
        Segments expected;
    };
    // Two points chain when neither coordinate differs by more than gap + 1. With gap 1, x = 0 and
    // x = 2 join; with gap 0 they stay apart, while (5, 5) and (6, 6) touch diagonally. With
    // exclusion on, (3, 0) has no touching neighbour, so it stays alone although the gap of 1
    // would reach it from (1, 0). In the last case (3, 0) and (1, 0) are linked only by (2, 0),
    // which arrives last, yet the points come out in input order.
    const Case cases[] = {
        {"gap 1 bridges one empty pixel", {{0, 0}, {2, 0}, {4, 0}}, 1, false, {{{0, 0}, {2, 0}, {4, 0}}}},
        {"gap 0 only touching pixels", {{0, 0}, {2, 0}, {4, 0}}, 0, false, {{{0, 0}}, {{2, 0}}, {{4, 0}}}},
        {"diagonal neighbours touch", {{5, 5}, {6, 6}, {8, 6}}, 0, false, {{{5, 5}, {6, 6}}, {{8, 6}}}},
        {"isolated point not chained", {{0, 0}, {1, 0}, {3, 0}}, 1, true, {{{0, 0}, {1, 0}}, {{3, 0}}}},
        {"same points chained without exclusion", {{0, 0}, {1, 0}, {3, 0}}, 1, false, {{{0, 0}, {1, 0}, {3, 0}}}},
        {"negative coordinates", {{-5, -3}, {-4, -2}, {-1, -1}, {-2, -2}}, 0, false,
         {{{-5, -3}, {-4, -2}}, {{-1, -1}, {-2, -2}}}},
        {"mixed signs far apart", {{-3, 0}, {2, -1}, {-3, 1}}, 0, false, {{{-3, 0}, {-3, 1}}, {{2, -1}}}},
        {"points in input order within a segment", {{3, 0}, {9, 9}, {1, 0}, {2, 0}}, 0, false,
         {{{3, 0}, {1, 0}, {2, 0}}, {{9, 9}}}},
    };
    for (const Case& c : cases) {
        const EdgeSegmentFinder finder(c.gap, c.excludeIsolated);
        EdgeSegmentList segments;
        finder.findEdgeSegments(pointsOf(c.points), segments);
        EXPECT_EQ(positionsOf(segments), c.expected) << c.name;
    }
}

TEST(EdgeSegmentFinder, TwoPointsAtOnePositionShareASegment)
{
    // The two directions differ so that the points can be told apart: neither may be dropped as a
    // duplicate, and their input order must survive. With exclusion on, they still have to end up
    // together.
    const Points points = {{4, 4, 7}, {4, 4, 9}};
    for (const bool exclude : {false, true}) {
        EdgeSegmentList segments;
        EdgeSegmentFinder(0, exclude).findEdgeSegments(points, segments);
        ASSERT_EQ(segments.size(), 1u) << exclude;
        ASSERT_EQ(segments[0].size(), 2u);
        EXPECT_EQ(segments[0][0].direction, 7u);
        EXPECT_EQ(segments[0][1].direction, 9u);
    }
}

TEST(EdgeSegmentFinder, SamePartitionAsEightConnectedLabelling)
{
    // Labels of cv2.connectedComponents(connectivity=8) on this picture.
    const std::vector<std::string> picture = {
        "##..#....",
        "#...#..#.",
        "..#.....#",
        ".#...##..",
        "......#.#",
    };
    const std::map<Position, int> labels = {
        {{0, 0}, 1}, {{1, 0}, 1}, {{4, 0}, 2}, {{0, 1}, 1}, {{4, 1}, 2}, {{7, 1}, 3}, {{2, 2}, 4},
        {{8, 2}, 3}, {{1, 3}, 4}, {{5, 3}, 5}, {{6, 3}, 5}, {{6, 4}, 5}, {{8, 4}, 6},
    };
    // Points are fed row by row with one common direction, so position is the only thing that can
    // separate them.
    Points points;
    for (int32_t y = 0; y < static_cast<int32_t>(picture.size()); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(picture[y].size()); ++x)
            if (picture[y][x] == '#')
                points.push_back({x, y, 0});
    EdgeSegmentList segments;
    EdgeSegmentFinder(0, false).findEdgeSegments(points, segments);
    ASSERT_EQ(segments.size(), 6u);
    std::vector<int> seenLabels;
    size_t pointCount = 0;
    for (const EdgeSegment& s : segments) {
        // The first point's label stands for the whole segment. A position missing from the table
        // makes at() throw, which fails the test.
        const int label = labels.at({s[0].x, s[0].y});
        for (const SimpleEdgePoint& p : s)
            EXPECT_EQ(labels.at({p.x, p.y}), label);
        seenLabels.push_back(label);
        pointCount += s.size();
    }
    // The finder may number its segments differently from the labelling, so the labels are sorted
    // first. Six segments with six different labels rule out a split component; the point total
    // then shows that none of the 13 points was lost.
    std::sort(seenLabels.begin(), seenLabels.end());
    EXPECT_EQ(seenLabels, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pointCount, points.size());
}

TEST(EdgeSegmentFinder, LengthFilters)
{
    // A run of five, a pair and a single point.
    const Points points = pointsOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {10, 10}, {11, 10}, {20, 0}});
    const EdgeSegmentFinder finder(0, false);
    struct Case {
        uint32_t minimum;
        uint32_t count;
        bool contains;
    };
    // The limit is exclusive. The segments hold 5, 2 and 1 points, so a minimum of 1 leaves two of
    // them, 2 leaves one, and 5 leaves none because the longest is not longer than itself.
    const Case cases[] = {{0, 3, true}, {1, 2, true}, {2, 1, true}, {4, 1, true}, {5, 0, false}, {9, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(finder.countEdgeSegmentsLongerThan(points, c.minimum), c.count) << c.minimum;
        EXPECT_EQ(finder.containsEdgeSegmentsLongerThan(points, c.minimum), c.contains) << c.minimum;
        EdgeSegmentList longer;
        finder.findEdgeSegmentsLongerThan(points, longer, c.minimum);
        EXPECT_EQ(longer.size(), c.count);
        for (const EdgeSegment& s : longer)
            EXPECT_GT(s.size(), c.minimum);
    }
}

TEST(EdgeSegmentFinder, EmptyInputAndAppending)
{
    const EdgeSegmentFinder finder(2, false);
    // The list starts with one empty segment as a marker: a finder that cleared its output would
    // bring the size to 0 on empty input, and to 1 instead of 2 after the single point.
    EdgeSegmentList segments(1);
    finder.findEdgeSegments({}, segments);
    EXPECT_EQ(segments.size(), 1u);
    EXPECT_FALSE(finder.containsEdgeSegmentsLongerThan({}, 0));
    finder.findEdgeSegments(pointsOf({{0, 0}}), segments);
    EXPECT_EQ(segments.size(), 2u);  // appended, not replaced
    EXPECT_TRUE(finder.containsEdgeSegmentsLongerThan(pointsOf({{0, 0}}), 0));
}

// Both comparisons are strict, so equal lengths give false. Sorting algorithms such as std::sort
// require this of a comparison function.
TEST(EdgeSegmentFinder, SegmentOrderings)
{
    const EdgeSegment two(2);
    const EdgeSegment three(3);
    EXPECT_TRUE(isEdgeSegmentLonger(three, two));
    EXPECT_FALSE(isEdgeSegmentLonger(two, two));
    EXPECT_TRUE(isEdgeSegmentShorter(two, three));
    EXPECT_FALSE(isEdgeSegmentShorter(three, three));
}

}  // namespace
}  // namespace lmsx::edge_segment_finder_test
