// The Micron MT9V022 752 x 480 CMOS driver: 16-bit registers over the FPGA's
// I2C master at device 0x48.
#include "hal/CpApex.h"
#include "hal/R8Imagers.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr unsigned int kWindowHeight = 0x03;
constexpr unsigned int kWindowWidth = 0x04;
constexpr unsigned int kHorizontalBlanking = 0x05;
constexpr unsigned int kExposureRows = 0x0B;
constexpr unsigned int kGain = 0x35;
constexpr unsigned int kRowClocks = 800;

struct RegisterValue {
    unsigned int reg;
    unsigned int value;
};

constexpr RegisterValue kInitialisation[] = {
    {0x07, 0x0398}, {0x0F, 0x0011}, {0x10, 0x0040}, {0x15, 0xFF32}, {0x20, 0x03D5}, {0x21, 0x0020}, {0x47, 0x8081},
    {0x48, 0x0078}, {0x68, 0xD7D6}, {0x69, 0x292F}, {0x6A, 0x1150}, {0x6B, 0x9020}, {0x70, 0x0014}, {0x73, 0x02F7},
    {0xAF, 0x0000}, {0xBA, 0x0010}, {0xBC, 0x0039}, {0xC1, 0x0165}, {0xC2, 0x0840},
};

unsigned int gainCode(unsigned int gain) { return gain * 48 / 100 + 16; }

}  // namespace

R8_752_480_CMOS_MICRON_imager::R8_752_480_CMOS_MICRON_imager(ImagePattern pattern)
{
    m_nativePattern = pattern;
    m_kind = pattern == IMAGE_PATTERN_BAYER ? KIND_MICRON_COLOR : KIND_MICRON_MONO;
    setPixelArray(752, 480, 4, 4, BAYER_B);
    m_exposure = exposureOfRows(kMinRows);
    m_minExposure = m_exposure;
    m_maxExposure = exposureOfRows(kMaxRows);
    m_exposureResolution = static_cast<uint32_t>(kRowTime);
    m_ntscRefWidth = 752;
    m_ntscRefHeight = 480;
    reinitImager();
}

unsigned int R8_752_480_CMOS_MICRON_imager::exposureOfRows(unsigned int rows)
{
    return static_cast<unsigned int>(static_cast<float>(rows) * kRowTime + kExposureOffset);
}

unsigned int R8_752_480_CMOS_MICRON_imager::exposureRows(unsigned int us, bool& clamped)
{
    const float time = static_cast<float>(us);
    int64_t rows = 0;
    if (time > kExposureOffset) {
        rows = static_cast<int64_t>((time - kExposureOffset + kRowTime / 2) / kRowTime);
    }
    clamped = rows < kMinRows || rows > kMaxRows;
    return static_cast<unsigned int>(rows < kMinRows ? kMinRows : rows > kMaxRows ? kMaxRows : rows);
}

void R8_752_480_CMOS_MICRON_imager::loadRegister(unsigned int reg, unsigned int value)
{
    MutexHold hold(m_sync_imager);
    m_cpApex->I2C_write(kDevice, reg, true, value & 0xFFFF);
}

void R8_752_480_CMOS_MICRON_imager::flushWindow()
{
    loadRegister(kWindowHeight, 2);
    loadRegister(kWindowWidth, 2);
    loadRegister(kHorizontalBlanking, 798);
    m_cpApex->captureFake();
    loadRegister(kWindowHeight, m_currentHeight);
    loadRegister(kWindowWidth, m_currentWidth);
    loadRegister(kHorizontalBlanking, kRowClocks - m_currentWidth);
}

int R8_752_480_CMOS_MICRON_imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    loadRegister(kGain, gainCode(m_gain));
    flushWindow();
    return gain > m_maxGain ? 1 : 0;
}

int R8_752_480_CMOS_MICRON_imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    bool clamped = false;
    const unsigned int rows = exposureRows(us, clamped);
    m_exposure = exposureOfRows(rows);
    loadRegister(kExposureRows, rows);
    flushWindow();
    return clamped ? 1 : 0;
}

int R8_752_480_CMOS_MICRON_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 4, 752, 4, 480, 4, [this] {
        loadRegister(0x0D, 0x0300);
        loadRegister(0x01, static_cast<unsigned int>(m_currentFov.left) + 1);
        loadRegister(0x02, static_cast<unsigned int>(m_currentFov.top) + 4);
        loadRegister(kWindowHeight, m_currentHeight);
        loadRegister(kWindowWidth, m_currentWidth);
        loadRegister(kHorizontalBlanking, kRowClocks - m_currentWidth);
        loadCentredNtscWindow();
    });
}

int R8_752_480_CMOS_MICRON_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    for (const RegisterValue& entry : kInitialisation) {
        loadRegister(entry.reg, entry.value);
    }
    loadRegister(kGain, gainCode(m_gain));
    bool clamped = false;
    loadRegister(kExposureRows, exposureRows(m_exposure, clamped));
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
