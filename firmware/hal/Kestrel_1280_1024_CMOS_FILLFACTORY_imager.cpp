// The Kestrel FillFactory IBIS5 1280 x 1024 head: IBIS5 registers behind the
// head link, exposure in the head FPGA's registers.
#include "hal/CpApex.h"
#include "hal/KestrelImagers.h"
#include "hal/KestrelSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr unsigned int kKestrelMinExposure = 102;
constexpr unsigned int kKestrelMaxExposure = 1669999;
constexpr uint32_t kMinCode = 2833;
constexpr uint32_t kMaxCode = 46388888;
constexpr unsigned int kDacRaw = 53;

// HeadRegs handles beyond the shared ones (focus LED, exposure low bits):
// the window top this driver adds and the exposure high bits.
constexpr int kWindowTopHandle = 3;
constexpr unsigned int kWindowTopRegister = 4;
constexpr int kExposureHighHandle = 7;

constexpr const char* kIbisDesign = "/RamDisk0/HbIbis.rbf";

unsigned int kestrelAmplifier(unsigned int gain) { return (gain * 8 / 100) | 0x40; }

}  // namespace

Kestrel_1280_1024_CMOS_FILLFACTORY_imager::Kestrel_1280_1024_CMOS_FILLFACTORY_imager(ImagePattern pattern)
{
    m_nativePattern = pattern;
    setPixelArray(1280, 1024, 4, 4, BAYER_GB);
    m_exposure = kKestrelMinExposure;
    m_minExposure = kKestrelMinExposure;
    m_maxExposure = kKestrelMaxExposure;
    m_exposureResolution = 0;
    m_focusLedFrequency = 32;
    m_dacFine = 64;
    m_swHeadVersion = kExpectedVersion;
    for (int reg = 0; reg < kRegisters; ++reg) {
        m_regs[reg] = new ImagerRegIO<unsigned int>(static_cast<uint32_t>(reg), m_head.fid);
    }
    m_head.regs[kWindowTopHandle] = new FpgaRegIO<unsigned int>(kWindowTopRegister, m_head.fid);
    reinitImager();
}

Kestrel_1280_1024_CMOS_FILLFACTORY_imager::~Kestrel_1280_1024_CMOS_FILLFACTORY_imager() = default;

bool Kestrel_1280_1024_CMOS_FILLFACTORY_imager::bringUpHead()
{
    const bool colour = m_nativePattern == IMAGE_PATTERN_BAYER;
    ImagerIDinFpga id{0};
    if (m_cpApex->isLvdsLocked()) {
        // The head runs a design already: take it when its version fits.
        m_head.readImagerType(id);
        m_hwHeadVersion = static_cast<uint16_t>(id.id);
        if ((id.id & 7) != (kExpectedVersion & 7)) {
            return false;
        }
        conPrintf("\nIt's a high speed head (Ibis B, %s", colour ? "Color, Lattice).\n\n" : "Mono, Lattice).\n\n");
        m_kind = colour ? KIND_IBIS_COLOR_B : KIND_IBIS_MONO_B;
        if (m_hwHeadVersion != m_swHeadVersion) {
            SystemError::Instance()->set_system_error(kErrorHeadVersion);
        }
        return true;
    }
    m_hwHeadVersion = 0;
    m_swHeadVersion = 0;
    m_kind = KIND_UNKNOWN;
    m_head.powerDownHead();
    m_head.configHead(kestrel::kBootDesign);
    if (!m_cpApex->isLvdsLocked()) {
        return false;
    }
    m_head.readImagerType(id);
    if (id.id != kIbisA && id.id != kIbisB) {
        return false;
    }
    const bool ibisA = id.id == kIbisA;
    m_head.configHead(kIbisDesign);
    if (!m_cpApex->isLvdsLocked()) {
        return false;
    }
    conPrintf("\nIt's a high speed head %s%s", ibisA ? "(Ibis A, " : "(Ibis B, ",
              colour ? "Color).\n\n" : "Mono).\n\n");
    m_kind = ibisA ? (colour ? KIND_IBIS_COLOR_A : KIND_IBIS_MONO_A) : (colour ? KIND_IBIS_COLOR_B : KIND_IBIS_MONO_B);
    return true;
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    m_swHeadVersion = kExpectedVersion;
    m_cpApex->forceToHighSpeedHead();
    m_head.headEnableLvds();
    m_status = bringUpHead() ? 0 : 2;
    if (m_status == 0) {
        setFocusLedFrequency(m_focusLedFrequency);
        m_regs[regSequencer].Write(0xC0);
        m_regs[regIntTime].Write(0);
        m_regs[regImageCore].Write(0);
        m_regs[regDacFine].Write(m_dacFine);
        m_regs[regAdc].Write(3);
        m_regs[regDacRaw].Write(kDacRaw);
        m_dacRaw = kDacRaw;
        setGain(m_gain);
        setExposureTime(m_exposure);
        tagRECT fov = m_currentFov;
        setCurrentFov(fov);
    } else {
        kestrel::reportMissingHead(m_firstInit, "\nNo/wrong/unknown camera head !!!\n\n");
    }
    m_firstInit = 0;
    return m_status;
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::setFocusLedFrequency(unsigned int frequency)
{
    MutexHold hold(m_sync_imager);
    return kestrel::setFocusLed(m_head.regs[kestrel::kFocusLedHandle], frequency, m_focusLedFrequency);
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    m_regs[regAmplifier].Write(kestrelAmplifier(m_gain));
    return gain > m_maxGain ? 1 : 0;
}

uint32_t Kestrel_1280_1024_CMOS_FILLFACTORY_imager::exposureCode(unsigned int us, unsigned int& stored, bool& clamped)
{
    clamped = us < kKestrelMinExposure || us > kKestrelMaxExposure;
    if (us < kKestrelMinExposure) {
        stored = kKestrelMinExposure;
        return kMinCode;
    }
    if (us > kKestrelMaxExposure) {
        stored = kKestrelMaxExposure;
        return kMaxCode;
    }
    stored = us;
    return static_cast<uint32_t>(static_cast<float>(us) / FILLFACT_EXPOSURE_TIME_RESOLUTION_US);
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    bool clamped = false;
    const uint32_t code = exposureCode(us, m_exposure, clamped);
    m_head.regs[kestrel::kExposureHandle].Write(code & 0xFFFF);
    m_head.regs[kExposureHighHandle].Write(code >> 16);
    return clamped ? 1 : 0;
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 4, 1280, 4, 1024, 4, [this] {
        m_regs[regHalfColumn].Write(m_currentWidth / 2 - 1);
        m_regs[regRow].Write(m_currentHeight - 1);
        m_regs[regStartX].Write(static_cast<unsigned int>(m_currentFov.left) / 2);
        m_regs[regStartYLeft].Write(static_cast<unsigned int>(m_currentFov.top));
        m_regs[regStartYRight].Write(static_cast<unsigned int>(m_currentFov.top));
        m_head.regs[kWindowTopHandle].Write(static_cast<unsigned int>(m_currentFov.top));
        m_cpApex->captureFake();
    });
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::setDacRaw(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    m_dacRaw = value;
    m_regs[regDacRaw].Write(value);
    return 0;
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::setDacFine(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    m_dacFine = value;
    m_regs[regDacFine].Write(value);
    return 0;
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::loadRegister(unsigned int reg, unsigned int value)
{
    if (reg >= static_cast<unsigned int>(kRegisters)) {
        conPrintf("Register (%d) doesn't exist !!!\n", static_cast<int>(reg));
        return;
    }
    m_regs[reg].Write(value);
    if (reg == regStartYLeft) {
        m_head.regs[kWindowTopHandle].Write(value);
    }
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::printRegs()
{
    static const char* const kFormats[kRegisters] = {
        "  regSequencer = 0x%03X\n", " regHalfColumn = 0x%03X\n", "        regRow = 0x%03X\n",
        "    regIntTime = 0x%03X\n", "     regStartX = 0x%03X\n", " regStartYLeft = 0x%03X\n",
        "regStartYRight = 0x%03X\n", "  regImageCore = 0x%03X\n", "  regAmplifier = 0x%03X\n",
        "     regDacRaw = 0x%03X\n", "    regDacFine = 0x%03X\n", "        regAdc = 0x%03X\n",
    };
    for (int reg = 0; reg < kRegisters; ++reg) {
        conPrintf(kFormats[reg], m_regs[reg].Read());
    }
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::loadWhiteBalanceLut(unsigned int index, const unsigned char* table)
{
    MutexHold hold(m_sync_imager);
    m_head.headLoadWhiteBalanceLut(index, table);
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::enableWhiteBalance()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableWhiteBalance();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::disableWhiteBalance()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableWhiteBalance();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::enableFilterBadPixels()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableFilterBadPixels();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::disableFilterBadPixels()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableFilterBadPixels();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::enableSmoothPixels()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableSmoothPixels();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::disableSmoothPixels()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableSmoothPixels();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::enableFixedPattern()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableFixedPattern();
}

void Kestrel_1280_1024_CMOS_FILLFACTORY_imager::disableFixedPattern()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableFixedPattern();
}

int Kestrel_1280_1024_CMOS_FILLFACTORY_imager::reprogramLattice(const char* path)
{
    MutexHold hold(m_sync_imager);
    return m_head.headReprogramLattice(path);
}

}  // namespace lmsx
