// The locate, colour, bead and profile bindings in a whole inspection: the
// camera snaps a BMP scene on each trigger, the script runs a locate tool
// that moves the average-colour tool's region, then the colour-match, bead
// and profile tools, and the end of the inspection writes their results
// back into the script, which tclsh8.6 reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ScriptCycleSupport.h"
#include "bindings/tests/BindingSceneFixture.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ColorMatchTool.h"
#include "vxworks/ioLib.h"

namespace lmsx::locating_tools_cycle_test {

using test::inspection_cycle::ScriptCycleTest;
using test::tool_shim::Scene;

// A white band from column 450 on (its edge taught at 400), a red square
// that a region taught 50 pixels left of it finds once moved, a blue square
// for the colour match, a bright disc, and a light panel below with a dark
// bead along row 400.
Scene inspectedScene()
{
    // The bead covers rows 395 to 404, ten pixels, which is the width checked for seam. It lies
    // inside the light panel, so it has to be drawn after it.
    return Scene(40)
        .rect(450, 0, 549, 299, 230, 230, 230)
        .rect(100, 40, 199, 119, 200, 40, 40)
        .rect(250, 40, 329, 119, 40, 60, 200)
        .disc(300, 215, 40, 210)
        .rect(0, 300, 639, 479, 220)
        .rect(60, 395, 420, 404, 40);
}

// The finder's success starts at 0 and its edge point at {0.00 0.00}, so the 1 and the 450 read at
// the end can only come from the write-back. In the loop finder has to run before shade, whose
// param_rotation_tool names it: the shift must be known before the region is placed.
constexpr const char* kScript =
    "camera cam\n"
    "locate finder {\n"
    "    param_start_point {300 20}\n"
    "    param_end_point {630 20}\n"
    "    param_roi_width 5\n"
    "    param_detection_value 120\n"
    "    param_edge_type dark_to_bright_edge\n"
    "    param_reference_point {400 20}\n"
    "    result_success 0\n"
    "    result_edge_location_point {0.00 0.00}\n"
    "    result_rotation 0.00\n"
    "    result_rotation_origin {0.00 0.00}\n"
    "}\n"
    "averagecolor shade {\n"
    "    param_region {rectangle 60 50 139 109 0 0 0}\n"
    "    param_color_space rgbi\n"
    "    param_rotation_type relative\n"
    "    param_rotation_tool finder\n"
    "    result_success 0\n"
    "    result_red_average 0\n"
    "    result_green_average 0\n"
    "    result_intensity_average 0\n"
    "}\n"
    "colormatch hue {\n"
    "    param_region {rectangle 260 50 319 109 0 0 0}\n"
    "    param_match_percent_threshold 80\n"
    "    result_success 0\n"
    "    result_color_match_test_result {}\n"
    "    result_match_percent 0\n"
    "}\n"
    "bead seam {\n"
    "    param_roi_clicks {{100 400} {400 400}}\n"
    "    param_roi_span 60\n"
    "    param_sample_rate 1\n"
    "    param_min_width_allowed 6\n"
    "    param_max_width_allowed 16\n"
    "    param_bead_color dark_on_light\n"
    "    param_threshold_type absolute\n"
    "    param_absolute_threshold 128\n"
    "    result_success 0\n"
    "    result_number_of_good_regions 0\n"
    "    result_number_of_narrow_regions 0\n"
    "    result_average_width_found 0\n"
    "}\n"
    "profile_line border {\n"
    "    param_start_point {400 200}\n"
    "    param_end_point {500 200}\n"
    "    param_roi_width 60\n"
    "    param_profile_sample_rate 1\n"
    "    param_polarity dark_to_bright_edge\n"
    "    param_search_for search_for_line_all_points\n"
    "    result_success 0\n"
    "    result_line_mid_point {0.00 0.00}\n"
    "    result_line_length 0\n"
    "}\n"
    "profile_circle rim {\n"
    "    param_region {circle 300 215 80 80 0 0 0}\n"
    "    param_start_angle 0\n"
    "    param_stop_angle 0\n"
    "    param_roi_width 20\n"
    "    param_profile_sample_rate 1\n"
    "    param_polarity any_edge\n"
    "    param_search_for search_for_circle_all_points\n"
    "    result_success 0\n"
    "    result_circle_center {0.00 0.00}\n"
    "    result_circle_radius 0\n"
    "}\n"
    "inspmgr theinspmgr {\n"
    "    param_max_iterations 0\n"
    "    result_pass_count 0\n"
    "}\n"
    "while {[cam]} {\n"
    "    finder\n"
    "    shade\n"
    "    hue\n"
    "    seam\n"
    "    border\n"
    "    rim\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

// Adds a colour scene source and the LocateShim maker to the script cycle. Both are registered
// process-wide, so TearDown has to take them out again or later tests would inherit them.
class LocatingToolsCycleTest : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        // A grey picture could not give shade a red of 200 next to a green of 40, nor hue a colour
        // to match.
        m_source.colour = true;
        ActiveImageSource::setCurrent(&m_source);
    }
    void TearDown() override
    {
        // The sensor stops first, while the image source it snaps from is still registered. The
        // source is a member of this fixture, so the global pointer to it must be cleared before
        // the fixture goes.
        shutDownSensor();
        ActiveImageSource::setCurrent(nullptr);
        registerShimMaker(TT_LOCATE, m_locate);
        ScriptCycleTest::TearDown();
    }

    // The inspection's container, with the mark that makes the image in
    // memory the colour match's reference.
    static void storeWithMemoryReference(uint32_t n, const std::string& script)
    {
        ioMkdir("/Tffs0/InspRoot");
        char name[64];
        // Number 4 becomes Insp0004.ins. The same number must go to
        // set_software_override_inspection_number, or another inspection would be looked for.
        std::snprintf(name, sizeof name, "/Tffs0/InspRoot/Insp0%03u.ins", n);
        InspectionContainer container(name, InspectionContainer::Replace);
        // An ASSERT returns from the function it stands in, which is why this helper returns void.
        // A failure ends the helper, not the test that called it.
        ASSERT_TRUE(container.SetInspectionName("locating tools"));
        ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false));
        const char mark = 0;
        ASSERT_TRUE(container.WriteDataBlock(ColorMatchTool::SRAM_REFERENCE_MARKER, &mark, 1, false));
        ASSERT_TRUE(container.closeContainer());
    }

    // The tools see the scene, in colour, as the camera snaps it.
    test::tool_shim::BmpSceneSource m_source;

private:
    // Members are built in the order of declaration, so these bindings exist before m_locate
    // registers its maker, and are destroyed after TearDown has put the earlier maker back.
    test::tool_shim::RealBindings m_bindings;
    // registerShimMaker hands back the maker it replaces; it is kept here for TearDown.
    ShimMaker m_locate = registerShimMaker(TT_LOCATE, makeToolShim<LocateShim>);
};

TEST_F(LocatingToolsCycleTest, ResultsOfEveryToolAreWrittenBackAndReadByTcl)
{
    ASSERT_TRUE(tclsh_runner::tclshAvailable()) << "tclsh8.6 is needed";
    const Scene scene = inspectedScene();
    addImage("scene.bmp", scene.picture());
    m_source.show(scene);
    startSensor();
    manager->reset_iteration_count();
    // The limit of two matches the two triggers below, so the script's loop leaves by its break
    // and the inspection ends by itself.
    manager->set_max_iterations(2);
    storeWithMemoryReference(4, kScript);
    manager->set_software_override_inspection_number(4);
    postManager(test::inspmgr_support::commandU16(1126, INSPECT_MODE_INSPECT));
    // The triggers wait until the script runs and the camera is ready for one, since an earlier
    // trigger might not be taken.
    ASSERT_TRUE(ktest::eventually([&] { return executing() && cam->get_waiting_for_trigger(); })) << console.text();
    trigger();
    trigger();
    ASSERT_TRUE(ktest::eventually([&] { return !executing(); })) << console.text();

    std::string problem;
    const test::tool_shim::ToolBlocks blocks = test::tool_shim::readToolBlocks(ramDiskScript(), &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    auto value = [&](const char* tool, const char* key) { return test::tool_shim::blockValue(blocks, tool, key); };
    // A point is a Tcl list such as {450.00 20.00}: index 0 gives x and index 1 gives y.
    auto coordinate = [&](const char* tool, const char* key, int index) {
        return TclList(value(tool, key).c_str()).toDouble(index);
    };

    // The search runs from column 300 to 630 along row 20 and meets the band's dark-to-bright edge
    // at 450. The band is upright, so no rotation is expected.
    EXPECT_EQ(value("finder", "result_success"), "1");
    EXPECT_NEAR(coordinate("finder", "result_edge_location_point", 0), 450.0, 1.0);
    EXPECT_NEAR(coordinate("finder", "result_rotation_origin", 0), 450.0, 1.0);
    EXPECT_NEAR(std::atof(value("finder", "result_rotation").c_str()), 0.0, 1e-6);

    // Moved 50 pixels onto the red square.
    EXPECT_EQ(value("shade", "result_success"), "1");
    // The finder's edge lies at 450 against a reference of 400, so columns 60 to 139 become 110 to
    // 189, inside the square's 100 to 199. Unmoved, the region would take in 40 columns of
    // background and the averages would miss 200 and 40.
    EXPECT_EQ(value("shade", "result_red_average"), "200");
    EXPECT_EQ(value("shade", "result_green_average"), "40");

    // The region, columns 260 to 319 and rows 50 to 109, lies wholly in the blue square, and the
    // reference shows the same scene, hence a full 100 percent.
    EXPECT_EQ(value("hue", "result_success"), "1");
    EXPECT_EQ(value("hue", "result_color_match_test_result"), "MATCH");
    EXPECT_EQ(value("hue", "result_match_percent"), "100");

    // A width of about 10 lies between the allowed 6 and 16, so the whole bead counts as one good
    // region and none as narrow.
    EXPECT_EQ(value("seam", "result_success"), "1");
    EXPECT_EQ(value("seam", "result_number_of_good_regions"), "1");
    EXPECT_EQ(value("seam", "result_number_of_narrow_regions"), "0");
    EXPECT_NEAR(std::atof(value("seam", "result_average_width_found").c_str()), 10.0, 1.5);

    // The line follows the band's edge across the 60 pixel wide search region, which gives its
    // length.
    EXPECT_EQ(value("border", "result_success"), "1");
    EXPECT_NEAR(coordinate("border", "result_line_mid_point", 0), 450.5, 1.0);
    EXPECT_NEAR(std::atof(value("border", "result_line_length").c_str()), 60.0, 3.0);

    // Counted by pixel edges, a disc of radius 40 about column 300 reaches from 260 to 341: its
    // centre is 300.5 and its radius 40.5. The same half pixel applies to the rows.
    EXPECT_EQ(value("rim", "result_success"), "1");
    EXPECT_NEAR(coordinate("rim", "result_circle_center", 0), 300.5, 1.0);
    EXPECT_NEAR(coordinate("rim", "result_circle_center", 1), 215.5, 1.0);
    EXPECT_NEAR(std::atof(value("rim", "result_circle_radius").c_str()), 40.5, 1.0);
}

}  // namespace lmsx::locating_tools_cycle_test
