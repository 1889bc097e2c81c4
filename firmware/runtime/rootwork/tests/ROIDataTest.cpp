// ROIData: the segment record and its iteration, rasterisation of
// rectangles and ellipses, masks, movement, scaled copies and the bridge to
// the vision core's area regions.
#include "runtime/rootwork/ROIData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

using Rect = ROIData::RECTANGLE;
using Ellipse = ROIData::ELLIPSE;

// One segment as a plain value: a row with its first and last column, both included. Whole lists
// of these are compared, read from a region by runsOf() or built by block(), so a test checks
// order and split points as well as coverage.
struct Seg {
    int32_t row, first, last;
    bool operator==(const Seg& o) const { return row == o.row && first == o.first && last == o.last; }
};
using Runs = std::vector<Seg>;

// GoogleTest finds this operator through the type's namespace and prints mismatching segments with
// it, in readable form.
std::ostream& operator<<(std::ostream& os, const Seg& r)
{
    return os << "{" << r.row << ", " << r.first << ", " << r.last << "}";
}

// The list as it is linked, checked against the stored count.
Runs runsOf(const ROIData& region)
{
    Runs runs;
    for (const ROIData::segmentList* s = region.m_segments; s != nullptr; s = s->next)
        runs.push_back({s->row, s->x_start, s->x_end});
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(static_cast<int32_t>(runs.size()), region.m_number_of_segments);
    return runs;
}

// Rows first..last, each from first column to last column.
Runs block(int32_t top, int32_t bottom, int32_t first, int32_t last)
{
    Runs runs;
    for (int32_t r = top; r <= bottom; ++r)
        runs.push_back({r, first, last});
    return runs;
}

// Right and bottom are included: rect(10, 20, 19, 24) covers 10 columns and 5 rows. The pivot has
// no effect while the angle is zero.
Rect rect(int32_t l, int32_t t, int32_t r, int32_t b, float px = 0.0f, float py = 0.0f, float angle = 0.0f)
{
    return Rect{l, t, r, b, px, py, angle};
}

// The pivot is the centre, so an angle turns the ellipse in place.
Ellipse ellipse(int32_t cx, int32_t cy, int32_t w, int32_t h, float angle = 0.0f)
{
    return Ellipse{cx, cy, w, h, static_cast<float>(cx), static_cast<float>(cy), angle};
}

const tagRECT kVga{0, 0, 639, 479};

// The order is shape, left, top, right, bottom. For upright shapes right and bottom lie one past
// the last pixel: columns 10 to 19 and rows 20 to 24 give {0, 10, 20, 20, 25}.
std::vector<int32_t> regionOf(const ROIData& r)
{
    ROIData::TY_REGION t;
    r.GetROI(t);
    return {t.shape, t.left, t.top, t.right, t.bottom};
}

TEST(ROIData, NewRegionIsEmpty)
{
    const ROIData region(tagRECT{10, 20, 649, 499});
    EXPECT_EQ(0, region.GetNumberOfSegments());
    EXPECT_EQ(ROIData::SEGMENTS_EMPTY, region.m_error_code);
    EXPECT_EQ(nullptr, region.m_segments);
    EXPECT_EQ(1.0f, region.GetDeltaX());
    EXPECT_EQ(0.0f, region.GetDeltaY());
    EXPECT_FALSE(region.isPointContained(0, 0));
    // The field of view always starts at (0, 0).
    EXPECT_EQ(0.0f, region.m_fov_left);
    EXPECT_EQ(0.0f, region.m_fov_top);
    // The given rectangle includes its ends, so the width is 649 - 10 + 1 = 640 and the height 499
    // - 20 + 1 = 480.
    EXPECT_EQ(640.0f, region.m_fov_right);
    EXPECT_EQ(480.0f, region.m_fov_bottom);
}

TEST(ROIData, DeltasUseTheRotationWithAShortPi)
{
    ROIData region(kVga);
    struct Case {
        float degrees, dx, dy;
    };
    // dx is the cosine and dy the sine of the angle. With the short pi, 90 degrees falls just
    // under a quarter turn, so the cosine stays at about 1.27e-06, and at 45 degrees the cosine is
    // slightly larger than the sine.
    for (const Case& c : {Case{90.0f, 1.2675908e-06f, 1.0f}, Case{45.0f, 0.70710725f, 0.70710635f},
                          Case{30.0f, 0.86602563f, 0.49999961f}}) {
        SCOPED_TRACE(c.degrees);
        region.SetRotation(c.degrees);
        EXPECT_EQ(c.degrees, region.GetRotation());
        EXPECT_FLOAT_EQ(c.dx, region.GetDeltaX());
        EXPECT_FLOAT_EQ(c.dy, region.GetDeltaY());
    }
}

TEST(ROIData, NextSegmentIsRotatedAboutTheOriginAndTranslated)
{
    ROIData region(kVga);
    Rect r = rect(10, 5, 19, 7);
    ASSERT_NE(nullptr, region.SetROI(&r));
    struct Case {
        const char* name;
        float sine, cosine;
        ROIData::CARTESIAN_POINT_FLOAT translation, origin;
        float x, y;
    };
    // The first segment starts at (10, 5). A quarter turn takes (x, y) relative to the origin to
    // (-y, x), so about (0, 0) it lands on (-5, 10), and about (10, 5) it stays where it is. The
    // translation is added afterwards. With a zero sine only the translation counts: (10, 5)
    // becomes (11, 6).
    const Case cases[] = {
        {"no rotation", 0.0f, 1.0f, {0.5f, -1.0f}, {3.0f, 3.0f}, 10.5f, 4.0f},
        {"quarter turn about (0, 0)", 1.0f, 0.0f, {0.0f, 0.0f}, {0.0f, 0.0f}, -5.0f, 10.0f},
        {"quarter turn about (10, 5)", 1.0f, 0.0f, {0.0f, 0.0f}, {10.0f, 5.0f}, 10.0f, 5.0f},
        {"zero sine turns nothing, whatever the cosine", 0.0f, -1.0f, {1.0f, 1.0f}, {0.0f, 0.0f}, 11.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        region.SetRotationSinCos(c.sine, c.cosine);
        region.SetTranslation(c.translation);
        region.SetOrigin(c.origin);
        // GetNextSegment moves the cursor, so each case has to rewind to read the first segment
        // again.
        region.ResetListPointer();
        const ROIData::SEGMENT_INFO* info = region.GetNextSegment();
        EXPECT_FLOAT_EQ(c.x, info->x);
        EXPECT_FLOAT_EQ(c.y, info->y);
        // Length and row describe the stored segment, 19 - 10 + 1 = 10 pixels on row 5, and do not
        // follow the rotation.
        EXPECT_EQ(10, info->length);
        EXPECT_EQ(5, info->row);
    }
}

TEST(ROIData, IterationMarksTheLastSegmentAndStaysOnIt)
{
    ROIData region(kVga);
    Rect r = rect(10, 5, 19, 7);
    region.SetROI(&r);
    ASSERT_EQ(3, region.GetNumberOfSegments());
    region.ResetListPointer();
    // This reads the segment under the cursor without moving it; the loop below still begins with
    // row 5.
    EXPECT_EQ(10, region.GetRawXStart());
    // Four calls on three segments: the fourth repeats row 7 with `last` still set. A caller
    // therefore ends its loop on `last`, not on a null pointer, and copies what it needs before
    // the next call overwrites the record.
    const int32_t expectedLast[] = {0, 0, 1, 1};
    const int32_t expectedRow[] = {5, 6, 7, 7};
    for (int i = 0; i < 4; ++i) {
        const ROIData::SEGMENT_INFO* info = region.GetNextSegment();
        EXPECT_EQ(region.m_segment_info, info) << "one record, overwritten";
        EXPECT_EQ(expectedLast[i], info->last) << i;
        EXPECT_EQ(expectedRow[i], info->row) << i;
    }
    region.SetListPointer(region.m_segments->next);
    EXPECT_EQ(region.m_segments->next, region.GetListPointer());
}

TEST(ROIData, ContainmentIncludesBothEndColumns)
{
    ROIData region(kVga);
    Rect r = rect(10, 5, 19, 6);
    region.SetROI(&r);
    struct Case {
        int32_t x, y;
        bool inside;
    };
    // The two inside points are opposite corners; the four outside points miss by one pixel on the
    // left, right, top and bottom.
    for (const Case& c : {Case{10, 5, true}, Case{19, 6, true}, Case{9, 5, false}, Case{20, 5, false},
                          Case{15, 4, false}, Case{15, 7, false}})
        EXPECT_EQ(c.inside, region.isPointContained(c.x, c.y)) << c.x << ", " << c.y;
}

TEST(ROIData, PrintsItsSegments)
{
    ROIData region(kVga);
    {
        ConsoleCapture console;
        region.print_basic_segments();
        EXPECT_EQ("Segments start.\nm_error_code = SEGMENTS_EMPTY\nm_number_of_segments = 0\nSegments end.\n",
                  console.text());
    }
    Rect r = rect(3, 1, 4, 2);
    region.SetROI(&r);
    ConsoleCapture console;
    region.print_basic_segments();
    // A code without a name prints as UNKNOWN and does not stop the segments from being listed.
    region.m_error_code = 7;
    region.print_basic_segments();
    EXPECT_EQ("Segments start.\nm_error_code = SEGMENTS_OK\nm_number_of_segments = 2\n"
              "[1]  1,\t3,\t4\n[2]  2,\t3,\t4\nSegments end.\n"
              "Segments start.\nm_error_code = UNKNOWN\nm_number_of_segments = 2\n"
              "[1]  1,\t3,\t4\n[2]  2,\t3,\t4\nSegments end.\n",
              console.text());
}

TEST(ROIData, RectanglesRasteriseExactly)
{
    struct Case {
        const char* name;
        Rect shape;
        float normalisedAngle;
        std::vector<int32_t> region;
        Runs runs;
    };
    // The square spans 10 to 20 with its far edges, so its corners lie 5 * sqrt(2) = 7.07 from the
    // pivot (15, 15). That puts the tips at 7.93 and 22.07, which fills rows 8 to 21.
    Runs diamond = {{8, 15, 15},  {9, 14, 15},  {10, 13, 16}, {11, 12, 17}, {12, 11, 18},
                    {13, 10, 19}, {14, 9, 20},  {15, 8, 21},  {16, 9, 20},  {17, 10, 19},
                    {18, 11, 18}, {19, 12, 17}, {20, 13, 16}, {21, 14, 15}};
    // The quarter turn can be followed by hand. Relative to the pivot (15, 22) the edges are x -5
    // to 5 and y -2 to 3. Turned, they become x -3 to 2 and y -5 to 5, which is columns 12 to 17
    // and rows 17 to 27, with the ends excluded.
    const Case cases[] = {
        {"upright", rect(10, 20, 19, 24, 3.0f, 4.0f), 0.0f, {0, 10, 20, 20, 25}, block(20, 24, 10, 19)},
        {"-270 is a quarter turn", rect(10, 20, 19, 24, 15.0f, 22.0f, -270.0f), 90.0f,
         {0, 12, 17, 17, 27}, block(17, 26, 12, 16)},
        {"45 degrees", rect(10, 10, 19, 19, 15.0f, 15.0f, 45.0f), 45.0f, {0, 7, 8, 23, 22}, diamond},
        {"30 degrees", rect(10, 20, 19, 24, 15.0f, 22.0f, 30.0f), 30.0f, {0, 9, 18, 21, 27},
         {{18, 12, 12}, {19, 11, 13}, {20, 10, 15}, {21, 10, 16}, {22, 9, 18}, {23, 11, 19},
          {24, 12, 19}, {25, 14, 18}, {26, 16, 17}}},
        // Just short of a full turn the rotated fill runs; the region keeps
        // its first and last rows.
        {"359.995 degrees", rect(10, 20, 19, 24, 15.0f, 22.0f, 359.995f), 359.995f,
         {0, 9, 20, 21, 25}, block(20, 24, 10, 19)},
        {"89.995 degrees keeps all ten rows", rect(10, 20, 19, 24, 15.0f, 22.0f, 89.995f), 89.995f,
         {0, 11, 17, 18, 27}, block(17, 26, 11, 17)},
        {"two turns back", rect(10, 20, 19, 24, 15.0f, 22.0f, -720.0f), 0.0f, {0, 10, 20, 20, 25},
         block(20, 24, 10, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROIData region(kVga);
        // SetROI writes the normalised angle back into the record it is given, so it gets a copy
        // and the case keeps the original angle for comparison.
        Rect shape = c.shape;
        EXPECT_EQ(region.m_segments, region.SetROI(&shape));
        EXPECT_FLOAT_EQ(c.normalisedAngle, shape.angle) << "normalised in the caller's record";
        EXPECT_EQ(c.shape.angle, region.m_shape.rectangle.angle) << "taught as given";
        EXPECT_EQ(ROIData::SEGMENTS_OK, region.m_error_code);
        EXPECT_EQ(c.region, regionOf(region));
        EXPECT_EQ(c.runs, runsOf(region));
        // The column count follows the turned bounds, while m_width and m_height keep the size of
        // the unturned shape. For the -270 case that is 5 columns against a width of 10.
        EXPECT_EQ(c.region[3] - c.region[1], region.GetMaxColumns());
        EXPECT_EQ(c.shape.right - c.shape.left + 1, region.m_width);
        EXPECT_EQ(c.shape.bottom - c.shape.top + 1, region.m_height);
    }
}

TEST(ROIData, AnglesThatNeverReachOneTurnAreTamed)
{
    struct Case {
        float angle;
        float normalised;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Near 3.6e12 neighbouring floats are 262144 apart, so subtracting 360 again and again would
    // never change the value. NaN and the infinities become 0. For -1.0e7 the remainder is -280,
    // and one turn added gives 80.
    for (const Case& c : {Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{inf, 0.0f},
                          Case{-inf, 0.0f}, Case{3.6e12f, std::fmod(3.6e12f, 360.0f)},
                          Case{-1.0e7f, 80.0f}}) {
        SCOPED_TRACE(c.angle);
        ROIData region(kVga);
        Rect r = rect(10, 20, 19, 24, 15.0f, 22.0f, c.angle);
        region.SetROI(&r);
        EXPECT_FLOAT_EQ(c.normalised, r.angle);
        // A NaN fails both comparisons, so the pair also proves that the result is a number.
        EXPECT_GE(r.angle, 0.0f);
        EXPECT_LT(r.angle, 360.0f);
    }
}

TEST(ROIData, BoundingPointsAreTheSortedCorners)
{
    ROIData region(kVga);
    Rect r = rect(10, 10, 19, 19, 15.0f, 15.0f, 45.0f);
    region.SetROI(&r);
    // For this square the points come as top, left, right, bottom. Each lies 7.071 from the pivot
    // (15, 15), hence 7.929 and 22.071.
    const ROIData::CARTESIAN_POINT_FLOAT* p = region.get_bounding_points();
    EXPECT_FLOAT_EQ(15.0f, p[0].x);
    EXPECT_NEAR(7.928932f, p[0].y, 1e-5);
    EXPECT_NEAR(7.928932f, p[1].x, 1e-5);
    EXPECT_NEAR(22.071068f, p[2].x, 1e-5);
    EXPECT_NEAR(22.071068f, p[3].y, 1e-5);
}

TEST(ROIData, EllipsesRasteriseRowByRow)
{
    ROIData region(kVga);
    Ellipse e = ellipse(100, 100, 21, 10);
    ASSERT_NE(nullptr, region.SetROI(&e));
    EXPECT_EQ(20, e.width) << "rounded down to even in the caller's record";
    EXPECT_EQ(21, region.m_shape.ellipse.width);
    EXPECT_EQ(20, region.m_width);
    EXPECT_EQ(10, region.m_height);
    // A width of 20 about column 100 gives 90 to 110, and a height of 10 about row 100 gives 95 to
    // 105, with right and bottom excluded.
    EXPECT_EQ(std::vector<int32_t>({1, 90, 95, 110, 105}), regionOf(region));
    const Runs runs = runsOf(region);
    ASSERT_EQ(10u, runs.size());
    // The half width on a row is 10 * sqrt(1 - (y / 5)^2), where y is the distance from row 100.
    // Row 95 has y = -5 and width zero, yet keeps one pixel. Row 104 has y = 4 and half width 6,
    // giving 94 to 105. The first and last rows therefore differ.
    EXPECT_EQ((Seg{95, 100, 100}), runs.front());
    EXPECT_EQ((Seg{104, 94, 105}), runs.back());
    EXPECT_EQ((Seg{100, 90, 109}), runs[5]);

    // A quarter turn swaps the extents.
    ROIData turned(kVga);
    Ellipse t = ellipse(100, 100, 20, 10, 90.0f);
    turned.SetROI(&t);
    EXPECT_EQ(std::vector<int32_t>({1, 95, 90, 105, 110}), regionOf(turned));
}

TEST(ROIData, FailedSetROILeavesNoSegments)
{
    struct Case {
        const char* name;
        bool rectangle;
        Rect r;
        Ellipse e;
        std::string printed;
    };
    // The first four shapes are refused for their size and print nothing. The last two have a
    // valid size but leave the view, and they print their parameters and corners. The corners use
    // the far edges, so right = 640 appears as 641, beyond the limit of 640; the ellipse's top is
    // 3 - 5 = -2.
    const Case cases[] = {
        {"rectangle one column wide", true, rect(10, 10, 10, 20), {}, ""},
        {"rectangle one row high", true, rect(10, 10, 20, 10), {}, ""},
        {"ellipse one pixel wide", false, {}, ellipse(100, 100, 1, 10), ""},
        {"ellipse one pixel high", false, {}, ellipse(100, 100, 10, 1), ""},
        {"rectangle one column past the view", true, rect(630, 10, 640, 20), {},
         "segment ROI is out of FOV.\n"
         "SetROI(rect) - (630, 10, 640, 20, 0.00, 0.00, 0.00)\n"
         "rect p : (630.00, 10.00) (630.00, 21.00) (641.00, 10.00) (641.00, 21.00)\n"},
        {"ellipse above the view", false, {}, ellipse(100, 3, 20, 10, 0.0f),
         "segment ROI is out of FOV.\n"
         "SetROI(elli) - (100, 3, 20, 10, 100.00, 3.00, 0.00)\n"
         "elli p : (90.00, -2.00) (90.00, 8.00) (110.00, -2.00) (110.00, 8.00)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROIData region(kVga);
        Rect good = rect(10, 20, 19, 24);
        // A good region comes first, with the cursor on its list, so that old segments or a stale
        // cursor surviving the failure would show.
        region.SetROI(&good);
        region.ResetListPointer();
        ConsoleCapture console;
        Rect r = c.r;
        Ellipse e = c.e;
        EXPECT_EQ(nullptr, c.rectangle ? region.SetROI(&r) : region.SetROI(&e));
        EXPECT_EQ(c.printed, console.text());
        EXPECT_EQ(ROIData::SEGMENTS_ERROR, region.m_error_code);
        EXPECT_EQ(nullptr, region.m_segments);
        EXPECT_EQ(0, region.GetNumberOfSegments()) << "not the previous region's count";
        // Iterating after a failure still returns a record, marked as last and with length zero,
        // so a loop over the segments ends at once with no pixels to process.
        const ROIData::SEGMENT_INFO* info = region.GetNextSegment();
        EXPECT_EQ(1, info->last);
        EXPECT_EQ(0, info->length);
    }
}

TEST(ROIData, RectangleReachingTheViewsEdgeIsInside)
{
    ROIData region(kVga);
    // The far edges are 639 + 1 = 640 and 479 + 1 = 480, exactly the view's limits. Touching a
    // limit is allowed; only going past it is refused.
    Rect r = rect(630, 470, 639, 479);
    EXPECT_NE(nullptr, region.SetROI(&r));
    EXPECT_EQ(block(470, 479, 630, 639), runsOf(region));
}

TEST(ROIData, ShapeMasksRemoveTheirPixels)
{
    struct Case {
        const char* name;
        bool rectangle;
        Rect r;
        Ellipse e;
        Runs runs;
        int32_t state;
    };
    const Runs base = block(20, 24, 10, 19);
    // A mask inside a row leaves two segments: 10 to 19 without 12 to 14 becomes 10 to 11 and 15
    // to 19. The mask far outside the view is wider than a signed 32-bit number can hold and ends
    // on row 19, one above the region, so it must change nothing.
    const Case cases[] = {
        {"split two rows", true, rect(12, 21, 14, 22), {},
         {{20, 10, 19}, {21, 10, 11}, {21, 15, 19}, {22, 10, 11}, {22, 15, 19}, {23, 10, 19}, {24, 10, 19}},
         ROIData::SEGMENTS_OK},
        {"left part", true, rect(5, 19, 12, 20), {}, {{20, 13, 19}, {21, 10, 19}, {22, 10, 19}, {23, 10, 19}, {24, 10, 19}},
         ROIData::SEGMENTS_OK},
        {"right part", true, rect(18, 24, 30, 30), {}, {{20, 10, 19}, {21, 10, 19}, {22, 10, 19}, {23, 10, 19}, {24, 10, 17}},
         ROIData::SEGMENTS_OK},
        {"whole rows", true, rect(0, 21, 100, 23), {}, {{20, 10, 19}, {24, 10, 19}}, ROIData::SEGMENTS_OK},
        {"above the region", true, rect(10, 2, 19, 8), {}, base, ROIData::SEGMENTS_OK},
        {"far outside the view", true, rect(-2000000000, -2000000000, 2000000000, 19), {}, base, ROIData::SEGMENTS_OK},
        {"everything", true, rect(0, 0, 100, 100), {}, {}, ROIData::SEGMENTS_EMPTY},
        {"ellipse", false, {}, ellipse(15, 22, 6, 4),
         {{20, 10, 14}, {20, 16, 19}, {21, 10, 11}, {21, 18, 19}, {22, 10, 11}, {22, 18, 19}, {23, 10, 11},
          {23, 18, 19}, {24, 10, 19}},
         ROIData::SEGMENTS_OK},
        {"rectangle too small", true, rect(12, 21, 12, 22), {}, base, ROIData::SEGMENTS_ERROR},
        {"ellipse too small", false, {}, ellipse(15, 22, 1, 4), base, ROIData::SEGMENTS_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROIData region(kVga);
        Rect r = rect(10, 20, 19, 24);
        region.SetROI(&r);
        Rect mr = c.r;
        Ellipse me = c.e;
        ROIData::segmentList* head = c.rectangle ? region.AddMask(&mr) : region.AddMask(&me);
        EXPECT_EQ(region.m_segments, head);
        EXPECT_EQ(c.runs, runsOf(region));
        // A mask that is too small sets the error code but leaves the segments as they were, so
        // SEGMENTS_ERROR alone does not mean an empty list.
        EXPECT_EQ(c.state, region.m_error_code);
        const bool recorded = c.state != ROIData::SEGMENTS_ERROR;
        // Recorded masks are cut again when the region moves, so a refused one must not be among
        // them.
        EXPECT_EQ(recorded ? 1u : 0u, region.m_masks.size());
    }
}

TEST(ROIData, RegionsRoundOutwardAndMasksInward)
{
    // Turned a quarter about a pivot with a half, the corners fall on half
    // pixels: x 12.5 to 17.5, y 16.5 to 26.5.
    ROIData region(kVga);
    Rect r = rect(10, 20, 19, 24, 15.5f, 22.0f, 90.0f);
    region.SetROI(&r);
    // As a region, 12.5 goes down to 12 and 17.5 up to 18, with the end excluded, so columns 12 to
    // 17 are filled.
    EXPECT_EQ(block(17, 25, 12, 17), runsOf(region));
    Rect same = rect(10, 20, 19, 24, 15.5f, 22.0f, 90.0f);
    region.AddMask(&same);
    Runs rim;
    for (int32_t row = 17; row <= 25; ++row) {
        rim.push_back({row, 12, 12});
        // The same shape as a mask takes only columns 13 to 16. One pixel is left at each side of
        // all nine rows.
        rim.push_back({row, 17, 17});
    }
    EXPECT_EQ(rim, runsOf(region));
}

TEST(ROIData, RegionMasksSubtractSegments)
{
    struct Case {
        const char* name;
        Rect other;
        Runs runs;
        int32_t state;
    };
    const Case cases[] = {
        {"identical", rect(10, 20, 19, 24), {}, ROIData::SEGMENTS_EMPTY},
        {"other rows", rect(10, 30, 19, 34), block(20, 24, 10, 19), ROIData::SEGMENTS_OK},
        {"inside", rect(12, 21, 14, 22),
         {{20, 10, 19}, {21, 10, 11}, {21, 15, 19}, {22, 10, 11}, {22, 15, 19}, {23, 10, 19}, {24, 10, 19}},
         ROIData::SEGMENTS_OK},
        {"left", rect(0, 22, 11, 30), {{20, 10, 19}, {21, 10, 19}, {22, 12, 19}, {23, 12, 19}, {24, 12, 19}},
         ROIData::SEGMENTS_OK},
        {"right", rect(15, 10, 25, 20), {{20, 10, 14}, {21, 10, 19}, {22, 10, 19}, {23, 10, 19}, {24, 10, 19}},
         ROIData::SEGMENTS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROIData region(kVga);
        Rect r = rect(10, 20, 19, 24);
        region.SetROI(&r);
        ROIData other(kVga);
        Rect o = c.other;
        other.SetROI(&o);
        // Taken before the subtraction to show that the region used as a mask is read and not
        // altered.
        const Runs otherBefore = runsOf(other);
        EXPECT_EQ(region.m_segments, region.AddMask(&other));
        EXPECT_EQ(c.runs, runsOf(region));
        EXPECT_EQ(c.state, region.m_error_code);
        // Unlike a shape, a region used as a mask is not recorded: only its segments are
        // subtracted.
        EXPECT_TRUE(region.m_masks.empty());
        EXPECT_EQ(otherBefore, runsOf(other));
    }
}

TEST(ROIData, RegionMaskSplittingSegmentsSeveralTimes)
{
    ROIData region(kVga);
    Rect r = rect(0, 0, 29, 1);
    region.SetROI(&r);
    ROIData holes(kVga);
    Rect h1 = rect(3, 0, 5, 1);
    holes.SetROI(&h1);
    ROIData more(kVga);
    Rect h2 = rect(10, 0, 12, 1);
    more.SetROI(&h2);
    // Removes row 1 from `more`, so its hole at columns 10 to 12 applies to row 0 alone.
    Rect secondRow = rect(0, 1, 100, 2);
    more.AddMask(&secondRow);
    // Row 2 lies outside the region, so this hole applies to row 1 alone.
    Rect h3 = rect(20, 1, 22, 2);
    ROIData last(kVga);
    last.SetROI(&h3);
    region.AddMask(&holes);
    region.AddMask(&more);
    region.AddMask(&last);
    // Row 0 loses 3 to 5 and then 10 to 12, the second cut falling into the remainder of the
    // first. Row 1 loses 3 to 5 and then 20 to 22. Each row ends with three segments, still in
    // column order.
    EXPECT_EQ(Runs({{0, 0, 2}, {0, 6, 9}, {0, 13, 29}, {1, 0, 2}, {1, 6, 19}, {1, 23, 29}}), runsOf(region));
    // Here the list being cut is also the list being read, and the result must still be an empty
    // region.
    region.AddMask(&region);
    EXPECT_EQ(nullptr, region.m_segments);
    EXPECT_EQ(ROIData::SEGMENTS_EMPTY, region.m_error_code);
}

TEST(ROIData, MasksOnAnEmptyRegionAreRecordedOnly)
{
    ROIData region(kVga);
    Rect tooSmall = rect(10, 10, 10, 20);
    region.SetROI(&tooSmall);
    ASSERT_EQ(ROIData::SEGMENTS_ERROR, region.m_error_code);
    // Had this mask been rasterised, its angle would have been normalised to 270.
    Rect m = rect(0, 0, 5, 5, 0.0f, 0.0f, -90.0f);
    EXPECT_EQ(nullptr, region.AddMask(&m));
    EXPECT_EQ(-90.0f, m.angle) << "not normalised when nothing is subtracted";
    Ellipse e = ellipse(3, 3, 4, 4);
    EXPECT_EQ(nullptr, region.AddMask(&e));
    // Both masks are kept although there was nothing to cut, and the error left by the failed
    // SetROI is not replaced by SEGMENTS_EMPTY.
    EXPECT_EQ(2u, region.m_masks.size());
    EXPECT_EQ(ROIData::SEGMENTS_ERROR, region.m_error_code);
}

TEST(ROIData, UpdateSegmentCutsOneSegment)
{
    struct Case {
        const char* name;
        int32_t first, last;
        Runs runs;
        int32_t cursorRow;  // row of the segment the cursor moves to, or -1 for none
        int32_t cursorFirst;
    };
    // Each case cuts the columns first to last out of row 0, which holds 5 to 9. Removing 6 to 7
    // leaves 5 and 8 to 9.
    const Case cases[] = {
        {"no overlap", 20, 25, {{0, 5, 9}, {1, 5, 9}}, 1, 5},
        {"full cover", 0, 9, {{1, 5, 9}}, 1, 5},
        {"inside", 6, 7, {{0, 5, 5}, {0, 8, 9}, {1, 5, 9}}, 1, 5},
        {"left part", 0, 6, {{0, 7, 9}, {1, 5, 9}}, 1, 5},
        {"right part", 8, 12, {{0, 5, 7}, {1, 5, 9}}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROIData region(kVga);
        Rect r = rect(5, 0, 9, 1);
        region.SetROI(&r);
        ROIData::segmentList* cursor = region.m_segments;
        // The cursor is passed by reference because its segment may be removed or split.
        // Afterwards it stands on row 1 in every case, past both halves of a split, so a loop
        // using this call must not advance it once more.
        region.update_segment(c.first, c.last, cursor);
        EXPECT_EQ(c.runs, runsOf(region));
        ASSERT_NE(nullptr, cursor);
        EXPECT_EQ(c.cursorRow, cursor->row);
        EXPECT_EQ(c.cursorFirst, cursor->x_start);
    }
}

TEST(ROIData, DeltaOfAPointRotatedAboutAnOrigin)
{
    struct Case {
        float ox, oy, angle, px, py, dx, dy;
    };
    // The result is the displacement, not the new position. (10, 0) turned by 90 degrees about (0,
    // 0) lands on (0, 10), which is a delta of (-10, 10). An angle of 450 acts as 90, and a point
    // on the origin does not move.
    const Case cases[] = {
        {0, 0, 90, 10, 0, -10, 10},   {0, 0, 0, 10, 0, 0, 0},     {0, 0, -270, 10, 0, -10, 10},
        {5, 5, 180, 10, 5, -10, 0},   {5, 5, 450, 5, 10, -5, -5}, {3, 4, 33, 3, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " about " << c.ox << ", " << c.oy);
        // The starting values show that both outputs are written even when the delta is zero.
        float dx = 99.0f, dy = 99.0f;
        calcDeltaXYPoint(c.ox, c.oy, c.angle, c.px, c.py, dx, dy);
        EXPECT_NEAR(c.dx, dx, 1e-5);
        EXPECT_NEAR(c.dy, dy, 1e-5);
    }
}

TEST(ROIData, TranslationMovesByWholePixelsFromTheTaughtShape)
{
    ROIData region(kVga);
    Rect r = rect(10, 20, 19, 24, 15.0f, 22.0f);
    region.SetROI(&r);
    Rect m = rect(12, 21, 14, 22);
    region.AddMask(&m);

    // Fractions are cut toward zero: 2.9 moves by 2 columns and -1.9 by -1 row. The region starts
    // at (12, 19), and the mask's columns 12 to 14 become 14 to 16.
    region.ApplyTranslationRotation(2.9f, -1.9f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(std::vector<int32_t>({0, 12, 19, 22, 24}), regionOf(region));
    EXPECT_EQ(Runs({{19, 12, 21}, {20, 12, 13}, {20, 17, 21}, {21, 12, 13}, {21, 17, 21}, {22, 12, 21},
                    {23, 12, 21}}),
              runsOf(region))
        << "the mask moved with the region";
    EXPECT_EQ(10, region.m_shape.rectangle.left);
    EXPECT_EQ(20, region.m_shape.rectangle.top);
    EXPECT_EQ(15.0f, region.m_shape.rectangle.pivot_x);
    ASSERT_EQ(1u, region.m_masks.size());
    EXPECT_EQ(12, region.m_masks[0].rectangle.left);
    // The applied values are kept unrounded, although the pixels moved by whole steps.
    EXPECT_EQ(2.9f, region.m_applied_dx);
    EXPECT_EQ(-1.9f, region.m_applied_dy);

    // Each call starts again from the taught left edge 10, so the result is 15 both times, not 20
    // after the second call.
    for (int i = 0; i < 2; ++i)
        region.ApplyTranslationRotation(5.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(std::vector<int32_t>({0, 15, 20, 25, 25}), regionOf(region)) << "calls do not add up";
}

TEST(ROIData, RotationTurnsTheShapeAndMovesItsPivot)
{
    ROIData region(kVga);
    Rect r = rect(10, 20, 19, 24, 15.0f, 22.0f);
    region.SetROI(&r);
    // About its own pivot: the quarter-turned rectangle of the upright fill.
    region.ApplyTranslationRotation(0.0f, 0.0f, 15.0f, 22.0f, 90.0f);
    EXPECT_EQ(block(17, 26, 12, 16), runsOf(region));
    // The taught angle stays zero, so the next call turns from the upright shape and not from this
    // result.
    EXPECT_EQ(0.0f, region.m_shape.rectangle.angle);
    // About (15, 12): the pivot swings to (5, 12).
    region.ApplyTranslationRotation(0.0f, 0.0f, 15.0f, 12.0f, 90.0f);
    // The pivot moves from (15, 22) to (5, 12), a shift of (-10, -10). The quarter-turned block
    // above moves with it: rows 17 to 26 become 7 to 16, and columns 12 to 16 become 2 to 6.
    EXPECT_EQ(block(7, 16, 2, 6), runsOf(region));
}

TEST(ROIData, MovingOutOfTheViewKeepsTheTaughtShapes)
{
    ROIData region(kVga);
    Rect r = rect(10, 20, 19, 24);
    region.SetROI(&r);
    Ellipse m = ellipse(15, 22, 4, 2);
    region.AddMask(&m);
    ConsoleCapture console;
    region.ApplyTranslationRotation(-20.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NE(std::string::npos, console.text().find("segment ROI is out of FOV.\n"));
    EXPECT_EQ(ROIData::SEGMENTS_ERROR, region.m_error_code);
    EXPECT_EQ(0, region.GetNumberOfSegments());
    EXPECT_EQ(10, region.m_shape.rectangle.left);
    ASSERT_EQ(1u, region.m_masks.size());
    // A zero movement rebuilds the region from the taught shape and masks, which is the way back
    // after leaving the view.
    region.ApplyTranslationRotation(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ROIData::SEGMENTS_OK, region.m_error_code);
    // Five rows, of which the two-row ellipse splits rows 21 and 22, give 5 + 2 = 7 segments.
    EXPECT_EQ(7, region.GetNumberOfSegments());
}

TEST(ROIData, ApplyingBeforeAnyShapeDoesNothing)
{
    ROIData region(kVga);
    region.ApplyTranslationRotation(1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
    EXPECT_EQ(nullptr, region.m_segments);
    EXPECT_EQ(ROIData::SEGMENTS_EMPTY, region.m_error_code);
    // The movement is stored even when there is no shape to apply it to.
    EXPECT_EQ(5.0f, region.m_applied_angle);
    const ROIData copy(region, 0.5f);
    EXPECT_EQ(nullptr, copy.m_segments);
}

TEST(ROIData, ScaledCopiesScalePositionsSizesAndTheView)
{
    ROIData source(kVga);
    Rect r = rect(10, 20, 19, 24, 15.0f, 22.0f);
    source.SetROI(&r);
    Ellipse m = ellipse(16, 22, 6, 4);
    source.AddMask(&m);

    const ROIData half(source, 0.5f);
    // The view's limits are scaled and then enlarged by one: 640 * 0.5 + 1 = 321 and 480 * 0.5 + 1
    // = 241.
    EXPECT_EQ(321.0f, half.m_fov_right);
    EXPECT_EQ(241.0f, half.m_fov_bottom);
    EXPECT_EQ(0.0f, half.m_fov_left);
    const Rect& s = half.m_shape.rectangle;
    // Pixel positions are cut to whole numbers, so the right edge 19 * 0.5 = 9.5 becomes 9. The
    // pivot keeps its fraction.
    EXPECT_EQ((std::vector<int32_t>{5, 10, 9, 12}), (std::vector<int32_t>{s.left, s.top, s.right, s.bottom}));
    EXPECT_EQ(7.5f, s.pivot_x);
    EXPECT_EQ(11.0f, s.pivot_y);
    ASSERT_EQ(1u, half.m_masks.size());
    const Ellipse& e = half.m_masks[0].ellipse;
    EXPECT_EQ(8, e.center_x);
    EXPECT_EQ(11, e.center_y);
    EXPECT_EQ(3, e.width) << "the axes scale with the centre";
    EXPECT_EQ(2, e.height);
    // The copy starts with no movement of its own.
    EXPECT_EQ(0.0f, half.m_applied_dx);
    EXPECT_EQ(std::vector<int32_t>({0, 5, 10, 10, 13}), regionOf(half));
    EXPECT_FALSE(half.isPointContained(8, 11)) << "the scaled mask cuts the scaled region";
    EXPECT_TRUE(half.isPointContained(5, 10));
}

TEST(ROIData, ScaledCopiesFollowTheLastMovement)
{
    ROIData source(kVga);
    Ellipse e = ellipse(100, 100, 20, 10);
    source.SetROI(&e);
    source.ApplyTranslationRotation(10.6f, 4.2f, 0.0f, 0.0f, 0.0f);
    const ROIData half(source, 0.5f);
    const Ellipse& s = half.m_shape.ellipse;
    // The centre moved by whole pixels, 10 and 4, to (110, 104) and was then halved to (55, 52).
    EXPECT_EQ(55, s.center_x);
    EXPECT_EQ(52, s.center_y);
    EXPECT_EQ(10, s.width);
    EXPECT_EQ(5, s.height);
    // The pivot moved by the unrounded translation before scaling.
    EXPECT_FLOAT_EQ((100.0f + 10.6f) * 0.5f, s.pivot_x);
    EXPECT_FLOAT_EQ((100.0f + 4.2f) * 0.5f, s.pivot_y);
    EXPECT_EQ(ROIData::SEGMENTS_OK, half.m_error_code);
}

TEST(ROIData, AreaROIFromShapes)
{
    struct Case {
        const char* name;
        Ellipse e;
        bool mask;
        float a, b, theta;
    };
    // The longer half axis comes first. A 10 by 30 ellipse gives a = 15 and b = 5, and its angle
    // drops by 90 degrees, from 30 to -60, to describe the same shape. As a region the odd width
    // 11 is rounded down to 10, so a = 5; as a mask it stays 11, so a = 5.5.
    const Case cases[] = {
        {"taller than wide", {50, 60, 10, 30, 0, 0, 30.0f}, false, 15.0f, 5.0f, -60.0f * 0.017453292f},
        {"odd width as a region", {50, 60, 11, 4, 0, 0, 0.0f}, false, 5.0f, 2.0f, 0.0f},
        {"odd width as a mask", {50, 60, 11, 4, 0, 0, 0.0f}, true, 5.5f, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ROIData::ROISHAPE shape;
        shape.shape = ROIData::SHAPE_ELLIPSE;
        shape.ellipse = c.e;
        AreaROI* area = constructAreaROIFromROISHAPE(shape, c.mask);
        // The function returns the base type, so the cast checks which kind was built. The caller
        // owns the object and deletes it.
        const EllipticalROI* ellipseROI = dynamic_cast<const EllipticalROI*>(area);
        ASSERT_NE(nullptr, ellipseROI);
        const FloatCartesianEllipse& fe = ellipseROI->getEllipse();
        EXPECT_EQ(50.0f, fe.myCenter.x);
        EXPECT_EQ(60.0f, fe.myCenter.y);
        EXPECT_EQ(c.a, fe.myA);
        EXPECT_EQ(c.b, fe.myB);
        // The region keeps its angle within one turn.
        const float theta = c.theta < 0.0f ? c.theta + 6.2831855f : c.theta;
        EXPECT_NEAR(theta, fe.myTheta, 1e-5);
        delete area;
    }

    ROIData::ROISHAPE rectangle;
    rectangle.shape = ROIData::SHAPE_RECTANGLE;
    // The distant pivot would shift the corners if it were used. They come out as given, and only
    // the angle is carried over, as radians.
    rectangle.rectangle = rect(10, 20, 19, 24, 99.0f, 99.0f, 90.0f);
    AreaROI* area = constructAreaROIFromROISHAPE(rectangle, false);
    const RectangularROI* rectangleROI = dynamic_cast<const RectangularROI*>(area);
    ASSERT_NE(nullptr, rectangleROI);
    EXPECT_EQ(FloatCartesianPoint(10.0f, 20.0f), rectangleROI->getUpperLeftCorner());
    EXPECT_EQ(FloatCartesianPoint(19.0f, 24.0f), rectangleROI->getLowerRightCorner());
    EXPECT_NEAR(1.5707964f, rectangleROI->getRotation(), 1e-6);
    delete area;

    ROIData::ROISHAPE none;
    EXPECT_EQ(nullptr, constructAreaROIFromROISHAPE(none, false));
}

TEST(ROIData, AreaROICarriesTheTaughtMasks)
{
    ROIData region(kVga);
    Rect r = rect(10, 20, 29, 34);
    region.SetROI(&r);
    Rect m1 = rect(12, 22, 13, 23);
    Ellipse m2 = ellipse(24, 30, 4, 4);
    region.AddMask(&m1);
    region.AddMask(&m2);
    // Moves the region's own pixels far away. The area region must ignore this, so its first row
    // is still 20 and not 120.
    region.ApplyTranslationRotation(100.0f, 100.0f, 0.0f, 0.0f, 0.0f);

    AreaROI* area = constructAreaROI(region);
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(2u, area->getMasks().size());
    // The taught shapes, not the moved ones: 20 x 15 minus the 2 x 2 square
    // and the ellipse's pixels.
    EXPECT_EQ(300u, area->getArea());
    // The square removes 4 of the 300 pixels, leaving 296; being strictly below that proves that
    // the ellipse was cut as well.
    EXPECT_LT(area->getMaskedArea(), 296u);
    EXPECT_EQ(20, area->getSegments().front().row);
    delete area;

    ROIData empty(kVga);
    // Without a taught shape there is nothing to build from, and the result is null.
    EXPECT_EQ(nullptr, constructAreaROI(empty));
}

}  // namespace
}  // namespace lmsx
