// The sensor description: the product, I/O count and timer limit of each
// platform and imager, the field of view and colour of the R8 imagers, and
// the defaults without a camera facade.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hal/tests/CamHalTestSupport.h"
#include "inspection/CameraInfo.h"

namespace lmsx::camera_info_test {

using test::camhal_support::CamHalTest;

// Checks what CameraInfo answers for each platform and imager, first from tables of expected
// values and then for an unknown platform and a null facade. The product tests bring up one facade
// and overwrite the static platform and imager words of CamHal, while the field of view test
// brings up a new facade for each imager. Console output is captured where warnings are part of
// the expected behaviour.
class CameraInfoTest : public CamHalTest {
protected:
    void TearDown() override
    {
        // Cleared before the base teardown, so no later test finds this test's facade through the
        // static pointer.
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }
};

// Compares the text of the two products, not their addresses.
bool sameProduct(const ProductID& a, const ProductID& b) { return std::strcmp(a, b) == 0; }

struct ProductCase {
    // A plain integer, so that kR7PlatformWord can stand in the table beside the platform
    // enumerators; the test casts it when it sets the platform word.
    int32_t platform;
    LMSX_IMAGER_TYPE imager;
    const ProductID& product;
    int32_t ios;
    int32_t timerDelayMax;
};

// One imager can mean different products: SONY_CCD_640_480_IMAGER gives R8_VGA, KESTREL_GROUP or
// R7_VORN, depending on the platform. The timer limit follows the platform too, except that the
// 128 by 100 imager raises it from 5000 to 8000 on the R8; on the R7 the same imager keeps 10000.
const ProductCase kProducts[] = {
    {LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, ProductID::R8_VGA, 4, 5000},
    {LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, ProductID::R8_LOW_RES, 4, 8000},
    {LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, ProductID::R8_HIGH_RES, 4, 5000},
    {LMSX_R8_PLATFORM, MICRON_CMOS_752_480_COLOR_IMAGER, ProductID::R8_COLOR_DALE, 4, 5000},
    {LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, ProductID::R8_COLOR_DALE_13, 4, 5000},
    {LMSX_R8_PLATFORM, MICRON_CMOS_752_480_IMAGER, ProductID::R8, 4, 5000},
    {LMSX_KESTREL_PLATFORM, Kestrel_640_480_CCD_SONY_IMAGER, ProductID::KESTREL, 6, 5000},
    {LMSX_KESTREL_PLATFORM, Kestrel_MICRON_CMOS_752_480_IMAGER, ProductID::KESTREL, 6, 5000},
    {LMSX_KESTREL_PLATFORM, Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER, ProductID::KESTREL_13, 6, 5000},
    {LMSX_KESTREL_PLATFORM, Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, ProductID::KESTREL_COLOR, 6, 5000},
    {LMSX_KESTREL_PLATFORM, Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, ProductID::KESTREL_COLOR_13, 6, 5000},
    {LMSX_KESTREL_PLATFORM, SONY_CCD_640_480_IMAGER, ProductID::KESTREL_GROUP, 6, 5000},
    {LMSX_R7_PLATFORM, SONY_CCD_640_480_IMAGER, ProductID::R7_VORN, 4, 10000},
    {CameraInfo::kR7PlatformWord, NATIONAL_CMOS_128_100_IMAGER, ProductID::R7_VORN, 4, 10000},
};

TEST_F(CameraInfoTest, ProductIosAndTimerLimitFollowPlatformAndImager)
{
    // Built once, before the loop changes the platform and imager words, so the rows pass only if
    // CameraInfo reads those words at each call and keeps no copy from its construction.
    CameraInfo info(bringUp(SONY_CCD_640_480_IMAGER));
    for (const ProductCase& c : kProducts) {
        SCOPED_TRACE(std::to_string(c.platform) + "/" + std::to_string(c.imager));
        CamHal::m_PreInitPlatformType = static_cast<LMSX_PLATFORM_TYPE>(c.platform);
        CamHal::m_PreInitImagerType = c.imager;
        // A new capture for each row, since the exact comparison below allows one product warning
        // and no more. For the same reason the product is asked for once and kept in a variable.
        ConsoleCapture console;
        const ProductID product = info.getProductID();
        EXPECT_TRUE(sameProduct(product, c.product)) << static_cast<const char*>(product);
        EXPECT_EQ(info.getNumberIos(), c.ios);
        EXPECT_EQ(info.getTimerDelayMax(), c.timerDelayMax);
        EXPECT_EQ(info.getPlatform(), c.platform);
        EXPECT_EQ(info.getImager(), c.imager);
        // The product always comes with its warning; nothing else is printed.
        EXPECT_EQ(console.text(), "CameraInfo::getProductID - Warning, function not implemented fully.\n");
    }
}

TEST_F(CameraInfoTest, UnknownPlatformAnswersDefaultsWithWarnings)
{
    CameraInfo info(bringUp(SONY_CCD_640_480_IMAGER));
    CamHal::m_PreInitPlatformType = LMSX_INVALID_PLATFORM;
    ConsoleCapture console;
    EXPECT_TRUE(sameProduct(info.getProductID(), ProductID::UNKNOWN));
    EXPECT_EQ(info.getNumberIos(), 4);
    EXPECT_EQ(info.getTimerDelayMax(), 5000);
    // Searched for within the output, because the product query adds a warning of its own to the
    // same capture.
    EXPECT_NE(console.text().find("CameraInfo::getNumberIos - Warning, unknown platform.\n"), std::string::npos);
    EXPECT_NE(console.text().find("CameraInfo::getTimerDelayMax - Warning, unknown platform.\n"), std::string::npos);
}

struct ImagerCase {
    LMSX_IMAGER_TYPE imager;
    // Inclusive corners: right 639 and bottom 479 describe 640 columns and 480 rows.
    tagRECT maxFov;
    bool lowRes;
    bool color;
};

// Only the 128 by 100 imager counts as low resolution, and colour is independent of size: the 752
// by 480 and 1280 by 1024 imagers each appear once with colour and once without.
const ImagerCase kImagers[] = {
    {SONY_CCD_640_480_IMAGER, {0, 0, 639, 479}, false, false},
    {NATIONAL_CMOS_128_100_IMAGER, {0, 0, 127, 99}, true, false},
    {FILLFACTORY_CMOS_1280_1024_IMAGER, {0, 0, 1279, 1023}, false, false},
    {MICRON_CMOS_752_480_COLOR_IMAGER, {0, 0, 751, 479}, false, true},
    {FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, {0, 0, 1279, 1023}, false, true},
    {MICRON_CMOS_752_480_IMAGER, {0, 0, 751, 479}, false, false},
};

TEST_F(CameraInfoTest, FieldOfViewAndColourOfEachR8Imager)
{
    for (const ImagerCase& c : kImagers) {
        SCOPED_TRACE(c.imager);
        // The facade of the row before goes first, as bringUp makes a new one for this imager.
        // CameraInfo is also built anew, since it is handed that facade's pointer.
        delete hal;
        CameraInfo info(bringUp(c.imager));
        const tagRECT fov = info.getMaxFov();
        EXPECT_EQ(fov.left, c.maxFov.left);
        EXPECT_EQ(fov.top, c.maxFov.top);
        EXPECT_EQ(fov.right, c.maxFov.right);
        EXPECT_EQ(fov.bottom, c.maxFov.bottom);
        EXPECT_EQ(info.isLowRes(), c.lowRes);
        EXPECT_EQ(info.isColor(), c.color);
        const FovSize smallest = info.getMinFov();
        EXPECT_GT(smallest.width, 0);
        // The right edge is inclusive, so the full width is one more: 751 gives 752 columns, and
        // the smallest width may equal but not exceed that.
        EXPECT_LE(smallest.width, fov.right + 1);
        EXPECT_LT(info.getExposureMin(), info.getExposureMax());
    }
}

// The default field of view is 128 by 100, the same as the low resolution imager's, yet isLowRes
// stays false. Both exposure limits are 0, so a caller without a facade can't count on the minimum
// lying below the maximum.
TEST_F(CameraInfoTest, WithoutAFacadeEveryAnswerIsItsDefault)
{
    const CameraInfo info(nullptr);
    ConsoleCapture console;
    EXPECT_EQ(info.getMinFov().width, 2);
    EXPECT_EQ(info.getMinFov().height, 2);
    const tagRECT fov = info.getMaxFov();
    EXPECT_EQ(fov.right, 127);
    EXPECT_EQ(fov.bottom, 99);
    EXPECT_FALSE(info.isLowRes());
    EXPECT_FALSE(info.isColor());
    EXPECT_EQ(info.getExposureMin(), 0);
    EXPECT_EQ(info.getExposureMax(), 0);
    EXPECT_EQ(info.getTimerDelayMax(), 5000);
    EXPECT_TRUE(sameProduct(info.getProductID(), ProductID::UNKNOWN));
    EXPECT_EQ(info.getNumberIos(), 4);
    EXPECT_EQ(info.getImager(), LMSX_INVALID_IMAGER);
    EXPECT_EQ(info.getPlatform(), LMSX_INVALID_PLATFORM);
    // Read once after all the queries, so each warning is looked for anywhere in the joint output,
    // whatever the order of the calls.
    const std::string printed = console.text();
    for (const char* warning : {"CameraInfo::getNumberIos - Warning, unable to access hal or cpapex.\n",
                                "CameraInfo::getImager - Warning, unable to access hal.\n",
                                "CameraInfo::getPlatform - Warning, unable to access hal or cpapex.\n"}) {
        EXPECT_NE(printed.find(warning), std::string::npos) << warning;
    }
}

}  // namespace lmsx::camera_info_test
