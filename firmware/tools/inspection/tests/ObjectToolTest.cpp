// The object tool: counts, widths and centres along a line and along an
// arc band, the end-object and width rules, result lookups, and a tool
// that follows a locate tool onto a moved and rotated part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LineScanTestSupport.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/ObjectTool.h"

namespace lmsx {
namespace object_tool_test {

using test::line_scan_support::LineScanTest;
using test::line_scan_support::transRot;

constexpr double kDegrees = 3.14159265358979 / 180.0;

struct Bar {
    double from;  // pixel centres, inclusive
    double to;
};

// Bright vertical bars on a dark ground, whole pixels.
std::function<bool(double, double)> bars(std::vector<Bar> list)
{
    return [list](double x, double) {
        for (const Bar& b : list) {
            if (x >= b.from - 0.5 && x < b.to + 0.5) {
                return true;
            }
        }
        return false;
    };
}

void lineParams(ObjectTool& tool, double x0, double x1, double y, int32_t type, int32_t endObjects)
{
    TY_OBJECT_TOOL_PARAMS& p = *tool.GetParamsPtr();
    p.roi_type = OBJECT_ROI_LINE;
    p.start_point = Point{x0, y};
    p.end_point = Point{x1, y};
    p.roi_width = 5;
    p.sample_rate = 1;
    p.detection_type = 0;
    p.detection_value = 120;
    p.object_type = type;
    p.min_object_width = 2;
    p.max_object_width = 200;
    p.end_objects = endObjects;
}

// Sectors of 20 degrees around (320, 240), bright where |angle| / 20 is even.
bool sectors(double x, double y)
{
    const double a = std::fabs(std::atan2(y - 240, x - 320) / kDegrees);
    return static_cast<int>(a / 20.0) % 2 == 0;
}

// Half an ellipse of radius 100 around (320, 240), any objects 5 to 100 wide.
void arcParams(ObjectTool& tool)
{
    TY_OBJECT_TOOL_PARAMS& p = *tool.GetParamsPtr();
    p.roi_type = OBJECT_ROI_ARC;
    p.ellipse_center_x = 320;
    p.ellipse_center_y = 240;
    p.ellipse_width = 200;
    p.ellipse_height = 200;
    p.start_angle = 10;
    p.stop_angle = 170;
    p.direction_cw = 0;
    p.roi_width = 5;
    p.sample_rate = 1;
    p.detection_type = 0;
    p.detection_value = 120;
    p.object_type = OBJECT_ANY;
    p.min_object_width = 5;
    p.max_object_width = 100;
}

using ObjectToolTest = LineScanTest;

TEST_F(ObjectToolTest, CountsAndMeasuresObjectsAlongALine)
{
    struct Case {
        const char* what;
        std::vector<Bar> bright;
        int32_t type;
        int32_t endObjects;
        int bright_count;
        int dark_count;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {"three bars, any", {{120, 129}, {150, 169}, {200, 204}}, OBJECT_ANY, 0, 3, 2, {10, 20, 20, 30, 5}},
        {"bright only", {{120, 129}, {150, 169}, {200, 204}}, OBJECT_BRIGHT, 0, 3, 0, {10, 20, 5}},
        {"dark only", {{120, 129}, {150, 169}, {200, 204}}, OBJECT_DARK, 0, 0, 2, {20, 30}},
        {"with the ends", {{120, 129}}, OBJECT_ANY, 1, 1, 2, {20, 10, 110}},
        {"no transition, ends on: one dark object", {}, OBJECT_ANY, 1, 0, 1, {140}},
        {"one transition, ends off: nothing", {{150, 400}}, OBJECT_ANY, 0, 0, 0, {}},
        {"one bar narrower than the minimum", {{150, 150}}, OBJECT_ANY, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint(bars(c.bright));
        ObjectTool tool("objects");
        lineParams(tool, 100, 240, 200, c.type, c.endObjects);
        ASSERT_EQ(tool.initialize(), 1);
        ASSERT_EQ(tool.execute(nullptr), 1);
        const TY_OBJECT_TOOL_RESULTS& r = *tool.GetResultsPtr();
        EXPECT_EQ(r.bright_object_count, c.bright_count);
        EXPECT_EQ(r.dark_object_count, c.dark_count);
        EXPECT_EQ(r.total_object_count, c.bright_count + c.dark_count);
        std::vector<float> widths;
        for (const TY_OBJECT_ELEMENT& o : r.objects) {
            widths.push_back(o.width);
            // The centre lies on the line, midway in the object.
            EXPECT_FLOAT_EQ(o.y, 200.0f);
        }
        EXPECT_EQ(widths, c.widths);
        if (c.bright_count == 0) {
            EXPECT_EQ(r.min_bright_object_width, 0.0f);
            EXPECT_EQ(r.max_bright_object_width, 0.0f);
        }
    }
}

TEST_F(ObjectToolTest, CentresAndLookups)
{
    paint(bars({{120, 129}, {150, 169}}));
    ObjectTool tool("objects");
    lineParams(tool, 100, 240, 200, OBJECT_BRIGHT, 0);
    ASSERT_EQ(tool.initialize(), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    const TY_OBJECT_TOOL_RESULTS& r = *tool.GetResultsPtr();
    ASSERT_EQ(r.objects.size(), 2u);
    // Pixels 120..129: from the mark at 120 to the mark at 130.
    EXPECT_FLOAT_EQ(r.objects[0].x, 125.0f);
    EXPECT_FLOAT_EQ(r.objects[1].x, 160.0f);
    EXPECT_FLOAT_EQ(r.min_bright_object_width, 10.0f);
    EXPECT_FLOAT_EQ(r.max_bright_object_width, 20.0f);
    EXPECT_FLOAT_EQ(r.delta_x, 1.0f);

    int size = 0;
    EXPECT_TRUE(tool.GetArraySize(TR_RESULT_OBJECT_LOCATIONS, size));
    EXPECT_EQ(size, 2);
    tagFPOINT point;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_OBJECT_LOCATIONS, point, 1, false));
    EXPECT_FLOAT_EQ(point.x, 160.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tool.GetResult(TR_RESULT_OBJECT_LOCATIONS, point, -1, false));
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tool.GetResult(TR_RESULT_OBJECT_LOCATIONS, point, 2, false));
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    float width = 0.0f;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_OBJECT_WIDTHS, width, 0, false));
    EXPECT_FLOAT_EQ(width, 10.0f);

    Point location;
    TY_TRANS_ROT_DATA* used = nullptr;
    EXPECT_EQ(tool.GetMeasureLocation(location, 1, used, false), 0);
    EXPECT_DOUBLE_EQ(location.x, 125.0);
    EXPECT_EQ(tool.GetMeasureLocation(location, 0, used, false), 1);
    EXPECT_EQ(tool.GetMeasureLocation(location, 3, used, false), 1);

    // A failed scan: every lookup but success answers nothing.
    lineParams(tool, 100, 640, 200, OBJECT_BRIGHT, 0);
    ASSERT_EQ(tool.initialize(), 1);
    EXPECT_EQ(tool.execute(nullptr), 0);
    int count = -1;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, count, 0));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_TOTAL_OBJECT_COUNT, count, 0));
}

TEST_F(ObjectToolTest, EdgeStrengthDetection)
{
    paint(bars({{120, 129}, {150, 169}}));
    ObjectTool tool("objects");
    lineParams(tool, 100, 240, 200, OBJECT_BRIGHT, 0);
    tool.GetParamsPtr()->detection_type = 2;
    tool.GetParamsPtr()->detection_value = 50;
    ASSERT_EQ(tool.initialize(), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    const TY_OBJECT_TOOL_RESULTS& r = *tool.GetResultsPtr();
    EXPECT_EQ(r.bright_object_count, 2);
    ASSERT_EQ(r.objects.size(), 2u);
    EXPECT_NEAR(r.objects[0].width, 10.0f, 1.0f);
    EXPECT_NEAR(r.objects[1].width, 20.0f, 1.0f);
    // A step of 200 grey levels, per row.
    EXPECT_EQ(r.max_edge_strength, 200);
    EXPECT_EQ(r.edge_strength_profile.size(), r.line_profile.size());
}

TEST_F(ObjectToolTest, TransitionsNearTheLineEndsAreTrimmed)
{
    // min width 6 at rate 2: transitions within 8 samples (4 pixels) of an end
    // go.
    paint(bars({{102, 130}, {160, 237}}));
    ObjectTool tool("objects");
    lineParams(tool, 100, 240, 200, OBJECT_ANY, 0);
    tool.GetParamsPtr()->sample_rate = 2;
    tool.GetParamsPtr()->min_object_width = 6;
    ASSERT_EQ(tool.initialize(), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    std::vector<float> widths;
    for (const TY_OBJECT_ELEMENT& o : tool.GetResultsPtr()->objects) {
        widths.push_back(o.width);
    }
    // The rise at 102 and the fall at 238 are trimmed: only the dark gap 131..159
    // stays.
    EXPECT_EQ(widths, (std::vector<float>{29.0f}));
}

TEST_F(ObjectToolTest, ArcBandCountsSectors)
{
    paint(sectors);
    ObjectTool tool("arc");
    arcParams(tool);
    ASSERT_EQ(tool.initialize(), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    const TY_OBJECT_TOOL_RESULTS first = *tool.GetResultsPtr();
    EXPECT_EQ(first.bright_object_count, 3);
    EXPECT_EQ(first.dark_object_count, 4);
    const double arc = 100.0 * 20.0 * kDegrees;
    for (const TY_OBJECT_ELEMENT& o : first.objects) {
        EXPECT_NEAR(o.width, arc, 2.5);
        EXPECT_NEAR(std::hypot(o.x - 320.0, o.y - 240.0), 100.0, 1.5);
    }
    EXPECT_EQ(first.delta_x, 0.0f);

    // Moved by a locating tool, then back at its taught place.
    TY_TRANS_ROT_DATA moved = transRot(30, 10, 320, 240, 10.0f);
    ASSERT_EQ(tool.execute(&moved), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    ASSERT_EQ(tool.GetResultsPtr()->objects.size(), first.objects.size());
    for (size_t i = 0; i < first.objects.size(); ++i) {
        EXPECT_FLOAT_EQ(tool.GetResultsPtr()->objects[i].x, first.objects[i].x);
        EXPECT_FLOAT_EQ(tool.GetResultsPtr()->objects[i].width, first.objects[i].width);
    }
    // After the engine's memory was reloaded the band's points are loaded again.
    tool.reload_FPGA();
    ASSERT_EQ(tool.execute(nullptr), 1);
    EXPECT_EQ(tool.GetResultsPtr()->objects.size(), first.objects.size());

    // Partly outside the field of view: no run, no message.
    TY_TRANS_ROT_DATA away = transRot(250, 0, 0, 0, 0.0f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tool.execute(&away), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed.empty()) << printed;
}

// A reload that finds no room leaves a tool that cannot run: it must not
// keep answering the last run's objects.
TEST_F(ObjectToolTest, AFailedReloadLeavesNoResultToAnswer)
{
    paint(sectors);
    ObjectTool tool("arc");
    arcParams(tool);
    ASSERT_EQ(tool.initialize(), 1);
    ASSERT_EQ(tool.execute(nullptr), 1);
    ASSERT_GT(tool.GetResultsPtr()->objects.size(), 0u);

    // Other tools' reloads have taken the whole template area.
    std::vector<uint8_t> block(1u << 20);
    for (uint32_t size = static_cast<uint32_t>(block.size()); size >= 4; size /= 2) {
        while (hal->createTemplate(block.data(), size, 0) != 0) {
        }
    }
    testing::internal::CaptureStdout();
    tool.reload_FPGA();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to load the FPGA HW"), std::string::npos);

    int value = -1;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, value, 0));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_TOTAL_OBJECT_COUNT, value, 0));
    EXPECT_TRUE(tool.GetResultsPtr()->objects.empty());
    EXPECT_EQ(tool.execute(nullptr), 0);
}

TEST_F(ObjectToolTest, FollowsALocateToolOntoAMovedAndRotatedPart)
{
    // A bright plate 200 x 120 with two dark holes on its long axis, placed
    // by a rotation about its left edge centre and a translation.
    struct Pose {
        double angle;
        double tx;
        double ty;
    };
    auto scene = [this](const Pose& pose) {
        const double c = std::cos(pose.angle * kDegrees);
        const double s = std::sin(pose.angle * kDegrees);
        paint([=](double x, double y) {
            // Back into the plate's frame: origin at the left edge centre (220, 240).
            const double u = x - 220 - pose.tx;
            const double v = y - 240 - pose.ty;
            const double px = u * c + v * s;
            const double py = -u * s + v * c;
            const bool plate = px >= 0 && px < 200 && py > -60 && py < 60;
            const bool hole =
                (px >= 60 && px < 80 && std::fabs(py) < 25) || (px >= 120 && px < 150 && std::fabs(py) < 25);
            return plate && !hole;
        });
    };
    TY_LOCATE_TOOL_PARAMS lp;
    lp.start_point = Point{150, 240};
    lp.end_point = Point{300, 240};
    lp.roi_width = 41;
    lp.sample_rate = 1;
    lp.detection_type = LOCATE_DETECT_ABSOLUTE;
    lp.detection_value = 120;
    lp.edge_type = LOCATE_EDGE_DARK_TO_BRIGHT;
    lp.min_edge_width = 1;
    lp.enable_rotation = 1;

    // Teach: the edge and its angle in the taught pose.
    scene({0, 0, 0});
    LocateTool locate("locate");
    ASSERT_EQ(locate.initialize(lp), 1);
    ASSERT_EQ(locate.execute(nullptr), 1);
    lp.reference_point = locate.get_results_ptr()->edge_location_point;
    lp.reference_angle = locate.get_results_ptr()->trans_rot.rotation_in_degrees;
    ASSERT_EQ(locate.initialize(lp), 1);

    ObjectTool objects("holes");
    lineParams(objects, 240, 410, 240, OBJECT_DARK, 0);
    ASSERT_EQ(objects.initialize(), 1);
    ASSERT_EQ(objects.execute(nullptr), 1);
    const std::vector<TY_OBJECT_ELEMENT> taught = objects.GetResultsPtr()->objects;
    ASSERT_EQ(taught.size(), 2u);

    for (const Pose& pose : {Pose{8, 25, 4}, Pose{-12, -15, -6}, Pose{0, 40, 0}}) {
        SCOPED_TRACE(pose.angle);
        scene(pose);
        ASSERT_EQ(locate.execute(nullptr), 1);
        TY_TRANS_ROT_DATA* relocation = nullptr;
        ASSERT_EQ(locate.GetRelativeTransRotPtr(relocation), 0);
        EXPECT_NEAR(relocation->rotation_in_degrees, pose.angle, 0.5);
        ASSERT_EQ(objects.execute(relocation), 1);
        const std::vector<TY_OBJECT_ELEMENT>& found = objects.GetResultsPtr()->objects;
        ASSERT_EQ(found.size(), 2u);
        const double c = std::cos(pose.angle * kDegrees);
        const double s = std::sin(pose.angle * kDegrees);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(found[i].width, taught[i].width, 1.5);
            // The taught centre moved with the plate, within the hole's half height.
            const double u = taught[i].x - 220;
            const double v = taught[i].y - 240;
            const double ex = 220 + pose.tx + u * c - v * s;
            const double ey = 240 + pose.ty + u * s + v * c;
            EXPECT_LT(std::hypot(found[i].x - ex, found[i].y - ey), 10.0);
        }
    }
    // Not following, the line misses the moved plate's holes.
    scene({-12, -15, -30});
    ASSERT_EQ(objects.execute(nullptr), 1);
    EXPECT_NE(objects.GetResultsPtr()->objects.size(), 2u);
}

}  // namespace object_tool_test
}  // namespace lmsx
