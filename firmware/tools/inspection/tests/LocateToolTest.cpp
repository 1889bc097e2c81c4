// The locate tool: first edge and its angle on synthetic scenes, the
// separation rules, the exported relocation and the result lookups.
#include <gtest/gtest.h>

#include <cmath>

#include "LineScanTestSupport.h"
#include "tools/inspection/LocateTool.h"

namespace lmsx {
namespace locate_tool_test {

using test::line_scan_support::LineScanTest;
using test::line_scan_support::transRot;

constexpr double kDegrees = 3.14159265358979 / 180.0;

TY_LOCATE_TOOL_PARAMS lineParams(double x0, double y0, double x1, double y1)
{
    TY_LOCATE_TOOL_PARAMS p;
    p.start_point = Point{x0, y0};
    p.end_point = Point{x1, y1};
    p.roi_width = 5;
    p.sample_rate = 1;
    p.detection_type = LOCATE_DETECT_ABSOLUTE;
    p.detection_value = 120;
    p.edge_type = LOCATE_EDGE_DARK_TO_BRIGHT;
    p.min_edge_width = 1;
    return p;
}

using LocateToolTest = LineScanTest;

TEST_F(LocateToolTest, FindsAnEdgeAndItsAngle)
{
    for (const double theta : {0.0, 6.0, -9.0, 14.0}) {
        SCOPED_TRACE(theta);
        // Bright on the side of (cos, sin) of a line through (320.3, 240)
        // turned by theta from the vertical.
        const double c = std::cos(theta * kDegrees);
        const double s = std::sin(theta * kDegrees);
        paint([&](double x, double y) { return (x - 320.3) * c + (y - 240) * s > 0; });
        LocateTool tool("locate");
        TY_LOCATE_TOOL_PARAMS p = lineParams(200, 240, 440, 240);
        p.roi_width = 21;
        p.enable_rotation = 1;
        p.sample_rate = 2;
        p.reference_point = Point{300, 240};
        p.reference_angle = 90.0f;
        ASSERT_EQ(tool.initialize(p), 1);
        ASSERT_EQ(tool.execute(const_cast<TY_TRANS_ROT_DATA*>(&IDENTITY_TRANS_ROT)), 1);
        const TY_LOCATE_TOOL_RESULTS& r = *tool.get_results_ptr();
        // The summed profile crosses at the edge, within the sampling.
        EXPECT_NEAR(r.edge_location_point.x, 320.3, 0.6);
        EXPECT_NEAR(r.edge_location_point.y, 240.0, 1e-6);
        EXPECT_NEAR(r.trans_rot.translation_x, 20.3, 0.6);
        EXPECT_DOUBLE_EQ(r.trans_rot.rotation_origin_x, r.edge_location_point.x);
        EXPECT_NEAR(r.trans_rot.rotation_in_degrees, theta, 0.5);
        EXPECT_NEAR(r.trans_rot.cos_of_rotation, std::cos(r.trans_rot.rotation_in_degrees * kDegrees), 1e-4);
        EXPECT_NEAR(r.delta_x, 0.5f, 1e-6);
        // Eleven rows, then the summed profile.
        EXPECT_EQ(tool.edges().size(), 12u);
    }
}

TEST_F(LocateToolTest, SeparationRulesAndPolarity)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> bright;  // x ranges
        int32_t minEdgeWidth;
        int32_t edgeType;
        bool found;
        double x;
    };
    const Case cases[] = {
        {"S = 1 finds an edge 3 samples in", {{103, 700}}, 1, LOCATE_EDGE_DARK_TO_BRIGHT, true, 103},
        {"S = 5 ignores it", {{103, 700}}, 5, LOCATE_EDGE_DARK_TO_BRIGHT, false, 0},
        {"S = 5, an edge at 7 after a mark at 3", {{103, 104}, {107, 700}}, 5, LOCATE_EDGE_DARK_TO_BRIGHT, false, 0},
        {"S = 5 takes an edge far from the start", {{120, 700}}, 5, LOCATE_EDGE_DARK_TO_BRIGHT, true, 120},
        {"two transitions 3 apart are both dropped", {{120, 123}}, 5, LOCATE_EDGE_ANY, false, 0},
        {"a bright-to-dark edge", {{0, 130}}, 1, LOCATE_EDGE_BRIGHT_TO_DARK, true, 130},
        {"the wrong polarity is not taken", {{0, 130}}, 1, LOCATE_EDGE_DARK_TO_BRIGHT, false, 0},
        {"edge type 3 never finds an edge", {{120, 700}}, 1, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint([&](double x, double) {
            for (auto [from, to] : c.bright) {
                if (x >= from - 0.5 && x < to - 0.5) {
                    return true;
                }
            }
            return false;
        });
        LocateTool tool("locate");
        TY_LOCATE_TOOL_PARAMS p = lineParams(100, 200, 300, 200);
        p.min_edge_width = c.minEdgeWidth;
        p.edge_type = c.edgeType;
        ASSERT_EQ(tool.initialize(p), 1);
        EXPECT_EQ(tool.execute(nullptr), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_DOUBLE_EQ(tool.get_results_ptr()->edge_location_point.x, c.x);
        }
    }
}

TEST_F(LocateToolTest, ALineTaughtBackwardsFindsTheFirstEdgeFromItsStart)
{
    paint([](double x, double) { return x >= 299.5 && x < 399.5; });
    LocateTool tool("locate");
    TY_LOCATE_TOOL_PARAMS p = lineParams(450, 200, 250, 200);
    ASSERT_EQ(tool.initialize(p), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    EXPECT_DOUBLE_EQ(tool.get_results_ptr()->edge_location_point.x, 399.0);
    p = lineParams(250, 200, 450, 200);
    ASSERT_EQ(tool.initialize(p), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    EXPECT_DOUBLE_EQ(tool.get_results_ptr()->edge_location_point.x, 300.0);
}

TEST_F(LocateToolTest, RowFailuresAndPassedOnRotation)
{
    // The edge covers only the lower rows of the strip: a row without an edge.
    paint([](double x, double y) { return x >= 320 && y > 236; });
    LocateTool tool("locate");
    TY_LOCATE_TOOL_PARAMS p = lineParams(200, 240, 440, 240);
    p.roi_width = 21;
    p.enable_rotation = 1;
    ASSERT_EQ(tool.initialize(p), 1);
    EXPECT_EQ(tool.execute(nullptr), 0);
    float angle = 0.0f;
    std::vector<TY_EDGE_ELEMENT> edges = tool.edges();
    EXPECT_EQ(tool.calculate_angle(&edges, &angle), 1);  // the results were reset

    std::vector<TY_EDGE_ELEMENT> rows{{1, 10, 0}, {-1, 10, 2}, {1, 10, 4}, {1, 0, 0}};
    EXPECT_EQ(tool.calculate_angle(&rows, &angle), 2);
    rows[1].polarity = 0;
    EXPECT_EQ(tool.calculate_angle(&rows, &angle), 5);
    rows[1].polarity = 1;
    rows[2].polarity = 0;
    EXPECT_EQ(tool.calculate_angle(&rows, &angle), 1);
    // A vertical column of points fits against y: 90 degrees.
    rows = {{1, 10, 0}, {1, 10, 2}, {1, 10, 4}, {1, 10, 6}, {1, 0, 0}};
    ASSERT_EQ(tool.calculate_angle(&rows, &angle), 0);
    EXPECT_FLOAT_EQ(angle, 90.0f);

    // Without rotation the tool passes on the rotation of the tool it follows.
    paint([](double x, double) { return x >= 320; });
    p = lineParams(200, 240, 440, 240);
    ASSERT_EQ(tool.initialize(p), 1);
    TY_TRANS_ROT_DATA followed = transRot(0, 0, 200, 240, 12.5f);
    ASSERT_EQ(tool.execute(&followed), 1);
    EXPECT_FLOAT_EQ(tool.get_results_ptr()->trans_rot.rotation_in_degrees, 12.5f);
}

TEST_F(LocateToolTest, ARotationOfNinetyDegreesFromTheTaughtAngleIsRejected)
{
    // A 45 degree edge (x = y + 80.5 in every row) crossed by a horizontal
    // line: 0 and 240 grey with threshold 165 put each row's edge exactly
    // half a pixel before its bright pixel, so the fitted angle is exactly 45
    // and the rotation exactly 45 minus the taught angle.
    paint([](double x, double y) { return x - y > 80.0; }, 0, 240);
    struct Case {
        float referenceAngle;
        bool found;
    };
    const Case cases[] = {{-45.0f, false}, {-44.0f, true}, {135.0f, false}, {134.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referenceAngle);
        LocateTool tool("locate");
        TY_LOCATE_TOOL_PARAMS p = lineParams(200, 240, 440, 240);
        p.roi_width = 21;
        p.enable_rotation = 1;
        p.detection_value = 165;
        p.reference_angle = c.referenceAngle;
        ASSERT_EQ(tool.initialize(p), 1);
        EXPECT_EQ(tool.execute(nullptr), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_FLOAT_EQ(tool.get_results_ptr()->trans_rot.rotation_in_degrees, 45.0f - c.referenceAngle);
        }
    }
}

TEST_F(LocateToolTest, ResultLookups)
{
    LocateTool tool("locate");
    int success = -1;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, success, 0));
    EXPECT_EQ(success, 0);
    float value = 0.0f;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_ROTATION, value, 0, false));
    Point point;
    TY_TRANS_ROT_DATA* used = nullptr;
    EXPECT_EQ(tool.GetMeasureLocation(point, 0, used, false), 1);
    EXPECT_EQ(tool.GetRelativeTransRotPtr(used), 1);

    paint([](double x, double) { return x >= 319.5; });
    TY_LOCATE_TOOL_PARAMS p = lineParams(200, 240, 440, 240);
    p.reference_point = Point{300, 240};
    ASSERT_EQ(tool.initialize(p), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    tagFPOINT location;
    ASSERT_TRUE(tool.GetResult(TR_RESULT_EDGE_LOCATION_POINT, location, 0, false));
    EXPECT_FLOAT_EQ(location.x, 320.0f);
    ASSERT_TRUE(tool.GetResult(TR_RESULT_EDGE_OFFSET_POINT, location, 0, false));
    EXPECT_FLOAT_EQ(location.x, 20.0f);
    EXPECT_EQ(tool.GetMeasureLocation(point, 0, used, true), 0);
    EXPECT_DOUBLE_EQ(point.x, 300.0);
    EXPECT_EQ(tool.GetRelativeTransRotPtr(used), 0);
    EXPECT_EQ(used, &tool.get_results_ptr()->trans_rot);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tool.GetResult(TR_RESULT_AVERAGE, value, 0, false));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR LocateTool::GetResult() - Invalid float result id: 8"),
              std::string::npos);
}

}  // namespace locate_tool_test
}  // namespace lmsx
