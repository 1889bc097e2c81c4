// The inspection manager command's keys and parameter list through the real
// interpreter (in the test's own thread, no script running), and the video
// overlay's first line.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "ScriptCycleSupport.h"
#include "acquisition/SysStat.h"
#include "bindings/InspMgrTool.h"
#include "bindings/tests/BindTestSupport.h"

namespace lmsx::inspmgr_tool_test {

using bindtest::PackageInterp;
using test::inspection_cycle::ScriptCycleTest;

class InspMgrToolKeys : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        startSensor();
        interp = std::make_unique<PackageInterp>();
        ASSERT_EQ(interp->eval("inspmgr im {param_capture_mode pass param_fail_hold_time 40 param_trigger_delay 7 "
                               "param_operation_mode inspect param_max_iterations 5}"),
                  TCL_OK)
            << interp->result();
        tool = dynamic_cast<InspMgrTool*>(FindShim(shimTable(), "im"));
        ASSERT_NE(tool, nullptr);
    }
    void TearDown() override
    {
        interp.reset();
        ScriptCycleTest::TearDown();
    }

    std::unique_ptr<PackageInterp> interp;
    InspMgrTool* tool = nullptr;
};

struct KeyCase {
    const char* command;
    int code;
    const char* result;
};

// Words of no table keep the value; numbers read as atoi reads them.
// Neither an unknown key nor an extra word stops a stored script.
TEST_F(InspMgrToolKeys, KeysReadAndSet)
{
    const KeyCase cases[] = {
        {"im param_capture_mode", TCL_OK, "2110"},
        {"im param_capture_mode REMOTEfail", TCL_OK, "2116"},
        {"im param_capture_mode sometimes", TCL_OK, "2116"},
        {"im param_operation_mode", TCL_OK, "0"},
        {"im param_operation_mode cammode_evaluate", TCL_OK, "2"},
        // The list's words are not the key's.
        {"im param_operation_mode TEACH", TCL_OK, "2"},
        {"im param_operation_mode CAMMODE_teach", TCL_OK, "1"},
        {"im param_operation_mode learn", TCL_OK, "1"},
        {"im param_max_iterations", TCL_OK, "5"},
        {"im param_max_iterations twelve", TCL_OK, "0"},
        {"im param_max_iterations 12.9", TCL_OK, "12"},
        {"im param_fail_hold_time", TCL_OK, "40"},
        {"im param_fail_hold_time 35", TCL_OK, "35"},
        {"im param_trigger_delay", TCL_OK, "7"},
        {"im param_trigger_delay 0x10", TCL_OK, "0"},
        {"im param_trigger_delay 16", TCL_OK, "16"},
        {"im result_pass_count 9", TCL_OK, "1"},
        {"im result_pass_count", TCL_OK, "0"},
        {"im result_total_count", TCL_OK, "0"},
        {"im result_continue", TCL_OK, "0"},
        {"im result_inspection_success", TCL_OK, "0"},
        // A key of no table answers OK and leaves the result alone; a
        // word after the value makes the call a read.
        {"im result_passes", TCL_OK, ""},
        {"im result_passes 3", TCL_OK, ""},
        {"im param_max_iterations 1 2", TCL_OK, "12"},
    };
    for (const KeyCase& c : cases) {
        std::string result;
        EXPECT_EQ(interp->eval(c.command, &result), c.code) << c.command;
        EXPECT_EQ(result, c.result) << c.command;
    }
    SysStat* status = SysStat::Instance();
    EXPECT_EQ(status->GetCaptureTriggerMode(), 2116);
    EXPECT_EQ(status->GetMaxIterations(), 12);
    // An operation mode set by the script is stored as the camera mode it
    // stands for (teach), not as its own number.
    EXPECT_EQ(status->GetCameraMode(), 15);
}

TEST_F(InspMgrToolKeys, CaptureModeNoneKeepsTheCaptureEnabledFlag)
{
    EXPECT_EQ(tool->GetParamsPtr()->capture_enabled, 1);
    ASSERT_EQ(interp->eval("im param_capture_mode NONE"), TCL_OK);
    EXPECT_EQ(tool->GetParamsPtr()->capture_mode, 2113);
    EXPECT_EQ(tool->GetParamsPtr()->capture_enabled, 1);
}

// A stored inspection with a list that is no list of pairs still loads:
// the instance is made and the reason goes to the console. Values are
// converted, never refused.
TEST_F(InspMgrToolKeys, ParameterListsAreConvertedAndABrokenOneStillCreatesTheInstance)
{
    const struct {
        const char* line;
        bool warned;
    } cases[] = {{"inspmgr bad {param_max_iterations}", true},
                 {"inspmgr bad {param_capture_mode sometimes param_operation_mode cammode_teach}", false},
                 {"inspmgr bad {param_trigger_delay soon param_fail_hold_time 2.5}", false}};
    for (const auto& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(interp->eval(c.line), TCL_OK) << c.line;
        EXPECT_EQ(interp->result(), "bad") << c.line;
        EXPECT_NE(FindShim(shimTable(), "bad"), nullptr) << c.line;
        EXPECT_EQ(console.text().find("parameter list not fully applied") != std::string::npos, c.warned) << c.line;
        interp->eval("cleanup");
    }
    interp->eval("inspmgr conv {param_trigger_delay soon param_fail_hold_time 2.5 param_operation_mode Teach}");
    auto* converted = dynamic_cast<InspMgrTool*>(FindShim(shimTable(), "conv"));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetParamsPtr()->trigger_delay, 0);
    EXPECT_EQ(converted->GetParamsPtr()->fail_hold_time, 2);
    EXPECT_EQ(converted->GetParamsPtr()->operation_mode, INSPMGR_OPERATION_TEACH) << "letter case ignored";
}

struct OverlayCase {
    int32_t inspection;
    bool failed;
    const char* failedName;
    std::string line1;
};

// Line 1: the number, "FAILED" from column 5, the failed tool's name (at
// most 16 characters, without a leading underscore) ending at column 30.
TEST_F(InspMgrToolKeys, OverlayFirstLine)
{
    static const std::string tooLong(81, 'n');
    const OverlayCase cases[] = {
        {7, false, nullptr, "7"},
        {7, true, nullptr, "7    FAILED"},
        {123, true, "_gate", "123  FAILED" + std::string(15, ' ') + "gate"},
        {5, true, "_abcdefghijklmnopqrstuvwxyz", "5    FAILED   abcdefghijklmnop"},
        {5, true, "check", "5    FAILED" + std::string(14, ' ') + "check"},
        {1000, true, "gate", "     FAILED" + std::string(15, ' ') + "gate"},
        {1000, false, "gate", ""},
        {-1, true, tooLong.c_str(), "     FAILED"},
    };
    for (const OverlayCase& c : cases) {
        tool->SetFailedToolName(c.failedName);
        const std::string name = c.failedName != nullptr ? c.failedName : "";
        tool->SetOverlayState(c.inspection, c.failed);
        tool->OverlayTextOnNtsc();
        EXPECT_EQ(std::string(tool->overlayLine1()), c.line1) << c.inspection << " " << name;
    }
}

}  // namespace lmsx::inspmgr_tool_test
