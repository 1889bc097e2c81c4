// A whole inspection with the pattern find and geometric find tools: the
// stored inspection holds the reference image as a BMP member, from which
// both learn when the script creates them; the camera captures the part,
// moved, from the images folder on a trigger edge; the end of the
// inspection writes the results back into the RAM disk's script, which
// tclsh8.6 reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../../inspection/tests/WriteBackTestSupport.h"
#include "ScriptCycleSupport.h"
#include "storage/InspContainer.h"
#include "bindings/tests/ToolShimFixture.h"
#include "vxworks/ioLib.h"

namespace lmsx::image_tool_cycle_test {

using test::geo_support::Pose;
using test::geo_support::render;
using test::geo_support::Scene;
using test::inspection_cycle::ScriptCycleTest;

// The shape as a BMP file's bytes.
std::vector<char> shapeBmp(const std::string& folder, Pose pose)
{
    const std::string path = folder + "/reference.bmp";
    test::camhal_support::writeBmp(path, test::tool_scene::pictureOf(render(Scene{{pose}, {}, {}})));
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The blocks hold the lines the end of the inspection writes.
constexpr const char* kScript =
    "camera cam\n"
    "pattern finder {\n"
    "    param_pattern_region {rectangle 280 200 360 280 320 240 0}\n"
    "    param_reference_point {320 240}\n"
    "    result_success 0\n"
    "    result_match_count 0\n"
    "    result_first_match_location_point {0.00 0.00}\n"
    "}\n"
    "geo shape {\n"
    "    param_pattern_region {rectangle 280 200 360 280 320 240 0}\n"
    "    param_reference_point {320 240}\n"
    "    result_success 0\n"
    "    result_best_match_location_point {0.00 0.00}\n"
    "    result_best_match_offset_point {0.00 0.00}\n"
    "}\n"
    "inspmgr theinspmgr {}\n"
    "while {[cam]} {\n"
    "    finder\n"
    "    shape\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

// A line of the write-back checker's cases for the block of `tool`.
std::string checkLine(const std::string& tool, const std::string& script, const std::vector<std::string>& keys,
                      const std::vector<std::pair<std::string, std::string>>& values)
{
    using writeback_test::hexOf;
    std::string keyList;
    for (const std::string& key : keys) {
        keyList += key + " ";
    }
    std::string line = tool + " {" + hexOf(script) + "} {" + hexOf(tool) + "} {" + hexOf(keyList) + "} {";
    for (const auto& [key, expected] : values) {
        line += " {value {" + hexOf(key) + "} {" + hexOf(expected) + "}}";
    }
    return line + "}\n";
}

TEST_F(ScriptCycleTest, LocatingToolsLearnTheStoredReferenceAndWriteTheirFindsBack)
{
    // The reference with the part upright in the middle; the images folder's
    // frame with it moved.
    const std::vector<char> reference = shapeBmp(root.path(), Pose{320, 240, 0.0});
    addImage("moved.bmp", test::tool_scene::pictureOf(render(Scene{{Pose{250, 300, 0.0}}, {}, {}})));
    ioMkdir("/Tffs0/InspRoot");
    {
        InspectionContainer container("/Tffs0/InspRoot/Insp0005.ins", InspectionContainer::Replace);
        ASSERT_TRUE(container.SetInspectionName("locating"));
        ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", kScript, static_cast<int32_t>(std::strlen(kScript)), false));
        ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", reference.data(),
                                             static_cast<int32_t>(reference.size()), true));
        ASSERT_TRUE(container.closeContainer());
    }
    startSensor();
    manager->set_software_override_inspection_number(5);
    postManager(test::inspmgr_support::commandU16(1126, INSPECT_MODE_INSPECT));
    ASSERT_TRUE(ktest::eventually([&] { return executing() && cam->get_waiting_for_trigger(); })) << console.text();
    trigger();
    stopInspection();

    const std::string script = ramDiskScript();
    char path[] = "/tmp/lmsx-cycle-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << checkLine("finder", script,
                         {"param_pattern_region", "param_reference_point", "result_success", "result_match_count",
                          "result_first_match_location_point"},
                         {{"result_success", "1"}, {"result_match_count", "1"}})
            << checkLine("shape", script,
                         {"param_pattern_region", "param_reference_point", "result_success",
                          "result_best_match_location_point", "result_best_match_offset_point"},
                         {{"result_success", "1"}});
    }
    int exitCode = -1;
    const std::string report = tclsh_runner::runTclProgram(
        std::string(LMSX_SOURCE_DIR) + "/firmware/inspection/tests/writeback_check.tcl", {path}, &exitCode);
    unlink(path);
    EXPECT_EQ(report, "ok finder\nok shape\n") << script;
    // Where each found the part, within a pixel of where it is.
    for (const char* line : {"result_first_match_location_point {", "result_best_match_location_point {"}) {
        SCOPED_TRACE(line);
        const size_t at = script.find(line);
        ASSERT_NE(at, std::string::npos);
        double x = 0;
        double y = 0;
        ASSERT_EQ(std::sscanf(script.c_str() + at + std::strlen(line), "%lf %lf", &x, &y), 2);
        EXPECT_NEAR(x, 250.0, 1.5);
        EXPECT_NEAR(y, 300.0, 1.5);
    }
}

}  // namespace lmsx::image_tool_cycle_test
