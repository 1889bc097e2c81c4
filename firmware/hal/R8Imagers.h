#pragma once
// The imager drivers of the R8 board, one per imager its camera boards
// carry. Each keeps its settings in the Imager fields and programs the
// imager through the FPGA controller: the Sony CCD through the controller's
// CCD registers, the National and Micron CMOS imagers over the FPGA's I2C
// master, the FillFactory CMOS imager through its serial register.
#include <cstdint>

#include "hal/Imager.h"
#include "hal/Mt9v022Imager.h"

namespace lmsx {

// Sony 640 x 480 CCD, grey (imager type 1).
class R8_640_480_CCD_SONY_imager : public Imager {
public:
    R8_640_480_CCD_SONY_imager();
    ~R8_640_480_CCD_SONY_imager() override = default;

    int setGain(unsigned int gain) override;
    int setExposureTime(unsigned int us) override;
    int setCurrentFov(tagRECT& fov) override;
    int reinitImager() override;

    // The exposure code of a stored exposure in microseconds.
    static unsigned int exposureCode(unsigned int us);

private:
    // The FPGA's window: the pixel array starts 138 columns and 16 rows in.
    void loadImagerWindow();
};

// National 9630 128 x 100 CMOS, grey (imager type 2), I2C device 0x44.
class R8_128_100_CMOS_NATIONAL_imager : public Imager {
public:
    static constexpr unsigned int kDevice = 0x44;
    enum Register : unsigned int {
        BANK_ENABLE_REGISTER = 0,
        MAIN_CONFIGURATION_REGISTER = 1,
        VIDEO_GAIN_REGISTER = 2,
        INTEGRATION_TIME_LOW_REGISTER = 3,
        IDLE_TIME_REGISTER = 4,
        INTEGRATION_TIME_HIGH_REGISTER = 5,
        POWER_SETTING_REGISTER = 6,
        OFFSET_ADJUSTMENT_REGISTER = 8,
    };
    // Attempts of reinitImager before it reports 2.
    static constexpr int kReinitAttempts = 5;

    R8_128_100_CMOS_NATIONAL_imager();
    ~R8_128_100_CMOS_NATIONAL_imager() override = default;

    int setGain(unsigned int gain) override;
    int setOffset(int offset) override;
    int setPower(unsigned int power) override;
    int setExposureTime(unsigned int us) override;
    int setCurrentFov(tagRECT& fov) override;
    int reinitImager() override;
    int compareGain() override;
    void printRegs() override;

private:
    bool write(unsigned int reg, unsigned int value);
    bool read(unsigned int reg, unsigned int& value);
    int reinitAttempt();
    bool verify();
};

// FillFactory IBIS5 1280 x 1024 CMOS, grey or colour (imager types 3, 7).
class R8_1280_1024_CMOS_FILLFACTORY_imager : public Imager {
public:
    static constexpr int kRegisters = 12;
    static constexpr float FILLFACT_EXPOSURE_TIME_RESOLUTION_US = 0.025f;
    static constexpr float FILLFACT_EXPOSURE_TIME_MIN_US = 102.4f;
    static constexpr float FILLFACT_EXPOSURE_TIME_MAX_US = 1677721.625f;
    enum Register : unsigned int {
        regSequencer = 0,
        regHalfColumn = 1,
        regRow = 2,
        regIntTime = 3,
        regStartX = 4,
        regStartYLeft = 5,
        regStartYRight = 6,
        regImageCore = 7,
        regAmplifier = 8,
        regDacRaw = 9,
        regDacFine = 10,
        regAdc = 11,
    };

    explicit R8_1280_1024_CMOS_FILLFACTORY_imager(ImagePattern pattern);
    ~R8_1280_1024_CMOS_FILLFACTORY_imager() override = default;

    int setGain(unsigned int gain) override;
    int setDacRaw(unsigned int value) override;
    int setDacFine(unsigned int value) override;
    int setExposureTime(unsigned int us) override;
    int setCurrentFov(tagRECT& fov) override;
    int reloadStartY() override;
    int reinitImager() override;
    void loadRegister(unsigned int reg, unsigned int value) override;
    void printRegs() override;
    void enableSmoothPixels() override;
    void disableSmoothPixels() override;

private:
    void writeReg(Register reg, unsigned int value);

    uint32_t m_loaded[kRegisters] = {};
};

// Micron MT9V022 752 x 480 CMOS, grey or colour (imager types 10, 6), I2C
// device 0x48 with 16-bit registers.
class R8_752_480_CMOS_MICRON_imager : public Mt9v022Imager {
public:
    static constexpr unsigned int kDevice = 0x48;
    static constexpr float kPixelClockMHz = 24.0f;
    static constexpr float kRowTime = 800 / kPixelClockMHz;
    static constexpr float kExposureOffset = kRowTime - 255 / kPixelClockMHz;

    explicit R8_752_480_CMOS_MICRON_imager(ImagePattern pattern);
    ~R8_752_480_CMOS_MICRON_imager() override = default;

    int setCurrentFov(tagRECT& fov) override;
    int reinitImager() override;
    void loadRegister(unsigned int reg, unsigned int value) override;
    void printRegs() override;

    // Rows of exposure for a time in microseconds, clamped; clamped tells.
    static unsigned int exposureRows(unsigned int us, bool& clamped);
    static unsigned int exposureOfRows(unsigned int rows);

private:
    void flushWindow() override;
};

}  // namespace lmsx
