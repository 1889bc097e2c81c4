/*
 * Checks how VCEdgeFind and VCObjectFind turn a profile of signed edges along a region's path into
 * lists of edges and objects with their counts. The helpers build an open line, a closed circle
 * and synthetic profiles, so the tests choose the exact sample of each edge. Expected positions
 * are given as sample numbers and converted to coordinates through the same region the finder
 * received. The open path covers spacing, polarity, size limits and path ends, and the circle
 * covers what happens across the start. An empty profile must leave earlier results as they were.
 */
#include "vision/ImageProcessing/PathEdgeFinders.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "vision/ImageProcessing/ROI/ConnectedLineROI.h"
#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"
#include "vision/ImageProcessing/ROI/LineROI.h"

namespace lmsx::path_edge_finders_test {
namespace {

// An open straight path of 31 samples, one path wide.
std::unique_ptr<LineROI> straightPath()
{
    // The ends x = 0 and x = 30 are both samples, which gives 31. Sample i lies at (i, 5), so a
    // distance along this path equals the difference of two sample numbers.
    auto roi = std::make_unique<LineROI>(FloatCartesianPoint(0.0f, 5.0f), FloatCartesianPoint(30.0f, 5.0f), 1, 1);
    roi->computePaths();
    return roi;
}

// A full circle: a closed path.
std::unique_ptr<EllipticalArcROI> circlePath()
{
    // Start and end angle are equal, and the tests rely on this meaning a full turn; the closed
    // edge test asserts it. The circumference is about 126 units, which leaves room for edges up
    // to sample 90.
    auto roi = std::make_unique<EllipticalArcROI>(
        FloatCartesianEllipse(FloatCartesianPoint(60.0f, 60.0f), 20.0, 20.0, 0.0), 0.0f, 0.0f, 1, 1, 1);
    roi->computePaths();
    return roi;
}

// n zeros with the given edges.
PathProfile edgesAt(int32_t n, const std::map<int32_t, int32_t>& edges)
{
    // Only the mapped samples are written, so this relies on a new profile starting as zeros. The
    // keys must lie in 0 to n - 1.
    PathProfile p(n);
    for (const auto& [i, v] : edges)
        p[i] = v;
    return p;
}

// The brightness profile that goes with the edges. Against a threshold of 100, levels of 0 and 20
// make a path without edges dark, and 200 makes it bright.
PathProfile constantLine(int32_t n, int32_t value)
{
    PathProfile p(n);
    for (int32_t i = 0; i < n; ++i)
        p[i] = value;
    return p;
}

// An expected edge, named by its sample so that the table needs no coordinates. Polarity is 1 for
// rising and -1 for falling.
struct Edge {
    int32_t sample;
    int32_t polarity;
};

// An edge must be at least the spacing away from its neighbour and from both ends. With a spacing
// of 5 on samples 0 to 30, sample 5 is kept and 3 is not, while 27 is only 3 from the end and
// goes. Two edges that are too close remove each other, and of two neighbours with the same sign
// the first stays.
TEST(VCEdgeFind, SpacingAndPolarityOnAnOpenPath)
{
    const auto path = straightPath();
    const LineROI& roi = *path;
    struct Case {
        const char* name;
        std::map<int32_t, int32_t> edges;
        int32_t spacing;
        int32_t polarity;
        std::vector<Edge> expected;
    };
    const Case cases[] = {
        {"3 apart: both dropped", {{10, 1}, {13, -1}}, 5, VC_EDGE_BOTH, {}},
        {"6 apart: both kept", {{10, 1}, {16, -1}}, 5, VC_EDGE_BOTH, {{10, 1}, {16, -1}}},
        {"too near the start", {{3, 1}, {16, -1}}, 5, VC_EDGE_BOTH, {{16, -1}}},
        {"at the spacing from the start", {{5, 1}, {16, -1}}, 5, VC_EDGE_BOTH, {{5, 1}, {16, -1}}},
        {"too near the end", {{10, 1}, {27, -1}}, 5, VC_EDGE_BOTH, {{10, 1}}},
        {"repeated sign: the first stays", {{10, 1}, {20, 1}}, 5, VC_EDGE_BOTH, {{10, 1}}},
        {"sample 0 never counts", {{0, 1}, {10, -1}}, 0, VC_EDGE_BOTH, {{10, -1}}},
        {"rising only", {{10, 1}, {16, -1}, {22, 1}}, 5, VC_EDGE_RISING_ONLY, {{10, 1}, {22, 1}}},
        {"falling only", {{10, 1}, {16, -1}, {22, 1}}, 5, VC_EDGE_FALLING_ONLY, {{16, -1}}},
        // The pair at 10 and 12 goes; the next edge takes the first place.
        {"first edge replaced", {{10, 1}, {12, -1}, {20, 1}}, 5, VC_EDGE_BOTH, {{20, 1}}},
        // A replacement of the other sign brings the first edge back.
        {"first edge restored", {{10, -1}, {12, 1}, {20, 1}}, 5, VC_EDGE_BOTH, {{10, -1}, {20, 1}}},
    };
    for (const Case& c : cases) {
        // The counts and the list start with stale contents, so a case passes only if the finder
        // replaces them, even when it finds no edges.
        VCEdgeToolResults results{9, 9, 9};
        std::vector<VCEdge> list(2);
        VCEdgeFind(edgesAt(31, c.edges), roi, {c.spacing, 1, c.polarity}, results, list);
        // This has to stop the test, because the loop below uses the same index for both lists.
        ASSERT_EQ(list.size(), c.expected.size()) << c.name;
        int32_t rising = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // The finder should report the very point stored for that sample, so the coordinates
            // are compared without a tolerance.
            const FloatCartesianPoint& p = roi.GetPoint(roi.GetPrimaryPathIndex(), c.expected[i].sample);
            EXPECT_EQ(list[i].polarity, c.expected[i].polarity) << c.name;
            EXPECT_EQ(list[i].x, p.x) << c.name;
            EXPECT_EQ(list[i].y, p.y) << c.name;
            rising += c.expected[i].polarity > 0 ? 1 : 0;
        }
        EXPECT_EQ(results.edgeCount, static_cast<int32_t>(c.expected.size())) << c.name;
        // The counts cover only the edges that pass the polarity filter: with rising only, the
        // edge at 16 is missing from the falling count as well as from the list.
        EXPECT_EQ(results.risingEdgeCount, rising) << c.name;
        EXPECT_EQ(results.fallingEdgeCount, results.edgeCount - rising) << c.name;
    }
}

TEST(VCEdgeFind, EdgeOnABandLiesOnItsCentreLine)
{
    // Five paths at y = 48 to 52 around the drawn line.
    const ConnectedLineROI roi({{10, 50}, {110, 50}}, 5, 1, false, false);
    // Width is the number of samples along the path, height the number of parallel paths. With 101
    // samples from x = 10 to 110, sample 40 lies at x = 10 + 40 = 50.
    ASSERT_EQ(roi.getWidth(), 101);
    ASSERT_EQ(roi.getHeight(), 5);
    VCEdgeToolResults results;
    std::vector<VCEdge> list;
    VCEdgeFind(edgesAt(101, {{40, 1}}), roi, {5, 1, VC_EDGE_BOTH}, results, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].x, 50.0f);
    EXPECT_FLOAT_EQ(list[0].y, 50.0f);
}

TEST(VCEdgeFind, EmptyProfileLeavesTheResults)
{
    const auto path = straightPath();
    const LineROI& roi = *path;
    // Three different numbers show which member is which: edgeCount is the third, hence the 3
    // expected below.
    VCEdgeToolResults results{1, 2, 3};
    std::vector<VCEdge> list(4);
    VCEdgeFind(PathProfile(), roi, {5, 1, VC_EDGE_BOTH}, results, list);
    EXPECT_EQ(results.edgeCount, 3);
    EXPECT_EQ(list.size(), 4u);
}

// Signs must alternate all the way round a closed path. Here the last edge, at 90, and the first,
// at 30, both rise, so a falling edge is added at sample 0 and heads the list. It passes through
// the polarity filter like the others, which is why rising only leaves it out.
TEST(VCEdgeFind, ClosedPathReportsTheEdgeAcrossItsStart)
{
    const auto path = circlePath();
    const EllipticalArcROI& roi = *path;
    // Without a closed path no edge would be added at the start and the expected lists below would
    // not apply.
    ASSERT_TRUE(roi.IsRoi360Degrees());
    const PathProfile edges = edgesAt(roi.getWidth(), {{30, 1}, {60, -1}, {90, 1}});
    struct Case {
        int32_t polarity;
        std::vector<Edge> expected;
    };
    const Case cases[] = {
        {VC_EDGE_BOTH, {{0, -1}, {30, 1}, {60, -1}, {90, 1}}},
        {VC_EDGE_FALLING_ONLY, {{0, -1}, {60, -1}}},
        {VC_EDGE_RISING_ONLY, {{30, 1}, {90, 1}}},
    };
    for (const Case& c : cases) {
        VCEdgeToolResults results;
        std::vector<VCEdge> list;
        VCEdgeFind(edges, roi, {5, 1, c.polarity}, results, list);
        ASSERT_EQ(list.size(), c.expected.size()) << c.polarity;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].polarity, c.expected[i].polarity);
            EXPECT_EQ(list[i].x, roi.GetPoint(roi.GetPrimaryPathIndex(), c.expected[i].sample).x);
        }
    }
    // Opposite signs at the ends: no edge across the start.
    VCEdgeToolResults results;
    std::vector<VCEdge> list;
    VCEdgeFind(edgesAt(roi.getWidth(), {{30, 1}, {60, -1}}), roi, {5, 1, VC_EDGE_BOTH}, results, list);
    EXPECT_EQ(results.edgeCount, 2);
}

struct Object {
    int32_t type;
    float size;
    int32_t from;  // the samples GetCenterPoint is asked for
    int32_t to;
};

// Compares type, size and centre. The expected centre comes from GetCenterPoint with the samples
// in the order written, such as 30 then 20 for the object at the path's end. The length check
// leaves only this helper when it fails; the calling test goes on.
void expectObjects(const PathROI& roi, const std::vector<VCObject>& list, const std::vector<Object>& expected,
                   const char* name)
{
    ASSERT_EQ(list.size(), expected.size()) << name;
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].type, expected[i].type) << name << " #" << i;
        EXPECT_FLOAT_EQ(list[i].size, expected[i].size) << name << " #" << i;
        const FloatCartesianPoint centre = roi.GetCenterPoint(expected[i].from, expected[i].to);
        EXPECT_EQ(list[i].x, centre.x) << name << " #" << i;
        EXPECT_EQ(list[i].y, centre.y) << name << " #" << i;
    }
}

// A rising edge opens a bright object and a falling one a dark object, so edges at 10 and 20 give
// a bright object of size 10. The stretches 0 to 10 and 20 to 30 count only when the ends are
// included. Without edges the whole path, 30 long, is one object whose type follows from the
// brightness profile. With a minimum size of 10, edges nearer than 4 to an end are dropped: losing
// the edge at 3 leaves the one at 20 without a partner, while an edge at 4 gives 20 - 4 = 16.
TEST(VCObjectFind, PairsEdgesIntoObjectsOnAnOpenPath)
{
    const auto path = straightPath();
    const LineROI& roi = *path;
    const PathProfile dark = constantLine(31, 20);
    const PathProfile bright = constantLine(31, 200);
    struct Case {
        const char* name;
        std::map<int32_t, int32_t> edges;
        const PathProfile* line;
        // By position: smallest size, largest size, whether the path's ends count, a value that is
        // 1 in all the rows, the brightness threshold and the wanted object types.
        VCObjectToolParams params;
        std::vector<Object> expected;
    };
    const Case cases[] = {
        {"one bright object", {{10, 1}, {20, -1}}, &dark, {1, 100, 0, 1, 100, VC_OBJECT_BOTH},
         {{VC_OBJECT_BRIGHT, 10.0f, 10, 20}}},
        // A threshold of 0 measures each object between its own edges.
        {"threshold 0", {{10, 1}, {20, -1}}, &dark, {1, 100, 0, 1, 0, VC_OBJECT_BOTH},
         {{VC_OBJECT_BRIGHT, 10.0f, 10, 20}}},
        {"with the ends", {{10, 1}, {20, -1}}, &dark, {1, 100, 1, 1, 100, VC_OBJECT_BOTH},
         {{VC_OBJECT_DARK, 10.0f, 0, 10}, {VC_OBJECT_BRIGHT, 10.0f, 10, 20}, {VC_OBJECT_DARK, 10.0f, 30, 20}}},
        {"dark only", {{10, 1}, {20, -1}}, &dark, {1, 100, 1, 1, 100, VC_OBJECT_DARK_ONLY},
         {{VC_OBJECT_DARK, 10.0f, 0, 10}, {VC_OBJECT_DARK, 10.0f, 30, 20}}},
        {"bright only", {{10, 1}, {20, -1}}, &dark, {1, 100, 1, 1, 100, VC_OBJECT_BRIGHT_ONLY},
         {{VC_OBJECT_BRIGHT, 10.0f, 10, 20}}},
        {"too small", {{10, 1}, {20, -1}}, &dark, {11, 100, 0, 1, 100, VC_OBJECT_BOTH}, {}},
        {"too large", {{10, 1}, {20, -1}}, &dark, {1, 9, 0, 1, 100, VC_OBJECT_BOTH}, {}},
        {"no edges, dark path", {}, &dark, {1, 100, 1, 1, 100, VC_OBJECT_BOTH}, {{VC_OBJECT_DARK, 30.0f, 0, 30}}},
        {"no edges, bright path", {}, &bright, {1, 100, 1, 1, 100, VC_OBJECT_BOTH},
         {{VC_OBJECT_BRIGHT, 30.0f, 0, 30}}},
        {"no edges, path too long", {}, &bright, {1, 29, 1, 1, 100, VC_OBJECT_BOTH}, {}},
        // Edges nearer than min(minimum size, 4) to the ends are dropped.
        {"edge near the start", {{3, 1}, {20, -1}}, &dark, {10, 100, 0, 1, 100, VC_OBJECT_BOTH}, {}},
        {"edge 4 from the start", {{4, 1}, {20, -1}}, &dark, {10, 100, 0, 1, 100, VC_OBJECT_BOTH},
         {{VC_OBJECT_BRIGHT, 16.0f, 4, 20}}},
    };
    for (const Case& c : cases) {
        VCObjectToolResults results;
        // Three leftover entries, more than some rows expect, show that the list is replaced and
        // not appended to.
        std::vector<VCObject> list(3);
        VCObjectFind(edgesAt(31, c.edges), *c.line, roi, c.params, results, list);
        expectObjects(roi, list, c.expected, c.name);
        EXPECT_EQ(results.objectCount, static_cast<int32_t>(c.expected.size())) << c.name;
        EXPECT_EQ(results.brightObjectCount + results.darkObjectCount, results.objectCount) << c.name;
    }
}

TEST(VCObjectFind, SizeStatistics)
{
    const auto path = straightPath();
    const LineROI& roi = *path;
    VCObjectToolResults results;
    std::vector<VCObject> list;
    // Bright 5 and 8, dark 7 between them.
    VCObjectFind(edgesAt(31, {{5, 1}, {10, -1}, {17, 1}, {25, -1}}), constantLine(31, 0), roi,
                 {1, 100, 0, 1, 100, VC_OBJECT_BOTH}, results, list);
    // Edges at 5, 10, 17 and 25 give sizes 10 - 5 = 5 bright, 17 - 10 = 7 dark and 25 - 17 = 8
    // bright.
    EXPECT_EQ(results.brightObjectCount, 2);
    EXPECT_EQ(results.darkObjectCount, 1);
    EXPECT_EQ(results.objectCount, 3);
    EXPECT_FLOAT_EQ(results.smallestBrightSize, 5.0f);
    EXPECT_FLOAT_EQ(results.largestBrightSize, 8.0f);
    EXPECT_FLOAT_EQ(results.smallestDarkSize, 7.0f);
    EXPECT_FLOAT_EQ(results.largestDarkSize, 7.0f);
    // No dark object: its smallest size is 0, not the 10000 it starts from.
    VCObjectFind(edgesAt(31, {{5, 1}, {10, -1}}), constantLine(31, 0), roi, {1, 100, 0, 1, 100, VC_OBJECT_BOTH},
                 results, list);
    EXPECT_FLOAT_EQ(results.smallestDarkSize, 0.0f);
    // The same results object held 7 here after the first call, so the finder must reset the
    // statistics on each run.
    EXPECT_FLOAT_EQ(results.largestDarkSize, 0.0f);
    EXPECT_FLOAT_EQ(results.smallestBrightSize, 5.0f);
}

TEST(VCObjectFind, EmptyProfileLeavesTheResults)
{
    const auto path = straightPath();
    const LineROI& roi = *path;
    VCObjectToolResults results;
    // Only the count and the length of the list are checked here, so both get values that a run
    // without objects would not produce.
    results.objectCount = 7;
    std::vector<VCObject> list(2);
    VCObjectFind(PathProfile(), constantLine(31, 0), roi, {1, 100, 1, 1, 100, VC_OBJECT_BOTH}, results, list);
    EXPECT_EQ(results.objectCount, 7);
    EXPECT_EQ(list.size(), 2u);
}

TEST(VCObjectFind, ClosedPathObjectAcrossTheStart)
{
    const auto path = circlePath();
    const EllipticalArcROI& roi = *path;
    const int32_t last = roi.getWidth() - 1;
    // The two edges differ in sign, so the circle splits into exactly two objects and no extra
    // edge is needed at the start.
    const PathProfile edges = edgesAt(roi.getWidth(), {{30, -1}, {90, 1}});
    VCObjectToolResults results;
    std::vector<VCObject> list;
    VCObjectFind(edges, constantLine(roi.getWidth(), 0), roi, {1, 1000, 0, 1, 100, VC_OBJECT_BOTH}, results, list);
    // Bright from the rising edge at 90 round to the falling one at 30, then
    // dark from 30 to 90.
    const float across = roi.distBetweenPts(30, 0) + roi.distBetweenPts(last, 90);
    // Samples of the bright object that lie beyond 90, before the path closes. Comparing them with
    // the 30 after the start tells on which side the object's middle falls.
    const int32_t afterLast = last - 90;
    // Equal stretches on both sides of the start cancel out, and the rest holds the middle. If
    // last were 125, 35 samples would lie before the start and 30 after it, leaving 120 to 125; if
    // last were 115, 25 and 30 would leave 0 to 5. The object across the start is listed first
    // although it begins at 90.
    expectObjects(roi, list,
                  {{VC_OBJECT_BRIGHT, across, 30 < afterLast ? last : 30 - afterLast, 30 < afterLast ? 120 : 0},
                   {VC_OBJECT_DARK, roi.distBetweenPts(30, 90), 30, 90}},
                  "closed");
}

}  // namespace
}  // namespace lmsx::path_edge_finders_test
