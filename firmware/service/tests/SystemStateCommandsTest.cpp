#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "boot/product/VersionManager.h"
#include "hal/tests/CamHalTestSupport.h"
#include "runtime/portstead/SystemError.h"
#include "service/SystemStateCommands.h"
#include "vxworks/console.h"

namespace lmsx::test::camhal_support {
namespace {

constexpr uint32_t kFilterBadPixelsBit = 1u << 27;

class SystemStateCommandsTest : public CamHalInstanceTest {
protected:
    unsigned char ledMask()
    {
        unsigned char mask = 0;
        hal->getCpApex()->getLedMask(mask);
        return mask;
    }
};

TEST_F(SystemStateCommandsTest, LedsFollowTheirCommands)
{
    const struct {
        const char* what;
        std::function<int32_t()> call;
        unsigned char mask;
    } steps[] = {
        {"setleds", SetLeds, 0x1F},
        {"setled fail off", [] { return SetLed(1, 0); }, 0x1D},
        {"clearleds", ClearLeds, 0x00},
        {"setled ready on", [] { return SetLed(4, 7); }, 0x10},
        {"setled out of range", [] { return SetLed(5, 1); }, 0x10},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.call(), 0) << step.what;
        EXPECT_EQ(ledMask(), step.mask) << step.what;
    }
}

TEST_F(SystemStateCommandsTest, BadPixelFilterIsTheFpgasOnThisPlatform)
{
    EXPECT_EQ(EnableFilterBadPixels(), 0);
    EXPECT_NE(hal->getCpApex()->control_1.Read() & kFilterBadPixelsBit, 0u);
    EXPECT_EQ(DisableFilterBadPixels(), 0);
    EXPECT_EQ(hal->getCpApex()->control_1.Read() & kFilterBadPixelsBit, 0u);
}

TEST_F(SystemStateCommandsTest, ErrorFlagAndLogAreClearedAndTheVersionPrinted)
{
    SystemError* errors = SystemError::Instance();
    errors->set_system_error(913);
    ASSERT_NE(errors->get_system_error(), 0);
    EXPECT_EQ(ClearErrorAndLog(), 0);
    EXPECT_EQ(errors->get_system_error(), 0);
    int32_t count = -1;
    errors->get_system_error_count(count);
    EXPECT_EQ(count, 0);

    ConsoleCapture capture;
    EXPECT_EQ(PrintVersion(), 0);
    EXPECT_EQ(capture.text(), std::string(VersionManager::CAMERA_SW_VERSION.GetVersionText()) + "\n");
}

}  // namespace
}  // namespace lmsx::test::camhal_support
