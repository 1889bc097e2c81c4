// The measure, coordinate, math, string and communication bindings in a
// whole inspection: the camera snaps a BMP scene on the trigger, the script
// runs the tools, the communication tool sends the image (4:1) and the
// chosen results to a TCP port where a python3 receiver reads them, and the
// end of the inspection writes every tool's results back into the script,
// which tclsh8.6 reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ScriptCycleSupport.h"
#include "bindings/tests/ResultToolsFixture.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "tools/output/tests/CommToolTestSupport.h"

namespace lmsx::result_tools_cycle_test {

using test::inspection_cycle::ScriptCycleTest;
using test::tool_shim::CameraFrameSource;
using test::tool_shim::Scene;

// The blob regions split at x = 300, so each blob tool sees one disc and span has exactly one
// location from either side. The loop runs level, left and right before span, plus, spot and
// label, which take their results, and out last, so it sends values of the same iteration. The
// result lines in the blocks are the places the end of the inspection fills in.
constexpr const char* kScript =
    "camera cam\n"
    "avggray level {param_region {rectangle 20 20 59 59 0 0 0} result_success 0 result_average 0}\n"
    "blob left {param_region {rectangle 0 100 299 379 0 0 0} param_blob_type bright_blobs param_threshold 128}\n"
    "blob right {param_region {rectangle 300 100 639 379 0 0 0} param_blob_type bright_blobs param_threshold 128}\n"
    "measure span {\n"
    "    param_input1 left\n"
    "    param_input2 right\n"
    "    result_success 0\n"
    "    result_distance 0\n"
    "    result_measure_location_point1 {}\n"
    "}\n"
    "math plus {\n"
    "    param_inputs {{level result_average 1 n} {USERCONST c 10 n}}\n"
    "    param_operation add\n"
    "    result_success 0\n"
    "    result_output 0\n"
    "}\n"
    "coordinate spot {\n"
    "    param_coordinate_x {{left result_largest_blob_location 1 x}}\n"
    "    param_coordinate_y {{left result_largest_blob_location 1 y}}\n"
    "    param_coordinate_angle {{USERCONST c 30 n}}\n"
    "    result_success 0\n"
    "    result_coordinate_x 0\n"
    "    result_coordinate_y 0\n"
    "}\n"
    "str label {\n"
    "    param_operand_1 {USERCONST userconst 42}\n"
    "    param_operand_2 {USERCONST userconst {LOT }}\n"
    "    param_operation append_string\n"
    "    result_success 0\n"
    "    result_output_string {}\n"
    "}\n"
    "comm out {\n"
    "    param_port {ip1}\n"
    "    param_start_string S\n"
    "    param_delimiter ;\n"
    "    param_image_export_format bmp\n"
    "    param_image_export_resolution 4:1\n"
    "    param_image_export_type grayscale\n"
    "    param_output_list {level {result_average} span {result_distance} plus {result_output} "
    "label {result_output_string} param_eol}\n"
    "    result_success 0\n"
    "    result_execution_time 0\n"
    "}\n"
    "inspmgr theinspmgr {param_max_iterations 0 result_pass_count 0}\n"
    "while {[cam]} {\n"
    "    level; left; right; span; plus; spot; label; out\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

// Reads the four bytes from `at` on, most significant first; the caller makes sure that at + 3
// lies inside the string.
uint32_t bigEndian(const std::string& bytes, size_t at)
{
    // Each char goes through uint8_t first: where char is signed, a byte such as 0xF0 would
    // otherwise widen to 0xFFFFFFF0 and spoil the higher bytes.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// The BMP header's own fields have this order: the bytes 40 01 00 00 (hex) give 320.
uint32_t littleEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at + 3])) << 24 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 1])) << 8 | uint8_t(bytes[at]);
}

class ResultToolsCycleTest : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        ActiveImageSource::setCurrent(&m_source);
        // Fresh singletons first, then the free port numbers, and only then is IP1 initialized;
        // the test's receiver uses the same number through m_numbers[IP1].
        test::resetCommSingletons();
        m_numbers = test::useFreeIpPortNumbers();
        CommPortHandler::Instance()->initialize_port(IP1);
    }
    void TearDown() override
    {
        // The tasks end before the image source and the port singletons they use go away. The base
        // TearDown calls this again, which does nothing once `manager` is null.
        shutDownSensor();
        ActiveImageSource::setCurrent(nullptr);
        test::resetCommSingletons();
        ScriptCycleTest::TearDown();
    }

    // Indexed by comm port id.
    std::vector<int> m_numbers;

private:
    CameraFrameSource m_source;
};

TEST_F(ResultToolsCycleTest, TheImageAndResultsReachTheReceiverAndTheResultsAreWrittenBack)
{
    ASSERT_TRUE(tclsh_runner::tclshAvailable()) << "tclsh8.6 is needed";
    // The discs' level 220 is above the blob threshold 128, and the square ends at y = 59, above
    // both blob regions, which start at y = 100, so only level measures it.
    addImage("scene.bmp", Scene(40).disc(150, 240, 30, 220).disc(450, 240, 20, 220).rect(20, 20, 59, 59, 200).picture());
    startSensor();
    manager->reset_iteration_count();
    // With a limit of 1 the first verdict ends the loop, and the results are written back only
    // when the inspection ends.
    manager->set_max_iterations(1);
    startInspection(4, kScript);
    comm_tool_support::PortPeer peer(comm_tool_support::PeerPort::Tcp, std::to_string(m_numbers[IP1]), 200000);
    ASSERT_TRUE(peer.ready());
    // The receiver has to be connected before the trigger, since the single iteration sends only
    // once.
    ASSERT_TRUE(test::waitUntil([] { return test::result_tools::portAccepted(IP1); }));
    trigger();
    ASSERT_TRUE(ktest::eventually([&] { return !executing(); })) << console.text();

    // The image block first (the start string is dropped), then the items.
    const std::string bytes = peer.received();
    // 32 bytes precede the picture, and a BMP has 14 + 40 bytes of headers; this keeps the fixed
    // offsets read below inside the data.
    ASSERT_GT(bytes.size(), 32u + 54u) << console.text();
    const uint32_t bmpSize = bigEndian(bytes, 0);
    EXPECT_EQ(bytes.substr(8, 4), "LMSX");
    EXPECT_EQ(bigEndian(bytes, 12), 1u);
    // Without this, a cut-off transfer would make the substr behind the picture throw.
    ASSERT_GE(bytes.size(), 32u + bmpSize);
    const std::string bmp = bytes.substr(32, bmpSize);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(littleEndian(bmp, 2), bmpSize);
    // 4:1 counts pixels, not side lengths: 640 by 480 is halved each way to 320 by 240.
    EXPECT_EQ(littleEndian(bmp, 18), 320u);
    EXPECT_EQ(littleEndian(bmp, 22), 240u);
    const std::string items = bytes.substr(32 + bmpSize);
    EXPECT_EQ(items.substr(0, 4), "200;") << items;
    // The level's average 200 plus the constant 10; only the start of the number is matched, so
    // decimals may follow.
    EXPECT_NE(items.find(";210"), std::string::npos) << items;
    // The delimiter also follows the last item, ahead of the line end that param_eol gives.
    EXPECT_NE(items.find(";LOT 42;\r\n"), std::string::npos) << items;

    std::string problem;
    const test::tool_shim::ToolBlocks blocks = test::tool_shim::readToolBlocks(ramDiskScript(), &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    auto value = [&](const char* tool, const char* key) { return test::tool_shim::blockValue(blocks, tool, key); };
    EXPECT_EQ(value("span", "result_success"), "1");
    // The disc centres lie at x = 150 and x = 450 on the same row, hence 300; the tolerance allows
    // for centres measured from pixels.
    EXPECT_NEAR(std::atof(value("span", "result_distance").c_str()), 300.0, 0.5);
    EXPECT_EQ(TclList(value("span", "result_measure_location_point1").c_str()).size(), 2);
    EXPECT_EQ(value("plus", "result_success"), "1");
    EXPECT_NEAR(std::atof(value("plus", "result_output").c_str()), 210.0, 0.01);
    EXPECT_EQ(value("spot", "result_success"), "1");
    // The centre of the left disc, taken from the blob tool's first location.
    EXPECT_NEAR(std::atof(value("spot", "result_coordinate_x").c_str()), 150.0, 0.5);
    EXPECT_NEAR(std::atof(value("spot", "result_coordinate_y").c_str()), 240.0, 0.5);
    // Texts are written quoted: one list element.
    EXPECT_EQ(TclList(value("label", "result_output_string").c_str()).text(0), "LOT 42");
    EXPECT_EQ(value("out", "result_success"), "1");
}

}  // namespace lmsx::result_tools_cycle_test
