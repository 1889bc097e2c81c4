// The Kestrel Micron MT9V022 752 x 480 head: imager registers behind the
// head link, the MT9V022 set-up of the R8 driver with the head's timing.
#include "hal/CpApex.h"
#include "hal/KestrelImagers.h"
#include "hal/KestrelSupport.h"
#include "hal/Mt9v022.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// First byte of a message to the imager. A write goes on with the register and two value bytes; a
// read goes on with the register alone and is answered by two bytes.
constexpr uint8_t kImagerWrite = 0x15;
constexpr uint8_t kImagerRead = 0x35;
constexpr unsigned int kPrintedRegisters = 12;

constexpr unsigned int kHeadExposure = 10;

constexpr const char* kMicronDesign = "/RamDisk0/HbMicron.rbf";

}  // namespace

// The pattern must be set before reinitImager, which picks the expected head version and the
// bring-up path from it. The bring-up runs here because loadRegister and flushWindow do not yet
// reach this class while the base constructor is running.
Kestrel_752_480_CMOS_MICRON_imager::Kestrel_752_480_CMOS_MICRON_imager(ImagePattern pattern) : Mt9v022Imager(kRowTime, kExposureOffset)
{
    m_nativePattern = pattern;
    m_focusLedFrequency = 32;
    reinitImager();
}

unsigned int Kestrel_752_480_CMOS_MICRON_imager::exposureOfRows(unsigned int rows)
{
    return mt9v022::exposureOfRows(rows, kRowTime, kExposureOffset);
}

unsigned int Kestrel_752_480_CMOS_MICRON_imager::exposureRows(unsigned int us, bool& clamped)
{
    return mt9v022::exposureRows(us, kRowTime, kExposureOffset, clamped);
}

// Accepts a head whose design is already running, or loads the design into a colour head that has
// none. The first path needs a lock and a matching version; the second needs a lock after each of
// two designs, with the boot identification checked in between.
bool Kestrel_752_480_CMOS_MICRON_imager::bringUpHead()
{
    const bool colour = m_nativePattern == IMAGE_PATTERN_BAYER;
    ImagerIDinFpga id{0};
    if (m_cpApex->isLvdsLocked()) {
        m_head.readImagerType(id);
        m_hwHeadVersion = static_cast<uint16_t>(id.id);
        // Only the low three bits decide whether the head is usable. Against an expected version
        // of 0x02, a head reporting 0x0A is accepted but raises kErrorHeadVersion below, and one
        // reporting 0x03 is refused.
        if ((id.id & 7) != (m_swHeadVersion & 7u)) {
            return false;
        }
        m_kind = colour ? KIND_MICRON_COLOR : KIND_MICRON_MONO;
        conPrintf(colour ? "\nIt's a high speed Micron head (Color, Lattice).\n\n"
                         : "\nIt's a high speed Micron head (Mono, Lattice).\n\n");
        if (m_hwHeadVersion != m_swHeadVersion) {
            SystemError::Instance()->set_system_error(kErrorHeadVersion);
        }
        return true;
    }
    // Only a colour head is identified by its boot design; a grey driver
    // that finds no running design gives way (the probe of the CCD line).
    if (!colour) {
        return false;
    }
    m_hwHeadVersion = 0;
    m_swHeadVersion = 0;
    // Set before the loading starts, so that each failing return below leaves the kind unknown.
    // The versions are zeroed as this path compares none.
    m_kind = KIND_UNKNOWN;
    m_head.powerDownHead();
    m_head.configHead(kestrel::kBootDesign);
    if (!m_cpApex->isLvdsLocked() || m_head.readImagerType(id) != 1 || id.id != kBootIdentification) {
        return false;
    }
    // The working design is loaded only once the boot design has shown which head this is.
    m_head.configHead(kMicronDesign);
    if (!m_cpApex->isLvdsLocked()) {
        return false;
    }
    conPrintf("\nIt's a high speed Micron head.\n");
    m_kind = KIND_MICRON_COLOR;
    return true;
}

int Kestrel_752_480_CMOS_MICRON_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    // Set again on each call, because bringUpHead zeroes it when it has to load the design.
    m_swHeadVersion = m_nativePattern == IMAGE_PATTERN_BAYER ? kExpectedColourVersion : kExpectedGreyVersion;
    // The link must be at high speed and enabled before bringUpHead, whose first step is to test
    // the lock.
    m_cpApex->forceToHighSpeedHead();
    m_head.headEnableLvds();
    m_status = bringUpHead() ? 0 : 2;
    if (m_status == 0) {
        setFocusLedFrequency(m_focusLedFrequency);
        loadSetUp();
        // A copy, as setCurrentFov may change its argument while the register writes read
        // m_currentFov.
        tagRECT fov = m_currentFov;
        setCurrentFov(fov);
        // This head register gets a fixed value; the exposure time itself goes to the imager as
        // rows, through loadSetUp and setExposureTime.
        m_head.regs[kestrel::kExposureHandle].Write(kHeadExposure);
        CpApex::sleep_ms(40);
    } else {
        kestrel::reportMissingHead(m_firstInit, "\nNo/wrong/unknown camera head !!!\n");
    }
    m_firstInit = 0;
    return m_status;
}

// Sends the value high byte first: writing 798 (0x031E) to register 0x05 sends 15 05 03 1E. The
// mutex keeps frames of different tasks apart.
void Kestrel_752_480_CMOS_MICRON_imager::loadRegister(unsigned int reg, unsigned int value)
{
    MutexHold hold(m_sync_imager);
    const uint8_t frame[4] = {kImagerWrite, static_cast<uint8_t>(reg), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value)};
    headlink::sendFrame(m_head.fid, frame, headlink::kTransmitterEmpty, true, "ImagerRegIO");
}

// Runs one dummy capture with a 2 x 2 window, then restores the real one. Blanking changes along
// with the width so that a row stays at 800 clocks: 2 + 798 here, 752 + 48 for the full width. The
// restore must follow the capture, or the next image would be 2 x 2.
void Kestrel_752_480_CMOS_MICRON_imager::flushWindow()
{
    loadRegister(mt9v022::kWindowHeight, 2);
    loadRegister(mt9v022::kWindowWidth, 2);
    loadRegister(mt9v022::kHorizontalBlanking, 798);
    m_cpApex->captureFake();
    loadRegister(mt9v022::kWindowHeight, m_currentHeight);
    loadRegister(mt9v022::kWindowWidth, m_currentWidth);
    loadRegister(mt9v022::kHorizontalBlanking, mt9v022::kRowClocks - m_currentWidth);
}

int Kestrel_752_480_CMOS_MICRON_imager::setFocusLedFrequency(unsigned int frequency)
{
    MutexHold hold(m_sync_imager);
    return kestrel::setFocusLed(m_head.regs[kestrel::kFocusLedHandle], frequency, m_focusLedFrequency);
}

int Kestrel_752_480_CMOS_MICRON_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 4, 752, 4, 480, 4, [this] {
        loadRegister(0x01, static_cast<unsigned int>(m_currentFov.left) + 1);
        loadRegister(0x02, static_cast<unsigned int>(m_currentFov.top) + 4);
        loadRegister(mt9v022::kWindowHeight, m_currentHeight);
        loadRegister(mt9v022::kWindowWidth, m_currentWidth);
        // A narrower window gets more blanking, 160 for a width of 640. The row time thus stays
        // constant, and an exposure counted in rows keeps its length.
        loadRegister(mt9v022::kHorizontalBlanking, mt9v022::kRowClocks - m_currentWidth);
        loadCentredNtscWindow();
    });
}

void Kestrel_752_480_CMOS_MICRON_imager::printRegs()
{
    MutexHold hold(m_sync_imager);
    ImagerIDinFpga id{0};
    m_head.readImagerType(id);
    for (unsigned int reg = 0; reg < kPrintedRegisters; ++reg) {
        const uint8_t query[2] = {kImagerRead, static_cast<uint8_t>(reg)};
        // Bytes left from an earlier exchange would otherwise be taken for this register's answer,
        // which comes high byte first.
        m_head.clearRxBuf();
        uint8_t high = 0;
        uint8_t low = 0;
        if (m_head.send(query, sizeof query, headlink::kHoldingRegisterEmpty) != 0 || m_head.readByte(high) != 1 ||
            m_head.readByte(low) != 1) {
            break;
        }
    }
}

// The mutex keeps the table transfer from mixing with the register writes of other tasks, which
// use the same head.
void Kestrel_752_480_CMOS_MICRON_imager::loadWhiteBalanceLut(unsigned int index, const unsigned char* table)
{
    MutexHold hold(m_sync_imager);
    m_head.headLoadWhiteBalanceLut(index, table);
}

void Kestrel_752_480_CMOS_MICRON_imager::readWhiteBalanceLut(unsigned int index, unsigned char* table)
{
    MutexHold hold(m_sync_imager);
    m_head.headReadWhiteBalanceLut(index, table);
}

void Kestrel_752_480_CMOS_MICRON_imager::enableWhiteBalance()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableWhiteBalance();
}

void Kestrel_752_480_CMOS_MICRON_imager::disableWhiteBalance()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableWhiteBalance();
}

void Kestrel_752_480_CMOS_MICRON_imager::enableFixedPattern()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableFixedPattern();
}

void Kestrel_752_480_CMOS_MICRON_imager::disableFixedPattern()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableFixedPattern();
}

// Holds the mutex for the whole reprogramming, so the setters of other tasks wait until it ends.
// The head is not set up again here; that takes a call of reinitImager.
int Kestrel_752_480_CMOS_MICRON_imager::reprogramLattice(const char* path)
{
    MutexHold hold(m_sync_imager);
    return m_head.headReprogramLattice(path);
}

}  // namespace lmsx
