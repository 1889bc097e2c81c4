// The geometric find end to end: a shape taught from a drawn scene is found
// in scenes drawn with the shape moved, turned and scaled.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/pattern/GeoTool.h"
#include "tools/pattern/tests/GeoTestSupport.h"

namespace lmsx::test {
namespace geo_tool_find_test {

using namespace geo_support;

// Teaches a GeoTool the drawn shape at this position, then draws new scenes and compares what
// execute reports with the poses they were drawn from. Each test follows the same order: teach,
// show a scene, execute, then read the results through get_results_ptr. The scenes vary pose,
// number of shapes, clutter, occlusion and scale. The whole suite runs twice, with and without the
// hardware assists, and both runs must meet the same tolerances.
constexpr int kTeachX = 320;
constexpr int kTeachY = 240;

class GeoToolFindTest : public GeoFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The base set-up comes first because setUpFacade already uses the simulated device; it
        // fits the assists there before it creates the CamHal instance.
        GeoFixture::SetUp();
        setUpFacade(GetParam());
    }
    // Teaches the shape drawn upright at the teach position.
    void teach(GeoTool& tool, TY_GEO_TOOL_PARAMS params)
    {
        show(render(Scene{{Pose{kTeachX, kTeachY, 0.0}}, {}, {}}));
        // A fatal failure in a helper leaves only the helper, so the calling test goes on; the
        // status in the message tells why teaching failed.
        ASSERT_EQ(tool.initialize(params), 1) << "status " << tool.get_results_ptr()->status_mask;
    }
    // Within one rotation step of the level-0 pattern (the sweep's grid need
    // not hold the true angle) and two pixels.
    void expectMatch(const GEO_MATCH_POINT& m, const Pose& p, float resolution, double steps = 1.5)
    {
        EXPECT_NEAR(m.x, p.x, 2.0);
        EXPECT_NEAR(m.y, p.y, 2.0);
        // The difference is folded, so a match at -180 for a shape drawn at 179 counts as one
        // degree off and not 359. The tolerance follows the resolution the tool itself reports.
        EXPECT_NEAR(angleDifference(m.angle, p.degrees), 0.0, steps * resolution);
        EXPECT_NEAR(m.scale, p.scale, 0.05);
    }
};

TEST_P(GeoToolFindTest, FindsTheShapeMovedAndTurnedOverTheWholeTurn)
{
    GeoTool tool("geo");
    teach(tool, teachParams(kTeachX, kTeachY));
    // Covers the taught pose itself, both turning senses and 179 degrees, next to the wrap of the
    // -180 to 180 search range.
    const Pose poses[] = {
        {320, 240, 0.0}, {201, 143, 17.0}, {455, 330, 90.0}, {150, 360, -135.0}, {500, 120, 179.0}, {388, 262, -61.5},
    };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(testing::Message() << pose.x << "," << pose.y << " " << pose.degrees);
        show(render(Scene{{pose}, {}, {}}));
        ASSERT_EQ(tool.execute(nullptr), 1) << "status " << tool.get_results_ptr()->status_mask;
        const TY_GEO_TOOL_RESULTS& r = *tool.get_results_ptr();
        // Fatal, because the lines below index the first match.
        ASSERT_EQ(r.match_count, 1);
        expectMatch(r.matches[0], pose, r.angular_resolution);
        EXPECT_GE(r.matches[0].percent, 80.0f);
        // The reported transform turns about the match position, so both must agree.
        EXPECT_NEAR(r.relative_trans_rot.rotation_origin_x, r.matches[0].x, 1e-3);
        EXPECT_EQ(r.local_minima_used == 0 || r.local_minima_used == 1, true);
    }
}

TEST_P(GeoToolFindTest, CountsSeveralInstancesInReadingOrder)
{
    GeoTool tool("geo");
    TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
    params.search_type = GEO_SEARCH_COUNT;
    // A count of zero does not limit the search here: all four shapes are expected back.
    params.search_count = 0;
    teach(tool, params);
    // Listed in the order the tool must report them, so match i is compared with pose i.
    const std::vector<Pose> poses = {{110, 100, 30.0}, {400, 110, -80.0}, {260, 300, 150.0}, {520, 380, 5.0}};
    show(render(Scene{poses, {}, {}}));
    ASSERT_EQ(tool.execute(nullptr), 1);
    const TY_GEO_TOOL_RESULTS& r = *tool.get_results_ptr();
    ASSERT_EQ(r.match_count, 4);
    // Reading order: the two upper ones left to right, then the lower ones.
    for (size_t i = 0; i < poses.size(); ++i) {
        SCOPED_TRACE(i);
        expectMatch(r.matches[i], poses[i], r.angular_resolution);
    }
}

TEST_P(GeoToolFindTest, ClutterDoesNotMoveTheMatchAndAnEmptySceneFindsNothing)
{
    GeoTool tool("geo");
    teach(tool, teachParams(kTeachX, kTeachY));
    const Pose pose{300, 200, 40.0};
    // The three rectangles stay clear of the shape, whose outline lies within 40 pixels of (300,
    // 200), so they add edges elsewhere without hiding any of its own.
    Scene scene{{pose}, {{20, 20, 60, 90}, {500, 300, 600, 330}, {100, 380, 110, 460}}, {}};
    show(render(scene));
    ASSERT_EQ(tool.execute(nullptr), 1);
    expectMatch(tool.get_results_ptr()->matches[0], pose, tool.get_results_ptr()->angular_resolution);

    show(render(Scene{{}, {{20, 20, 60, 90}}, {}}));
    EXPECT_EQ(tool.execute(nullptr), 0);
    // The same tool found a match just before, so this also shows that the old count does not
    // survive a failed find.
    EXPECT_EQ(tool.get_results_ptr()->match_count, 0);
}

TEST_P(GeoToolFindTest, MissingAndExtraEdgesAreCountedAndRejectOnlyWhenAsked)
{
    const Pose pose{300, 220, 0.0};
    // Hiding the right end of the bar loses a run of its top, right and
    // bottom edges and makes a new edge across the bar inside the outline.
    const Scene occluded{{pose}, {}, {{318, 190, 340, 218}}};
    // Setting a flag to 1 makes the tool reject: the scene is found with both at 0 and refused as
    // soon as either is 1.
    const struct {
        int allowMissing;
        int allowExtra;
        bool found;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "missing " << c.allowMissing << " extra " << c.allowExtra);
        GeoTool tool("geo");
        TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
        // The first case passes at this level, so the refusals in the other two come from the
        // flags and not from the score.
        params.acceptance_level = 70;
        params.allow_missing_edges = c.allowMissing;
        params.allow_extra_edge = c.allowExtra;
        teach(tool, params);
        show(render(occluded));
        ASSERT_EQ(tool.execute(nullptr), c.found ? 1 : 0);
        if (!c.found) {
            continue;
        }
        const TY_GEO_TOOL_RESULTS& r = *tool.get_results_ptr();
        // The lost edges pull the fit by up to two steps.
        expectMatch(r.matches[0], pose, r.angular_resolution, 2.0);
        EXPECT_LT(r.matches[0].percent, 100.0f);
        EXPECT_GE(r.matches[0].missing_edges, 1);
        EXPECT_GE(r.matches[0].extra_edges, 1);
        EXPECT_EQ(r.missing_edges_total, r.matches[0].missing_edges);
        // Starts at a value no count can have, so a GetResult that reports success without writing
        // would show up.
        int value = -1;
        EXPECT_TRUE(tool.GetResult(TR_RESULT_BEST_MATCH_MISSING_EDGES, value, 0));
        EXPECT_EQ(value, r.matches[0].missing_edges);
        EXPECT_TRUE(tool.GetResult(TR_RESULT_MATCH_EXTRA_EDGES, value, 0));
        EXPECT_EQ(value, r.matches[0].extra_edges);
    }
    // The unoccluded shape has neither.
    GeoTool tool("geo");
    teach(tool, teachParams(kTeachX, kTeachY));
    show(render(Scene{{pose}, {}, {}}));
    ASSERT_EQ(tool.execute(nullptr), 1);
    EXPECT_EQ(tool.get_results_ptr()->matches[0].missing_edges, 0);
    EXPECT_EQ(tool.get_results_ptr()->matches[0].extra_edges, 0);
}

TEST_P(GeoToolFindTest, FindsTheScaledShapeWithinTheScaleRange)
{
    GeoTool tool("geo");
    TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
    // Both drawn scales, 1.15 and 0.85, lie inside this range and differ from 1 by more than the
    // 0.05 that expectMatch allows, so a search that ignored scale would fail.
    params.min_scaling_factor = 0.8f;
    params.max_scaling_factor = 1.2f;
    params.rotation_degree_ccw = -45;
    params.rotation_degree_cw = 45;
    teach(tool, params);
    const Pose poses[] = {{250, 200, 10.0, 1.15}, {350, 260, -20.0, 0.85}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.scale);
        show(render(Scene{{pose}, {}, {}}));
        ASSERT_EQ(tool.execute(nullptr), 1);
        expectMatch(tool.get_results_ptr()->matches[0], pose, tool.get_results_ptr()->angular_resolution);
    }
}

// The generator turns the flag into a readable suffix, so a failure shows at once whether it came
// from the Software or the Fpga run.
INSTANTIATE_TEST_SUITE_P(Assists, GeoToolFindTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fpga" : "Software"; });

}  // namespace geo_tool_find_test
}  // namespace lmsx::test
