// The FillFactory IBIS5 1280 x 1024 CMOS driver: twelve 12-bit registers
// through the FPGA's imager serial register.
#include "hal/CpApex.h"
#include "hal/R8Imagers.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The imager's minimum of 102.4 us rounded up to whole microseconds, since exposures are stored as
// integers.
constexpr unsigned int kMinExposure = 103;
constexpr unsigned int kMaxExposure = 1677721;
constexpr uint32_t kIbis5AId = 4;
constexpr unsigned int kDacRawA = 53;
constexpr unsigned int kDacRawB = 59;

// The gain is scaled to eight steps below a fixed bit 0x40: 50 gives 4 and so 0x44, 100 gives
// 0x48. The division truncates, so gains 0 to 12 all give 0x40.
unsigned int amplifier(unsigned int gain) { return (gain * 8 / 100) | 0x40; }

}  // namespace

R8_1280_1024_CMOS_FILLFACTORY_imager::R8_1280_1024_CMOS_FILLFACTORY_imager(ImagePattern pattern)
{
    // Must be set before reinitImager runs, which picks the colour or mono kind from it.
    m_nativePattern = pattern;
    setPixelArray(1280, 1024, 4, 4, BAYER_B);
    m_exposure = kMinExposure;
    m_minExposure = kMinExposure;
    m_maxExposure = kMaxExposure;
    m_exposureResolution = 0;
    m_dacFine = 64;
    m_dacRaw = 0;
    reinitImager();
}

void R8_1280_1024_CMOS_FILLFACTORY_imager::writeReg(Register reg, unsigned int value)
{
    // The registers are 12 bits wide; higher bits are dropped here without an error.
    m_cpApex->setFillFactoryReg(reg, value & 0xFFF);
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::reinitImager()
{
    // Held to the end, while setGain, setExposureTime and others take it again, so the same task
    // must be able to lock it more than once.
    MutexHold hold(m_sync_imager);
    // The resets come first because the registers are then loaded anew from the stored settings.
    m_cpApex->resetFillFactorImager();
    m_cpApex->resetFpgaInterface();
    writeReg(regIntTime, 0);
    writeReg(regImageCore, 0);
    writeReg(regDacFine, m_dacFine);
    writeReg(regAdc, 3);
    writeReg(regSequencer, 0xC0);
    ImagerIDinFpga id{};
    m_cpApex->getImagerID(id);
    const bool colour = m_nativePattern == IMAGE_PATTERN_BAYER;
    // The chip is known only after this read, so the raw DAC value is chosen here and replaces one
    // set earlier through setDacRaw. The fine DAC value, in contrast, is carried over from
    // m_dacFine.
    if (id.id == kIbis5AId) {
        conPrintf("It is a IBIS5_A_1300 %s", colour ? "(Color).\n" : "(Mono).\n");
        m_kind = colour ? KIND_IBIS_COLOR_A : KIND_IBIS_MONO_A;
        m_dacRaw = kDacRawA;
    } else {
        conPrintf("It is a IBIS5_B_1300 %s", colour ? "(Color).\n" : "(Mono).\n");
        m_kind = colour ? KIND_IBIS_COLOR_B : KIND_IBIS_MONO_B;
        m_dacRaw = kDacRawB;
    }
    writeReg(regDacRaw, m_dacRaw);
    setGain(m_gain);
    setExposureTime(m_exposure);
    // A copy is passed because setCurrentFov takes a changeable reference, and m_currentFov itself
    // is what the register writes read.
    tagRECT fov = m_currentFov;
    setCurrentFov(fov);
    return 0;
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    // The clamped gain is what gets stored, so a later reinitImager sends the same value; the
    // return of 1 tells the caller about the clamp.
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    writeReg(regAmplifier, amplifier(m_gain));
    return gain > m_maxGain ? 1 : 0;
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    int result = 0;
    unsigned int code = 0;
    if (us <= 102) {
        m_exposure = kMinExposure;
        // The code counts steps of 0.025 us: 103 us gives 4,120, and 1,000 us gives 40,000.
        code = static_cast<unsigned int>(static_cast<float>(kMinExposure) / FILLFACT_EXPOSURE_TIME_RESOLUTION_US);
        result = 1;
    } else if (us > kMaxExposure) {
        m_exposure = kMaxExposure;
        // All 26 bits set: 67,108,863 steps of 0.025 us, about 1,677,721.6 us.
        code = 0x3FFFFFF;
        result = 1;
    } else {
        m_exposure = us;
        code = static_cast<unsigned int>(static_cast<float>(us) / FILLFACT_EXPOSURE_TIME_RESOLUTION_US);
    }
    m_cpApex->setImagerExposure(code);
    return result;
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 4, 1280, 4, 1024, 4, [this] {
        // Columns are programmed in pairs: a width of 1280 gives 639, and a left edge of 8 gives
        // start 4. The lambda reads the m_current fields, not the caller's rectangle.
        writeReg(regHalfColumn, m_currentWidth / 2 - 1);
        writeReg(regRow, m_currentHeight);
        writeReg(regStartX, static_cast<unsigned int>(m_currentFov.left) / 2);
        writeReg(regStartYLeft, static_cast<unsigned int>(m_currentFov.top));
        // Left and right start rows are separate registers and get the same value, here and in
        // reloadStartY.
        writeReg(regStartYRight, static_cast<unsigned int>(m_currentFov.top));
        // Comes after the five writes, so it runs with the new window loaded.
        m_cpApex->captureFake();
    });
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::reloadStartY()
{
    writeReg(regStartYLeft, static_cast<unsigned int>(m_currentFov.top));
    writeReg(regStartYRight, static_cast<unsigned int>(m_currentFov.top));
    return 0;
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::setDacRaw(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    m_dacRaw = value;
    writeReg(regDacRaw, value);
    return 0;
}

int R8_1280_1024_CMOS_FILLFACTORY_imager::setDacFine(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    m_dacFine = value;
    writeReg(regDacFine, value);
    return 0;
}

void R8_1280_1024_CMOS_FILLFACTORY_imager::loadRegister(unsigned int reg, unsigned int value)
{
    if (reg >= kRegisters) {
        conPrintf("Register (%d) doesn't exist !!!\n", reg);
        return;
    }
    // Bypasses the driver's settings: m_gain, m_dacRaw and the like do not change, so a later
    // setter or reinitImager overwrites the register. m_loaded keeps the value unmasked for
    // printRegs.
    m_cpApex->setFillFactoryReg(reg, value & 0xFFF);
    m_loaded[reg] = value;
}

void R8_1280_1024_CMOS_FILLFACTORY_imager::printRegs()
{
    // Nothing is read back from the imager. A nonzero value given to loadRegister is shown first;
    // otherwise the value is worked out from the driver's settings.
    auto shown = [this](int reg, uint32_t derived) { return m_loaded[reg] != 0 ? m_loaded[reg] : derived; };
    conPrintf("  regSequencer ( 0) = 0x%03X\n", shown(regSequencer, 0xC0));
    conPrintf(" regHalfColumn ( 1) = 0x%03X\n", shown(regHalfColumn, m_currentWidth / 2 - 1));
    conPrintf("        regRow ( 2) = 0x%03X\n", shown(regRow, m_currentHeight - 1));
    conPrintf("    regIntTime ( 3) = 0x%03X\n", m_loaded[regIntTime]);
    conPrintf("     regStartX ( 4) = 0x%03X\n", shown(regStartX, static_cast<uint32_t>(m_currentFov.left) / 2));
    conPrintf(" regStartYLeft ( 5) = 0x%03X\n", shown(regStartYLeft, static_cast<uint32_t>(m_currentFov.top)));
    conPrintf("regStartYRight ( 6) = 0x%03X\n", shown(regStartYRight, static_cast<uint32_t>(m_currentFov.top)));
    conPrintf("  regImageCore ( 7) = 0x%03X\n", m_loaded[regImageCore]);
    conPrintf("  regAmplifier ( 8) = 0x%03X\n", shown(regAmplifier, amplifier(m_gain)));
    conPrintf("     regDacRaw ( 9) = 0x%03X\n", shown(regDacRaw, m_dacRaw));
    conPrintf("    regDacFine (10) = 0x%03X\n", shown(regDacFine, m_dacFine));
    conPrintf("        regAdc (11) = 0x%03X\n", shown(regAdc, 3));
}

void R8_1280_1024_CMOS_FILLFACTORY_imager::enableSmoothPixels() { m_cpApex->enableSmoothPixels(); }

void R8_1280_1024_CMOS_FILLFACTORY_imager::disableSmoothPixels() { m_cpApex->disableSmoothPixels(); }

}  // namespace lmsx
