// The trigger command over the camera task running on the simulated device,
// and the focus command: what they send, what they read back, refusals.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <utility>
#include <vector>

#include "bindings/tests/BindTestSupport.h"
#include "bindings/tests/CameraScriptFixture.h"

namespace lmsx::test::camera_script {
namespace {

class TriggerCommandTest : public CameraScriptTest {
protected:
    // What the instance reads back for each key.
    void expectSettings(const std::vector<std::pair<const char*, const char*>>& expected)
    {
        for (const auto& [key, value] : expected) {
            EXPECT_EQ(evalOk(std::string("trig ") + key), value) << key;
        }
    }
};

TEST_F(TriggerCommandTest, TheListSetsEachSettingAndKeysReadTheCamerasValues)
{
    evalOk("trigger trig {param_mode TRIGGERED param_divide 2 param_delay 5 param_width 3 param_polarity Negative}");
    drainCamera();
    expectSettings({{"param_mode", "triggered"},
                    {"param_divide", "2"},
                    {"param_delay", "5"},
                    {"param_width", "3"},
                    {"param_polarity", "negative"}});

    // A set sends, then reads back what the camera holds by then.
    evalOk("trig param_divide 4");
    evalOk("trig param_mode Immediate");
    evalOk("trig param_polarity positive");
    drainCamera();
    expectSettings({{"param_divide", "4"}, {"param_mode", "immediate"}, {"param_polarity", "positive"}});
    EXPECT_EQ(evalOk("trig"), "");
    EXPECT_EQ(evalOk("trig param_other"), "");
}

TEST_F(TriggerCommandTest, BadWordsAreTclErrorsAndSendNothingAndCountsReadAsAtoiReadsThem)
{
    evalOk("trigger trig {param_divide 3}");
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"trig param_polarity sideways", "bad param_polarity \"sideways\""},
        {"trig param_mode fast", "bad param_mode \"fast\""},
        {"trig param_divide 1 2", "wrong # args"},
    };
    for (const Case& c : cases) {
        expectError(c.script, c.message);
    }
    evalOk("trig param_divide 7x");
    // A list stops at its first bad word (the divide after it is not sent),
    // but the instance is still made and the reason goes to the console.
    for (const char* script : {"trigger t2 {param_mode fast param_divide 9}", "trigger t3 {param_width}"}) {
        ConsoleCapture console;
        evalOk(script);
        EXPECT_NE(console.text().find("parameter list not fully applied"), std::string::npos) << script;
    }
    drainCamera();
    expectSettings({{"param_divide", "7"}, {"param_polarity", "positive"}});
    EXPECT_EQ(evalOk("info commands t?"), "t2 t3");
}

TEST(FocusCommandTest, KeepsItsRegionAndGivesItBack)
{
    bindtest::PackageInterp interp;
    std::string result;
    ASSERT_EQ(interp.eval("focus f1", &result), TCL_OK) << result;
    ASSERT_EQ(interp.eval("f1 param_region", &result), TCL_OK);
    EXPECT_EQ(result, "{rectangle 0 0 0 0} ");
    ASSERT_EQ(interp.eval("focus f2 {param_region {ellipse 10 20 30 40 0.00 0.00 0.00}}", &result), TCL_OK) << result;
    ASSERT_EQ(interp.eval("f2 param_region", &result), TCL_OK);
    EXPECT_EQ(result, "{ellipse 10 20 30 40} ");
    ASSERT_EQ(interp.eval("f2 param_region {Circle 1 2 3 4 0 0 0}", &result), TCL_OK);
    EXPECT_EQ(result, "{circle 1 2 3 4} ");
    EXPECT_EQ(interp.eval("f2", &result), TCL_OK);

    // A text that is no region list clears the region.
    EXPECT_EQ(interp.eval("f2 param_region \\{", &result), TCL_OK);
    EXPECT_EQ(result, "{rectangle 0 0 0 0} ");
    EXPECT_EQ(interp.eval("f2 param_region a b", &result), TCL_ERROR);
    EXPECT_EQ(interp.eval("focus f3 {param_region \\{}", &result), TCL_OK);
    ASSERT_EQ(interp.eval("f3 param_region", &result), TCL_OK);
    EXPECT_EQ(result, "{rectangle 0 0 0 0} ");
}

}  // namespace
}  // namespace lmsx::test::camera_script
