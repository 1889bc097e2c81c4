// The shell's NTSC zoom commands over the facade of the 640x480 CCD: the
// imager decides which zoom fits, records it, and the output shows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hal/tests/CamHalTestSupport.h"
#include "service/CameraSettingCommands.h"
#include "service/IoCommands.h"

namespace lmsx::test::io_commands_test {

using camhal_support::CamHalInstanceTest;

uint32_t shownZoom() { return (hw(sensorhw::fpga::kControl1) >> 9) & 3; }

TY_NTSC_ZOOM recordedZoom()
{
    TY_NTSC_ZOOM zoom = -1;
    CamHal::Instance()->getZoomFactor(zoom);
    return zoom;
}

using IoCommandsTest = CamHalInstanceTest;

// zoom_ntsc and the manufacturing ZoomNtsc zoom as the facade does.
TEST_F(IoCommandsTest, AZoomThatDoesNotFitIsLoweredAndOneThatFitsIsRecorded)
{
    const struct {
        const char* what;
        std::function<void(int32_t)> zoom;
    } commands[] = {
        {"zoom_ntsc", [](int32_t factor) { zoom_ntsc(factor); }},
        {"ZoomNtsc", [](int32_t factor) { ZoomNtsc(static_cast<uint32_t>(factor)); }},
    };
    CamHal* hal = CamHal::Instance();
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        tagRECT full{0, 0, 639, 479};
        ASSERT_NE(hal->setCurrentFov(full), 2);
        ASSERT_EQ(hal->zoomNtsc(0), 0);
        // The whole 640x480 image fills the frame at zoom 0.
        command.zoom(2);
        EXPECT_EQ(recordedZoom(), 0);
        EXPECT_EQ(shownZoom(), 0u);
        tagRECT quarter{0, 0, 319, 239};
        ASSERT_EQ(hal->setCurrentFov(quarter), 0);
        command.zoom(1);
        EXPECT_EQ(recordedZoom(), 1);
        EXPECT_EQ(shownZoom(), 1u);
        // A restart of the capture on another field of view keeps it.
        tagRECT moved{320, 240, 639, 479};
        ASSERT_EQ(hal->setCurrentFov(moved), 0);
        EXPECT_EQ(recordedZoom(), 1);
        EXPECT_EQ(shownZoom(), 1u);
    }
}

TEST_F(IoCommandsTest, FactorsOutsideZeroToTwoChangeNothing)
{
    for (int32_t factor : {-1, 3}) {
        ConsoleCapture printed;
        EXPECT_EQ(zoom_ntsc(factor), 0);
        EXPECT_EQ(printed.text(), "Wrong zoom factor (should be 0, 1 or 2).\n");
        EXPECT_EQ(recordedZoom(), 0);
        EXPECT_EQ(shownZoom(), 0u);
    }
}

}  // namespace lmsx::test::io_commands_test
