// The imager base class (field-of-view rule, NTSC zoom, Bayer start colour,
// the inert stand-in) and the four R8 drivers' register programming.
#include <gtest/gtest.h>

#include "HalTestSupport.h"
#include "hal/R8Imagers.h"
#include "vxworks/console.h"

namespace lmsx::test::imager_test {

namespace fpga = sensorhw::fpga;

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ImagerAdjustFov, ClampsOntoTheGridOrRefuses)
{
    const struct {
        int minWidth, width, minHeight, height, step;
        tagRECT in;
        int result;
        tagRECT out;
    } cases[] = {
        {4, 1280, 4, 1024, 4, {1, 1, 1280, 1024}, 1, {0, 0, 1279, 1023}},
        {4, 1280, 4, 1024, 4, {10, 10, 11, 11}, 1, {8, 8, 11, 11}},
        {4, 1280, 4, 1024, 4, {0, 0, 2, 2}, 2, {}},
        {4, 1280, 4, 1024, 4, {0, 0, 1279, 1023}, 0, {0, 0, 1279, 1023}},
        {2, 640, 2, 480, 2, {-5, -5, 700, 500}, 1, {0, 0, 639, 479}},
        {2, 640, 2, 480, 2, {640, 480, 650, 490}, 1, {638, 478, 639, 479}},
        {2, 640, 2, 480, 2, {100, 50, 99, 60}, 2, {}},
        {8, 640, 4, 480, 2, {0, 0, 6, 3}, 2, {}},
        {8, 640, 4, 480, 2, {0, 0, 7, 3}, 0, {0, 0, 7, 3}},
    };
    for (const auto& c : cases) {
        tagRECT fov = c.in;
        EXPECT_EQ(Imager::adjustFov(fov, c.minWidth, c.width, c.minHeight, c.height, c.step), c.result)
            << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
        if (c.result != 2) {
            EXPECT_TRUE(sameRect(fov, c.out)) << fov.left << "," << fov.top << "," << fov.right << "," << fov.bottom;
        }
    }
}

TEST(ImagerStartColour, FlipsWithOddLeftAndTop)
{
    const struct {
        int32_t left, top;
        BayerStartColor colour;
    } cases[] = {{0, 0, BAYER_B}, {1, 0, BAYER_GB}, {0, 1, BAYER_GR}, {1, 1, BAYER_R}, {4, 8, BAYER_B}};
    for (const auto& c : cases) {
        EXPECT_EQ(Imager::startColorAt(BAYER_B, c.left, c.top), c.colour) << c.left << "," << c.top;
    }
}

using ImagerTest = HalTest;

TEST_F(ImagerTest, TheInertImagerAnswersEverySetterWithOne)
{
    Imager imager;
    tagRECT fov{0, 0, 99, 99};
    EXPECT_EQ(imager.setGain(5), 1);
    EXPECT_EQ(imager.setExposureTime(5), 1);
    EXPECT_EQ(imager.setCurrentFov(fov), 1);
    EXPECT_EQ(imager.getNativeImagePattern(), IMAGE_PATTERN_GREY);
    EXPECT_FALSE(imager.isHeadLowSpeed());
    uint32_t width = 0;
    uint32_t height = 0;
    imager.getCurrentFov(width, height);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    ConsoleCapture console;
    imager.printImager();
    EXPECT_EQ(console.text(), "IMAGER_UNKNOWN\n");
}

TEST_F(ImagerTest, NtscZoomFitsTheWindowIntoTheReference)
{
    Imager imager;
    EXPECT_EQ(imager.zoomNtsc(1, 320, 240), 0);
    EXPECT_EQ(hw(0x164), 160u);
    EXPECT_EQ(hw(0x170), 0u + 117);
    EXPECT_EQ(imager.zoomNtsc(2, 320, 240), 1);
    TY_NTSC_ZOOM zoom = 0;
    imager.getZoomFactor(zoom);
    EXPECT_EQ(zoom, 1);
    EXPECT_EQ(imager.zoomNtsc(0, 700, 200), 1);
    imager.getZoomFactor(zoom);
    EXPECT_EQ(zoom, 1);
}

TEST_F(ImagerTest, CcdProgramsExposureCodesAndAShiftedWindow)
{
    apex->setImagerType(SONY_CCD_640_480_IMAGER);
    R8_640_480_CCD_SONY_imager ccd;
    EXPECT_EQ(hw(fpga::kImagerExposure), 0u);
    EXPECT_EQ(hw(0x40), 16u);
    EXPECT_EQ(hw(0x44), 495u);
    EXPECT_EQ(hw(0x48), 138u);
    EXPECT_EQ(hw(0x4C), 777u);
    const struct {
        unsigned int us;
        int result;
        uint32_t code;
        unsigned int stored;
    } cases[] = {{1000, 0, 21, 1000}, {2831165, 0, 65534, 2831165}, {53, 1, 0, 54}, {3000000, 1, 0xFFFF, 2831165}};
    for (const auto& c : cases) {
        EXPECT_EQ(ccd.setExposureTime(c.us), c.result) << c.us;
        EXPECT_EQ(hw(fpga::kImagerExposure), c.code) << c.us;
        EXPECT_EQ(ccd.getExposureTime(), c.stored) << c.us;
    }
    EXPECT_EQ(ccd.setGain(150), 1);
    EXPECT_EQ(hw(fpga::kImagerControl), 1023u << 4 | 3);
    EXPECT_EQ(ccd.getGain(), 100u);
}

TEST_F(ImagerTest, FillFactoryProgramsItsSerialRegisters)
{
    apex->setImagerType(FILLFACTORY_CMOS_1280_1024_IMAGER);
    device().setImagerId(4);
    R8_1280_1024_CMOS_FILLFACTORY_imager imager(IMAGE_PATTERN_GREY);
    EXPECT_EQ(imager.getKind(), Imager::KIND_IBIS_MONO_A);
    EXPECT_EQ(imager.getDacRaw(), 53u);
    const struct {
        unsigned int gain;
        int result;
        uint32_t amplifier;
    } gains[] = {{150, 1, 0x48}, {50, 0, 0x44}};
    for (const auto& g : gains) {
        EXPECT_EQ(imager.setGain(g.gain), g.result);
        EXPECT_EQ(hw(fpga::kImagerControl), 8u << 12 | g.amplifier);
    }
    const struct {
        unsigned int us;
        int result;
        uint32_t code;
        unsigned int stored;
    } exposures[] = {{1000, 0, 40000, 1000}, {50, 1, 4120, 103}, {2000000, 1, 0x3FFFFFF, 1677721}};
    for (const auto& e : exposures) {
        EXPECT_EQ(imager.setExposureTime(e.us), e.result) << e.us;
        EXPECT_EQ(hw(fpga::kImagerExposure), e.code) << e.us;
        EXPECT_EQ(imager.getExposureTime(), e.stored) << e.us;
    }
    ConsoleCapture console;
    imager.loadRegister(12, 5);
    EXPECT_EQ(console.text(), "Register (12) doesn't exist !!!\n");
    imager.printRegs();
    EXPECT_NE(console.text().find("  regSequencer ( 0) = 0x0C0\n"), std::string::npos);
    EXPECT_NE(console.text().find("        regAdc (11) = 0x003\n"), std::string::npos);
}

TEST_F(ImagerTest, FillFactoryBHeadsStartAtAnotherDacRaw)
{
    apex->setImagerType(FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER);
    device().setImagerId(5);
    ConsoleCapture console;
    R8_1280_1024_CMOS_FILLFACTORY_imager imager(IMAGE_PATTERN_BAYER);
    EXPECT_EQ(imager.getKind(), Imager::KIND_IBIS_COLOR_B);
    EXPECT_EQ(imager.getDacRaw(), 59u);
    EXPECT_NE(console.text().find("It is a IBIS5_B_1300 (Color).\n"), std::string::npos);
}

TEST_F(ImagerTest, NationalWritesItsRegistersOverI2c)
{
    apex->setImagerType(NATIONAL_CMOS_128_100_IMAGER);
    R8_128_100_CMOS_NATIONAL_imager imager;
    auto reg = [](uint8_t r) { return device().i2cPeek(0x44, r).value_or(0xFFFF); };
    EXPECT_EQ(reg(2), 0x4Au);  // gain 20: value 10, bank bits set
    EXPECT_EQ(reg(8), 0x28u);  // offset -40
    EXPECT_EQ(imager.getOffset(), -40);
    EXPECT_EQ(hw(0x40), 1u);   // the window starts one row lower
    EXPECT_EQ(hw(0x44), 100u);
    EXPECT_EQ(hw(0x170), 256u + 117);
    const struct {
        int offset;
        int result;
        uint16_t code;
    } offsets[] = {{5, 0, 0x85}, {100, 1, 0xBF}, {-100, 1, 0x3F}};
    for (const auto& o : offsets) {
        EXPECT_EQ(imager.setOffset(o.offset), o.result);
        EXPECT_EQ(reg(8), o.code);
    }
    EXPECT_EQ(imager.setPower(16), 1);
    EXPECT_EQ(imager.getPower(), 0u);
    EXPECT_EQ(imager.setExposureTime(0), 1);
    EXPECT_EQ(imager.getExposureTime(), 1u);
    EXPECT_EQ(reg(3), 0u);
    EXPECT_EQ(imager.setExposureTime(30000), 1);
    EXPECT_EQ(reg(3), 0xFFu);
    EXPECT_EQ(reg(5), 7u);
    EXPECT_EQ(imager.reinitImager(), 0);
    EXPECT_EQ(imager.compareGain(), 0);
}

TEST_F(ImagerTest, NationalReinitGivesUpOnAnImagerThatDoesNotReadBack)
{
    apex->setImagerType(NATIONAL_CMOS_128_100_IMAGER);
    R8_128_100_CMOS_NATIONAL_imager imager;
    device().setI2cResponsive(false);
    EXPECT_EQ(imager.reinitImager(), 2);
    device().setI2cResponsive(true);
}

TEST_F(ImagerTest, MicronProgramsRowsGainAndWindow)
{
    apex->setImagerType(MICRON_CMOS_752_480_IMAGER);
    R8_752_480_CMOS_MICRON_imager imager(IMAGE_PATTERN_GREY);
    auto reg = [](uint8_t r) { return device().i2cPeek(0x48, r).value_or(0xFFFF); };
    EXPECT_EQ(reg(0x01), 1u);
    EXPECT_EQ(reg(0x02), 4u);
    EXPECT_EQ(reg(0x03), 480u);
    EXPECT_EQ(reg(0x04), 752u);
    EXPECT_EQ(reg(0x05), 48u);
    EXPECT_EQ(reg(0xC2), 0x0840u);
    const struct {
        unsigned int us;
        int result;
        uint16_t rows;
        unsigned int stored;
    } cases[] = {{1000, 0, 29, 989}, {100, 1, 3, 122}, {5000000, 1, 0x7FFF, 1092256}};
    for (const auto& c : cases) {
        EXPECT_EQ(imager.setExposureTime(c.us), c.result) << c.us;
        EXPECT_EQ(reg(0x0B), c.rows) << c.us;
        EXPECT_EQ(imager.getExposureTime(), c.stored) << c.us;
    }
    imager.setGain(0);
    EXPECT_EQ(reg(0x35), 16u);
    imager.setGain(100);
    EXPECT_EQ(reg(0x35), 64u);
    EXPECT_EQ(imager.getMaxExposureMicrosec(), 1092256u);
    EXPECT_EQ(imager.getExposureTimeResolution(), 33u);
}

}  // namespace lmsx::test::imager_test
