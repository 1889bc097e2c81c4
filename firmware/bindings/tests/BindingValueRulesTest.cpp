// The values of the bindings' parameter lists, across the tool types: a
// script that a sensor would load converts its numbers, flags and words as
// the bindings' rules do, so that each line creates its instance without a
// warning and with the converted value.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bindings/LocateShim.h"
#include "bindings/MathShim.h"
#include "bindings/MeasureShim.h"
#include "bindings/tests/ToolShimFixture.h"
#include "vxworks/console.h"

namespace lmsx::binding_value_rules_test {

using test::tool_shim::ToolShimTest;

// One creation line, and a key with the value it then answers (none: the
// line's instance only has to be made).
struct ValueCase {
    const char* line;
    const char* read;
    const char* answer;
};

class BindingValueRulesTest : public ToolShimTest {
protected:
    BindingValueRulesTest() : ToolShimTest("blob", "b") {}
    void SetUp() override
    {
        ToolShimTest::SetUp();
        // The real bindings where the fixtures put stand-ins.
        for (const auto& [type, maker] : std::vector<std::pair<TOOLTYPE, ShimMaker>>{
                 {TT_LOCATE, makeToolShim<LocateShim>},
                 {TT_MEASURE, makeToolShim<MeasureShim>},
                 {TT_MATH, makeToolShim<MathShim>}}) {
            m_previous.emplace_back(type, registerShimMaker(type, maker));
        }
    }
    void TearDown() override
    {
        interp.reset();
        for (const auto& [type, maker] : m_previous) {
            registerShimMaker(type, maker);
        }
        ToolShimTest::TearDown();
    }

private:
    std::vector<std::pair<TOOLTYPE, ShimMaker>> m_previous;
};

TEST_F(BindingValueRulesTest, ValuesAreConvertedAndNoListIsRefusedForThem)
{
    const ValueCase cases[] = {
        {"blob b1 {param_threshold 12.5}", "b1 param_threshold", "12"},
        {"blob b2 {param_blob_type green_blobs}", "b2 param_blob_type", "0"},
        {"blob b3 {param_fill_holes yes}", "b3 param_fill_holes", "0"},
        {"avggray a1 {param_region {rectangle 1 2} param_reject_level_high 200.5}", nullptr, nullptr},
        {"edge e1 {param_detection_value 300 param_filter_type blur}", "e1 param_detection_value", "44"},
        {"object o1 {param_enable_end_objects maybe}", "o1 param_enable_end_objects", "1"},
        {"locate l1 {param_enable_rotation TRUE param_roi_width 3px}", "l1 param_roi_width", "3"},
        {"pattern p1 {param_search_count 2.5 param_enable_rotation yes}", "p1 param_search_count", "2"},
        {"geo g1 {param_max_time 5s param_generate_status_and_search_level on}", "g1 param_max_time", "5"},
        {"barcode c1 {param_remote_teachable TRUE param_timeout 12x}", "c1 param_remote_teachable", "1"},
        {"test t1 {param_bool_op XAND param_output_number 2.5 param_invert_input1 maybe}", "t1 param_output_number",
         "2"},
        {"bead d1 {param_roi_clicks {{100 240} {300 240}} param_roi_span 30x param_sample_rate 1 "
         "param_absolute_threshold 300 param_bead_color Light_On_Dark}",
         "d1 param_absolute_threshold", "44"},
        {"measure m1 {param_input1 b1 param_input2 nowhere param_input1_measure_point 2.5}", nullptr, nullptr},
        {"math x1 {param_inputs {{USERCONST c ten n}} param_operation bogus}", nullptr, nullptr},
        {"coordinate k1 {param_coordinate_x {{USERCONST c 1x n}}}", nullptr, nullptr},
        {"str s1 {param_operand_1 {USERCONST userconst abc} param_operation bogus param_qual_ignore_case yes}",
         nullptr, nullptr},
        {"ocr r1 {param_num_blocks 3 param_deslant_angle 1.5 param_flip_mode sideways}", nullptr, nullptr},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleCapture console;
        std::string result;
        ASSERT_EQ(eval(c.line, &result), TCL_OK) << result;
        EXPECT_EQ(console.text().find("parameter list not fully applied"), std::string::npos) << console.text();
        if (c.read != nullptr) {
            EXPECT_EQ(evalOk(c.read), c.answer);
        }
    }
}

// What still refuses a list: a type word of no table where the rules stop
// the creation there.
TEST_F(BindingValueRulesTest, UnknownTypeWordsStillRefuseTheirList)
{
    for (const char* line : {"blob b1 {param_threshold_type medium}", "avggray a1 {param_rotation_type Relative}",
                             "pattern p1 {param_search_type all}", "geo g1 {param_extra_edges maybe}",
                             "measure m1 {param_operation_type three_points}"}) {
        SCOPED_TRACE(line);
        ConsoleCapture console;
        EXPECT_EQ(eval(line), TCL_OK);
        EXPECT_NE(console.text().find("parameter list not fully applied"), std::string::npos) << console.text();
        eval("cleanup");
    }
}

}  // namespace lmsx::binding_value_rules_test
