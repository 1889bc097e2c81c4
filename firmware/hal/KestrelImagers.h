#pragma once
// The imager drivers of the Kestrel line. The imager sits in a camera head
// with its own FPGA, joined to the main FPGA by an LVDS link and to the
// processor by the serial head link (HeadRegs). Each driver first makes sure
// the head runs the right design, then programs the imager's and the head's
// registers over the link. A driver whose head does not come up has status 2
// (getImagerStatus); the facade then uses the inert base Imager.
#include <cstdint>

#include "hal/HeadLinkRegIO.h"
#include "hal/HeadRegs.h"
#include "hal/Imager.h"
#include "hal/Mt9v022Imager.h"
#include "storage/LMSXImagerInfo.h"

namespace lmsx {

// Errors of the head bring-up.
constexpr int32_t kErrorNoCameraHead = 913;
constexpr int32_t kErrorHeadVersion = 914;

// FillFactory IBIS5 1280 x 1024 CMOS head, grey or colour (imager types 5, 9).
class Kestrel_1280_1024_CMOS_FILLFACTORY_imager : public Imager {
public:
    static constexpr int kRegisters = 12;
    static constexpr float FILLFACT_EXPOSURE_TIME_RESOLUTION_US = 0.036f;
    static constexpr float FILLFACT_EXPOSURE_TIME_MIN_US = 101.988f;
    static constexpr float FILLFACT_EXPOSURE_TIME_MAX_US = 1669999.875f;
    static constexpr uint16_t kExpectedVersion = 0x0101;
    static constexpr uint32_t kIbisA = 2;
    static constexpr uint32_t kIbisB = 10;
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

    explicit Kestrel_1280_1024_CMOS_FILLFACTORY_imager(ImagePattern pattern);
    ~Kestrel_1280_1024_CMOS_FILLFACTORY_imager() override;

    int setGain(unsigned int gain) override;
    int setDacRaw(unsigned int value) override;
    int setDacFine(unsigned int value) override;
    int setExposureTime(unsigned int us) override;
    int setCurrentFov(tagRECT& fov) override;
    int setFocusLedFrequency(unsigned int frequency) override;
    // The head bring-up: 0, or 2 when the head did not come up.
    int reinitImager() override;
    void loadRegister(unsigned int reg, unsigned int value) override;
    void printRegs() override;
    void loadWhiteBalanceLut(unsigned int index, const unsigned char* table) override;
    void enableWhiteBalance() override;
    void disableWhiteBalance() override;
    void enableFilterBadPixels() override;
    void disableFilterBadPixels() override;
    void enableSmoothPixels() override;
    void disableSmoothPixels() override;
    void enableFixedPattern() override;
    void disableFixedPattern() override;
    int reprogramLattice(const char* path) override;

    // The 36 ns exposure code of a time, clamped; clamped tells.
    static uint32_t exposureCode(unsigned int us, unsigned int& stored, bool& clamped);
    HeadRegs& head() { return m_head; }

private:
    // Brings the head up; false when it did not come up.
    bool bringUpHead();

    HeadRegs m_head;
    Reg<unsigned int> m_regs[kRegisters];
};

// Micron MT9V022 752 x 480 CMOS head, grey or colour (imager types 11, 8;
// the probe of type 4).
class Kestrel_752_480_CMOS_MICRON_imager : public Mt9v022Imager {
public:
    static constexpr float kPixelClockMHz = 25.0f;
    static constexpr float kRowTime = 800 / kPixelClockMHz;
    static constexpr float kExposureOffset = kRowTime - 255 / kPixelClockMHz;
    static constexpr uint16_t kExpectedColourVersion = 0x0103;
    static constexpr uint16_t kExpectedGreyVersion = 0x0105;
    static constexpr uint32_t kBootIdentification = 0x42;

    explicit Kestrel_752_480_CMOS_MICRON_imager(ImagePattern pattern);
    ~Kestrel_752_480_CMOS_MICRON_imager() override = default;

    int setCurrentFov(tagRECT& fov) override;
    int setFocusLedFrequency(unsigned int frequency) override;
    int reinitImager() override;
    // An imager register write on the head link (0x15 frame).
    void loadRegister(unsigned int reg, unsigned int value) override;
    void printRegs() override;
    void loadWhiteBalanceLut(unsigned int index, const unsigned char* table) override;
    void readWhiteBalanceLut(unsigned int index, unsigned char* table) override;
    void enableWhiteBalance() override;
    void disableWhiteBalance() override;
    void enableFixedPattern() override;
    void disableFixedPattern() override;
    int reprogramLattice(const char* path) override;

    static unsigned int exposureRows(unsigned int us, bool& clamped);
    static unsigned int exposureOfRows(unsigned int rows);
    HeadRegs& head() { return m_head; }

private:
    bool bringUpHead();
    void flushWindow() override;

    HeadRegs m_head;
};

// Sony 640 x 480 CCD head (imager type 4), of the high-speed kind (head
// FPGA and imager registers, design "HbSony.rbf") or the low-speed kind
// (head-board registers, design "HbSony.bit"); decideHeadSpeed finds which.
class Kestrel_640_480_CCD_SONY_imager : public Imager {
public:
    static constexpr uint32_t kSonyIdentification = 0x7C;
    // Operating-design loads tried, alternating the head kind.
    static constexpr int kSpeedTries = 6;

    Kestrel_640_480_CCD_SONY_imager();
    ~Kestrel_640_480_CCD_SONY_imager() override = default;

    // Loads the boot design, then the operating designs of the two kinds in
    // turn until the link locks. true on success (kind Sony), false with
    // status 2 (and, after the first initialisation, system error 913).
    bool decideHeadSpeed();

    int setGain(unsigned int gain) override;
    // The offset in percent (0-100); only the low-speed head has one.
    int setOffset(int offset) override;
    int setExposureTime(unsigned int us) override;
    int setCurrentFov(tagRECT& fov) override;
    int setFocusLedFrequency(unsigned int frequency) override;
    int reinitImager() override;
    void printRegs() override;
    void enableFixedPattern() override;
    void disableFixedPattern() override;
    bool isHeadLowSpeed() const override { return !m_highSpeed; }

    // Low-speed head-board fields (nothing at high speed); values are not
    // masked to the field.
    void hbSetGlobalOffset(int value);
    void hbSetRstCcdDelay(char value);
    void hbSetCdsBlackDelay(char value);
    void hbSetCdsVideoDelay(char value);
    // High-speed imager registers 0-2 (nothing at low speed).
    void setOperationReg(unsigned int value);
    void setControlReg(unsigned int value);
    void setClampReg(unsigned int value);
    void printHeadRegs();

    // The exposure code of a time for a head kind; stored and clamped tell.
    static unsigned int exposureCode(unsigned int us, bool highSpeed, unsigned int& stored, bool& clamped);
    HeadRegs& head() { return m_head; }

private:
    static constexpr int kBoardRegisters = 20;
    static constexpr int kImagerRegisters = 4;
    void boardField(int reg, unsigned int mask, unsigned int bits);

    HeadRegs m_head;
    Reg<unsigned int> m_board[kBoardRegisters];
    Reg<unsigned int> m_imagerRegs[kImagerRegisters];
    bool m_highSpeed = true;
};

// The Kestrel driver for an imager type, or nullptr when none serves the
// type. The type-4 probe may turn type into 11. A driver whose head did not
// come up is returned all the same (status not 0): the facade reads its head
// versions before it gives it up.
Imager* createKestrelImager(LMSX_IMAGER_TYPE& type, CpApex* apex);

}  // namespace lmsx
