// The National 9630 128 x 100 CMOS driver: 8-bit registers over the FPGA's
// I2C master at device 0x44.
#include "hal/CpApex.h"
#include "hal/R8Imagers.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The largest 11-bit exposure code, 2047, times 10 us a step.
constexpr unsigned int kNationalMaxExposure = 20470;
// The offset's magnitude has six bits in its register; the sign is held apart in bit 7.
constexpr int32_t kMaxOffset = 63;

}  // namespace

R8_128_100_CMOS_NATIONAL_imager::R8_128_100_CMOS_NATIONAL_imager()
{
    m_kind = KIND_NATIONAL_MONO;
    setPixelArray(128, 100, 2, 2, BAYER_GB);
    m_gain = 20;
    m_exposure = 10235;
    m_minExposure = 10;
    m_maxExposure = kNationalMaxExposure;
    m_exposureResolution = 10;
    // Needed before setGain, because setOffset puts these bits above the gain in the video gain
    // register.
    m_offsetBankBits = 1;
    write(MAIN_CONFIGURATION_REGISTER, 4);
    setGain(20);
    setExposureTime(10235);
    tagRECT full = m_maxFov;
    setCurrentFov(full);
}

bool R8_128_100_CMOS_NATIONAL_imager::write(unsigned int reg, unsigned int value)
{
    // Turns the bus result, where 0 is success, into true, so callers can chain writes with || and
    // stop at the first failure.
    return m_cpApex->I2C_write(kDevice, reg, false, value & 0xFF) == 0;
}

bool R8_128_100_CMOS_NATIONAL_imager::read(unsigned int reg, unsigned int& value)
{
    return m_cpApex->I2C_read(kDevice, reg, false, value) == 0;
}

int R8_128_100_CMOS_NATIONAL_imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    // Gain 20 gives 26 * 20 / 100 + 5 = 10, and gain 100 gives 31, the most the five-bit field
    // holds.
    m_gainRegister = 26 * m_gain / 100 + 5;
    // The offset follows the gain, so this replaces one set by hand: gain 20 gives 2 - 42 = -40.
    // The cast comes before the subtraction to keep it signed. setOffset also sends
    // m_gainRegister, which is why no gain write appears here.
    if (setOffset(static_cast<int>(m_gain / 10) - 42) != 0) {
        return 2;
    }
    return gain > m_maxGain ? 1 : 0;
}

int R8_128_100_CMOS_NATIONAL_imager::setOffset(int offset)
{
    MutexHold hold(m_sync_imager);
    m_offset = offset < -kMaxOffset ? -kMaxOffset : offset > kMaxOffset ? kMaxOffset : offset;
    // Sign and magnitude, with bit 7 set for positive values: 5 becomes 0x85, -40 becomes 0x28,
    // and 0 stays 0.
    m_offsetCode = m_offset > 0 ? static_cast<uint32_t>(m_offset) | 0x80 : static_cast<uint32_t>(-m_offset);
    // Gain and bank bits share one register: gain code 10 with bank bits 1 gives 0x4A. The fields
    // are already updated when a write fails, so after a 2 they can differ from the imager.
    if (!write(BANK_ENABLE_REGISTER, 0x80) || !write(OFFSET_ADJUSTMENT_REGISTER, m_offsetCode) ||
        !write(VIDEO_GAIN_REGISTER, m_offsetBankBits << 6 | m_gainRegister)) {
        return 2;
    }
    return offset == m_offset ? 0 : 1;
}

int R8_128_100_CMOS_NATIONAL_imager::setPower(unsigned int power)
{
    MutexHold hold(m_sync_imager);
    int result = 0;
    if (power > 15) {
        // A value that does not fit four bits falls back to 0 rather than to 15. The setting sits
        // in the upper half of the register, so 3 is sent as 0x30.
        power = 0;
        result = 1;
    }
    m_power = power;
    return write(POWER_SETTING_REGISTER, power << 4) ? result : 2;
}

int R8_128_100_CMOS_NATIONAL_imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    int result = 0;
    unsigned int code = 0;
    if (us == 0) {
        // Stored as 1 but sent as code 0; verify works out 1 / 10 = 0 and so agrees.
        m_exposure = 1;
        result = 1;
    } else if (us <= kNationalMaxExposure) {
        m_exposure = us;
        code = us / 10;
    } else {
        m_exposure = kNationalMaxExposure;
        code = 2047;
        result = 1;
    }
    // The code is split into 8 low and 3 high bits: 5,000 us gives 500, or 0x1F4, sent as 0xF4 and
    // 1.
    if (!write(INTEGRATION_TIME_LOW_REGISTER, code & 0xFF) || !write(INTEGRATION_TIME_HIGH_REGISTER, (code >> 8) & 7)) {
        return 2;
    }
    return result;
}

int R8_128_100_CMOS_NATIONAL_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 2, 128, 2, 100, 2, [this] {
        // The pixel array's first row is not imaged: the window starts one row lower.
        tagRECT window{m_currentFov.left, m_currentFov.top + 1, m_currentFov.right, m_currentFov.bottom + 1};
        // Only this copy is shifted; m_currentFov keeps the caller's coordinates, so repeated
        // calls do not creep downwards.
        m_cpApex->setImagerFOV(window);
        loadCentredNtscWindow();
    });
}

int R8_128_100_CMOS_NATIONAL_imager::reinitAttempt()
{
    // The stored exposure is already within range, so a nonzero result from its setter means a
    // failed write, not a clamp.
    if (!write(MAIN_CONFIGURATION_REGISTER, 4) || setGain(m_gain) != 0 || setExposureTime(m_exposure) != 0) {
        return 2;
    }
    tagRECT fov = m_currentFov;
    const int result = setCurrentFov(fov);
    // The registers are read back even when the writes were acknowledged; a mismatch counts as a
    // failed attempt.
    return verify() ? result : 2;
}

bool R8_128_100_CMOS_NATIONAL_imager::verify()
{
    unsigned int bank = 0;
    unsigned int gain = 0;
    unsigned int offset = 0;
    unsigned int low = 0;
    unsigned int high = 0;
    if (!read(BANK_ENABLE_REGISTER, bank) || !read(VIDEO_GAIN_REGISTER, gain) ||
        !read(OFFSET_ADJUSTMENT_REGISTER, offset) || !read(INTEGRATION_TIME_LOW_REGISTER, low) ||
        !read(INTEGRATION_TIME_HIGH_REGISTER, high)) {
        return false;
    }
    if (m_offsetBankBits == 1) {
        const int32_t magnitude = static_cast<int32_t>(offset & 0x3F);
        // Undoes the coding of setOffset: 0x28 has bit 7 clear and gives -40, 0x85 gives 5.
        const int32_t decoded = (offset & 0x80) != 0 ? magnitude : -magnitude;
        if ((bank & 0x80) == 0 || (gain & 0x40) == 0 || decoded != m_offset) {
            return false;
        }
    }
    const unsigned int code = m_exposure / 10;
    // The masks leave out bits that belong to other settings, such as the bank bits above the
    // gain.
    return (gain & 0x1F) == m_gainRegister && low == (code & 0xFF) && (high & 7) == ((code >> 8) & 7);
}

int R8_128_100_CMOS_NATIONAL_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    // Bounded: an imager that never answers must not hold the camera for good.
    for (int attempt = 0; attempt < kReinitAttempts; ++attempt) {
        const int result = reinitAttempt();
        // A result of 1 also ends the loop, since it is not a failure. The FPGA interface is reset
        // only after an attempt that worked.
        if (result != 2) {
            m_cpApex->resetFpgaInterface();
            return result;
        }
    }
    return 2;
}

int R8_128_100_CMOS_NATIONAL_imager::compareGain()
{
    MutexHold hold(m_sync_imager);
    unsigned int gain = 0;
    read(VIDEO_GAIN_REGISTER, gain);
    // Checks the gain alone; the other registers are read just for the report. Nothing is
    // rewritten, so recovery is left to the caller.
    if ((gain & 0x1F) == m_gainRegister) {
        return 0;
    }
    unsigned int offset = 0;
    unsigned int low = 0;
    unsigned int high = 0;
    read(OFFSET_ADJUSTMENT_REGISTER, offset);
    read(INTEGRATION_TIME_LOW_REGISTER, low);
    read(INTEGRATION_TIME_HIGH_REGISTER, high);
    const unsigned int code = m_exposure / 10;
    conPrintf("\nWrong Registers' Values in Imager :\n");
    conPrintf("\t    Gain : 0x%02X (0x%02X)\n", gain, m_gainRegister);
    conPrintf("\t  Offset : 0x%02X (0x%02X)\n", offset, m_offsetCode);
    conPrintf("\t Exp Low : 0x%02X (0x%02X)\n", low, code & 0xFF);
    conPrintf("\tExp High : 0x%02X (0x%02X)\n", high, (code >> 8) & 7);
    conPrintf("\n");
    return 2;
}

void R8_128_100_CMOS_NATIONAL_imager::printRegs()
{
    static const char* const kFormats[] = {
        "\tBANK_ENABLE_REGISTER           = 0x%02X\n", "\tMAIN_CONFIGURATION_REGISTER    = 0x%02X\n",
        "\tVIDEO_GAIN_REGISTER            = 0x%02X\n", "\tINTEGRATION_TIME_LOW_REGISTER  = 0x%02X\n",
        "\tIDLE_TIME_REGISTER             = 0x%02X\n", "\tINTEGRATION_TIME_HIGH_REGISTER = 0x%02X\n",
        "\tPOWER_SETTING_REGISTER         = 0x%02X\n", "\tOFFSET_ADJUSTMENT_REGISTER     = 0x%02X\n",
    };
    // Runs parallel to kFormats, entry by entry. Address 7 is skipped, so the index cannot serve
    // as the register number.
    static const unsigned int kRegisters[] = {0, 1, 2, 3, 4, 5, 6, 8};
    conPrintf("registers in 9630\n");
    for (int i = 0; i < 8; ++i) {
        unsigned int value = 0;
        read(kRegisters[i], value);
        conPrintf(kFormats[i], value);
    }
}

}  // namespace lmsx
