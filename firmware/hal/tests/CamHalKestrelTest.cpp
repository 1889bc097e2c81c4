// The facade on the Kestrel line: the board object, the driver chosen for
// each imager type and head, the fallback with error 913, and a capture
// through a Kestrel head.
#include <gtest/gtest.h>

#include "CamHalTestSupport.h"
#include "KestrelTestSupport.h"
#include "hal/KestrelImagers.h"

namespace lmsx::test {
namespace CamHalKestrelTest_ns {

class CamHalKestrelTest : public camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        writeHeadDesigns();
    }
    void TearDown() override
    {
        CamHalTest::TearDown();
        cameraHead().install(nullptr);
    }
    // The facade on the Kestrel board for an imager type, with the named head.
    void bringUpKestrel(LMSX_IMAGER_TYPE type, const char* head)
    {
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
        cameraHead().install(nullptr);
        sensorhw::ImagerHead::instance().setHead(sensorhw::ImagerHead::headByName(head));
        CamHal::m_PreInitPlatformType = LMSX_KESTREL_PLATFORM;
        CamHal::m_PreInitImagerType = type;
        ConsoleCapture quiet;
        hal = new CamHal();
    }

    ktest::FastClock clock;
};

TEST_F(CamHalKestrelTest, EachTypeGetsItsDriverFromPowerOn)
{
    struct Case {
        LMSX_IMAGER_TYPE type;
        const char* head;
        LMSX_IMAGER_TYPE actualType;
        Imager::Kind kind;
        uint32_t width;
        uint16_t hwVersion;
        bool micronLine;  // control_1 bit 24
    };
    const Case cases[] = {
        {Kestrel_640_480_CCD_SONY_IMAGER, "kestrel-micron752", Kestrel_MICRON_CMOS_752_480_IMAGER,
         Imager::KIND_MICRON_MONO, 752, 0x0105, true},
        {Kestrel_640_480_CCD_SONY_IMAGER, "kestrel-ccd640", Kestrel_640_480_CCD_SONY_IMAGER, Imager::KIND_SONY_MONO,
         640, 0, false},
        {Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, "kestrel-fillfactory1280-colour",
         Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, Imager::KIND_IBIS_COLOR_B, 1280, 0x0101, false},
        {Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, "kestrel-micron752-colour", Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER,
         Imager::KIND_MICRON_COLOR, 752, 0x0103, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const int32_t errors = systemErrorCount();
        bringUpKestrel(c.type, c.head);
        ASSERT_EQ(CamHal::m_halInitStatus, 0) << "the Kestrel board configures the FPGA";
        EXPECT_EQ(CamHal::m_PreInitImagerType, c.actualType);
        EXPECT_EQ(hal->getImager()->getKind(), c.kind);
        EXPECT_EQ(hal->getImager()->getHwCameraHeadVersion(), c.hwVersion);
        uint32_t width = 0;
        uint32_t height = 0;
        hal->getMaxFov(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ((hw(sensorhw::fpga::kControl1) & 0x01000000u) != 0, c.micronLine);
        EXPECT_EQ(systemErrorCount(), errors);
        std::vector<uint8_t> image = capture(width, height);
        EXPECT_EQ(image.size(), size_t{c.width} * height) << "a capture through the head";
        delete hal;
        hal = nullptr;
    }
}

TEST_F(CamHalKestrelTest, AHeadThatDoesNotAnswerGivesTheInertImagerAnd913)
{
    const int32_t errors = systemErrorCount();
    bringUpKestrel(Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, "kestrel-ccd640");
    EXPECT_EQ(systemErrorCount(), errors + 1);
    EXPECT_EQ(hal->getImager()->getKind(), Imager::KIND_UNKNOWN);
    EXPECT_EQ(hal->getImager()->setGain(10), 1);
}

}  // namespace CamHalKestrelTest_ns
}  // namespace lmsx::test
