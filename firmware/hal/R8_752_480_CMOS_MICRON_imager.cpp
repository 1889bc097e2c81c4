// The Micron MT9V022 752 x 480 CMOS driver: 16-bit registers over the FPGA's
// I2C master at device 0x48.
#include "hal/CpApex.h"
#include "hal/Mt9v022.h"
#include "hal/R8Imagers.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

// Programs the sensor's window through loadRegister(), which takes the imager lock for each write.
// Construction picks the kind from the pixel pattern, then runs reinitImager(), which loads the
// set-up and sends the current field of view through setCurrentFov() again. The conversions
// between exposure time and rows use the same row time and offset that the base class was given,
// so both directions agree.
R8_752_480_CMOS_MICRON_imager::R8_752_480_CMOS_MICRON_imager(ImagePattern pattern) : Mt9v022Imager(kRowTime, kExposureOffset)
{
    m_nativePattern = pattern;
    m_kind = pattern == IMAGE_PATTERN_BAYER ? KIND_MICRON_COLOR : KIND_MICRON_MONO;
    reinitImager();
}

unsigned int R8_752_480_CMOS_MICRON_imager::exposureOfRows(unsigned int rows)
{
    return mt9v022::exposureOfRows(rows, kRowTime, kExposureOffset);
}

unsigned int R8_752_480_CMOS_MICRON_imager::exposureRows(unsigned int us, bool& clamped)
{
    return mt9v022::exposureRows(us, kRowTime, kExposureOffset, clamped);
}

void R8_752_480_CMOS_MICRON_imager::loadRegister(unsigned int reg, unsigned int value)
{
    MutexHold hold(m_sync_imager);
    m_cpApex->I2C_write(kDevice, reg, true, value & 0xFFFF);
}

// Takes one capture with the window shrunk to 2 x 2, then puts back height, width and blanking for
// the current field of view. Without the last three writes the sensor would stay at the tiny
// window.
void R8_752_480_CMOS_MICRON_imager::flushWindow()
{
    loadRegister(mt9v022::kWindowHeight, 2);
    loadRegister(mt9v022::kWindowWidth, 2);
    loadRegister(mt9v022::kHorizontalBlanking, 798);
    m_cpApex->captureFake();
    loadRegister(mt9v022::kWindowHeight, m_currentHeight);
    loadRegister(mt9v022::kWindowWidth, m_currentWidth);
    loadRegister(mt9v022::kHorizontalBlanking, mt9v022::kRowClocks - m_currentWidth);
}

int R8_752_480_CMOS_MICRON_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 4, 752, 4, 480, 4, [this] {
        loadRegister(0x0D, 0x0300);
        loadRegister(0x01, static_cast<unsigned int>(m_currentFov.left) + 1);
        loadRegister(0x02, static_cast<unsigned int>(m_currentFov.top) + 4);
        loadRegister(mt9v022::kWindowHeight, m_currentHeight);
        loadRegister(mt9v022::kWindowWidth, m_currentWidth);
        // Blanking fills the row up to kRowClocks, so a narrower window does not shorten the row.
        loadRegister(mt9v022::kHorizontalBlanking, mt9v022::kRowClocks - m_currentWidth);
        loadCentredNtscWindow();
    });
}

int R8_752_480_CMOS_MICRON_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    loadSetUp();
    // A copy, as setCurrentFov() takes a reference it may write to while it works on m_currentFov.
    tagRECT fov = m_currentFov;
    setCurrentFov(fov);
    CpApex::sleep_ms(40);
    return 0;
}

void R8_752_480_CMOS_MICRON_imager::printRegs()
{
    MutexHold hold(m_sync_imager);
    conPrintf("registers in MT9V022\n");
    for (unsigned int reg = 0; reg < 256; ++reg) {
        unsigned int value = 0;
        m_cpApex->I2C_read(kDevice, reg, true, value);
        conPrintf("*0x%02X (%3d) = 0x%04X (%d)\n", reg, reg, value, value);
    }
}

}  // namespace lmsx
