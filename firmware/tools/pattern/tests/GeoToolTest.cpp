// The geometric find tool's bookkeeping: status codes, result access, the
// encoded edge list, remote teach, the reference image of a stored
// inspection, and the software path when the assists are switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "hal/tests/CamHalTestSupport.h"
#include "storage/InspContainer.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/tests/GeoTestSupport.h"
#include "vxworks/console.h"

namespace lmsx::test {
namespace geo_tool_test {

using namespace geo_support;

// Teaches the tool on a rendered scene with the shape at a known pose, then shows another scene
// and compares what execute leaves in the results with the pose that was drawn. Scenes reach the
// tool through show, so a teach or a search works on the scene shown last, unless the teach names
// a stored inspection. Params, results and status are read back through pointers into the tool, so
// the order of calls matters: show, initialize, show, execute, then the checks. The encoder needs
// no teach and is checked on literal lists.
constexpr int kTeachX = 320;
constexpr int kTeachY = 240;

class GeoToolTest : public GeoFixture {
protected:
    void SetUp() override
    {
        GeoFixture::SetUp();
        setUpFacade(true);
    }
    // The ASSERT leaves only this helper, not the calling test, so a failed teach is reported and
    // the test still runs on. The teach scene stays the current one afterwards; a test that looks
    // for another pose has to call show again before execute.
    void teachUpright(GeoTool& tool, TY_GEO_TOOL_PARAMS params)
    {
        show(render(Scene{{Pose{kTeachX, kTeachY, 0.0}}, {}, {}}));
        ASSERT_EQ(tool.initialize(params), 1) << tool.get_results_ptr()->status_mask;
    }
};

// The pattern region becomes the rectangle (left, top)-(right, bottom).
void patternIn(TY_GEO_TOOL_PARAMS& p, int left, int top, int right, int bottom)
{
    ROIData::RECTANGLE r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    // Needs the region already attached to p, since it is changed in place and not created here.
    p.roi_mask_segments_ptr->SetROI(&r);
}

// Each case spoils one thing in otherwise valid parameters, so the expected status is a single
// bit: 16384 for a bad search rectangle, 4096 for a pattern that reaches beyond it, and so on.
TEST_F(GeoToolTest, FailedTeachesReportTheirStatusBit)
{
    show(render(Scene{{Pose{kTeachX, kTeachY, 0.0}}, {}, {}}));
    struct Case {
        const char* what;
        void (*change)(TY_GEO_TOOL_PARAMS&);
        int status;
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // in Case.
    const Case cases[] = {
        {"left = right", [](TY_GEO_TOOL_PARAMS& p) { p.search_roi_left = p.search_roi_right; }, 16384},
        {"right = width", [](TY_GEO_TOOL_PARAMS& p) { p.search_roi_right = kW; }, 16384},
        {"no region",
         [](TY_GEO_TOOL_PARAMS& p) {
             // The parameters hold the region by raw pointer, so it is freed before the pointer is
             // cleared.
             delete p.roi_mask_segments_ptr;
             p.roi_mask_segments_ptr = nullptr;
         },
         1},
        {"pattern outside the search", [](TY_GEO_TOOL_PARAMS& p) { p.search_roi_right = 300; }, 4096},
        {"blank pattern", [](TY_GEO_TOOL_PARAMS& p) { patternIn(p, 10, 10, 90, 90); }, 4},
        // The corner of the shape's bar: too few points at level 1 for two levels.
        {"one level", [](TY_GEO_TOOL_PARAMS& p) { patternIn(p, 345, 206, 354, 215); }, 16},
        // Ten pixels of the bar's upper edge: two levels, but few points at level 1.
        {"few points at level 1", [](TY_GEO_TOOL_PARAMS& p) { patternIn(p, 300, 210, 309, 219); }, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tool and new parameters for each case keep one failure's status and changes out of
        // the next.
        GeoTool tool("geo");
        TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
        c.change(params);
        EXPECT_EQ(tool.initialize(params), 0);
        EXPECT_EQ(tool.get_results_ptr()->status_mask, c.status);
        EXPECT_FALSE(tool.is_initialized());
        // The refused execute replaces the teach's status with 512, the code for a tool without a
        // valid teach, so the teach's own bit has to be read before this call.
        EXPECT_EQ(tool.execute(nullptr), 0);
        EXPECT_EQ(tool.get_results_ptr()->status_mask, 512);
    }
}

TEST_F(GeoToolTest, ATimedOutSearchSaysSo)
{
    GeoTool tool("geo");
    TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
    // A budget of 0 ms leaves the teach unaffected, as teachUpright still expects 1; it is the
    // search that runs out of time.
    params.max_time_ms = 0;
    teachUpright(tool, params);
    show(render(Scene{{Pose{200, 150, 25.0}}, {}, {}}));
    EXPECT_EQ(tool.execute(nullptr), 0);
    EXPECT_EQ(tool.get_results_ptr()->max_time_exceeded, 1);
    EXPECT_EQ(tool.get_results_ptr()->match_count, 0);
}

TEST_F(GeoToolTest, ResultAccessRefusesBadIndicesAndUnknownIds)
{
    GeoTool tool("geo");
    int value = 0;
    float f = 0;
    // Success can be asked for before any teach and answers 0, while the match count is refused
    // until there is a run to report on.
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, value, 0));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_MATCH_COUNT, value, 0));
    teachUpright(tool, teachParams(kTeachX, kTeachY));
    show(render(Scene{{Pose{200, 150, 25.0}}, {}, {}}));
    ASSERT_EQ(tool.execute(nullptr), 1);
    EXPECT_TRUE(tool.GetResult(TR_RESULT_MATCH_COUNT, value, 0));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(tool.GetArraySize(TR_RESULT_MATCH_SCALES, value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(tool.GetArraySize(TR_RESULT_MATCH_EXTRA_EDGES, value));
    // One match was found, so 0 is the only valid index; -1 and 1 probe both sides of the range.
    EXPECT_FALSE(tool.GetResult(TR_RESULT_MATCH_ANGLES, f, -1, false));
    EXPECT_FALSE(tool.GetResult(TR_RESULT_MATCH_ANGLES, f, 1, false));
    EXPECT_TRUE(tool.GetResult(TR_RESULT_MATCH_ANGLES, f, 0, false));
    EXPECT_NEAR(f, 25.0f, 2.5f);
    // An id this tool does not serve is refused even though the run succeeded.
    EXPECT_FALSE(tool.GetResult(TR_RESULT_NUM_BLOBS, value, 0));
    tagFPOINT point;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_BEST_MATCH_LOCATION_POINT, point, 0, false));
    EXPECT_NEAR(point.x, 200.0f, 2.0f);
    EXPECT_NEAR(point.y, 150.0f, 2.0f);
    TY_TRANS_ROT_DATA* relative = nullptr;
    // The return convention is the reverse of GetResult's: 0 comes with a filled pointer, which
    // the next line dereferences.
    EXPECT_EQ(tool.GetRelativeTransRotPtr(relative), 0);
    // The translation holds the match's own x, about 200, and not its shift of -120 from kTeachX.
    EXPECT_NEAR(relative->translation_x, point.x, 1e-3);
    Point location;
    TY_TRANS_ROT_DATA* applied = nullptr;
    EXPECT_EQ(tool.GetMeasureLocation(location, 1, applied, false), 0);
    EXPECT_EQ(tool.GetMeasureLocation(location, 2, applied, false), 1);
}

TEST_F(GeoToolTest, EncodedEdgeListOfThreeEntriesInTwoRows)
{
    const std::vector<EDGE_LOCATION> list = {{5, 10, 3}, {5, 12, 4}, {7, -2, 9}};
    int rows = 0;
    // Two header words, two words for each row and one for each edge: 2 + 2 * 2 + 3 = 9. The first
    // two entries share row 5, hence two rows for three edges.
    ASSERT_EQ(GeoTool::ComputeTotalEncodingBlocks(list, rows), 9);
    EXPECT_EQ(rows, 2);
    // Eleven words for a list of nine written at offset 1: the filler in the first and last word
    // shows that nothing is written outside the list.
    std::vector<uint32_t> words(11, 0xAAAAAAAAu);
    GeoTool::AppendEncodedList(2, list, words.data(), 1, rows);
    // After the filler come the id 2 and the row count 2, then row 5 with its count 2 and two
    // edges, then row 7 with its count 1 and one edge. An edge has its column in the upper half
    // and its strength in the lower, so column -2 with strength 9 becomes 0xFFFE0009.
    const std::vector<uint32_t> expected = {0xAAAAAAAAu, 2, 2, 5, 2, (10u << 16) | 3, (12u << 16) | 4, 7, 1,
                                            0xFFFE0009u, 0xAAAAAAAAu};
    EXPECT_EQ(words, expected);
    // An empty list still takes the two header words, and the call sets rows back to 0.
    EXPECT_EQ(GeoTool::ComputeTotalEncodingBlocks({}, rows), 2);
    EXPECT_EQ(rows, 0);
    GeoTool::AppendEncodedList(2, {}, words.data(), 0, 0);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 0u);
    // Here rows is 0, left by the empty list above, so the header says no rows although the list
    // has entries. The caller must pass the row count computed for the same list.
    GeoTool::AppendEncodedList(5, list, words.data(), 0, rows);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words[1], 0u);
}

TEST_F(GeoToolTest, EdgeAnnotationListsTheSearchEdgesInRowOrder)
{
    GeoTool tool("geo");
    TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
    params.generate_edge_list = 1;
    // The rectangle's corners are inclusive, so this region covers the whole view and the clutter
    // square lies inside it.
    params.mask_only_segments_ptr = new ROIData(tagRECT{0, 0, kW - 1, kH - 1});
    teachUpright(tool, params);
    show(render(Scene{{Pose{150, 120, 0.0}}, {{500, 300, 540, 340}}, {}}));
    ASSERT_EQ(tool.execute(nullptr), 1);
    ASSERT_TRUE(tool.edgeListValid());
    const std::vector<EDGE_LOCATION>& edges = tool.GetAnnotations();
    ASSERT_FALSE(edges.empty());
    bool nearClutter = false;
    // The comparison is strict, so it also rules out the same pixel being listed twice. Row order
    // keeps the edges of one row together, as the encoded form has one header per row.
    for (size_t i = 1; i < edges.size(); ++i) {
        ASSERT_TRUE(edges[i - 1].row < edges[i].row ||
                    (edges[i - 1].row == edges[i].row && edges[i - 1].column < edges[i].column));
    }
    for (const EDGE_LOCATION& e : edges) {
        // The clutter square spans 500 to 540 by 300 to 340; two pixels of slack on each side
        // allow for where the edge is detected. A hit shows that the list holds edges of the scene
        // which do not belong to the match.
        nearClutter |= e.column >= 498 && e.column <= 542 && e.row >= 298 && e.row <= 342;
        EXPECT_GT(e.strength, 0);
    }
    EXPECT_TRUE(nearClutter);
    int rows = 0;
    const int32_t words = GeoTool::ComputeTotalEncodingBlocks(edges, rows);
    EXPECT_EQ(words, 2 + 2 * rows + static_cast<int>(edges.size()));
}

TEST_F(GeoToolTest, RemoteTeachNeedsATeachAndCentresTheRotationRange)
{
    GeoTool tool("geo");
    TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
    TY_TRANS_ROT_DATA t;
    ConsoleCapture console;
    EXPECT_EQ(tool.remote_teach(params, &t), 0);
    EXPECT_NE(console.text().find("GEO ERROR: Called remote_teach when tool has not been properly initialized.\n"),
              std::string::npos);

    params.rotation_degree_ccw = -45;
    params.rotation_degree_cw = 45;
    teachUpright(tool, params);
    // A transform moves a point p to R(p + t - o) + o: the shape taught at
    // the origin o goes to o + R t, turned by 10 degrees.
    t.translation_x = 40;
    // With t = (40, 20) and 10 degrees, R t is about (35.9, 26.6), so the shape is drawn near
    // (355.9, 266.6).
    t.translation_y = 20;
    t.rotation_origin_x = kTeachX;
    t.rotation_origin_y = kTeachY;
    t.rotation_in_degrees = 10.0f;
    const double a = 10.0 * M_PI / 180.0;
    show(render(Scene{{Pose{kTeachX + 40 * std::cos(a) - 20 * std::sin(a),
                            kTeachY + 40 * std::sin(a) + 20 * std::cos(a), 10.0}},
                      {},
                      {}}));
    ASSERT_EQ(tool.remote_teach(params, &t), 1);
    // Limits are in tenths of a degree and move with the taught turn: (-45 + 10) * 10 = -350 and
    // (45 + 10) * 10 = 550.
    EXPECT_EQ(tool.get_params_ptr()->rotation_ccw_limit, -350);
    EXPECT_EQ(tool.get_params_ptr()->rotation_cw_limit, 550);
    tool.reload_FPGA();
    // 30 degrees lies inside the moved range of -35 to 55. The angle is reported against the first
    // upright teach, not against the pose turned by 10 degrees.
    const Pose pose{250, 300, 30.0};
    show(render(Scene{{pose}, {}, {}}));
    ASSERT_EQ(tool.execute(nullptr), 1) << tool.get_results_ptr()->status_mask;
    const GEO_MATCH_POINT& m = tool.get_results_ptr()->matches[0];
    EXPECT_NEAR(m.x, pose.x, 2.0);
    EXPECT_NEAR(m.y, pose.y, 2.0);
    EXPECT_NEAR(angleDifference(m.angle, pose.degrees), 0.0, 2.5);

    // A transform that carries a pattern corner out of view fails silently
    // and leaves the tool uninitialised.
    t.translation_x = 400;
    EXPECT_EQ(tool.remote_teach(params, &t), 0);
    EXPECT_EQ(tool.execute(nullptr), 0);
    EXPECT_EQ(tool.get_results_ptr()->status_mask, 512);
}

// A reference image in a stored inspection, stored or gzip-compressed; one
// that cannot be loaded into the engine fails the teach, which would
// otherwise learn whatever the engine held.
TEST_F(GeoToolTest, ReferenceImageOfAStoredInspectionLoadsCompressedOrNot)
{
    const std::vector<uint8_t> reference = render(Scene{{Pose{kTeachX, kTeachY, 0.0}}, {}, {}});
    camhal_support::TestPicture picture{kW, kH, std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 3)};
    for (size_t i = 0; i < reference.size(); ++i) {
        // Equal channels keep the picture grey, so the loaded image can be compared with the
        // reference value for value.
        picture.rgb[3 * i] = picture.rgb[3 * i + 1] = picture.rgb[3 * i + 2] = reference[i];
    }
    const std::string bmpPath = root.path() + "/ref.bmp";
    camhal_support::writeBmp(bmpPath, picture);
    std::ifstream in(bmpPath, std::ios::binary);
    const std::vector<char> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        bool compress, loadFails;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        const bool compress = c.compress;
        SCOPED_TRACE(compress ? "gzip member" : c.loadFails ? "failed load" : "stored member");
        {
            // This tool is never taught; it only supplies the path for inspection 7, the number
            // the teach below is given.
            GeoTool namer("namer");
            const std::string path = namer.GetInspectionFileName(7);
            std::filesystem::create_directories(std::filesystem::path(volumeResolve(path.c_str()).value()).parent_path());
            // Removes the container left by the previous case, so each case reads the member it
            // wrote itself.
            std::filesystem::remove(volumeResolve(path.c_str()).value());
            InspectionContainer container(path.c_str(), InspectionContainer::Replace);
            ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", bmp.data(), static_cast<int32_t>(bmp.size()),
                                                 compress));
            ASSERT_TRUE(container.closeContainer());
        }
        // The current image is blank, so a teach that succeeds must have learned from the stored
        // reference.
        show(std::vector<uint8_t>(static_cast<size_t>(kW) * kH, kBackground));
        GeoTool tool("geo");
        TY_GEO_TOOL_PARAMS params = teachParams(kTeachX, kTeachY);
        params.inspection_number = 7;
        if (c.loadFails) {
            // Stalled only after show, so that the transfer that fails is the one made by the
            // teach.
            device().setDmaStalled(true);
            ConsoleCapture quiet;
            EXPECT_EQ(tool.initialize(params), 0);
            device().setDmaStalled(false);
            EXPECT_EQ(tool.get_results_ptr()->status_mask, GeoTool::FPGA_NOT_READY);
            EXPECT_FALSE(tool.is_initialized());
            continue;
        }
        ASSERT_EQ(tool.initialize(params), 1) << tool.get_results_ptr()->status_mask;
        EXPECT_EQ(hal->getCpuImagePtr(0)[kTeachY * kW + kTeachX - 20], reference[kTeachY * kW + kTeachX - 20]);
    }
}

// With the assists fitted but switched off for an execution, the search
// takes the software minimizer everywhere: the hardware one would read the
// distance maps of the teach image.
TEST_F(GeoToolTest, SwitchedOffAssistsFallBackToTheSoftwareMinimizer)
{
    GeoTool tool("geo");
    teachUpright(tool, teachParams(kTeachX, kTeachY));
    hal->setGeoHwAssist(false);
    const Pose pose{180, 330, -70.0};
    show(render(Scene{{pose}, {}, {}}));
    ASSERT_EQ(tool.execute(nullptr), 1);
    const GEO_MATCH_POINT& m = tool.get_results_ptr()->matches[0];
    EXPECT_NEAR(m.x, pose.x, 2.0);
    EXPECT_NEAR(m.y, pose.y, 2.0);
    EXPECT_NEAR(angleDifference(m.angle, pose.degrees), 0.0, 2.5);
    EXPECT_EQ(tool.get_params_ptr()->hw_assist, 1);  // only this execution ran without

    TY_GEO_SEARCH_PARAMETERS params = *tool.get_params_ptr();
    // The copied parameters are given the tool's pyramid explicitly, and later changes to
    // hw_assist stay in the copy.
    params.reference_pyramid_ptr = tool.referencePyramid();
    GeoSearchBasicTools tools;
    params.hw_assist = 0;
    EXPECT_FALSE(tools.hardwareReady(1, params));
    params.hw_assist = 1;
    EXPECT_FALSE(tools.hardwareReady(1, params));  // the maps of this execution were not loaded

    // With the assists on, every searched level has its map in the FPGA,
    // level 0's at the first SRAM offset too.
    hal->setGeoHwAssist(true);
    ASSERT_EQ(tool.execute(nullptr), 1);
    // Copied again after the run, because the earlier copy predates the loading of the maps.
    params = *tool.get_params_ptr();
    for (int level = 0; level <= params.search_start_level; ++level) {
        EXPECT_TRUE(tools.hardwareReady(level, params)) << level;
    }
    // Address 0 is a valid place for a map, so it cannot serve as a mark for one that is not
    // loaded.
    EXPECT_EQ(params.distance_maps[0].fpgaAddress, 0u);
}

}  // namespace geo_tool_test
}  // namespace lmsx::test
