// The edge tool: the filtering of the line route's marks on small tables of
// marks; edges found at known sub-pixel positions on synthetic ramps along
// a straight line and along an arc, through the simulated engine; the
// settings clamps, the result queries and what a failed reload leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineToolTestSupport.h"
#include "tools/inspection/EdgeTool.h"

namespace lmsx {
namespace edge_tool_test {

// Marks in, the marks left after the filter and the edges reported.
struct MarkCase {
    const char* what;
    std::vector<int32_t> marks;
    int32_t minEdgeWidth;
    int32_t edgeType;
    std::vector<int32_t> left;
    std::vector<float> xs;  // reported positions (start 0, step 1)
};

TEST(LineStatsEdgeTest, FiltersMarksByDistanceAndPolarity)
{
    const MarkCase cases[] = {
        {"two edges far apart", {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}, 2, EDGE_ANY,
         {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}, {3, 7}},
        {"opposite edges closer than the width are both dropped", {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0}, 3, EDGE_ANY,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"a run of one polarity keeps its first", {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0}, 2, EDGE_ANY,
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {3}},
        {"an edge too close to the end is dropped", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, 0}, 3, EDGE_ANY,
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {3}},
        {"an edge too close to the start is ignored", {0, -1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 3, EDGE_ANY,
         {0, -1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {5}},
        {"a mark of 2 lies half a position further", {0, 0, 0, 2, 0, 0, 0, -2, 0, 0, 0, 0}, 2, EDGE_ANY,
         {0, 0, 0, 2, 0, 0, 0, -2, 0, 0, 0, 0}, {3.5f, 7.5f}},
        {"dark to bright only", {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}, 2, EDGE_DARK_TO_BRIGHT,
         {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}, {3}},
        {"bright to dark only", {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}, 2, EDGE_BRIGHT_TO_DARK,
         {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}, {7}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> marks = c.marks;
        LineEdgeScan scan{marks.data(), static_cast<int32_t>(marks.size()), c.minEdgeWidth, 1, c.edgeType, 0, 0,
                          0.0f, 5.0f, 1.0f, 0.0f};
        float stats[LINE_STATS_COUNT] = {};
        std::vector<TY_EDGE_ELEMENT> edges;
        lineStatsEdge(scan, stats, edges);
        EXPECT_EQ(marks, c.left);
        ASSERT_EQ(edges.size(), c.xs.size());
        for (size_t i = 0; i < edges.size(); ++i) {
            EXPECT_FLOAT_EQ(edges[i].x, c.xs[i]);
            EXPECT_FLOAT_EQ(edges[i].y, 5.0f);
        }
        EXPECT_EQ(stats[2], static_cast<float>(edges.size()));
        EXPECT_EQ(stats[0] + stats[1], stats[2]);
    }
}

TEST(LineStatsEdgeTest, AReversedLineCountsBackFromTheStart)
{
    std::vector<int32_t> marks = {0, 0, 0, -1, 0, 0, 0, 0};
    LineEdgeScan scan{marks.data(), 8, 1, 2, EDGE_ANY, 40, 1, 100.0f, 50.0f, 0.5f, 0.0f};
    float stats[LINE_STATS_COUNT] = {};
    std::vector<TY_EDGE_ELEMENT> edges;
    lineStatsEdge(scan, stats, edges);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].polarity, -1);
    EXPECT_FLOAT_EQ(edges[0].x, 98.5f);
    EXPECT_EQ(stats[0], 1.0f);
    EXPECT_EQ(stats[12], 40.0f);
}

TEST(EdgeToolFilterTest, WindowLengths)
{
    const int32_t expected[] = {0, 3, 7, 11, 15, 19, 0};
    for (int32_t type = 0; type <= 6; ++type)
        EXPECT_EQ(EdgeTool::FilterLength(type), expected[type]) << type;
}

class EdgeToolTest : public inspection_test_support::EngineToolTest {
protected:
    // Level 40 left of x0 and 200 right of it, with a linear ramp four
    // pixels wide centred on x0 (pixel centres at .5): the level 120 lies at x0.
    void drawVerticalEdge(double x0, bool rising)
    {
        for (int x = 0; x < kW; ++x) {
            const double t = std::clamp((x + 0.5 - x0) / 4.0 + 0.5, 0.0, 1.0);
            const double v = rising ? 40.0 + 160.0 * t : 200.0 - 160.0 * t;
            for (int y = 0; y < kH; ++y)
                images.gray.pixels[y * kW + x] = static_cast<unsigned char>(std::lround(v));
        }
        showPicture();
    }

    // An arc tool on the circle of radius 100 about (cx, 240), from start to stop degrees.
    std::unique_ptr<EdgeTool> makeArcTool(float cx, float start, float stop)
    {
        auto tool = makeTool();
        TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
        p.region_type = EDGE_REGION_ARC;
        p.center_x = cx;
        p.center_y = 240;
        p.x_axle = 200;
        p.y_axle = 200;
        p.start_angle = start;
        p.stop_angle = stop;
        return tool;
    }

    std::unique_ptr<EdgeTool> makeTool()
    {
        auto tool = std::make_unique<EdgeTool>("edge");
        TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
        p.detection_type = EDGE_DETECT_ABSOLUTE;
        p.detection_value = 120;
        p.roi_width = 5;
        p.sample_rate = 4;
        return tool;
    }
};

TEST_F(EdgeToolTest, LineRouteFindsARampAtItsSubPixelPosition)
{
    for (double x0 : {300.0, 300.25, 300.5, 300.75}) {
        SCOPED_TRACE(x0);
        drawVerticalEdge(x0, true);
        auto tool = makeTool();
        TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
        p.start_point = Point{200, 240};
        p.end_point = Point{400, 240};
        ASSERT_EQ(tool->initialize(), 1);
        ASSERT_EQ(tool->execute(&p.trans_rot), 1);
        const TY_EDGE_TOOL_RESULTS& r = *tool->GetResultsPtr();
        ASSERT_EQ(r.total_edge_count, 1);
        EXPECT_EQ(r.dark_to_bright_edge_count, 1);
        ASSERT_EQ(r.edge_locations.size(), 1u);
        EXPECT_EQ(r.edge_locations[0].polarity, 1);
        EXPECT_NEAR(r.edge_locations[0].x, x0, 0.3);
        EXPECT_NEAR(r.edge_locations[0].y, 240.0, 0.3);
        EXPECT_FALSE(r.line_profile.empty());
    }
}

TEST_F(EdgeToolTest, ArcRouteFindsBothCrossingsOfARamp)
{
    // A circle of radius 100 about (320, 240) from -60 to 60 degrees crosses
    // the edge at x0 twice, at y = 240 -+ sqrt(100^2 - (x0 - 320)^2). The
    // engine reads integer coordinates as pixel centres, so the ramp's middle
    // lies at x0 - 0.5 for it; arc edges lie on samples (a quarter pixel
    // apart along the arc), at the first sample past the crossing.
    const double shifts[] = {380.0, 380.25, 380.5, 380.75, 381.0};
    std::vector<float> rising;
    std::vector<float> falling;
    for (double x0 : shifts) {
        SCOPED_TRACE(x0);
        drawVerticalEdge(x0, true);
        auto tool = makeArcTool(320, -60, 60);
        TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
        ASSERT_EQ(tool->initialize(), 1);
        ASSERT_EQ(tool->execute(&p.trans_rot), 1);
        const TY_EDGE_TOOL_RESULTS& r = *tool->GetResultsPtr();
        ASSERT_EQ(r.total_edge_count, 2);
        EXPECT_EQ(r.dark_to_bright_edge_count, 1);
        EXPECT_EQ(r.bright_to_dark_edge_count, 1);
        const double dy = std::sqrt(100.0 * 100.0 - (x0 - 320.0) * (x0 - 320.0));
        for (const TY_EDGE_ELEMENT& e : r.edge_locations) {
            EXPECT_NEAR(e.x, x0 - 0.5, 0.35);
            EXPECT_NEAR(std::fabs(e.y - 240.0), dy, 1.0);
            // Rounded to hundredths.
            EXPECT_FLOAT_EQ(e.x, static_cast<float>(std::round(e.x * 100.0) / 100.0));
            (e.polarity > 0 ? rising : falling).push_back(e.x);
        }
        EXPECT_EQ(r.delta_x, 0.0f);
        EXPECT_EQ(r.delta_y, 0.0f);
    }
    for (const std::vector<float>* xs : {&rising, &falling}) {
        ASSERT_EQ(xs->size(), std::size(shifts));
        EXPECT_TRUE(std::is_sorted(xs->begin(), xs->end()));
        EXPECT_NEAR(xs->back() - xs->front(), 1.0, 0.25);
    }
}

TEST_F(EdgeToolTest, ArcRouteFollowsTheTransform)
{
    drawVerticalEdge(400.0, true);
    auto tool = makeArcTool(300, -60, 60);
    ASSERT_EQ(tool->initialize(), 1);
    TY_TRANS_ROT_DATA shift;
    shift.translation_x = 20;  // the circle's centre moves to (320, 240)
    ASSERT_EQ(tool->execute(&shift), 1);
    ASSERT_EQ(tool->GetResultsPtr()->total_edge_count, 2);
    for (const TY_EDGE_ELEMENT& e : tool->GetResultsPtr()->edge_locations)
        EXPECT_NEAR(std::fabs(e.y - 240.0), std::sqrt(100.0 * 100.0 - 80.0 * 80.0), 1.0);
    // reload_FPGA loads the unmoved points again; the tool stays ready.
    tool->reload_FPGA();
    EXPECT_TRUE(tool->is_initialized());
}

// The fault: a reload that found no room left the last run's results
// answering, although the tool can no longer run.
TEST_F(EdgeToolTest, AFailedReloadLeavesNoResultToAnswer)
{
    drawVerticalEdge(380.0, true);
    auto tool = makeArcTool(320, -60, 60);
    TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
    ASSERT_EQ(tool->initialize(), 1);
    ASSERT_EQ(tool->execute(&p.trans_rot), 1);
    int count = 0;
    ASSERT_TRUE(tool->GetResult(TR_RESULT_TOTAL_EDGE_COUNT, count, 0));
    ASSERT_EQ(count, 2);

    // Other tools' reloads have taken the whole template area.
    std::vector<uint8_t> block(1u << 20);
    for (uint32_t size = static_cast<uint32_t>(block.size()); size >= 4; size /= 2) {
        while (hal->createTemplate(block.data(), size, 0) != 0) {
        }
    }
    testing::internal::CaptureStdout();
    tool->reload_FPGA();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to load the FPGA HW Assist Memory"),
              std::string::npos);
    EXPECT_FALSE(tool->is_initialized());

    int value = -1;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_SUCCESS, value, 0));
    EXPECT_EQ(value, 0);
    for (const TY_COMM_TOOL_TOOL_DATA_ID id : {TR_RESULT_TOTAL_EDGE_COUNT, TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT,
                                               TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT})
        EXPECT_FALSE(tool->GetResult(id, value, 0)) << id;
    int size = -1;
    EXPECT_TRUE(tool->GetArraySize(TR_RESULT_EDGE_LOCATIONS, size));
    EXPECT_EQ(size, 0);
    Point location;
    TY_TRANS_ROT_DATA* trans = nullptr;
    EXPECT_EQ(tool->GetMeasureLocation(location, 1, trans, false), 1);
    EXPECT_EQ(tool->execute(&p.trans_rot), 0);
}

TEST_F(EdgeToolTest, EachArcRunIsPlacedAndCheckedAtItsOwnTransform)
{
    // One tool, runs in turn: the field of view is checked at the moved arc,
    // and a run at the taught place after a moved one measures there.
    drawVerticalEdge(390.0, true);
    auto tool = makeArcTool(300, -60, 60);
    ASSERT_EQ(tool->initialize(), 1);
    struct Run {
        const char* what;
        double shiftX;
        int ok;
        double centreX;  // of the circle the edges lie on
    };
    const Run runs[] = {
        {"moved by 20", 20, 1, 320},
        {"moved out of the image on the right", 300, 0, 0},
        {"moved out of the image on the left", -400, 0, 0},
        {"at its taught place", 0, 1, 300},
        {"moved by 20 again", 20, 1, 320},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        TY_TRANS_ROT_DATA shift;
        shift.translation_x = run.shiftX;
        ASSERT_EQ(tool->execute(&shift), run.ok);
        const TY_EDGE_TOOL_RESULTS& r = *tool->GetResultsPtr();
        EXPECT_EQ(r.success, run.ok);
        if (run.ok == 0) {
            EXPECT_EQ(r.total_edge_count, 0);
            continue;
        }
        ASSERT_EQ(r.total_edge_count, 2);
        // On the edge (the engine's pixel centres put it at 389.5) and on the circle.
        for (const TY_EDGE_ELEMENT& e : r.edge_locations) {
            EXPECT_NEAR(e.x, 389.5, 0.5);
            EXPECT_NEAR(std::hypot(e.x - run.centreX, e.y - 240.0), 100.0, 0.5);
        }
    }
}

TEST_F(EdgeToolTest, EdgeStrengthReportsTheLargerMagnitude)
{
    drawVerticalEdge(300.0, false);
    auto tool = makeArcTool(320, 120, 240);
    TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
    p.detection_type = EDGE_DETECT_STRENGTH;
    p.detection_value = 20;
    ASSERT_EQ(tool->initialize(), 1);
    ASSERT_EQ(tool->execute(&p.trans_rot), 1);
    const TY_EDGE_TOOL_RESULTS& r = *tool->GetResultsPtr();
    ASSERT_FALSE(r.edge_strength_profile.empty());
    int32_t largest = 0;
    for (int16_t v : r.edge_strength_profile)
        largest = std::max<int32_t>(largest, std::abs(v));
    EXPECT_EQ(r.max_edge_strength, largest);
    EXPECT_GT(r.max_edge_strength, 20);
    EXPECT_EQ(r.edge_profile.size(), r.edge_strength_profile.size());
}

TEST_F(EdgeToolTest, SampleRateClampsAndResultQueries)
{
    struct Case {
        uint8_t given, used;
    };
    for (const Case c : {Case{0, 1}, Case{9, 4}, Case{3, 3}}) {
        auto tool = makeTool();
        tool->GetParamsPtr()->sample_rate = c.given;
        tool->GetParamsPtr()->end_point = Point{100, 100};
        tool->initialize();
        EXPECT_EQ(tool->GetParamsPtr()->sample_rate, c.used);
    }

    auto tool = makeTool();
    int value = -1;
    // Before a good run only success answers.
    EXPECT_TRUE(tool->GetResult(TR_RESULT_SUCCESS, value, 0));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(tool->GetResult(TR_RESULT_TOTAL_EDGE_COUNT, value, 0));
    TY_TRANS_ROT_DATA identity;
    EXPECT_EQ(tool->execute(&identity), 0);  // not initialised

    drawVerticalEdge(300.0, true);
    TY_EDGE_TOOL_PARAMS& p = *tool->GetParamsPtr();
    p.start_point = Point{200, 240};
    p.end_point = Point{400, 240};
    ASSERT_EQ(tool->initialize(), 1);
    ASSERT_EQ(tool->execute(&identity), 1);
    int size = -1;
    EXPECT_TRUE(tool->GetArraySize(TR_RESULT_EDGE_LOCATIONS, size));
    EXPECT_EQ(size, 1);
    EXPECT_FALSE(tool->GetArraySize(TR_RESULT_TOTAL_EDGE_COUNT, size));
    tagFPOINT point;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_EDGE_LOCATIONS, point, 0, false));
    EXPECT_FALSE(tool->GetResult(TR_RESULT_EDGE_LOCATIONS, point, 1, false));
    EXPECT_FALSE(tool->GetResult(TR_RESULT_EDGE_LOCATIONS, point, -1, false));
    Point location;
    TY_TRANS_ROT_DATA* trans = &identity;
    EXPECT_EQ(tool->GetMeasureLocation(location, 1, trans, false), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(location.x), point.x);
    EXPECT_EQ(trans, nullptr);
    EXPECT_EQ(tool->GetMeasureLocation(location, 0, trans, false), 1);
    EXPECT_EQ(tool->GetMeasureLocation(location, 2, trans, false), 1);
    EXPECT_EQ(location.x, 0.0);
    float ms = -1;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_EXECUTION_TIME, ms, 0, false));
    EXPECT_FLOAT_EQ(ms, static_cast<float>(tool->GetResultsPtr()->execution_time / 10.0));
}

}  // namespace edge_tool_test
}  // namespace lmsx
