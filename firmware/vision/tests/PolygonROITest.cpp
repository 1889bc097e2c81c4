/*
 * Checks how a polygon is filled into horizontal runs of pixels, and what its box, area, masks,
 * clone and printout report. Expected runs are built by small helpers and compared in order, row
 * by row and left to right within a row. Columns in a run are inclusive at both ends, which is why
 * a square with corners at 0 and 10 covers 11 columns but only 10 rows.
 */
#include "vision/ImageProcessing/ROI/PolygonROI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

using Runs = std::vector<ROISegment>;
using Points = std::vector<FloatCartesianPoint>;

uint32_t areaOf(const Runs& runs)
{
    uint32_t area = 0;
    for (const ROISegment& s : runs)
        area += static_cast<uint32_t>(s.toColumn - s.fromColumn + 1);
    return area;
}

Runs rows(int32_t first, int32_t last, int32_t from, int32_t to)
{
    Runs runs;
    for (int32_t r = first; r <= last; ++r)
        runs.push_back({r, from, to});
    return runs;
}

// In row 6, y is 6.5 and the notch sides lie at x = 3.5 and 6.5. Both halves round up, so the left
// run ends at 4 and the right one starts at 7.
Runs notchRuns()
{
    Runs runs = rows(0, 4, 0, 10);
    // Row t is sampled at y = t + 0.5; the notch's sides are x = 10 - y and x = y.
    const Runs lower = {{5, 0, 5}, {5, 6, 10}, {6, 0, 4}, {6, 7, 10}, {7, 0, 3}, {7, 8, 10},
                        {8, 0, 2}, {8, 9, 10}, {9, 0, 1}, {9, 10, 10}};
    runs.insert(runs.end(), lower.begin(), lower.end());
    return runs;
}

// The slanted side is x = y, so row t crosses it at t + 0.5, which rounds up to t + 1.
Runs triangleRuns()
{
    Runs runs;
    for (int32_t t = 0; t < 8; ++t)
        runs.push_back({t, 0, t + 1});
    return runs;
}

TEST(PolygonROI, Rasterisation)
{
    struct Case {
        const char* name;
        Points vertices;  // listed clockwise as seen on the image
        Runs runs;
        BoundingBox box;
    };
    // Each lower bound of the box is the rounded coordinate less one, but not below 0, and each
    // upper bound is the rounded coordinate: 2.3 gives 1 and 7.6 gives 8. The box can therefore be
    // looser than the runs. A row whose sample line falls exactly on the top edge is left out, so
    // a top at 4.5 skips row 4.
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, rows(0, 9, 0, 10), {0, 0, 10, 10}},
        {"notch", {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}, notchRuns(), {0, 0, 10, 10}},
        {"triangle", {{0, 0}, {8, 8}, {0, 8}}, triangleRuns(), {0, 0, 8, 8}},
        {"top at 4.5 starts at row 5", {{0, 4.5f}, {10, 4.5f}, {10, 10}, {0, 10}},
         rows(5, 9, 0, 10), {0, 4, 10, 10}},
        {"top at 4.4 starts at row 4", {{0, 4.4f}, {10, 4.4f}, {10, 10}, {0, 10}},
         rows(4, 9, 0, 10), {0, 3, 10, 10}},
        {"fractional sides", {{2.3f, 1}, {7.6f, 1}, {7.6f, 3}, {2.3f, 3}}, rows(1, 2, 2, 8),
         {1, 0, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolygonROI polygon(c.vertices);
        EXPECT_EQ(c.box, polygon.getBoundingBox());
        EXPECT_EQ(c.runs, polygon.getSegments());
        EXPECT_EQ(areaOf(c.runs), polygon.getArea());
        EXPECT_EQ(c.runs, polygon.getMaskedSegments());
    }
    // A literal area, 11 columns by 10 rows, that does not depend on the helper used above.
    EXPECT_EQ(110u, PolygonROI(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}).getArea());
}

TEST(PolygonROI, VertexOrderDoesNotMatter)
{
    // Every starting vertex, clockwise and counter-clockwise, fills the same pixels.
    const Points shapes[] = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}},
        {{3, 1}, {9, 4}, {7, 9}, {4, 6}, {1, 8}},
    };
    for (const Points& shape : shapes) {
        const Runs expected = PolygonROI(shape).getSegments();
        // Without this check, two empty results would compare equal and the loops below would
        // prove nothing.
        ASSERT_FALSE(expected.empty());
        for (bool reversed : {false, true}) {
            Points order = shape;
            if (reversed)
                std::reverse(order.begin(), order.end());
            for (size_t first = 0; first < order.size(); ++first) {
                // Each pass moves the first vertex to the back, so after as many passes as there
                // are vertices every one has been the start.
                std::rotate(order.begin(), order.begin() + 1, order.end());
                EXPECT_EQ(expected, PolygonROI(order).getSegments())
                    << "reversed " << reversed << " start " << first;
            }
        }
    }
}

// Fewer than three vertices enclose nothing, yet the box still follows the points given. With no
// points it keeps its inverted starting values, the minimum above the maximum.
TEST(PolygonROI, TooFewVerticesGiveNothing)
{
    struct Case {
        Points vertices;
        BoundingBox box;
    };
    const Case cases[] = {
        {{}, {100000, 100000, 0, 0}},
        {{{3, 4}}, {2, 3, 3, 4}},
        {{{3, 4}, {8, 9}}, {2, 3, 8, 9}},
    };
    for (const Case& c : cases) {
        const PolygonROI polygon(c.vertices);
        EXPECT_TRUE(polygon.getSegments().empty());
        EXPECT_EQ(0u, polygon.getArea());
        EXPECT_EQ(c.box, polygon.getBoundingBox());
    }
    EXPECT_EQ((BoundingBox{100000, 100000, 0, 0}), PolygonROI().getBoundingBox());
}

TEST(PolygonROI, RunsOfOneRowStayDisjoint)
{
    // A slit narrower than a pixel: both rounded crossings fall on column 5.
    const PolygonROI polygon(
        Points{{0, 0}, {10, 0}, {10, 4}, {5.2f, 4}, {5.2f, 1}, {4.9f, 1}, {4.9f, 4}, {0, 4}});
    // The slit cuts rows 1 to 3 into 0..5 and 5..10, which share column 5. Counted apart they
    // would give 11 + 3 * 12 = 47 pixels; as disjoint runs the four rows give 44.
    EXPECT_EQ(rows(0, 3, 0, 10), polygon.getSegments());
    EXPECT_EQ(44u, polygon.getArea());
}

TEST(PolygonROI, MasksAndClone)
{
    PolygonROI polygon(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    polygon.addMask(RectangularROI({2, 2}, {3, 3}));
    EXPECT_EQ(110u, polygon.getArea());
    // The mask's corners are inclusive pixels, so it covers 2 x 2 = 4 of the 110. The plain area
    // ignores masks.
    EXPECT_EQ(106u, polygon.getMaskedArea());
    const std::unique_ptr<AreaROI> copy(polygon.clone());
    EXPECT_EQ(106u, copy->getMaskedArea());
    EXPECT_EQ(polygon.getMaskedSegments(), copy->getMaskedSegments());
    EXPECT_EQ(polygon.getBoundingBox(), copy->getBoundingBox());
}

TEST(PolygonROI, NotMovedAndNeverFits)
{
    PolygonROI polygon(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    polygon.applyTransform(PointTransform({5, 5}, {0, 0}, 1.0f));
    EXPECT_EQ(rows(0, 9, 0, 10), polygon.getSegments());
    // The answer is no even for a field that surrounds the polygon on all sides.
    EXPECT_FALSE(polygon.fitsWithinFOV(-100, 100, -100, 100));
}

// The first vertex appears twice, once on the heading line and again in the list. Numbers are
// padded with zeros to seven characters, and a minus sign takes one of them.
TEST(PolygonROI, Summary)
{
    struct Case {
        Points vertices;
        const char* text;
    };
    const Case cases[] = {
        {{}, "PolygonROI: [No Points]\n"},
        {{{1, 2.5f}, {10, -3}},
         "PolygonROI: {0001.00, 0002.50}\n"
         "            {0001.00, 0002.50}\n"
         "            {0010.00, -003.00}\n"},
    };
    for (const Case& c : cases) {
        ConsoleCapture capture;
        PolygonROI(c.vertices).printSummary();
        EXPECT_EQ(c.text, capture.text());
    }
}

}  // namespace
}  // namespace lmsx
