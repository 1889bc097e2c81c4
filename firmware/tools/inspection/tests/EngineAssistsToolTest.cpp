// The tools with an engine path, run as an inspection runs them: each scene
// loaded into the engine through the facade, as the camera task loads an
// image, and the tools one after another, a pattern find first (its
// correlations share the engine's input FIFO with the image loads). The
// sequence runs with the engine assists off and on; with them the blob
// tool's streaks, the geometric find's edges and match errors and the
// decimations come from the engine, without them from software. Every run
// succeeds, and both ways give the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "EngineToolTestSupport.h"
#include "RectangleRegion.h"
#include "SubPixelCoverage.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/BlobTool.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/ObjectTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"
#include "tools/pattern/tests/GeoTestSupport.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vxworks/console.h"

namespace lmsx {
namespace engine_assists_tool_test {

using inspection_test_support::rectangleRegion;
using inspection_test_support::subPixelCoverage;

// The field of view of the fixture's 640 x 480 imager.
constexpr int kW = 640;
constexpr int kH = 480;
constexpr double kPi = 3.14159265358979;

// The grey value of a scene at a pixel.
using Scene = std::function<unsigned char(int x, int y)>;

// A 64 x 64 pattern without symmetry centred at (cx, cy), on a textured ground.
Scene patternScene(double cx, double cy)
{
    return [cx, cy](int x, int y) {
        const double u = x - cx;
        const double v = y - cy;
        double value = 90.0 + 25.0 * std::sin(x * 0.031) * std::cos(y * 0.043);
        if (std::abs(u) <= 32 && std::abs(v) <= 32) {
            value = 110.0 + 0.9 * u - 0.4 * v + 70.0 * std::exp(-((u + 14) * (u + 14) + (v + 10) * (v + 10)) / 72.0) -
                    60.0 * std::exp(-((u - 12) * (u - 12) + (v + 16) * (v + 16)) / 32.0);
        }
        return static_cast<unsigned char>(std::lround(value));
    };
}

// Whole-pixel rectangles of their grey on black: {left, top, right, bottom, grey}.
Scene rectangles(std::vector<std::array<int, 5>> list)
{
    return [list](int x, int y) {
        for (const auto& r : list) {
            if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]) {
                return static_cast<unsigned char>(r[4]);
            }
        }
        return static_cast<unsigned char>(0);
    };
}

// What a run gave: whether it succeeded, and its measures in a fixed order,
// each with how far the two ways may legitimately part (none unless given).
struct Outcome {
    Outcome() = default;  // a failed run
    explicit Outcome(std::vector<double> measures, std::vector<double> slacks = {})
        : ok(true), values(std::move(measures)), slack(std::move(slacks))
    {
    }

    bool ok = false;
    std::vector<double> values;
    std::vector<double> slack;
};

// Where a run shows its scenes.
class Stage {
public:
    virtual ~Stage() = default;
    virtual void show(const Scene& scene) = 0;
};

Outcome patternFind(Stage& stage)
{
    stage.show(patternScene(200, 180));
    PatternFindTool tool("pf");
    TY_PATTERN_FIND_TOOL_PARAMS p;
    p.pattern_region = rectangleRegion(kW, kH, 168, 148, 232, 212);
    p.search_left = 0;
    p.search_top = 0;
    p.search_right = kW - 1;
    p.search_bottom = kH - 1;
    p.generate_status_and_search_level = 1;
    p.enable_rotation = 1;
    p.inspection_number = -1;
    p.reference_point = Point{200.0, 180.0};
    if (tool.initialize(p) != 1) {
        return {};
    }
    stage.show(patternScene(347, 291));
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    const int success = tool.execute(&identity);
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *tool.get_results_ptr();
    if (success != 1 || r.matches.empty()) {
        return {};
    }
    const NGC_POINT_F& m = r.matches[0];
    return Outcome({static_cast<double>(r.match_count), m.x, m.y, m.angle, m.ngc_percent,
                    static_cast<double>(r.search_level)});
}

// The geometric search's test shape taught upright and found moved and turned.
Outcome geometricFind(Stage& stage)
{
    using test::geo_support::Pose;
    using test::geo_support::render;
    const auto showShape = [&stage](const Pose& pose) {
        const std::vector<uint8_t> pixels = render(test::geo_support::Scene{{pose}, {}, {}});
        stage.show([&pixels](int x, int y) { return pixels[static_cast<size_t>(y) * kW + x]; });
    };
    showShape(Pose{320, 240, 0.0});
    GeoTool tool("geo");
    TY_GEO_TOOL_PARAMS p = test::geo_support::teachParams(320, 240);
    if (tool.initialize(p) != 1) {
        return {};
    }
    showShape(Pose{201, 143, 17.0});
    const TY_GEO_TOOL_RESULTS& r = *tool.get_results_ptr();
    if (tool.execute(nullptr) != 1 || r.matches.empty()) {
        return {};
    }
    const GEO_MATCH_POINT& m = r.matches[0];
    // The engine's match error works in its fixed point (sine and cosine of
    // 11 bits, the scale of 9), the software minimiser in floating point:
    // their refinements may stop a rotation step and a pixel apart.
    return Outcome({static_cast<double>(r.match_count), m.x, m.y, m.angle, m.scale, m.percent},
                   {0.0, 1.0, 1.0, r.angular_resolution, 0.0, 2.0});
}

Outcome blobs(Stage& stage)
{
    stage.show(rectangles({{100, 100, 139, 119, 200}, {300, 200, 300, 260, 220}, {500, 400, 510, 405, 180},
                           {20, 300, 60, 310, 150}}));
    TY_BLOB_TOOL_PARAMS p;
    p.region = rectangleRegion(kW, kH, 0, 0, kW - 1, kH - 1);
    p.min_blob_size = 0;
    p.max_blob_size = kW * kH + 1;
    p.threshold = 127;
    p.reject_level = 255;
    p.blob_type = BLOB_BRIGHT;
    p.sort_order = Blob::SORT_BY_AREA;
    p.sort_direction = Blob::SORT_ASCENDING;
    BlobTool tool("blob");
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    if (!tool.initialize(p) || !tool.execute(&identity)) {
        return {};
    }
    Outcome out(std::vector<double>{});
    for (const TY_BLOB_DATA& b : tool.get_results_ptr()->blobs) {
        out.values.insert(out.values.end(), {static_cast<double>(b.area), b.location.x, b.location.y,
                                             b.boundingBox[0], b.boundingBox[1], b.boundingBox[2], b.boundingBox[3]});
    }
    return out;
}

// A dark bead 10 pixels wide along row 240 with a gap and a widening.
Outcome bead(Stage& stage)
{
    stage.show([](int x, int y) {
        const int half = (x >= 380 && x <= 420) ? 12 : 5;
        const bool onBead = x >= 60 && x <= 540 && !(x >= 250 && x <= 270) && y >= 240 - half && y < 240 + half;
        return static_cast<unsigned char>(onBead ? 40 : 220);
    });
    BeadTool tool("bead");
    BeadToolParams& p = *tool.GetParamsPtr();
    p.pathPoints = {Point{100, 240}, Point{500, 240}};
    p.regionWidth = 60;
    p.sampleRate = 1;
    p.minWidthAllowed = 6;
    p.maxWidthAllowed = 16;
    p.absoluteThreshold = 128;
    TY_TRANS_ROT_DATA identity;
    if (!tool.Initialize() || !tool.Execute(&identity)) {
        return {};
    }
    const BeadToolResults& r = *tool.GetResultsPtr();
    Outcome out({static_cast<double>(r.good.count), r.minWidthFound, r.maxWidthFound, r.averageWidthFound});
    for (const BeadRegionGroup* group : {&r.narrow, &r.wide}) {
        out.values.push_back(group->count);
        for (const BeadRegion& region : group->regions) {
            out.values.insert(out.values.end(), {region.length, region.location.x, region.location.y});
        }
    }
    return out;
}

// A rising ramp four pixels wide centred on x = 380.25, crossed by a line
// and by an arc.
Outcome edges(Stage& stage, bool arc)
{
    stage.show([](int x, int) {
        const double t = std::clamp((x + 0.5 - 380.25) / 4.0 + 0.5, 0.0, 1.0);
        return static_cast<unsigned char>(std::lround(40.0 + 160.0 * t));
    });
    EdgeTool tool("edge");
    TY_EDGE_TOOL_PARAMS& p = *tool.GetParamsPtr();
    p.detection_value = 120;
    p.roi_width = 5;
    p.sample_rate = 4;
    if (arc) {
        p.region_type = EDGE_REGION_ARC;
        p.center_x = 320;
        p.center_y = 240;
        p.x_axle = 200;
        p.y_axle = 200;
        p.start_angle = -60;
        p.stop_angle = 60;
    } else {
        p.start_point = Point{280, 240};
        p.end_point = Point{480, 240};
    }
    if (tool.initialize() != 1 || tool.execute(&p.trans_rot) != 1) {
        return {};
    }
    const TY_EDGE_TOOL_RESULTS& r = *tool.GetResultsPtr();
    Outcome out({static_cast<double>(r.total_edge_count), static_cast<double>(r.max_edge_strength)});
    for (const TY_EDGE_ELEMENT& e : r.edge_locations) {
        out.values.insert(out.values.end(), {static_cast<double>(e.polarity), e.x, e.y});
    }
    return out;
}

// Bright bars across a line along row 200.
Outcome objects(Stage& stage)
{
    stage.show(rectangles({{120, 0, 129, kH - 1, 220}, {150, 0, 169, kH - 1, 220}, {200, 0, 204, kH - 1, 220}}));
    ObjectTool tool("objects");
    TY_OBJECT_TOOL_PARAMS& p = *tool.GetParamsPtr();
    p.start_point = Point{100, 200};
    p.end_point = Point{240, 200};
    p.roi_width = 5;
    p.detection_value = 120;
    p.min_object_width = 2;
    p.max_object_width = 200;
    if (tool.initialize() != 1 || tool.execute(nullptr) != 1) {
        return {};
    }
    const TY_OBJECT_TOOL_RESULTS& r = *tool.GetResultsPtr();
    Outcome out({static_cast<double>(r.bright_object_count), static_cast<double>(r.dark_object_count)});
    for (const TY_OBJECT_ELEMENT& o : r.objects) {
        out.values.insert(out.values.end(), {static_cast<double>(o.polarity), o.x, o.y, o.width});
    }
    return out;
}

// A straight edge turned 7 degrees from the vertical through (320.4, 240).
Outcome profileLine(Stage& stage)
{
    const double c = std::cos(7.0 * kPi / 180.0);
    const double s = std::sin(7.0 * kPi / 180.0);
    stage.show([c, s](int x, int y) {
        const auto beyond = [c, s](double u, double v) { return (u - 320.4) * c + (v - 240) * s > 0; };
        return subPixelCoverage(x, y, beyond, 20, 220);
    });
    ProfileTool tool("line");
    ProfileToolParams& p = *tool.GetParamsPtr();
    p.roi = new LinearRibbon(FloatCartesianPoint(250, 240), FloatCartesianPoint(390, 240), 60, 1.0f, 1.0f);
    p.toolType = PROFILE_LINE_DETECT;
    p.searchFor = PROFILE_LINE_ALL_POINTS;
    if (!tool.Initialize() || !tool.Execute(nullptr)) {
        return {};
    }
    const ProfileToolResults& r = *tool.GetResultsPtr();
    if (r.profileFound != 1) {
        return {};
    }
    return Outcome({r.lineStartPoint.x, r.lineStartPoint.y, r.lineEndPoint.x, r.lineEndPoint.y, r.lineAngleDegrees,
                    r.fitQuality});
}

struct Step {
    const char* tool;
    std::function<Outcome(Stage&)> run;
};

const Step kSteps[] = {
    {"pattern find", patternFind},
    {"geometric find", geometricFind},
    {"blob", blobs},
    {"bead", bead},
    {"edge, line route", [](Stage& stage) { return edges(stage, false); }},
    {"edge, arc route", [](Stage& stage) { return edges(stage, true); }},
    {"object", objects},
    {"profile line", profileLine},
    {"pattern find again", patternFind},
};

class EngineAssistsToolTest : public inspection_test_support::EngineToolTest, public Stage {
protected:
    // The scene becomes the acquired image and, through the facade, the engine's level 0.
    void show(const Scene& scene) override
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                images.gray.pixels[static_cast<size_t>(y) * kW + x] = scene(x, y);
            }
        }
        showPicture();
    }

    // Every step on a new facade whose device reports the assists or not.
    std::vector<Outcome> runSteps(bool assists)
    {
        delete hal;
        test::device().setHardwareAssists(assists);
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        std::vector<Outcome> outcomes;
        ConsoleCapture console;
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.tool);
            outcomes.push_back(step.run(*this));
            EXPECT_TRUE(outcomes.back().ok) << console.text();
        }
        return outcomes;
    }
};

TEST_F(EngineAssistsToolTest, EveryToolGivesTheSameResultsWithTheAssistsOffAndOn)
{
    std::vector<Outcome> off;
    {
        SCOPED_TRACE("assists off");
        off = runSteps(false);
    }
    std::vector<Outcome> on;
    {
        SCOPED_TRACE("assists on");
        on = runSteps(true);
    }
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(kSteps[i].tool);
        EXPECT_EQ(on[i].ok, off[i].ok);
        ASSERT_EQ(on[i].values.size(), off[i].values.size());
        for (size_t k = 0; k < on[i].values.size(); ++k) {
            const double slack = k < off[i].slack.size() ? off[i].slack[k] : 0.0;
            EXPECT_NEAR(on[i].values[k], off[i].values[k], slack) << "value " << k;
        }
    }
}

}  // namespace engine_assists_tool_test
}  // namespace lmsx
