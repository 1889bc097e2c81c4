// The facade on the Kestrel line: the board object, the driver chosen for
// each imager type and head, the fallback with error 913, and a capture
// through a Kestrel head, the head a probe found recorded, and the
// imager settings the head keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        CamHal::m_recordActualImagerType = nullptr;
    }
    // The facade on the Kestrel board for an imager type, with the named
    // head; what its construction printed.
    // A nonzero version is the one the head reports instead of its own.
    std::string bringUpKestrel(LMSX_IMAGER_TYPE type, const char* head, uint16_t version = 0)
    {
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
        cameraHead().install(nullptr);
        const sensorhw::ImagerHeadInfo* info = sensorhw::ImagerHead::headByName(head);
        sensorhw::ImagerHead::instance().setHead(info);
        if (version != 0) {
            // Plugged now, the head keeps its version when the facade plugs it again.
            cameraHead().install(info);
            cameraHead().setVersion(version);
        }
        CamHal::m_PreInitPlatformType = LMSX_KESTREL_PLATFORM;
        CamHal::m_PreInitImagerType = type;
        ConsoleCapture printed;
        hal = new CamHal();
        return printed.text();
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

// A head that runs a design its driver does not take: the inert imager runs,
// and the facade still reports the versions the head and the driver gave, so
// that the updater sees the head needs new designs.
TEST_F(CamHalKestrelTest, AHeadOfAnotherDesignKeepsItsVersionsOnTheFacade)
{
    const struct {
        LMSX_IMAGER_TYPE type;
        const char* head;
        uint16_t expected;
    } cases[] = {
        {Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, "kestrel-fillfactory1280-colour", 0x0101},
        {Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, "kestrel-micron752-colour", 0x0103},
        {Kestrel_MICRON_CMOS_752_480_IMAGER, "kestrel-micron752", 0x0105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const int32_t errors = systemErrorCount();
        bringUpKestrel(c.type, c.head, 0x0102);
        EXPECT_EQ(systemErrorCount(), errors + 1);
        EXPECT_EQ(hal->getImager()->getKind(), Imager::KIND_UNKNOWN);
        EXPECT_EQ(hal->getHwCameraHeadVersion(), 0x0102);
        EXPECT_EQ(hal->getSwCameraHeadVersion(), c.expected);
        delete hal;
        hal = nullptr;
    }
}

// What the facade handed the product descriptor, and the descriptor's answer.
std::vector<LMSX_IMAGER_TYPE> recordedTypes;
bool descriptorAccepts = true;

bool recordActualImagerType(LMSX_IMAGER_TYPE type)
{
    recordedTypes.push_back(type);
    return descriptorAccepts;
}

// Only a probe that finds another head than the product names is recorded;
// a descriptor that refuses it draws a warning, and the head runs all the same.
TEST_F(CamHalKestrelTest, AHeadTheProbeFoundIsRecordedOrWarnedAbout)
{
    constexpr const char* kWarning = "CamHal::CamHal - Warning, problem setting actual imager type.\n";
    const struct {
        const char* what;
        LMSX_IMAGER_TYPE type;
        const char* head;
        bool installed;
        bool accepts;
        std::vector<LMSX_IMAGER_TYPE> recorded;
        bool warned;
    } cases[] = {
        {"Micron head found, recorded", Kestrel_640_480_CCD_SONY_IMAGER, "kestrel-micron752", true, true,
         {Kestrel_MICRON_CMOS_752_480_IMAGER}, false},
        {"Micron head found, refused", Kestrel_640_480_CCD_SONY_IMAGER, "kestrel-micron752", true, false,
         {Kestrel_MICRON_CMOS_752_480_IMAGER}, true},
        {"Micron head found, no descriptor", Kestrel_640_480_CCD_SONY_IMAGER, "kestrel-micron752", false, true, {},
         true},
        {"the CCD head named", Kestrel_640_480_CCD_SONY_IMAGER, "kestrel-ccd640", true, false, {}, false},
        {"the Micron head named", Kestrel_MICRON_CMOS_752_480_IMAGER, "kestrel-micron752", true, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recordedTypes.clear();
        descriptorAccepts = c.accepts;
        CamHal::m_recordActualImagerType = c.installed ? &recordActualImagerType : nullptr;
        const std::string printed = bringUpKestrel(c.type, c.head);
        EXPECT_EQ(recordedTypes, c.recorded);
        EXPECT_EQ(printed.find(kWarning) != std::string::npos, c.warned) << printed;
        EXPECT_EQ(CamHal::m_halInitStatus, 0);
        EXPECT_NE(hal->getImager()->getKind(), Imager::KIND_UNKNOWN);
        delete hal;
        hal = nullptr;
    }
}

// The Kestrel heads filter bad pixels themselves: the facade switches the
// head's processing, not the FPGA's control bit.
TEST_F(CamHalKestrelTest, BadPixelFilteringIsTheHeadsOnKestrel)
{
    constexpr uint8_t kHeadProcessing = 10;
    constexpr uint16_t kHeadFiltersBadPixels = 0x08;
    constexpr uint32_t kFpgaFiltersBadPixels = 1u << 27;
    bringUpKestrel(Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, "kestrel-fillfactory1280-colour");
    hal->enableFilterBadPixels();
    EXPECT_TRUE(eventually([] { return (cameraHead().fpgaRegister(kHeadProcessing) & kHeadFiltersBadPixels) != 0; }));
    EXPECT_EQ(hw(sensorhw::fpga::kControl1) & kFpgaFiltersBadPixels, 0u);
    hal->disableFilterBadPixels();
    EXPECT_TRUE(eventually([] { return (cameraHead().fpgaRegister(kHeadProcessing) & kHeadFiltersBadPixels) == 0; }));
}

// The low-speed CCD head says so through the facade.
TEST_F(CamHalKestrelTest, TheFacadeTellsALowSpeedHead)
{
    for (const char* head : {"kestrel-ccd640", "kestrel-ccd640-lowspeed"}) {
        SCOPED_TRACE(head);
        bringUpKestrel(Kestrel_640_480_CCD_SONY_IMAGER, head);
        EXPECT_EQ(hal->isHeadLowSpeed(), std::string(head).ends_with("lowspeed"));
        delete hal;
        hal = nullptr;
    }
}

}  // namespace CamHalKestrelTest_ns
}  // namespace lmsx::test
