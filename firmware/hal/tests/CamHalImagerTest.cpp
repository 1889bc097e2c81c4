// The imager settings the facade passes through: values from the driver,
// the switches that land in the imager or in the FPGA's control register,
// the NTSC zoom onto the level shown, and the low-speed query without an
// imager.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CamHalTestSupport.h"

namespace lmsx::test::camhal_imager_test {

using namespace lmsx::test::camhal_support;

namespace fpga = sensorhw::fpga;

constexpr uint32_t kLvdsTestBit = 1u << 25;
constexpr uint32_t kSmoothPixelsBit = 1u << 26;
constexpr uint32_t kFilterBadPixelsBit = 1u << 27;
constexpr int kNtscZoomShift = 9;

uint32_t shownZoom() { return (hw(fpga::kControl1) >> kNtscZoomShift) & 3; }

using CamHalImagerTest = CamHalTest;

// The 128x100 imager keeps every setting the facade forwards, each a value
// of its own.
TEST_F(CamHalImagerTest, SettingsAndLimitsComeFromTheImager)
{
    bringUp(NATIONAL_CMOS_128_100_IMAGER);
    EXPECT_EQ(hal->setGain(30), 0);
    EXPECT_EQ(hal->setOffset(-20), 0);  // after the gain, which sets an offset of its own
    EXPECT_EQ(hal->setImagerPower(7), 0);
    EXPECT_EQ(hal->setExposureTime(4320), 0);
    EXPECT_EQ(hal->setGain(150), 1) << "clamped to the imager's maximum";
    EXPECT_EQ(hal->setOffset(-20), 0);

    const struct {
        const char* what;
        std::function<int64_t(CamHal&)> value;
        int64_t expected;
    } cases[] = {
        {"getGain", [](CamHal& h) { return h.getGain(); }, 100},
        {"getOffset", [](CamHal& h) { return h.getOffset(); }, -20},
        {"getImagerPower", [](CamHal& h) { return h.getImagerPower(); }, 7},
        {"getExposureTime", [](CamHal& h) { return h.getExposureTime(); }, 4320},
        {"get_min_gain", [](CamHal& h) { return h.get_min_gain(); }, 0},
        {"get_max_gain", [](CamHal& h) { return h.get_max_gain(); }, 100},
        {"get_min_exposure_microsec", [](CamHal& h) { return h.get_min_exposure_microsec(); }, 10},
        {"get_max_exposure_microsec", [](CamHal& h) { return h.get_max_exposure_microsec(); }, 20470},
        {"get_exposure_time_resolution", [](CamHal& h) { return h.get_exposure_time_resolution(); }, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value(*hal), c.expected) << c.what;
    }
    ConsoleCapture printed;
    hal->printImager();
    EXPECT_EQ(printed.text(), "IMAGER_NATIONAL_MONO\n");
    EXPECT_FALSE(hal->isHeadLowSpeed());
    EXPECT_EQ(hal->reprogramLattice("/RamDisk0/absent.jed"), 0) << "no head logic on R8";
}

// On R8 the bad-pixel filter and the LVDS test are the FPGA's; smoothing is
// the imager's, which only the FillFactory driver hands to the FPGA.
TEST_F(CamHalImagerTest, SwitchesLandWhereTheImagerOrTheFpgaKeepsThem)
{
    const struct {
        const char* what;
        LMSX_IMAGER_TYPE type;
        void (CamHal::*on)();
        void (CamHal::*off)();
        uint32_t bit;
        bool reachesFpga;
    } cases[] = {
        {"filter bad pixels", SONY_CCD_640_480_IMAGER, &CamHal::enableFilterBadPixels,
         &CamHal::disableFilterBadPixels, kFilterBadPixelsBit, true},
        {"LVDS test", SONY_CCD_640_480_IMAGER, &CamHal::enableLvdsTest, &CamHal::disableLvdsTest, kLvdsTestBit,
         true},
        {"smoothing without a smoothing imager", SONY_CCD_640_480_IMAGER, &CamHal::enableSmoothPixels,
         &CamHal::disableSmoothPixels, kSmoothPixelsBit, false},
        {"smoothing of the FillFactory imager", FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, &CamHal::enableSmoothPixels,
         &CamHal::disableSmoothPixels, kSmoothPixelsBit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bringUp(c.type);
        (hal->*c.off)();
        EXPECT_EQ(hw(fpga::kControl1) & c.bit, 0u);
        (hal->*c.on)();
        EXPECT_EQ((hw(fpga::kControl1) & c.bit) != 0, c.reachesFpga);
        (hal->*c.off)();
        EXPECT_EQ(hw(fpga::kControl1) & c.bit, 0u);
        delete hal;
        hal = nullptr;
    }
}

// The zoom fits the level the NTSC output shows into the 640x480 frame: a
// zoom too large is lowered to one that fits, a level that does not fit at
// all is refused, and the zoom set is the one recorded and shown.
TEST_F(CamHalImagerTest, ZoomFitsTheShownLevelIntoTheFrame)
{
    const struct {
        const char* what;
        LMSX_IMAGER_TYPE type;
        tagRECT fov;
        TY_NTSC_ZOOM asked;
        int result;
        TY_NTSC_ZOOM set;
    } cases[] = {
        {"full CCD image, zoom 0", SONY_CCD_640_480_IMAGER, {0, 0, 639, 479}, 0, 0, 0},
        {"full CCD image, zoom 2 lowered", SONY_CCD_640_480_IMAGER, {0, 0, 639, 479}, 2, 1, 0},
        {"quarter CCD image, zoom 1", SONY_CCD_640_480_IMAGER, {0, 0, 319, 239}, 1, 0, 1},
        {"quarter CCD image, zoom 2 lowered to 1", SONY_CCD_640_480_IMAGER, {0, 0, 319, 239}, 2, 1, 1},
        // Shown as level 1, 640x480.
        {"1280x960 shown halved", FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, {0, 0, 1279, 959}, 0, 0, 0},
        // Level 1 is 640x512: taller than the frame.
        {"full 1280x1024 refused", FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, {0, 0, 1279, 1023}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bringUp(c.type);
        tagRECT fov = c.fov;
        ASSERT_NE(hal->setCurrentFov(fov), 2);
        EXPECT_EQ(hal->zoomNtsc(c.asked), c.result);
        TY_NTSC_ZOOM zoom = -1;
        hal->getZoomFactor(zoom);
        EXPECT_EQ(zoom, c.set);
        EXPECT_EQ(shownZoom(), static_cast<uint32_t>(c.set));
        delete hal;
        hal = nullptr;
    }
}

// A zoom set keeps its window when the field of view changes again.
TEST_F(CamHalImagerTest, AFieldOfViewChangeKeepsTheZoom)
{
    bringUp(SONY_CCD_640_480_IMAGER);
    tagRECT quarter{0, 0, 319, 239};
    ASSERT_EQ(hal->setCurrentFov(quarter), 0);
    ASSERT_EQ(hal->zoomNtsc(1), 0);
    tagRECT moved{320, 240, 639, 479};
    ASSERT_EQ(hal->setCurrentFov(moved), 0);
    TY_NTSC_ZOOM zoom = 0;
    hal->getZoomFactor(zoom);
    EXPECT_EQ(zoom, 1);
    EXPECT_EQ(shownZoom(), 1u);
}

// A facade whose FPGA did not configure has no imager to ask.
TEST_F(CamHalImagerTest, LowSpeedWithoutAnImagerWarnsAndSaysNo)
{
    {
        ConsoleCapture quiet;
        hal = new CamHal();  // no FPGA image on the RAM disk
    }
    ASSERT_NE(CamHal::m_halInitStatus, 0);
    ConsoleCapture printed;
    EXPECT_FALSE(hal->isHeadLowSpeed());
    EXPECT_EQ(printed.text(), "CamHal::isHeadLowSpeed - Warning, imager unavailable.\n");
}

}  // namespace lmsx::test::camhal_imager_test
