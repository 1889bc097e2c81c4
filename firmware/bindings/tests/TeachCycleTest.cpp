// Teach mode on the whole sensor: a stored inspection runs in teach mode on
// trigger edges; every iteration grows the test tool's limits to what its
// input measured, and the end of the inspection writes the grown limits
// into the RAM-disk script.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptCycleSupport.h"
#include "bindings/tests/ToolScriptFixture.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/ioLib.h"

namespace lmsx::teach_cycle_test {

using test::inspection_cycle::ScriptCycleTest;
using test::tool_script::makeStandIn;
using test::tool_script::StandInShim;

constexpr const char* kTeachScript =
    "camera cam\n"
    "avggray gray\n"
    "test check {\n"
    "     param_input1 gray\n"
    "     param_contribute true\n"
    "     param_condition1 {\n"
    "          result_average {1 10 20 0 0}\n"
    "     }\n"
    "}\n"
    "inspmgr theinspmgr {}\n"
    "while {[cam]} {\n"
    "    gray\n"
    "    check\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

class TeachCycleTest : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        // The average-grey word makes a stand-in whose value the test sets.
        m_previous = registerShimMaker(TT_AVGGRAY, makeStandIn);
    }
    void TearDown() override
    {
        ScriptCycleTest::TearDown();
        registerShimMaker(TT_AVGGRAY, m_previous);
    }

    // Sets the stand-in's value while the script waits for the next trigger.
    static void measure(float value)
    {
        MutexHold hold(shimTableSemaphore());
        auto* gray = static_cast<StandInShim*>(FindShim(shimTable(), "gray"));
        ASSERT_NE(gray, nullptr);
        gray->tool().set("result_average", {value});
    }

private:
    ShimMaker m_previous = nullptr;
};

TEST_F(TeachCycleTest, EachTeachIterationGrowsTheLimitsAndTheEndWritesThemBack)
{
    addImage("a.bmp", test::inspection_cycle::makePicture(640, 480, true, 5));
    startSensor();
    test::inspmgr_support::storeInspection(6, kTeachScript);
    manager->set_software_override_inspection_number(6);
    postManager(test::inspmgr_support::commandU16(1126, INSPECT_MODE_TEACH));
    ASSERT_TRUE(ktest::eventually([&] { return executing() && cam->get_waiting_for_trigger(); })) << console.text();

    for (const float value : {25.0f, 5.0f, 15.0f}) {
        measure(value);
        trigger();
    }
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(pass, 3) << "a taught iteration whose input succeeded passes";
    EXPECT_EQ(fail, 0);

    stopInspection();
    const std::string script = ramDiskScript();
    char grown[128];
    std::snprintf(grown, sizeof grown, "result_average {%d %-7g %-7g %d %d %-7g %-7g}", 1, 5.0, 25.0, 0, 0, 5.0, 25.0);
    EXPECT_NE(script.find(grown), std::string::npos) << script;
}

}  // namespace lmsx::teach_cycle_test
