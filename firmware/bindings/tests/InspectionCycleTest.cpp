// Whole inspections through the real interpreter: the camera's snap on a
// trigger edge, a test tool, the inspection manager command's verdict, and
// what the verdict drives on the simulated device.
#include <gtest/gtest.h>

#include "InspectionCycleSupport.h"

namespace lmsx::inspection_cycle_test {

using test::inspection_cycle::InspectionCycleTest;
using test::inspection_cycle::kFailPin;
using test::inspection_cycle::kPassPin;
using test::device;

// Passes while input pin 0 is high at the trigger.
constexpr const char* kInputScript =
    "camera cam\n"
    "test check {param_input1 signal_input1 param_contribute true}\n"
    "inspmgr theinspmgr {param_max_iterations 0}\n"
    "while {[cam]} {\n"
    "    check\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

TEST_F(InspectionCycleTest, EachTriggerGivesOneVerdictOnTheOutputsLedsAndCounts)
{
    addImage("a.bmp", test::inspection_cycle::makePicture(640, 480, true, 3));
    startSensor();
    startInspection(4, kInputScript);

    device().setPinInput(0, true);
    trigger();
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(pass, 1);
    EXPECT_EQ(fail, 0);
    EXPECT_TRUE(pin(kPassPin));
    EXPECT_FALSE(pin(kFailPin));
    EXPECT_EQ(leds() & (sensorhw::DiscreteIo::kPass | sensorhw::DiscreteIo::kFail), sensorhw::DiscreteIo::kPass);

    device().setPinInput(0, false);
    trigger();
    counts(pass, fail);
    EXPECT_EQ(pass, 1);
    EXPECT_EQ(fail, 1);
    EXPECT_FALSE(pin(kPassPin));
    EXPECT_TRUE(pin(kFailPin));
    EXPECT_EQ(leds() & (sensorhw::DiscreteIo::kPass | sensorhw::DiscreteIo::kFail), sensorhw::DiscreteIo::kFail);
}

}  // namespace lmsx::inspection_cycle_test
