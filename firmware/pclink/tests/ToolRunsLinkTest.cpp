// The one-shot runs of the line tools over the command port: the PC client
// sends each request with its own codec and lays out the reply it expects
// with python's struct from the results the same tool gives through its own
// interface on the same image; refusals answer their zero-filled arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "messaging/RwcConverter.h"
#include "pclink/tests/ToolRunTestSupport.h"
#include "storage/LMSXFileIO.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/AvgGrayTool.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/ObjectTool.h"

namespace lmsx::test::tool_runs_link_test {
namespace {

using tool_run_support::hex;
using tool_run_support::real;

// Serves request words, byte profiles and signed strengths alike, so the element type may be
// uint32_t, uint8_t or int16_t.
template <typename T>
std::string list(const std::vector<T>& values)
{
    return tool_run_support::jsonList(values);
}

// One JSON case of the client's tool-run scenario.
struct RunCase {
    std::string what;
    uint32_t id;
    uint16_t tag;
    std::vector<uint32_t> request;
    // Empty for the line runs. The arc runs carry seven values here: centre x and y, the two
    // axles, rotation, start angle and stop angle.
    std::vector<float> floats;
    // Kept apart from id because the arc runs answer under the line runs' ids: 1301 is answered as
    // 1130 and 1302 as 1131.
    uint32_t replyId;
    // In the tables below 0 is a normal reply, 1 a request of the wrong length or tag, 2 a value
    // out of range, and 3 a run asked for while snaps are not on request.
    int32_t status;
    std::string layout;  // "edge", "object", "locate" or "refusal"
    // json() appends this text straight after the layout's closing quote, so unless it is empty it
    // has to begin with a comma and must not close the object.
    std::string fields;  // the layout's fields, as JSON members

    std::string json() const
    {
        std::ostringstream out;
        out << "{\"what\":\"" << what << "\",\"id\":" << id << ",\"tag\":" << tag << ",\"request\":" << list(request)
            << ",\"floats\":[";
        for (size_t i = 0; i < floats.size(); ++i) {
            out << (i != 0 ? "," : "") << real(floats[i]);
        }
        out << "],\"reply_id\":" << replyId << ",\"status\":" << status << ",\"layout\":\"" << layout << "\"" << fields
            << "}";
        return out.str();
    }
};

// A refused run has no results to compare, so the case holds just the number of elements the
// zero-filled reply must have: 13 for edge, 29 for object, 17 for locate and 11 for average grey,
// whichever reason the status gives.
RunCase refusal(const std::string& what, uint32_t id, uint16_t tag, std::vector<uint32_t> request,
                std::vector<float> floats, uint32_t replyId, int32_t status, int length)
{
    return {what, id, tag, std::move(request), std::move(floats), replyId, status, "refusal",
            ",\"length\":" + std::to_string(length)};
}

// The part that edge, object and locate replies share. It starts with a comma and ends without
// one, so it can be placed between other members.
std::string profiles(const std::vector<uint8_t>& profile, const std::vector<int16_t>& strength)
{
    std::string text = ",\"profile\":";
    text += list(profile);
    text += ",\"strength\":";
    text += list(strength);
    return text;
}

// Edges keep the order in which the tool lists them, each as polarity, x, y. Counts and
// coordinates come from the same result, so a run that finds nothing gives zero counts beside an
// empty list.
std::string edgeFields(const TY_EDGE_TOOL_RESULTS& r)
{
    std::string edges = "[";
    for (size_t i = 0; i < r.edge_locations.size(); ++i) {
        const TY_EDGE_ELEMENT& e = r.edge_locations[i];
        // The separator is wrapped in std::string because two character pointers cannot be added;
        // with it the whole chain joins strings.
        edges += std::string(i ? "," : "") + "[" + std::to_string(e.polarity) + "," + real(e.x) + "," + real(e.y) + "]";
    }
    return ",\"b2d\":" + std::to_string(r.bright_to_dark_edge_count) +
           ",\"d2b\":" + std::to_string(r.dark_to_bright_edge_count) + ",\"total\":" +
           std::to_string(r.total_edge_count) + ",\"success\":" + std::to_string(r.success) +
           profiles(r.line_profile, r.edge_strength_profile) + ",\"edges\":" + edges + "]";
}

// Works like edgeFields with a fourth number, the width, for each object. The four extreme widths
// go out in a fixed order: smallest bright, largest bright, smallest dark, largest dark.
std::string objectFields(const TY_OBJECT_TOOL_RESULTS& r)
{
    std::string objects = "[";
    for (size_t i = 0; i < r.objects.size(); ++i) {
        const TY_OBJECT_ELEMENT& o = r.objects[i];
        objects += std::string(i ? "," : "") + "[" + std::to_string(o.polarity) + "," + real(o.x) + "," +
                   real(o.y) + "," + real(o.width) + "]";
    }
    return ",\"bright\":" + std::to_string(r.bright_object_count) + ",\"dark\":" +
           std::to_string(r.dark_object_count) + ",\"total\":" + std::to_string(r.total_object_count) +
           ",\"widths\":[" + real(r.min_bright_object_width) + "," + real(r.max_bright_object_width) + "," +
           real(r.min_dark_object_width) + "," + real(r.max_dark_object_width) + "],\"success\":" +
           std::to_string(r.success) + profiles(r.line_profile, r.edge_strength_profile) + ",\"objects\":" +
           objects + "]";
}

// There is one point and one rotation in place of a list, so a locate that fails is told by its
// success member and not by a count.
std::string locateFields(const TY_LOCATE_TOOL_RESULTS& r)
{
    return ",\"x\":" + real(r.edge_location_point.x) + ",\"y\":" + real(r.edge_location_point.y) +
           ",\"rotation\":" + real(r.trans_rot.rotation_in_degrees) + ",\"success\":" + std::to_string(r.success) +
           profiles(r.line_profile, r.edge_strength_profile);
}

// An ellipse over the bar with a rectangular hole: the request's region
// list (shape, four integers, pivot x and y, angle) and the same region
// built through the rasteriser's own calls.
struct RegionList {
    // Both members must describe the same shapes in the same order: the client makes its request
    // from the text, while averageGrayFields feeds the structures to the tool. The first shape is
    // the region and later ones are cut out of it.
    const char* json;
    std::vector<ROIData::ROISHAPE> shapes;
};

// The tag and the filled member have to agree, since averageGrayFields looks at the tag to decide
// which member to hand on.
ROIData::ROISHAPE rectangleShape(const ROIData::RECTANGLE& r)
{
    ROIData::ROISHAPE shape;
    shape.shape = ROIData::SHAPE_RECTANGLE;
    shape.rectangle = r;
    return shape;
}

ROIData::ROISHAPE ellipseShape(const ROIData::ELLIPSE& e)
{
    ROIData::ROISHAPE shape;
    shape.shape = ROIData::SHAPE_ELLIPSE;
    shape.ellipse = e;
    return shape;
}

// A leading 1 in the text marks an ellipse and a leading 0 a rectangle. The hole from x 300 to 340
// lies wholly inside the bar's flat part, so it takes away bright pixels and shifts the mean.
const RegionList kHoledEllipse = {"[[1,320,240,200,100,0,0,15],[0,300,220,340,260,0,0,0]]",
                                  {ellipseShape({320, 240, 200, 100, 0, 0, 15}),
                                   rectangleShape({300, 220, 340, 260, 0, 0, 0})}};
// The kinds are swapped against the list above, so that between them the two lists use a rectangle
// and an ellipse both as region and as hole.
const RegionList kHoledRectangle = {"[[0,200,150,440,330,0,0,0],[1,300,240,60,40,0,0,0]]",
                                    {rectangleShape({200, 150, 440, 330, 0, 0, 0}),
                                     ellipseShape({300, 240, 60, 40, 0, 0, 0})}};
const RegionList kNoRegion = {"[]", {}};

// A line across the bar and a circle about the bar's middle that crosses it.
const std::vector<uint32_t> kLine = {150, 240, 450, 240};
// Axles of 160 give a radius of 80. From -90 to 90 degrees the arc starts at x 300 on the bar,
// reaches x 380 and returns to x 300, so it meets just the right edge, at x 350 and y 240 -+ 62.4,
// which is 51.3 degrees either side of zero.
const std::vector<float> kCircle = {300.0f, 240.0f, 160.0f, 160.0f, 0.0f, -90.0f, 90.0f};
// Width, sample rate, detection absolute at 120 (or by edge strength, which
// also answers the strength profile), no filter.
const std::vector<uint32_t> kPath = {5, 1, 0, 120, 0};
const std::vector<uint32_t> kStrengthPath = {5, 1, 2, 20, 0};

// Requests are laid end to end in the order given, so the order of the parts is the layout on the
// wire. The edge line request is 4 + 5 + 2 = 11 words, the object line request 4 + 5 + 4 = 13.
template <typename T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ToolRunsLinkTest : public tool_run_support::ToolRunTest {
protected:
    // The base class sets up first, then the bar is drawn, so each test starts from the same
    // picture with edges at x 250 and 350.
    void SetUp() override
    {
        ToolRunTest::SetUp();
        drawBrightBar(250.0, 350.0);
    }

    // Level 40 with a bar of 200 between x0 and x1, ramps four pixels wide.
    void drawBrightBar(double x0, double x1)
    {
        for (int x = 0; x < kW; ++x) {
            // The half moves x to the pixel's centre, and the clamp keeps the ramp between none
            // and full. Around 250 the levels run 40, 60, 100, 140, 180, 200 for x 247 to 252, so
            // level 120 is met exactly at 250.0, between the centres 249.5 and 250.5.
            const double up = std::clamp((x + 0.5 - x0) / 4.0 + 0.5, 0.0, 1.0);
            const double down = std::clamp((x + 0.5 - x1) / 4.0 + 0.5, 0.0, 1.0);
            // Subtracting the second ramp brings the level down again past x1: x 349 gives 140 and
            // x 350 gives 100. Rounding before the cast keeps a value just under a whole number
            // from losing a level.
            const auto level = static_cast<unsigned char>(std::lround(40.0 + 160.0 * (up - down)));
            for (int y = 0; y < kH; ++y)
                images.gray.pixels[y * kW + x] = level;
        }
        showPicture();
    }

    // The expected fields are already in the cases when this is called, so the tools' own runs
    // come before the client's requests. The snap mode must be set beforehand too, as it holds for
    // the whole table.
    void runClient(const std::vector<RunCase>& cases)
    {
        std::vector<std::string> json;
        for (const RunCase& c : cases)
            json.push_back(c.json());
        runCases("pc_client.py", "tool_runs", json);
    }

    // Takes just the detection type and value from the path. Width 5, sample rate 1 and filter 0
    // are fixed here and equal the other words of kPath and kStrengthPath; a change to those words
    // has to be made here as well, or the client would ask for another run than the tool made.
    static void setPath(TY_EDGE_TOOL_PARAMS& p, const std::vector<uint32_t>& path)
    {
        p.roi_width = 5;
        p.sample_rate = 1;
        p.detection_type = static_cast<int32_t>(path[2]);
        p.detection_value = static_cast<uint8_t>(path[3]);
        p.filter_type = 0;
        p.trans_rot = IDENTITY_TRANS_ROT;
    }

    // Runs the tool directly with the parameters the matching request carries. The results are
    // returned by value, which copies them before the local tool is destroyed.
    TY_EDGE_TOOL_RESULTS edgeRun(bool arc, const std::vector<uint32_t>& path = kPath,
                                 const std::vector<float>& circle = kCircle)
    {
        EdgeTool tool(nullptr);
        TY_EDGE_TOOL_PARAMS& p = *tool.GetParamsPtr();
        setPath(p, path);
        // These two are the {EDGE_ANY, 1} that ends the line request.
        p.edge_type = EDGE_ANY;
        p.min_edge_width = 1;
        if (arc) {
            p.region_type = EDGE_REGION_ARC;
            // The last word of the edge arc request. The object arc request ends in 0, and
            // objectRun sets 0 to match.
            p.direction_cw = 1;
            p.center_x = circle[0], p.center_y = circle[1], p.x_axle = circle[2], p.y_axle = circle[3];
            p.theta = circle[4], p.start_angle = circle[5], p.stop_angle = circle[6];
        } else {
            p.start_point = {150, 240};
            p.end_point = {450, 240};
        }
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns results.
        EXPECT_EQ(tool.initialize(), 1);
        EXPECT_EQ(tool.execute(&p.trans_rot), 1);
        CamHal::Instance()->resetTemplate();
        return *tool.GetResultsPtr();
    }

    // The object counterpart of edgeRun. Its parameter type has other member names, so setPath
    // cannot fill it and the path is set member by member, with the same fixed width, sample rate
    // and filter.
    TY_OBJECT_TOOL_RESULTS objectRun(bool arc, const std::vector<uint32_t>& path = kPath)
    {
        ObjectTool tool(nullptr);
        TY_OBJECT_TOOL_PARAMS& p = *tool.GetParamsPtr();
        p.roi_width = 5;
        p.sample_rate = 1;
        p.detection_type = static_cast<int32_t>(path[2]);
        p.detection_value = static_cast<uint8_t>(path[3]);
        p.filter_type = 0;
        p.identity_trans_rot = IDENTITY_TRANS_ROT;
        // This and the next three settings are the request's {0, 2, 400, OBJECT_ANY}. The limits
        // leave room for both objects: the bar is 100 wide, and the dark stretch of the arc is
        // about 143 long, 102.6 degrees at radius 80.
        p.end_objects = 0;
        p.min_object_width = 2;
        p.max_object_width = 400;
        p.object_type = OBJECT_ANY;
        if (arc) {
            p.roi_type = OBJECT_ROI_ARC;
            p.direction_cw = 0;
            p.ellipse_center_x = kCircle[0], p.ellipse_center_y = kCircle[1];
            p.ellipse_width = kCircle[2], p.ellipse_height = kCircle[3], p.ellipse_rotation = kCircle[4];
            p.start_angle = kCircle[5], p.stop_angle = kCircle[6];
        } else {
            p.start_point = {150, 240};
            p.end_point = {450, 240};
        }
        EXPECT_EQ(tool.initialize(), 1);
        EXPECT_EQ(tool.execute(&p.identity_trans_rot), 1);
        CamHal::Instance()->resetTemplate();
        return *tool.GetResultsPtr();
    }

    // Has no arc form. The values must stay those of locateRequest, {13, 1, 0, 120, 0,
    // LOCATE_EDGE_DARK_TO_BRIGHT, 1, 5}, after the line.
    TY_LOCATE_TOOL_RESULTS locateRun()
    {
        TY_LOCATE_TOOL_PARAMS p{};
        p.start_point = {150, 240};
        p.end_point = {450, 240};
        p.roi_width = 13;
        p.sample_rate = 1;
        p.detection_type = 0;
        p.detection_value = 120;
        p.filter_type = 0;
        // Going from x 150 to 450 the picture turns from dark to bright once, at x 250, so there
        // is a single edge that fits.
        p.edge_type = LOCATE_EDGE_DARK_TO_BRIGHT;
        p.min_edge_width = 1;
        p.enable_rotation = 5;
        LocateTool tool(nullptr);
        tool.initialize(p);
        tool.execute(&p.identity_trans_rot);
        return *tool.get_results_ptr();
    }

    // The tool's own run over the holed ellipse (or no region at all) and
    // the reply fields it gives, annotation encoded by the annotation itself.
    std::string averageGrayFields(const RegionList& list)
    {
        // The region is built for the current field of view, so that is read before the shapes are
        // added.
        tagRECT fov{};
        hal->getCurrentFov(fov);
        TY_AVGGRAY_TOOL_PARAMS p;
        p.region = new ROIData(fov);
        // Order matters: the first shape sets the region and each later one is added as a mask. An
        // empty list adds nothing, which is the case without a region.
        for (size_t i = 0; i < list.shapes.size(); ++i) {
            ROIData::ROISHAPE shape = list.shapes[i];
            if (shape.shape == ROIData::SHAPE_RECTANGLE) {
                i == 0 ? p.region->SetROI(&shape.rectangle) : p.region->AddMask(&shape.rectangle);
            } else {
                i == 0 ? p.region->SetROI(&shape.ellipse) : p.region->AddMask(&shape.ellipse);
            }
        }
        // The same limits are written as "reject" in the fields below and must be changed
        // together. The picture's levels lie between 40 and 200, so neither limit drops a pixel.
        p.lowReject = 10;
        p.highReject = 250;
        p.annotate = 1;
        AvgGrayTool tool(nullptr);
        std::vector<uint8_t> annotation;
        // If the tool refuses its parameters the run is skipped and the annotation stays empty.
        // The results are read either way, so a refusal is compared by its success and status
        // members.
        if (tool.initialize(p)) {
            EXPECT_TRUE(tool.execute(&p.transRot));
            const AverageGrayToolAnnotation* drawn = tool.getAnnotation();
            // The buffer takes the length the annotation computes for itself before encoding,
            // since encode is given a fixed buffer and its size.
            annotation.resize(drawn->computeEncodedLength());
            EXPECT_TRUE(drawn->encode(annotation.data(), static_cast<uint32_t>(annotation.size())));
        }
        const TY_AVGGRAY_TOOL_RESULTS& r = *tool.get_results_ptr();
        // The regions and limits are sent along with the expected results because the average grey
        // cases leave their request list empty; the client needs them to form the request's bytes.
        return ",\"regions\":" + std::string(list.json) + ",\"reject\":[10,250]" +
               ",\"average\":" + std::to_string(r.average) + ",\"deviation\":" + real(r.stdDev) +
               ",\"success\":" + std::to_string(r.success) + ",\"tool_status\":" + std::to_string(r.status) +
               ",\"annotation\":\"" + hex(annotation) + "\"";
    }

};

// Every expected reply is worked out first, then one table is sent. Line requests carry 16-bit
// words and arc requests 32-bit words with the circle as floats. The last case adds a twelfth word
// to the 11 of the edge line request and expects the same reply.
TEST_F(ToolRunsLinkTest, LineToolRunsAnswerWhatTheToolsFind)
{
    const TY_EDGE_TOOL_RESULTS edgeLine = edgeRun(false);
    ASSERT_EQ(edgeLine.total_edge_count, 2);  // the picture shows what it should
    const TY_EDGE_TOOL_RESULTS edgeArc = edgeRun(true);
    const TY_OBJECT_TOOL_RESULTS objectLine = objectRun(false);
    ASSERT_EQ(objectLine.bright_object_count, 1);
    const TY_OBJECT_TOOL_RESULTS objectArc = objectRun(true);
    const TY_LOCATE_TOOL_RESULTS located = locateRun();
    const TY_EDGE_TOOL_RESULTS edgeStrength = edgeRun(false, kStrengthPath);
    // Detection by strength must give clearly negative values, as the bar's falling edge does;
    // otherwise the comparison would not show whether the signed 16-bit profile keeps its sign.
    ASSERT_TRUE(std::any_of(edgeStrength.edge_strength_profile.begin(), edgeStrength.edge_strength_profile.end(),
                            [](int16_t s) { return s < -1; }));
    const TY_OBJECT_TOOL_RESULTS objectStrength = objectRun(false, kStrengthPath);
    // The angle limits are inclusive.
    const std::vector<float> turnedCircle = {300.0f, 240.0f, 160.0f, 160.0f, 180.0f, -180.0f, 180.0f};
    // A full turn of radius 80 spans x 220 to 380, so unlike kCircle it crosses both edges of the
    // bar, each of them twice.
    const TY_EDGE_TOOL_RESULTS edgeTurned = edgeRun(true, kPath, turnedCircle);

    const auto edgeLineRequest = joined<uint32_t>({kLine, kPath, {EDGE_ANY, 1}});
    // The arc requests have no line words, as their geometry travels in the floats, and they end
    // with the direction.
    const auto edgeArcRequest = joined<uint32_t>({kPath, {EDGE_ANY, 1, 1}});
    const auto objectLineRequest = joined<uint32_t>({kLine, kPath, {0, 2, 400, OBJECT_ANY}});
    const auto objectArcRequest = joined<uint32_t>({kPath, {0, 2, 400, OBJECT_ANY, 0}});
    const auto locateRequest = joined<uint32_t>({kLine, {13, 1, 0, 120, 0, LOCATE_EDGE_DARK_TO_BRIGHT, 1, 5}});
    runClient({
        {"edge on a line", 1130, VT_ARRAY_UI2, edgeLineRequest, {}, 1130, 0, "edge", edgeFields(edgeLine)},
        {"edge on an arc", 1301, VT_ARRAY_UI4, edgeArcRequest, kCircle, 1130, 0, "edge", edgeFields(edgeArc)},
        {"object on a line", 1131, VT_ARRAY_UI2, objectLineRequest, {}, 1131, 0, "object", objectFields(objectLine)},
        {"object on an arc", 1302, VT_ARRAY_UI4, objectArcRequest, kCircle, 1131, 0, "object",
         objectFields(objectArc)},
        {"locate", 1121, VT_ARRAY_UI2, locateRequest, {}, 1121, 0, "locate", locateFields(located)},
        {"edge on an arc at the angle limits", 1301, VT_ARRAY_UI4, edgeArcRequest, turnedCircle, 1130, 0, "edge",
         edgeFields(edgeTurned)},
        {"edge strengths on a line", 1130, VT_ARRAY_UI2, joined<uint32_t>({kLine, kStrengthPath, {EDGE_ANY, 1}}),
         {}, 1130, 0, "edge", edgeFields(edgeStrength)},
        {"object strengths on a line", 1131, VT_ARRAY_UI2,
         joined<uint32_t>({kLine, kStrengthPath, {0, 2, 400, OBJECT_ANY}}), {}, 1131, 0, "object",
         objectFields(objectStrength)},
        {"a longer request is read up to its layout", 1130, VT_ARRAY_UI2, joined<uint32_t>({edgeLineRequest, {7}}),
         {}, 1130, 0, "edge", edgeFields(edgeLine)},
    });
}

// Each case spoils one thing in a request. Wrong counts and tags must give status 1, and a request
// of the right shape with a value outside its range must give status 2.
TEST_F(ToolRunsLinkTest, BadRequestsAnswerTheirRefusals)
{
    const auto edgeLine = joined<uint32_t>({kLine, kPath, {EDGE_ANY, 1}});
    const auto edgeArc = joined<uint32_t>({kPath, {EDGE_ANY, 1, 1}});
    const auto objectArc = joined<uint32_t>({kPath, {0, 2, 400, OBJECT_ANY, 0}});
    // Changes one value in a copy of kCircle, so the other six stay valid and the refusal can come
    // from that value alone. Index 0 is the centre x, 2 the x axle and 5 the start angle.
    auto circleWith = [](size_t index, float value) {
        std::vector<float> circle = kCircle;
        circle[index] = value;
        return circle;
    };
    // Six floats where the arc runs need seven.
    const std::vector<float> shortCircle(kCircle.begin(), kCircle.end() - 1);
    runClient({
        refusal("edge line one element short", 1130, VT_ARRAY_UI2, {edgeLine.begin(), edgeLine.end() - 1}, {}, 1130,
                1, 13),
        refusal("edge arc one float short", 1301, VT_ARRAY_UI4, edgeArc, shortCircle, 1130, 1, 13),
        refusal("object line with the arc's tag", 1131, VT_ARRAY_UI4, joined<uint32_t>({kLine, kPath}), {}, 1131, 1,
                29),
        refusal("object line empty", 1131, VT_ARRAY_UI2, {}, {}, 1131, 1, 29),
        refusal("object arc one float short", 1302, VT_ARRAY_UI4, objectArc, shortCircle, 1131, 1, 29),
        refusal("locate one element short", 1121, VT_ARRAY_UI2, {150, 240, 450, 240, 13, 1, 0, 120, 0, 0, 1}, {},
                1121, 1, 17),
        refusal("locate with a byte array", 1121, VT_ARRAY_UI1, {1, 2}, {}, 1121, 1, 17),
        refusal("an x axle of 0.01 is too small", 1301, VT_ARRAY_UI4, edgeArc, circleWith(2, 0.01f), 1130, 2, 13),
        refusal("a centre x beyond 1280", 1302, VT_ARRAY_UI4, objectArc, circleWith(0, 1280.5f), 1131, 2, 29),
        refusal("a start angle below -180", 1301, VT_ARRAY_UI4, edgeArc, circleWith(5, -180.5f), 1130, 2, 13),
    });
}

// The first three requests are well formed, so their status 3 comes from the snap mode alone. The
// last has 4 words where locate needs 12 and must answer 1, which fixes the order of the two
// checks.
TEST_F(ToolRunsLinkTest, RunsWaitForSnapsOnRequest)
{
    CamTask::Instance()->set_snap_mode(SNAP_AUTOMATIC);
    const auto edgeLine = joined<uint32_t>({kLine, kPath, {EDGE_ANY, 1}});
    runClient({
        refusal("edge", 1130, VT_ARRAY_UI2, edgeLine, {}, 1130, 3, 13),
        refusal("object", 1302, VT_ARRAY_UI4, joined<uint32_t>({kPath, {0, 2, 400, OBJECT_ANY, 0}}), kCircle, 1131,
                3, 29),
        refusal("locate", 1121, VT_ARRAY_UI2, joined<uint32_t>({kLine, {13, 1, 0, 120, 0, 0, 1, 0}}), {}, 1121, 3,
                17),
        // A short request is refused for its length before the modes are read.
        refusal("short and not idle", 1121, VT_ARRAY_UI2, kLine, {}, 1121, 1, 17),
    });
    // CamTask is a single instance shared by the tests, so the mode would otherwise outlast this
    // one and turn later runs into refusals.
    CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
}

TEST_F(ToolRunsLinkTest, AverageGreyRunAnswersTheToolsMeanAndHistogram)
{
    // The refusal cases start from the valid holed ellipse and add "cut" to shorten its bytes, or
    // leave it whole for the snap mode case, so what is refused is the length or the mode and not
    // the regions.
    const std::string region = ",\"regions\":" + std::string(kHoledEllipse.json) + ",\"reject\":[10,250]";
    runClient({
        {"a holed ellipse", 1132, VT_ARRAY_UI1, {}, {}, 1132, 0, "avggray", averageGrayFields(kHoledEllipse)},
        {"a rectangle with an elliptical hole", 1132, VT_ARRAY_UI1, {}, {}, 1132, 0, "avggray",
         averageGrayFields(kHoledRectangle)},
        {"no region: the tool's refusal in a normal reply", 1132, VT_ARRAY_UI1, {}, {}, 1132, 0, "avggray",
         averageGrayFields(kNoRegion)},
        {"one byte short", 1132, VT_ARRAY_UI1, {}, {}, 1132, 1, "refusal", region + ",\"cut\":-1,\"length\":11"},
        {"two entries counted, one and a half sent", 1132, VT_ARRAY_UI1, {}, {}, 1132, 1, "refusal",
         region + ",\"cut\":33,\"length\":11"},
        refusal("words instead of bytes", 1132, VT_ARRAY_UI2, {0, 0, 0}, {}, 1132, 1, 11),
    });
    CamTask::Instance()->set_snap_mode(SNAP_AUTOMATIC);
    // The request is complete this time, so the mode is the one reason left to refuse it.
    runClient({{"not on request", 1132, VT_ARRAY_UI1, {}, {}, 1132, 3, "refusal", region + ",\"length\":11"}});
    CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
}

TEST_F(ToolRunsLinkTest, MeasurementAnswersPixelsAlongTheCameraFilesAxesInEveryMode)
{
    // The opposite of the tool runs: a measurement has to answer even while snaps are not on
    // request, so the whole test runs in this mode.
    CamTask::Instance()->set_snap_mode(SNAP_AUTOMATIC);
    // Each entry gives two points and a vertex, then the length, the angle and the distances along
    // x and y. The angle is the second point's minus the first's: for (10,0) and (0,10) about
    // (0,0) it is 90 - 0, with length 14.1. In the second entry the origin counts as 0 and (0,10)
    // seen from (5,5) lies at 135.
    peer("measure", std::string("10,0,0,10,0,0=14.1,90,10,10 ") +
                        // A point at the origin has no angle, wherever the vertex is.
                        "0,0,0,10,5,5=10,135,0,10 " + "0,0,20,10,10,10=22.4,0,20,10 " +
                        // A point on the vertex has atan2's 0; a difference across the
                        // negative x axis stays as it is: -170 to 170 is 340, not -20.
                        "10,10,10,20,10,10=10,90,0,10 " + "-10,-1.7632698,-10,1.7632698,0,0=3.5,340,0,3.5 " +
                        "-10,1.7632698,-10,-1.7632698,0,0=3.5,-340,0,3.5 " +
                        "-=0");
    // Converted to real-world units, the lengths are turned back into pixels;
    // the angles are those of the converted points.
    struct Case {
        const char* what;
        std::function<void(RwcConverter&)> calibrate;
        const char* measures;
    };
    // In the second case (100,0) converts to (50,0) and the vertex (0,50) to (0,25), so the angle
    // is atan2(-25, 50) = -26.565 degrees, while the 50 units of length turn back into 100 pixels.
    const Case cases[] = {
        {"ten pixels a unit", [](RwcConverter& c) { ASSERT_EQ(c.setScaling(1, 10), 0); },
         "10,0,0,10,0,0=14.1,90,10,10"},
        // The first point converts to the origin, and so has no angle.
        {"half a unit a pixel, two points",
         [](RwcConverter& c) { ASSERT_EQ(c.setRwcViaImageCoords(0, 0, 0, 0, 100, 0, 50, 0, false), 0); },
         "0,0,100,0,0,50=100,-26.565,100,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new converter for each case, so no scaling is left over from the one before. It has to
        // be calibrated, set to apply to locations and stored before the peer measures.
        RwcConverter converter;
        c.calibrate(converter);
        converter.setApplyToOffsetsAndLocations(true);
        ASSERT_TRUE(LMSXFileIO::Instance()->SetRwcConverter(converter, false));
        peer("measure", c.measures);
    }
    CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
}

}  // namespace
}  // namespace lmsx::test::tool_runs_link_test
