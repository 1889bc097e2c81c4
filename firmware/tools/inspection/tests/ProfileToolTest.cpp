// The profile tool: line and circle fits on synthetic scenes against
// least-squares fits computed here in closed form, the arc-gap floor, the
// status words (also without an annotation buffer), the near-fit filters
// and finalize steps, the engine time-out, the debug file names and the
// drawing of its debug images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LineScanTestSupport.h"
#include "tools/inspection/AnnotationPool.h"
#include "tools/inspection/ProfileDrawing.h"
#include "tools/inspection/ProfileTool.h"
#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vxworks/console.h"

namespace lmsx {
namespace profile_tool_test {

using test::device;
using test::line_scan_support::LineScanTest;
using test::line_scan_support::transRot;

constexpr double kDegrees = 3.14159265358979 / 180.0;

// Regression of x on y over the points: x = a + b y.
void regressXOnY(const std::vector<FloatCartesianPoint>& points, double& a, double& b)
{
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    const double n = static_cast<double>(points.size());
    for (const FloatCartesianPoint& p : points) {
        sx += p.x;
        sy += p.y;
        syy += static_cast<double>(p.y) * p.y;
        sxy += static_cast<double>(p.x) * p.y;
    }
    b = (n * sxy - sx * sy) / (n * syy - sy * sy);
    a = (sx - b * sy) / n;
}

// The algebraic circle fit: x^2 + y^2 + D x + E y + F = 0 in least squares,
// solved by Cramer's rule on the normal equations.
void fitCircleClosedForm(const std::vector<FloatCartesianPoint>& points, double& cx, double& cy, double& r)
{
    double m[3][3] = {};
    double v[3] = {};
    for (const FloatCartesianPoint& p : points) {
        const double row[3] = {p.x, p.y, 1.0};
        const double rhs = -(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m[i][j] += row[i] * row[j];
            }
            v[i] += row[i] * rhs;
        }
    }
    auto det = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double sol[3];
    for (int k = 0; k < 3; ++k) {
        double t[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                t[i][j] = j == k ? v[i] : m[i][j];
            }
        }
        sol[k] = det(t) / d;
    }
    cx = -sol[0] / 2;
    cy = -sol[1] / 2;
    r = std::sqrt(cx * cx + cy * cy - sol[2]);
}

class ProfileToolTest : public LineScanTest {
protected:
    void TearDown() override
    {
        ProfileSaveDebugImage = 0;
        LineScanTest::TearDown();
    }
    // A tool over a horizontal linear ribbon across (250..390, 240).
    void lineTool(ProfileTool& tool, int32_t searchFor = PROFILE_LINE_ALL_POINTS)
    {
        ProfileToolParams& p = *tool.GetParamsPtr();
        p.roi = new LinearRibbon(FloatCartesianPoint(250, 240), FloatCartesianPoint(390, 240), 60, 1.0f, 1.0f);
        p.toolType = PROFILE_LINE_DETECT;
        p.searchFor = searchFor;
        p.generateAnnotation = true;
    }
    void circleTool(ProfileTool& tool, int32_t searchFor)
    {
        ProfileToolParams& p = *tool.GetParamsPtr();
        auto* ribbon = new CircularRibbon(320, 240, 80, 0, 0, true, true);
        ribbon->setSpan(30);
        p.roi = ribbon;
        p.toolType = PROFILE_CIRCLE_DETECT;
        p.searchFor = searchFor;
        p.generateAnnotation = true;
    }
    unsigned generic(ProfileTool& tool) { return tool.GetResultsPtr()->status.GetGenericCode(); }
    unsigned specific(ProfileTool& tool) { return tool.GetResultsPtr()->status.GetSpecificCode(); }
    unsigned component(ProfileTool& tool) { return tool.GetResultsPtr()->status.GetComponentId(); }
};

TEST_F(ProfileToolTest, LineDetectFitsTheEdgeAsLeastSquaresDoes)
{
    for (const double theta : {0.0, 7.0, -11.0}) {
        SCOPED_TRACE(theta);
        const double c = std::cos(theta * kDegrees);
        const double s = std::sin(theta * kDegrees);
        paint([&](double x, double y) { return (x - 320.4) * c + (y - 240) * s > 0; });
        ProfileTool tool("line");
        lineTool(tool);
        ASSERT_TRUE(tool.Initialize());
        ASSERT_TRUE(tool.Execute(nullptr));
        const ProfileToolResults& r = *tool.GetResultsPtr();
        ASSERT_EQ(r.profileFound, 1);
        EXPECT_EQ(component(tool), TT_PROFILE_LINE);
        EXPECT_EQ(generic(tool), STATREP_OK);
        ASSERT_EQ(r.annotationValid, 1);

        const std::vector<FloatCartesianPoint>& fitted = tool.getAnnotation().fittedPoints;
        ASSERT_GE(fitted.size(), 40u);
        double a = 0, b = 0;
        regressXOnY(fitted, a, b);
        // Both ends of the segment on the regression line, its direction the
        // line's.
        EXPECT_NEAR(r.lineStartPoint.x, a + b * r.lineStartPoint.y, 0.02);
        EXPECT_NEAR(r.lineEndPoint.x, a + b * r.lineEndPoint.y, 0.02);
        const double direction = std::atan2(1.0, b) / kDegrees;  // of (b, 1)
        double angle = r.lineAngleDegrees;
        if (std::fabs(angle - direction) > 90) {
            angle += angle < direction ? 180 : -180;
        }
        EXPECT_NEAR(angle, direction, 0.02);
        // And the scene's edge: through (320.4, 240), turned by theta from the
        // vertical. The tool's coordinates put a pixel's centre half a pixel
        // right of and below its index.
        EXPECT_NEAR(a + b * 240.5, 320.9, 0.75);
        EXPECT_NEAR(std::atan(-b) / kDegrees, theta, 0.3);
        EXPECT_NEAR(r.lineLength, 60.0 / c, 2.5);
        EXPECT_LT(r.fitQuality, 0.2f);
        // Relocation, measure points and the segment are consistent.
        Point mid;
        TY_TRANS_ROT_DATA* unused = nullptr;
        EXPECT_EQ(tool.GetMeasureLocation(mid, 0, unused, false), 0);
        EXPECT_NEAR(mid.x, (r.lineStartPoint.x + r.lineEndPoint.x) * 0.5, 1e-3);
        CartesianLineSegment* line = nullptr;
        EXPECT_EQ(tool.GetMeasureLine(line), 0);
        EXPECT_NE(line, nullptr);
    }
}

TEST_F(ProfileToolTest, CircleDetectFitsTheDiscAsLeastSquaresDoes)
{
    paint([](double x, double y) { return std::hypot(x - 321.3, y - 238.6) < 78.5; });
    ProfileTool tool("circle");
    circleTool(tool, PROFILE_CIRCLE_ALL_POINTS);
    ASSERT_TRUE(tool.Initialize());
    ASSERT_TRUE(tool.Execute(nullptr));
    const ProfileToolResults& r = *tool.GetResultsPtr();
    ASSERT_EQ(r.profileFound, 1);
    EXPECT_EQ(component(tool), TT_PROFILE_CIRCLE);
    double cx = 0, cy = 0, radius = 0;
    const std::vector<FloatCartesianPoint>& fitted = tool.getAnnotation().fittedPoints;
    ASSERT_GE(fitted.size(), 300u);
    fitCircleClosedForm(fitted, cx, cy, radius);
    EXPECT_NEAR(r.circleCenter.x, cx, 0.01);
    EXPECT_NEAR(r.circleCenter.y, cy, 0.01);
    EXPECT_NEAR(r.circleRadius, radius, 0.01);
    // Pixel centres lie half a pixel right of and below their indices.
    EXPECT_NEAR(r.circleCenter.x, 321.8, 0.3);
    EXPECT_NEAR(r.circleCenter.y, 239.1, 0.3);
    EXPECT_NEAR(r.circleRadius, 78.5, 0.5);
    EXPECT_EQ(r.circleStartAngleDegrees, 0.0f);
    EXPECT_EQ(r.circleArcAngleDegrees, 360.0f);
    EXPECT_FLOAT_EQ(r.circleArcLength, r.circleCircumference);
    EXPECT_LE(r.circleMinRadius, r.circleRadius);
    EXPECT_GE(r.circleMaxRadius, r.circleRadius);
    // Line results are not served by a circle.
    float value = 0;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_LINE_LENGTH, value, 0, false));
    EXPECT_TRUE(tool.GetResult(TR_RESULT_CIRCLE_RADIUS, value, 0, false));
    Point centre;
    TY_TRANS_ROT_DATA* unused = nullptr;
    EXPECT_EQ(tool.GetMeasureLocation(centre, 10, unused, false), 0);
    EXPECT_EQ(tool.GetMeasureLocation(centre, 0, unused, false), 1);
    EXPECT_DOUBLE_EQ(centre.x, 0.0);
}

TEST_F(ProfileToolTest, BestPointsAndArcSearchesFindTheProfile)
{
    paint([](double x, double y) { return std::hypot(x - 320, y - 240) < 80.2 && y < 270; });
    for (const int32_t search : {PROFILE_CIRCLE_BEST_POINTS, PROFILE_CIRCULAR_ARC}) {
        SCOPED_TRACE(search);
        ProfileTool tool("circle");
        circleTool(tool, search);
        ASSERT_TRUE(tool.Initialize());
        ASSERT_TRUE(tool.Execute(nullptr));
        const ProfileToolResults& r = *tool.GetResultsPtr();
        ASSERT_EQ(r.profileFound, 1);
        EXPECT_NEAR(r.circleRadius, 80.2, 0.6);
        if (search == PROFILE_CIRCULAR_ARC) {
            // The disc's round part spans from about 22 degrees past the chord's
            // right end round.
            EXPECT_LT(r.circleArcAngleDegrees, 359.0f);
            EXPECT_GT(r.circleArcAngleDegrees, 200.0f);
        }
    }
    paint([](double x, double y) { return (x - 320.4) + (y - 240) * 0.1 > 0; });
    ProfileTool line("line");
    lineTool(line, PROFILE_LINE_BEST_POINTS);
    ASSERT_TRUE(line.Initialize());
    ASSERT_TRUE(line.Execute(nullptr));
    EXPECT_EQ(line.GetResultsPtr()->profileFound, 1);
    EXPECT_NEAR(line.GetResultsPtr()->lineMidPoint.x, 320.9, 0.75);
}

// A gap in the fitted points splits the arc when it is wider than 2.5
// spine samples along the circle, but never below 5 degrees: two notches
// of 4 degrees, opposite each other, leave the full circle.
TEST_F(ProfileToolTest, ArcGapsUnderFiveDegreesAreBridged)
{
    const struct {
        double notchDegrees;
        float minArc;
        float maxArc;
    } cases[] = {
        {4.0, 359.0f, 360.0f},
        {8.0, 160.0f, 185.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notchDegrees);
        const double half = c.notchDegrees / 2;
        paint([half](double x, double y) {
            const double a = std::atan2(y - 240, x - 320) / kDegrees;
            const bool notched = std::fabs(a - 90) < half || std::fabs(a + 90) < half;
            return std::hypot(x - 320, y - 240) < 80.2 && !notched;
        });
        ProfileTool tool("arc");
        circleTool(tool, PROFILE_CIRCULAR_ARC);
        ASSERT_TRUE(tool.Initialize());
        ASSERT_TRUE(tool.Execute(nullptr));
        const ProfileToolResults& r = *tool.GetResultsPtr();
        ASSERT_EQ(r.profileFound, 1);
        EXPECT_GE(r.circleArcAngleDegrees, c.minArc);
        EXPECT_LE(r.circleArcAngleDegrees, c.maxArc);
    }
}

TEST_F(ProfileToolTest, StatusWords)
{
    struct Case {
        const char* what;
        int32_t toolType;
        int32_t searchFor;
        bool movedAway;
        bool success;
        unsigned component;
        unsigned generic;
        unsigned specific;
        bool poolFull = false;  // every annotation block bound to another frame
    };
    const Case cases[] = {
        {"line, nothing to find", 0, PROFILE_LINE_ALL_POINTS, false, true, 26, 6, 0},
        {"line with a circle search", 0, PROFILE_CIRCLE_ALL_POINTS, false, true, 26, 6, 0},
        {"circle with a line search", 1, PROFILE_LINE_BEST_POINTS, false, false, 25, 3, 3},
        {"unknown tool type", 5, PROFILE_LINE_ALL_POINTS, false, false, 25, 3, 3},
        {"moved out of the image", 0, PROFILE_LINE_ALL_POINTS, true, false, 26, 3, 1},
        {"no annotation buffer", 0, PROFILE_LINE_ALL_POINTS, false, true, 26, 6, 2, true},
    };
    paint([](double, double) { return false; });
    AnnotationPool* annotations = AnnotationPool::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileTool tool("status");
        lineTool(tool);
        ASSERT_TRUE(tool.Initialize());
        tool.GetParamsPtr()->toolType = c.toolType;
        tool.GetParamsPtr()->searchFor = c.searchFor;
        TY_TRANS_ROT_DATA away = transRot(300, 0, 0, 0, 0.0f);
        std::vector<char*> held;
        for (int block = 0; c.poolFull && block < AnnotationPool::NUM_BLOCKS; ++block) {
            held.push_back(annotations->claimNewBuffer(16, 900000u + static_cast<unsigned>(block)));
            ASSERT_NE(held.back(), nullptr);
        }
        testing::internal::CaptureStdout();
        ConsoleCapture console;
        EXPECT_EQ(tool.Execute(c.movedAway ? &away : nullptr), c.success);
        testing::internal::GetCapturedStdout();
        for (char* buffer : held) {
            EXPECT_TRUE(annotations->releaseBuffer(buffer));
        }
        EXPECT_EQ(tool.GetResultsPtr()->annotationBuffer == nullptr, c.poolFull || !c.success);
        EXPECT_EQ(component(tool), c.component);
        EXPECT_EQ(generic(tool), c.generic);
        EXPECT_EQ(specific(tool), c.specific);
        EXPECT_EQ(tool.GetResultsPtr()->profileFound, 0);
        int found = -1;
        EXPECT_TRUE(tool.GetResult(TR_RESULT_PROFILE_FOUND, found, 0));
        EXPECT_EQ(found, 0);
    }
    // A ribbon taken away after initialisation: refused as out of the image.
    ProfileTool emptied("emptied");
    lineTool(emptied);
    ASSERT_TRUE(emptied.Initialize());
    delete emptied.GetParamsPtr()->roi;
    emptied.GetParamsPtr()->roi = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(emptied.Execute(nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(generic(emptied), 3u);
    EXPECT_EQ(specific(emptied), 1u);

    // Not initialised: 7/1, and the time is still taken.
    ProfileTool bare("bare");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bare.Initialize());
    EXPECT_FALSE(bare.Execute(nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(generic(bare), 7u);
    EXPECT_EQ(specific(bare), 1u);
    EXPECT_GT(bare.GetExecTime(), 0.0f);
    float value = 0;
    EXPECT_FALSE(bare.GetResult(TR_RESULT_FIT_QUALITY, value, 0, false));
}

TEST_F(ProfileToolTest, AnEngineTimeOutFailsTheRunWithNoProfile)
{
    paint([](double x, double) { return x > 320.4; });
    ProfileTool tool("stalled");
    lineTool(tool);
    ASSERT_TRUE(tool.Initialize());
    ASSERT_TRUE(tool.Execute(nullptr));
    ASSERT_EQ(tool.GetResultsPtr()->profileFound, 1);
    device().setEngineStalled(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tool.Execute(nullptr));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error during image sampling"), std::string::npos);
    device().setEngineStalled(false);
    EXPECT_EQ(generic(tool), 3u);
    EXPECT_EQ(specific(tool), 3u);
    EXPECT_EQ(tool.GetResultsPtr()->profileFound, 0);
    EXPECT_EQ(tool.GetResultsPtr()->annotationValid, 0);
}

TEST_F(ProfileToolTest, NearFitFiltersKeepOnePointPerScanLine)
{
    const FloatCartesianLine line(FloatCartesianPoint(0, 0), FloatCartesianPoint(100, 0));
    auto transition = [](float row, float x, float y) {
        Transition t;
        t.location = FloatCartesianPoint(x, row);
        t.imageLocation = FloatCartesianPoint(x, y);
        return t;
    };
    const std::vector<Transition> transitions{
        transition(0, 5, 3),      transition(0, 6, 1),   transition(0, 7, 1),  // the first of equals wins
        transition(1, 8, 25.0f),                                               // exactly 25: near
        transition(2, 9, 25.01f), transition(2, 10, 30),                       // beyond: all far
    };
    std::vector<FloatCartesianPoint> near;
    std::vector<FloatCartesianPoint> far;
    ProfileTool::filterTransitionsNearLine(line, transitions, near, far);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0].x, 6.0f);
    EXPECT_EQ(near[1].x, 8.0f);
    ASSERT_EQ(far.size(), 4u);
    EXPECT_EQ(far[0].x, 5.0f);
    EXPECT_EQ(far[1].x, 7.0f);
    EXPECT_EQ(far[2].x, 9.0f);
}

TEST_F(ProfileToolTest, FinalizeStepsTrimAndMeasure)
{
    ProfileTool tool("final");
    const CartesianLineSegment segment(FloatCartesianPoint(10, 10), FloatCartesianPoint(20, 10));
    std::vector<FloatCartesianPoint> points{{9.95f, 10}, {15, 10}, {20.05f, 10}, {9.8f, 10}, {20.2f, 10}};
    std::vector<FloatCartesianPoint> rejects;
    ASSERT_TRUE(tool.finalizeLineSegmentResults(segment, points, rejects));
    EXPECT_EQ(points.size(), 3u);
    EXPECT_EQ(rejects.size(), 2u);
    const ProfileToolResults& r = *tool.GetResultsPtr();
    EXPECT_EQ(r.fitQuality, 0.0f);
    EXPECT_EQ(r.lineWorstPointDistance, 0.0f);
    EXPECT_EQ(r.lineWorstPoint.x, -1.0);
    EXPECT_FLOAT_EQ(r.lineLength, 10.0f);

    // An arc from 350 through 0 to 10 degrees.
    const CircularArc arc(FloatCartesianCircle(0, 0, 100), 350 * kDegrees, 20 * kDegrees);
    auto at = [](double degrees) {
        return FloatCartesianPoint(static_cast<float>(100 * std::cos(degrees * kDegrees)),
                                   static_cast<float>(100 * std::sin(degrees * kDegrees)));
    };
    points = {at(355), at(5), at(180)};
    rejects.clear();
    ASSERT_TRUE(tool.finalizeCircularArcResults(arc, points, rejects));
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(rejects.size(), 1u);

    // The segment runs from the ribbon's first long side.
    const LinearRibbon ribbon(FloatCartesianPoint(0, 50), FloatCartesianPoint(100, 50), 40, 1, 1);
    const FloatCartesianPoint step = ribbon.getSpanSampleStep(0);
    const float side = static_cast<float>(step.y > 0 ? -1 : 1);  // towards the first long side
    CartesianLineSegment s(FloatCartesianPoint(50, 50 - side * 15), FloatCartesianPoint(50, 50 + side * 15));
    ProfileTool::chooseLineSegmentStartPoint(ribbon, s);
    EXPECT_FLOAT_EQ(s.myStartPoint.y, 50 + side * 15);
}

TEST_F(ProfileToolTest, DebugFileNamesAreBoundedAndStayOnTheBootHost)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"Tool1", true},
        {std::string(230, 'a'), true},
        {std::string(240, 'a'), false},  // "host:" + stem + name + ".bmp" would not fit
        {"/../../Tffs0/evil", false},
        {"x:y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char path[256];
        EXPECT_EQ(buildProfileDebugPath(path, sizeof path, "profile_debug", c.name.c_str()), c.accepted);
        if (!c.accepted) {
            EXPECT_STREQ(path, "");
        }
    }

    // A run with the switch set writes both images on the boot host, and
    // nothing for a name that leaves it.
    paint([](double x, double) { return x > 320.4; });
    ProfileSaveDebugImage = 1;
    for (const char* name : {"Edge", "/../../Tffs0/evil"}) {
        ProfileTool tool(name);
        lineTool(tool);
        ASSERT_TRUE(tool.Initialize());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(tool.Execute(nullptr));
        testing::internal::GetCapturedStdout();
    }
    const std::string host = volumeResolve("host:").value();
    for (const char* file : {"/profile_debugEdge.bmp", "/profile_dewarpedEdge.bmp"}) {
        SCOPED_TRACE(file);
        std::FILE* f = std::fopen((host + file).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        unsigned char header[30] = {};
        EXPECT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
        std::fclose(f);
        EXPECT_EQ(header[0], 'B');
        EXPECT_EQ(header[28], 24);  // bits per pixel
    }
    EXPECT_FALSE(std::filesystem::exists(volumeResolve("/Tffs0/evil.bmp").value()));
}

TEST_F(ProfileToolTest, DebugPrints)
{
    // No ribbon: the label, "NULL", then straight on to the threshold.
    ProfileTool bare("bare");
    testing::internal::CaptureStdout();
    bare.PrintParams(nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("roi ------------------------ NULL\nedge strength threshold ---- 20\n"), std::string::npos);

    // A timed run prints its steps in order; an arc result prints as a circle.
    paint([](double x, double y) { return std::hypot(x - 320, y - 240) < 80.2 && y < 270; });
    ProfileTool tool("timed");
    circleTool(tool, PROFILE_CIRCULAR_ARC);
    ASSERT_TRUE(tool.Initialize());
    ProfilePrintTiming = 1;
    ProfilePrintResults = 1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tool.Execute(nullptr));
    printed = testing::internal::GetCapturedStdout();
    ProfilePrintTiming = 0;
    ProfilePrintResults = 0;
    size_t at = 0;
    for (const char* label : {"(execute core prelims)", "(modify ROI)", "(check ROI)", "(hardware sampling)",
                              "(find edges)", "(fit profile)", "(generate annotation)"}) {
        SCOPED_TRACE(label);
        const size_t next = printed.find(label, at);
        ASSERT_NE(next, std::string::npos);
        at = next;
    }
    EXPECT_NE(printed.find("result type ------------ Complete Circle\n"), std::string::npos);
}

TEST_F(ProfileToolTest, DrawingTemplates)
{
    Image<RGBPixel> image(60, 60, RGBPixel(0, 0, 0));
    auto lit = [&image]() {
        int n = 0;
        for (int i = 0; i < image.width * image.height; ++i) {
            n += image.pixels[i] == RGB_BLUE ? 1 : 0;
        }
        return n;
    };
    drawLine(5L, 5L, 5L, 5L, image, RGB_BLUE);
    EXPECT_EQ(lit(), 1);
    drawLine(0L, 10L, 9L, 10L, image, RGB_BLUE);
    EXPECT_EQ(lit(), 11);
    // An outline of radius 25 gets a centre cross with arms of 2 pixels.
    Image<RGBPixel> circle(60, 60, RGBPixel(0, 0, 0));
    plot(FloatCartesianCircle(30, 30, 25), circle, RGB_BLUE, true, false);
    EXPECT_TRUE(circle.pixels[30 * 60 + 32] == RGB_BLUE);
    EXPECT_FALSE(circle.pixels[30 * 60 + 33] == RGB_BLUE);
    scaleImageUp(circle, 2);
    EXPECT_EQ(circle.width, 120);
    EXPECT_TRUE(circle.pixels[60 * 120 + 65] == RGB_BLUE);
}

// A fitted radius so large that a step of 1/r no longer moves the angle
// (above about 4e6 at a full turn) ends the walk instead of hanging the run.
TEST(ProfileDrawing, HugeRadiiEndTheirWalk)
{
    constexpr float kRadius = 1.0e7f;
    const FloatCartesianPoint centre(50.0f - kRadius, 30.0f);  // the angle 0 lands at (50, 30)
    const struct {
        const char* what;
        std::function<void(Image<RGBPixel>&)> draw;
        bool fromAngleZero;
    } cases[] = {
        {"circle outline",
         [&](Image<RGBPixel>& image) { plot(FloatCartesianCircle(centre, kRadius), image, RGB_BLUE, true, false); },
         true},
        {"arc upwards", [&](Image<RGBPixel>& image) { plot(CircularArc(centre, kRadius, 2.5f, 0.5f), image, RGB_BLUE); },
         false},
        // A negative extent walks down from the end angle (here about 2.78).
        {"arc downwards",
         [&](Image<RGBPixel>& image) { plot(CircularArc(centre, kRadius, -3.0f, -0.5f), image, RGB_BLUE); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image<RGBPixel> image(60, 60, RGBPixel(0, 0, 0));
        c.draw(image);
        if (c.fromAngleZero) {
            EXPECT_TRUE(image.pixels[30 * 60 + 50] == RGB_BLUE);
        }
    }
}

}  // namespace profile_tool_test
}  // namespace lmsx
