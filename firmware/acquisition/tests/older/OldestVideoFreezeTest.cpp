// The oldest platform's video freeze: the FPGA's automatic video reload is
// switched on with NTSC update, and a freeze stops it only above the minimum
// hold time, when the FPGA does not hold the reload back and the output shows
// the current frame.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "acquisition/tests/CamTaskTestSupport.h"
#include "hal/tests/HalTestSupport.h"

namespace lmsx::test::oldest_video_freeze_test {

using camtask_support::CamTaskTest;

// control_2 bit 0 as the device holds it: the reload is on.
bool autoloadOn()
{
    constexpr uint32_t kControl2 = 0x008;
    return (hw(kControl2) & 1u) != 0;
}

// What happens between switching NTSC update on and asking for the freeze.
enum class Before { Snap, SnapThenWrittenIn, Nothing };

struct FreezeCase {
    const char* name;
    bool snapBeforeEnabling;  // an image while NTSC update was off
    Before before;
    int32_t ms;
    bool inhibited;
    bool freezes;
};

void PrintTo(const FreezeCase& c, std::ostream* out) { *out << c.name; }

const FreezeCase kFreezeCases[] = {
    {"shown frame held", false, Before::Snap, 31, false, true},
    {"hold time at the minimum", false, Before::Snap, 30, false, false},
    {"reload held back by the FPGA", false, Before::Snap, 31, true, false},
    // Written in, the image is the current frame but never reached the output.
    {"image written in since", false, Before::SnapThenWrittenIn, 31, false, false},
    // The image before NTSC update was not recorded as shown.
    {"image taken while off", true, Before::Nothing, 31, false, false},
};

class OldestVideoFreezeTest : public CamTaskTest, public testing::WithParamInterface<FreezeCase> {
protected:
    void snap()
    {
        CMF_Command_VAR request(1003);
        ASSERT_FALSE(cam->snapAndWait(&request));
    }
    void writeIn()
    {
        const std::vector<uint8_t> grey = camtask_support::greyOf(camhal_support::makePicture(640, 480, true, 3));
        ASSERT_FALSE(cam->putImage(reinterpret_cast<const char*>(grey.data()), 640, 480));
    }
};

TEST_P(OldestVideoFreezeTest, FreezesOnlyTheShownCurrentFrameAboveTheMinimum)
{
    const FreezeCase& c = GetParam();
    addImage("a.bmp", camhal_support::makePicture(640, 480, true, 7));
    startCamera();
    snapOnRequest();
    if (c.snapBeforeEnabling) {
        snap();
    }
    cam->enableNtscUpdate();
    ASSERT_TRUE(cam->getNtscEnabledFlag());
    ASSERT_TRUE(autoloadOn());
    if (c.before != Before::Nothing) {
        snap();
    }
    if (c.before == Before::SnapThenWrittenIn) {
        writeIn();
    }
    device().setNtscAutoloadInhibited(c.inhibited);

    cam->disableNtscUpdate(c.ms);

    EXPECT_EQ(cam->getNtscEnabledFlag(), !c.freezes);
    EXPECT_EQ(autoloadOn(), !c.freezes);
    EXPECT_EQ(cam->GetFailHoldActive(), c.freezes);
    if (c.freezes) {
        // The timer queue ends the hold after the time given.
        EXPECT_TRUE(ktest::eventually([&] { return !cam->GetFailHoldActive(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OldestVideoFreezeTest, testing::ValuesIn(kFreezeCases),
                         [](const testing::TestParamInfo<FreezeCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace lmsx::test::oldest_video_freeze_test
