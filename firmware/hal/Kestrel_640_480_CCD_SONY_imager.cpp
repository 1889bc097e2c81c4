// The Kestrel Sony 640 x 480 CCD head in its two kinds: the high-speed head
// (head FPGA and imager registers) and the low-speed head (head-board
// registers).
#include "hal/CpApex.h"
#include "hal/KestrelImagers.h"
#include "hal/KestrelSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr const char* kHighSpeedDesign = "/RamDisk0/HbSony.rbf";
constexpr const char* kLowSpeedDesign = "/RamDisk0/HbSony.bit";

// Head-board registers of the low-speed head.
constexpr int kHbFocusLed = 0;
constexpr int kHbExposure = 1;
constexpr int kHbWindow = 4;  // top, bottom, left, right
constexpr int kHbGain = 16;
constexpr int kHbOffset = 17;
constexpr int kHbGlobalOffset = 18;
constexpr int kHbDelays = 19;
// Registers that get an HbRegIO in the constructor. 4 to 7 are the four window registers counted
// from kHbWindow. A register used through m_board must be listed here first.
constexpr int kBoardUsed[] = {kHbFocusLed, kHbExposure, 4, 5, 6, 7, kHbGain, kHbOffset, kHbGlobalOffset, kHbDelays};

// HeadRegs handles of the high-speed head beyond the shared ones: the
// window registers 4-7 this driver adds as handles 3-6.
constexpr int kWindowHandle = 3;
constexpr unsigned int kWindowRegister = 4;

constexpr int kImagerGain = 3;

}  // namespace

// The register handles are made before reinitImager runs, because bringing up the head writes
// through them at once. Those for both kinds of head are made, as the kind is known only after
// decideHeadSpeed.
Kestrel_640_480_CCD_SONY_imager::Kestrel_640_480_CCD_SONY_imager()
{
    m_nativePattern = IMAGE_PATTERN_GREY;
    setPixelArray(640, 480, 8, 4, BAYER_GB);
    m_gain = 0;
    m_offset = 0;
    m_exposure = 0;
    // The limits are those of the low-speed head in exposureCode, 82.8 and 2831194.8, cut to whole
    // microseconds, and 43 is its step of 43.2. A high-speed head accepts times down to 53.96.
    m_minExposure = 82;
    m_maxExposure = 2831194;
    m_exposureResolution = 43;
    m_focusLedFrequency = 32;
    for (int reg : kBoardUsed) {
        m_board[reg] = new HbRegIO<unsigned int>(static_cast<uint32_t>(reg), m_head.fid);
    }
    for (int reg = 0; reg < kImagerRegisters; ++reg) {
        m_imagerRegs[reg] = new ImagerRegIO<unsigned int>(static_cast<uint32_t>(reg), m_head.fid);
    }
    for (int i = 0; i < 4; ++i) {
        m_head.regs[kWindowHandle + i] = new FpgaRegIO<unsigned int>(kWindowRegister + i, m_head.fid);
    }
    // The speed is stored only when a head came up; after a failure m_highSpeed says nothing about
    // the hardware.
    if (reinitImager() == 0) {
        LMSXFileIO* file = LMSXFileIO::Instance();
        if (file != nullptr) {
            file->set_camera_head_speed(m_highSpeed ? 1 : 0);
        }
    }
}

// Finds out which kind of head is attached. The boot design is tried at high speed first: a lock
// means the head must identify itself as Sony, no lock makes low speed the first guess. The loop
// then loads the working design of the guessed kind and checks the lock again. The m_highSpeed
// left by a successful run selects the register path in the setters.
bool Kestrel_640_480_CCD_SONY_imager::decideHeadSpeed()
{
    m_status = 0;
    m_highSpeed = true;
    m_cpApex->forceToHighSpeedHead();
    m_head.configHead(kestrel::kBootDesign);
    if (m_cpApex->isLvdsLocked()) {
        ImagerIDinFpga id{0};
        // A head that locks but cannot be read, or gives another identification, ends the search
        // here: status 2 skips the loop below.
        if (m_head.readImagerType(id) != 1 || id.id != kSonyIdentification) {
            m_status = 2;
        }
    } else {
        m_highSpeed = false;
    }
    if (m_status == 0) {
        bool locked = false;
        for (int attempt = 0; attempt < kSpeedTries && !locked; ++attempt) {
            if (m_highSpeed) {
                m_cpApex->forceToHighSpeedHead();
                m_head.configHead(kHighSpeedDesign);
            } else {
                m_cpApex->forceToLowSpeedHead();
                m_head.configHead(kLowSpeedDesign);
            }
            locked = m_cpApex->isLvdsLocked();
            if (locked) {
                conPrintf(m_highSpeed ? "\nIt's a high speed Sony head.\n" : "\nIt's a low speed Sony head.\n");
            } else {
                // A failed try switches to the other kind, so without a boot lock the order is
                // low, high, low and so on, up to kSpeedTries. The flag is left alone on a lock,
                // so it matches the design that is running.
                m_highSpeed = !m_highSpeed;
            }
        }
        m_status = locked ? 0 : 2;
    }
    if (m_status != 0) {
        kestrel::reportMissingHead(m_firstInit, "\nNo/wrong/unknown camera head !!!\n");
    }
    // Cleared only after reportMissingHead has been given the old value.
    m_firstInit = 0;
    m_kind = m_status == 0 ? KIND_SONY_MONO : KIND_UNKNOWN;
    return m_status == 0;
}

// Brings up the head and writes the stored settings to it again, since loading a design comes
// before any register write. Returns 2 without touching the setting registers when no head is
// found. The setters take m_sync_imager again while it is held here, so it must be a mutex its
// owner can take repeatedly.
int Kestrel_640_480_CCD_SONY_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    if (!decideHeadSpeed()) {
        return 2;
    }
    setFocusLedFrequency(m_focusLedFrequency);
    setGain(m_gain);
    setExposureTime(m_exposure);
    // A copy, because setCurrentFov takes a changeable reference and its register writes read
    // m_currentFov.
    tagRECT fov = m_currentFov;
    setCurrentFov(fov);
    setOffset(m_offset);
    if (m_highSpeed) {
        m_imagerRegs[0].Write(0);
        m_imagerRegs[1].Write(2);
        m_imagerRegs[2].Write(0x40);
    } else {
        m_board[kHbGlobalOffset].Write(0x62);
        // In the fields of the hbSet functions below, 0x2F is a reset delay of 3, a video delay of
        // 3 and a black delay of 1.
        m_board[kHbDelays].Write(0x2F);
    }
    return 0;
}

int Kestrel_640_480_CCD_SONY_imager::setFocusLedFrequency(unsigned int frequency)
{
    MutexHold hold(m_sync_imager);
    return kestrel::setFocusLed(m_highSpeed ? m_head.regs[kestrel::kFocusLedHandle] : m_board[kHbFocusLed], frequency,
                                m_focusLedFrequency);
}

// Gain is scaled so that 100 gives the full register: 50 becomes 511 of 1023 on the high-speed
// head and 127 of 255 on the low-speed one. A gain above m_maxGain is stored and written as
// m_maxGain, and the result is 1.
int Kestrel_640_480_CCD_SONY_imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    if (m_highSpeed) {
        m_imagerRegs[kImagerGain].Write(m_gain * 1023 / 100);
    } else {
        m_board[kHbGain].Write(m_gain * 255 / 100);
    }
    return gain > m_maxGain ? 1 : 0;
}

// Only the low-speed head has this register. On a high-speed head the call returns 0 and leaves
// m_offset as it was.
int Kestrel_640_480_CCD_SONY_imager::setOffset(int offset)
{
    MutexHold hold(m_sync_imager);
    if (m_highSpeed) {
        return 0;
    }
    // Compared unsigned: a negative offset is out of range too.
    const auto requested = static_cast<unsigned int>(offset);
    // An offset of -1 therefore ends up as 100, is written as code 63 and returns 1.
    const unsigned int percent = requested > 100 ? 100 : requested;
    const unsigned int code = percent * 63 / 100;
    m_board[kHbOffset].Write(code);
    m_offset = static_cast<int32_t>(code * 100 / 63);
    return requested > 100 ? 1 : 0;
}

// Counts whole steps of 43.2 us above the shortest time of the head. At high speed 1000 us gives
// (1000 - 53.96) / 43.2 = 21.9, so code 21. The longest time is the shortest plus 65535 steps,
// which is why it maps to 0xFFFF. A time in range is stored as requested, not rounded to a step;
// outside it the limit is stored in whole microseconds.
unsigned int Kestrel_640_480_CCD_SONY_imager::exposureCode(unsigned int us, bool highSpeed, unsigned int& stored,
                                                           bool& clamped)
{
    const double start = highSpeed ? 53.96 : 82.8;
    const double end = highSpeed ? 2831165.96 : 2831194.8;
    const double time = us;
    clamped = time < start || time > end;
    if (time < start) {
        stored = static_cast<unsigned int>(start);
        return 0;
    }
    if (time > end) {
        stored = static_cast<unsigned int>(end);
        return 0xFFFF;
    }
    stored = us;
    return static_cast<unsigned int>((time - start) / 43.2);
}

int Kestrel_640_480_CCD_SONY_imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    bool clamped = false;
    // m_exposure is updated through the reference parameter. Its starting value of 0 lies below
    // both ranges, so the first bring-up sets the shortest exposure.
    const unsigned int code = exposureCode(us, m_highSpeed, m_exposure, clamped);
    (m_highSpeed ? m_head.regs[kestrel::kExposureHandle] : m_board[kHbExposure]).Write(code);
    return clamped ? 1 : 0;
}

int Kestrel_640_480_CCD_SONY_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 8, 640, 4, 480, 2, [this] {
        const auto top = static_cast<unsigned int>(m_currentFov.top);
        const auto bottom = static_cast<unsigned int>(m_currentFov.bottom);
        const auto left = static_cast<unsigned int>(m_currentFov.left);
        const auto right = static_cast<unsigned int>(m_currentFov.right);
        // The low-speed board takes the vertical bounds halved, the high-speed head takes them in
        // full. A top of 100 is written as 116 at high speed and as 57 at low speed; the
        // horizontal values are the same for both.
        if (m_highSpeed) {
            m_head.regs[kWindowHandle].Write(top + 16);
            m_head.regs[kWindowHandle + 1].Write(bottom + 17);
            m_head.regs[kWindowHandle + 2].Write(left + 137);
            m_head.regs[kWindowHandle + 3].Write(right + 137);
        } else {
            m_board[kHbWindow].Write((top + 14) / 2);
            m_board[kHbWindow + 1].Write((bottom + 17) / 2);
            m_board[kHbWindow + 2].Write(left + 137);
            m_board[kHbWindow + 3].Write(right + 137);
        }
        loadCentredNtscWindow();
    });
}

// Replaces one field of a board register and keeps its other bits, with the mutex held from the
// read to the write so that no other setter comes between. The bits must already be shifted and
// lie inside the mask, as they are not cut here. Does nothing on a high-speed head.
void Kestrel_640_480_CCD_SONY_imager::boardField(int reg, unsigned int mask, unsigned int bits)
{
    MutexHold hold(m_sync_imager);
    if (!m_highSpeed) {
        m_board[reg].Write((m_board[reg].Read() & ~mask) | bits);
    }
}

// Takes 0 to 3 for the top two bits. With 0x62 in the register, a value of 2 makes it 0xA2.
void Kestrel_640_480_CCD_SONY_imager::hbSetGlobalOffset(int value)
{
    boardField(kHbGlobalOffset, 0xC0, static_cast<unsigned int>(value) << 6);
}

void Kestrel_640_480_CCD_SONY_imager::hbSetRstCcdDelay(char value)
{
    boardField(kHbDelays, 0x03, static_cast<unsigned char>(value));
}

// Takes 0 to 7 for bits 2 to 4, so 5 is written as 0x14. The cast through unsigned char keeps a
// char's sign from spreading into the higher bits.
void Kestrel_640_480_CCD_SONY_imager::hbSetCdsVideoDelay(char value)
{
    boardField(kHbDelays, 0x1C, static_cast<unsigned int>(static_cast<unsigned char>(value)) << 2);
}

void Kestrel_640_480_CCD_SONY_imager::hbSetCdsBlackDelay(char value)
{
    boardField(kHbDelays, 0xE0, static_cast<unsigned int>(static_cast<unsigned char>(value)) << 5);
}

// High-speed head only, as are the next two setters. The value is not stored: reinitImager puts
// back 0 here, 2 in the control register and 0x40 in the clamp register.
void Kestrel_640_480_CCD_SONY_imager::setOperationReg(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    if (m_highSpeed) {
        m_imagerRegs[0].Write(value);
    }
}

void Kestrel_640_480_CCD_SONY_imager::setControlReg(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    if (m_highSpeed) {
        m_imagerRegs[1].Write(value);
    }
}

void Kestrel_640_480_CCD_SONY_imager::setClampReg(unsigned int value)
{
    MutexHold hold(m_sync_imager);
    if (m_highSpeed) {
        m_imagerRegs[2].Write(value);
    }
}

void Kestrel_640_480_CCD_SONY_imager::printHeadRegs()
{
    MutexHold hold(m_sync_imager);
    if (!m_highSpeed) {
        return;
    }
    ImagerIDinFpga id{0};
    m_head.readImagerType(id);
    conPrintf("imager ID = 0x%04X, %d\n\n", id.id, static_cast<int>(id.id));
}

void Kestrel_640_480_CCD_SONY_imager::printRegs() { printHeadRegs(); }

// Not tied to m_highSpeed, unlike the register setters: the request goes to m_head for either kind
// of head.
void Kestrel_640_480_CCD_SONY_imager::enableFixedPattern()
{
    MutexHold hold(m_sync_imager);
    m_head.headEnableFixedPattern();
}

void Kestrel_640_480_CCD_SONY_imager::disableFixedPattern()
{
    MutexHold hold(m_sync_imager);
    m_head.headDisableFixedPattern();
}

}  // namespace lmsx
