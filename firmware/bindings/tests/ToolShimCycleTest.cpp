// The average-grey, blob, edge and object bindings in whole inspections:
// the camera snaps a BMP scene on each trigger, the script runs the four
// tools, and the end of the inspection writes their results back into the
// script, which tclsh8.6 reads back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ScriptCycleSupport.h"
#include "bindings/tests/ToolShimFixture.h"
#include "vxworks/ioLib.h"

namespace lmsx::tool_shim_cycle_test {

using test::inspection_cycle::ScriptCycleTest;
using test::tool_shim::CameraFrameSource;
using test::tool_shim::Scene;

// A grey square for the average, two discs for the blobs, a band crossed by
// the edge line and two bars crossed by the object line.
Scene inspectedScene()
{
    // Background 40 with shapes at 200 and 220, so the script's blob threshold of 128 and its edge
    // value of 120, halfway between 40 and 200, both separate shape from ground. The shapes are
    // spaced so that each tool meets only its own: the blob region starts at row 300, below the
    // band, the edge line at row 200 passes under the bars, and the object line at row 100 passes
    // above the band.
    return Scene(40)
        .rect(20, 20, 59, 59, 200)
        .disc(120, 380, 30, 220)
        .disc(320, 380, 20, 220)
        .rect(200, 150, 299, 250, 200)
        .rect(350, 80, 369, 120, 200)
        .rect(450, 80, 489, 120, 200);
}

// The result keys start as 0 or {}, so any other value read back later came from the run. The
// average's region is exactly the grey square; widening it would mix in background and change both
// the mean and the deviation.
constexpr const char* kScript =
    "camera cam\n"
    "avggray level {\n"
    "    param_region {rectangle 20 20 59 59 0 0 0}\n"
    "    result_success 0\n"
    "    result_average 0\n"
    "    result_std_dev 0\n"
    "    result_execution_time 0\n"
    "}\n"
    "blob spots {\n"
    "    param_region {rectangle 0 300 639 479 0 0 0}\n"
    "    param_blob_type bright_blobs\n"
    "    param_threshold 128\n"
    "    result_success 0\n"
    "    result_num_blobs 0\n"
    "    result_areas {}\n"
    "    result_locations {}\n"
    "}\n"
    "edge edges {\n"
    "    param_start_point {100 200}\n"
    "    param_end_point {400 200}\n"
    "    param_roi_width 5\n"
    "    param_detection_type absolute\n"
    "    param_detection_value 120\n"
    "    result_success 0\n"
    "    result_total_edge_count 0\n"
    "    result_edge_locations {}\n"
    "}\n"
    "object bars {\n"
    "    param_start_point {300 100}\n"
    "    param_end_point {600 100}\n"
    "    param_roi_width 5\n"
    "    param_detection_type absolute\n"
    "    param_detection_value 120\n"
    "    param_object_type bright_object\n"
    "    result_success 0\n"
    "    result_bright_object_count 0\n"
    "    result_object_widths {}\n"
    "}\n"
    "inspmgr theinspmgr {\n"
    "    param_max_iterations 0\n"
    "    result_pass_count 0\n"
    "}\n"
    "while {[cam]} {\n"
    "    spots\n"
    "    level\n"
    "    edges\n"
    "    bars\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

class ToolShimCycleTest : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        // The source is a member of this fixture, so it has to be unregistered again before the
        // fixture is destroyed.
        ActiveImageSource::setCurrent(&m_source);
    }
    void TearDown() override
    {
        // The sensor goes down before the image source is withdrawn, also when a failed assertion
        // has left the test early.
        shutDownSensor();
        ActiveImageSource::setCurrent(nullptr);
        ScriptCycleTest::TearDown();
    }

private:
    CameraFrameSource m_source;
    // Being a member, it registers the real tool makers before SetUp runs and puts the earlier
    // ones back only after TearDown.
    test::tool_shim::RealBindings m_bindings;
};

TEST_F(ToolShimCycleTest, ResultsOfEveryToolAreWrittenBackAndReadByTcl)
{
    ASSERT_TRUE(tclsh_runner::tclshAvailable()) << "tclsh8.6 is needed";
    addImage("scene.bmp", inspectedScene().picture());
    startSensor();
    manager->reset_iteration_count();
    // Matches the two triggers below: the script's loop is expected to end by itself after the
    // second frame.
    manager->set_max_iterations(2);
    startInspection(4, kScript);
    trigger();
    trigger();
    // Results reach the script only when the inspection ends, so it must not be read before this.
    ASSERT_TRUE(ktest::eventually([&] { return !executing(); })) << console.text();

    std::string problem;
    const test::tool_shim::ToolBlocks blocks = test::tool_shim::readToolBlocks(ramDiskScript(), &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    // A missing key fails the test but yields empty text, so the checks after it still run.
    auto value = [&](const char* tool, const char* key) { return test::tool_shim::blockValue(blocks, tool, key); };
    EXPECT_EQ(value("level", "result_success"), "1");
    EXPECT_EQ(value("level", "result_average"), "200");
    EXPECT_NEAR(std::atof(value("level", "result_std_dev").c_str()), 0.0, 1e-6);
    EXPECT_GT(std::atof(value("level", "result_execution_time").c_str()), 0.0);

    EXPECT_EQ(value("spots", "result_success"), "1");
    EXPECT_EQ(value("spots", "result_num_blobs"), "2");
    const TclList areas(value("spots", "result_areas").c_str());
    ASSERT_EQ(areas.size(), 2);
    // The sum does not depend on the order of the blobs: 3.14159 * (900 + 400) is about 4084
    // pixels, and 80 allows some 2% for the discs' stepped rims.
    EXPECT_NEAR(areas.toDouble(0) + areas.toDouble(1), 3.14159 * (30 * 30 + 20 * 20), 80.0);
    const TclList locations(value("spots", "result_locations").c_str());
    ASSERT_EQ(locations.size(), 2);
    EXPECT_EQ(TclList(locations.text(0).c_str()).size(), 2);

    EXPECT_EQ(value("edges", "result_success"), "1");
    EXPECT_EQ(value("edges", "result_total_edge_count"), "2");
    const TclList edges(value("edges", "result_edge_locations").c_str());
    ASSERT_EQ(edges.size(), 2);
    // The band covers columns 200 to 299, so the line enters it at 200 and leaves it at about 300.
    EXPECT_NEAR(TclList(edges.text(0).c_str()).toDouble(0), 200.0, 1.0);
    EXPECT_NEAR(TclList(edges.text(1).c_str()).toDouble(0), 300.0, 1.0);

    EXPECT_EQ(value("bars", "result_success"), "1");
    EXPECT_EQ(value("bars", "result_bright_object_count"), "2");
    const TclList widths(value("bars", "result_object_widths").c_str());
    ASSERT_EQ(widths.size(), 2);
    // Columns 350 to 369 make 20 pixels and 450 to 489 make 40, listed in the order the line
    // crosses the bars.
    EXPECT_NEAR(widths.toDouble(0), 20.0, 1.5);
    EXPECT_NEAR(widths.toDouble(1), 40.0, 1.5);
}

}  // namespace lmsx::tool_shim_cycle_test
