// The reference pattern's scales, rotation sweeps and accepted ranges, and
// the number of levels a pattern rectangle allows.
#include <gtest/gtest.h>

#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/tests/GeoTestSupport.h"
#include "vxworks/console.h"

namespace lmsx::test {
namespace reference_pattern_pyramid_test {

using namespace geo_support;

// Points whose farthest one lies at the distance of (x, y).
std::vector<SimpleEdgePoint> reaching(int x, int y) { return {{0, 1, 0}, {x, y, 0}, {-1, 0, 0}}; }

// Builds patterns from a few hand-made edge points and compares the results with fixed numbers.
// The distance of the farthest point drives both the rotation step and the scale step, so
// reaching() is enough to choose them, while the rectangle sets the sizes and the level count.
// Angles are in tenths of a degree. The last test goes through the whole pyramid and takes its
// tools from the fixture.
TEST(ReferencePatternTest, RotationSweepsAndLimits)
{
    struct Case {
        int level;
        // The step is about the turn that moves this point by one pixel: (28, 6) lies 28.6 away,
        // and 1/28.6 radian is 2.0 degrees, hence 20.
        int fx, fy;  // farthest point: sets the step
        int limit;   // the level below's step (1800 at level 0)
        int ccw, cw;
        // The sweep covers the limits in whole steps counted from zero, so 450 widens to 460 at
        // step 20, and 489 to 520 at step 40. Both ends count: 920 / 20 + 1 = 47.
        int step, start, stop, ccwLimit, cwLimit, steps;
    };
    // The full turn stops at 1770 because 1800 is the same angle as -1800. An empty range still
    // gives one step.
    const Case cases[] = {
        {0, 28, 6, 1800, -450, 450, 20, -460, 460, -450, 450, 47},
        {1, 14, 3, 20, -450, 450, 40, -520, 520, -491, 489, 27},
        {0, 19, 2, 1800, -1800, 1800, 30, -1800, 1770, -3600, 3600, 120},
        // A step above twice the level below's is capped.
        {1, 5, 0, 20, -450, 450, 40, -520, 520, -491, 489, 27},
        {0, 28, 6, 1800, 0, 0, 20, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " " << c.ccw << ".." << c.cw);
        TY_GEO_SEARCH_PARAMETERS params;
        params.rotation_ccw_limit = c.ccw;
        params.rotation_cw_limit = c.cw;
        ScaledReferencePattern s;
        s.setup(c.level, 1.0f, reaching(c.fx, c.fy), GeoRectangularROI(0, 0, 20, 20), params, c.limit);
        EXPECT_EQ(s.rotation_step, c.step);
        EXPECT_EQ(s.rotation_start, c.start);
        EXPECT_EQ(s.rotation_stop, c.stop);
        EXPECT_EQ(s.ccw_limit, c.ccwLimit);
        EXPECT_EQ(s.cw_limit, c.cwLimit);
        EXPECT_EQ(s.countRotationSteps(), c.steps);
    }
}

TEST(ReferencePatternTest, ScalesAroundOneAndScaledSizesRoundUp)
{
    TY_GEO_SEARCH_PARAMETERS params;
    ReferencePattern single;
    single.setupScales(0, reaching(20, 0), GeoRectangularROI(0, 0, 20, 10), params, 1800);
    EXPECT_EQ(single.scale_count, 1);
    // Corners are inclusive, so 0 to 20 makes 21 columns.
    EXPECT_EQ(single.getBasePattern().width, 21);

    // Farthest point 20: scale step 0.1.
    params.scaling_enabled = 1;
    params.min_scaling_factor = 0.9f;
    params.max_scaling_factor = 1.1f;
    ReferencePattern three;
    three.setupScales(0, reaching(20, 0), GeoRectangularROI(0, 0, 20, 10), params, 1800);
    ASSERT_EQ(three.scale_count, 3);
    EXPECT_EQ(three.base_scale_index, 1);
    EXPECT_FLOAT_EQ(three.getScaledPattern(0).scale, 0.9f);
    EXPECT_FLOAT_EQ(three.getScaledPattern(2).scale, 1.1f);
    EXPECT_EQ(three.getScaledPattern(2).width, 24);  // 23.1 rounded up
    EXPECT_EQ(three.getIndexOfNearestScale(1.04f), 1);
    // 10000 lies outside the three scales, so a caller must check the result before using it as an
    // index.
    EXPECT_EQ(three.getIndexOfNearestScale(20.0f), 10000);

    ScaledReferencePattern quarter;
    quarter.setup(0, 1.25f, reaching(20, 0), GeoRectangularROI(0, 0, 20, 10), params, 1800);
    // 21 * 1.25 = 26.25, rounded up.
    EXPECT_EQ(quarter.width, 27);
}

TEST(ReferencePatternTest, CopyingIsRefusedWithAMessage)
{
    ReferencePattern a;
    a.edges = reaching(3, 4);
    // The capture has to exist before the copy, since the constructor already prints.
    ConsoleCapture console;
    ReferencePattern b(a);
    EXPECT_TRUE(b.edges.empty());
    b = a;
    EXPECT_TRUE(b.edges.empty());
    EXPECT_EQ(console.text(), "Error: Unexpected call to ReferencePattern copy constructor\n"
                              "Error: Unexpected call to ReferencePattern assignment operator\n");
}

using ReferencePatternPyramidTest = GeoToolsFixture;

TEST_F(ReferencePatternPyramidTest, PatternRectangleSetsTheTopLevel)
{
    // The shorter side decides: level 1 needs 10 pixels and each further level twice as many, so
    // 320 reaches level 6 but 319 only 5.
    const struct {
        uint32_t w, h;
        int top;
        int status;
    } cases[] = {{10, 10, 1, 0}, {20, 19, 1, 0}, {320, 320, 6, 0}, {320, 319, 5, 0}, {9, 100, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TY_GEO_SEARCH_PARAMETERS params;
        params.pattern_roi.initialize(100, 50, 100 + c.w - 1, 50 + c.h - 1);
        ReferencePatternPyramid pyramid(params, *tools);
        EXPECT_EQ(pyramid.m_top_level, c.top);
        EXPECT_EQ(pyramid.m_status, c.status);
        EXPECT_EQ(pyramid.m_valid, c.status == 0);
    }
}

}  // namespace reference_pattern_pyramid_test
}  // namespace lmsx::test
