// The FPGA controller driver: construction, resets, capture, imager
// registers, I2C, head and pixel path, NTSC output, delays and status.
#include "hal/CpApex.h"

#include "hal/HardwareDeadline.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUptime.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// control_1
constexpr uint32_t kCaptureCodeBits = 0x7;
constexpr uint32_t kCaptureDecimate = 0x20;
constexpr uint32_t kNtscHeader1 = 1u << 6;
constexpr uint32_t kNtscEnable = 1u << 7;
constexpr int kNtscZoomShift = 9;
// Bits 9 and 10, that is 0x600.
constexpr uint32_t kNtscZoomBits = 3u << kNtscZoomShift;
constexpr uint32_t kHighSpeedHead = 1u << 11;
constexpr uint32_t kHeadClock = 1u << 12;
constexpr uint32_t kHeadData = 1u << 13;
constexpr uint32_t kNtscHeader2 = 1u << 15;
constexpr uint32_t kLvdsTest = 1u << 25;
constexpr uint32_t kSmoothPixels = 1u << 26;
constexpr uint32_t kFilterBadPixels = 1u << 27;
constexpr uint32_t kWhiteBalance = 1u << 28;
// The three reset bits, 29 to 31, are only pulsed: set, then cleared again.
constexpr uint32_t kFpgaInterfaceReset = 1u << 29;
constexpr uint32_t kFillFactoryReset = 1u << 30;
constexpr uint32_t kFpgaReset = 1u << 31;

// status_1
constexpr int kImagerIdShift = 16;
// Applied after the shift by kImagerIdShift, so it covers status_1 bits 16 to 18.
constexpr uint32_t kImagerIdBits = 0x7;
constexpr uint32_t kImagerSerialBusy = 1u << 19;
// Set means not locked, so isLvdsLocked tests for zero.
constexpr uint32_t kLvdsUnlocked = 1u << 22;

// interrupt_status
constexpr uint32_t kImageCaptured = 1u << CpApex::INT_IMAGE_CAPTURED;
constexpr uint32_t kI2cDone = 1u << CpApex::INT_I2C;

// i2c_control command words: the byte goes into bits 8-15.
constexpr unsigned int kI2cAcknowledge = 0x01;
constexpr unsigned int kI2cStartWrite = 0x90;   // start, then write the address byte
constexpr unsigned int kI2cWrite = 0x10;
constexpr unsigned int kI2cReadAck = 0x20;
constexpr unsigned int kI2cReadLast = 0x68;     // read, not-acknowledge, stop
constexpr unsigned int kI2cWriteLast = 0x50;    // write, stop
// Bit 8 is the lowest bit of the byte in bits 8-15; the 7-bit device address sits above it, hence
// the shifts by 9.
constexpr unsigned int kI2cReadAddress = 0x100; // read bit of the address byte

// Clears bit 0 and everything above bit 24: 0x02001235 becomes 0x00001234.
constexpr uint32_t kNtscPointerMask = 0x01FFFFFE;
constexpr int32_t kNtscLeftOffset = 117;
constexpr uint32_t kApexGpio0Or = 0xEF600700;

bool servesParallelCcd(LMSX_IMAGER_TYPE type) { return type == SONY_CCD_640_480_IMAGER; }

// The monochrome and colour types get the same register treatment.
bool servesFillFactory(LMSX_IMAGER_TYPE type)
{
    return type == FILLFACTORY_CMOS_1280_1024_IMAGER || type == FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER;
}

}  // namespace

CpApex* CpApex::m_instance_ptr = nullptr;
// Guards creation only. It is separate from the driver mutex, which the register operations take.
SEM_ID CpApex::m_sync_cpapex_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
// Nested holds by one task are relied on: zoomNtsc calls enableNtsc and disableNtsc while it holds
// this mutex.
SEM_ID CpApex::m_sync_cpapex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

// The mutex is taken on each call, not just the first, so two tasks arriving together cannot both
// see a null pointer and create two drivers.
CpApex* CpApex::Instance()
{
    MutexHold hold(m_sync_cpapex_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new CpApex();
    }
    return m_instance_ptr;
}

// Starts with an invalid imager type, so the CCD, exposure and FillFactory writes do nothing until
// setImagerType names a type they serve.
CpApex::CpApex()
    : m_uptime(SystemUptime::Instance()),
      m_systemError(SystemError::Instance()),
      m_productChangePolarity(PRODUCT_CHANGE_POSITIVE),
      m_imagerType(LMSX_INVALID_IMAGER),
      m_ledMask(0),
      m_productSelectPhysicalType(IO_NPN),
      m_triggerPhysicalType(IO_NPN),
      m_platformType(LMSX_R8_PLATFORM),
      m_latchedInspectionSelect(0),
      m_inputSamplingEnabled(0),
      m_sampledInputs(0),
      m_outputStates(0)
{
    initFPGARegs();
    for (pinId pin = 0; pin < NUM_IO_PINS; ++pin) {
        disableOutputPort(pin);
    }
    // The platform is still R8 here, so these use the R8 LED bits on every line.
    for (ledId led : {LED_PASS, LED_FAIL, LED_READY, LED_TRIGGER, LED_ERROR}) {
        setLed(false, led);
    }
    resetInputFifo();
}

CpApex::~CpApex() = default;

void CpApex::changeBits(Reg<unsigned int>& reg, uint32_t set, uint32_t clear)
{
    MutexHold hold(m_sync_cpapex);
    // The clear mask is applied last, so a bit given in both masks ends up 0. Read and write share
    // one hold; otherwise a change made by another task in between would be lost.
    reg.Write((reg.Read() | set) & ~clear);
}

void CpApex::load(Reg<unsigned int>& reg, uint32_t value)
{
    MutexHold hold(m_sync_cpapex);
    reg.Write(value);
}

// Sets and clears the bit within one hold and keeps the other control_1 bits as they were. The
// caller must not hold the driver mutex, or it would stay taken throughout the settling time.
void CpApex::pulseControlBit(uint32_t bit)
{
    {
        MutexHold hold(m_sync_cpapex);
        control_1.Write(control_1.Read() | bit);
        control_1.Write(control_1.Read() & ~bit);
    }
    // The settling time passes without the mutex, so that LEDs and outputs
    // switch meanwhile.
    sleep_ms(kResetDelayMs);
}

void CpApex::resetFpga()
{
    pulseControlBit(kFpgaReset);
    MutexHold hold(m_sync_cpapex);
    // Runs only after the pulse and the settling time, so the registers are written to an FPGA
    // that is out of reset.
    reInitFPGARegs();
}

void CpApex::resetFpgaInterface() { pulseControlBit(kFpgaInterfaceReset); }

void CpApex::resetFillFactorImager() { pulseControlBit(kFillFactoryReset); }

// The reboot path runs with the other tasks suspended, one of them perhaps
// holding the driver mutex: the writes here take no mutex.
void CpApex::prepareForReboot()
{
    // Interrupts are masked before the reset, so that none of these sources interrupts the steps
    // that follow.
    interrupt_mask.Write(0);
    // Writes the whole register rather than one bit: after the next write all control_1 bits are
    // 0, unlike after pulseControlBit.
    control_1.Write(kFpgaReset);
    control_1.Write(0);
    sleep_ms(kResetDelayMs);
    darkenIoForReboot();
}

void CpApex::captureImage(bool decimate, TY_CAPTURE_IMAGE code)
{
    MutexHold hold(m_sync_cpapex);
    // The code is cut to three bits. Code 2 with decimation gives 0x22; the second write then
    // clears 0x27, all the code bits and the decimation bit.
    const uint32_t command = (static_cast<uint32_t>(code) & kCaptureCodeBits) | (decimate ? kCaptureDecimate : 0);
    control_1.Write(control_1.Read() | command);
    control_1.Write(control_1.Read() & ~(kCaptureCodeBits | (decimate ? kCaptureDecimate : 0)));
}

// Masks the interrupts, starts the capture and polls the status register in place of the handler.
// The time-out takes the same way out as success, so the flags are cleared and the mask is
// restored in both cases.
int CpApex::captureFake()
{
    unsigned int savedMask = 0;
    getInterruptMask(savedMask);
    setInterruptMask(0);
    // Drops a flag left by an earlier capture, which would otherwise end the wait below at once.
    clearInterrupt(INT_IMAGE_CAPTURED);
    {
        MutexHold hold(m_sync_cpapex);
        control_1.Write(control_1.Read() | CAPTURE_FAKE);
        control_1.Write(control_1.Read() & ~kCaptureCodeBits);
    }
    // The capture takes an exposure and a read-out: wait for it without the mutex.
    int result = 0;
    HardwareDeadline deadline = HardwareDeadline::milliseconds(kCaptureFakeTimeoutMs);
    while ((interrupt_status.Read() & kImageCaptured) == 0) {
        if (deadline.expired()) {
            conPrintf("CpApex::captureFake() - no image captured within %u ms.\n", kCaptureFakeTimeoutMs);
            result = 2;
            break;
        }
    }
    // Both flags go before the mask comes back, or this capture would raise interrupts as if it
    // were a real one.
    clearInterrupt(INT_IMAGER_IDLE);
    clearInterrupt(INT_IMAGE_CAPTURED);
    setInterruptMask(savedMask);
    return result;
}

void CpApex::setPlatformType(LMSX_PLATFORM_TYPE type)
{
    MutexHold hold(m_sync_cpapex);
    m_platformType = type;
}

void CpApex::setImagerType(LMSX_IMAGER_TYPE type)
{
    MutexHold hold(m_sync_cpapex);
    m_imagerType = type;
}

// Reads what the FPGA reports, not the type stored by setImagerType: a status_1 of 0x00030000
// gives 3. The stored type is the one that decides which register writes are let through.
void CpApex::getImagerType(LMSX_IMAGER_TYPE& type)
{
    MutexHold hold(m_sync_cpapex);
    type = static_cast<LMSX_IMAGER_TYPE>((status_1.Read() >> kImagerIdShift) & kImagerIdBits);
}

void CpApex::getImagerID(ImagerIDinFpga& id)
{
    MutexHold hold(m_sync_cpapex);
    id.id = (status_1.Read() >> kImagerIdShift) & kImagerIdBits;
}

void CpApex::setImagerFOV(tagRECT& fov)
{
    // One hold for the four edges, so that windows set by two tasks cannot mix.
    MutexHold hold(m_sync_cpapex);
    imager_fov_top.Write(static_cast<unsigned int>(fov.top));
    imager_fov_bottom.Write(static_cast<unsigned int>(fov.bottom));
    imager_fov_left.Write(static_cast<unsigned int>(fov.left));
    imager_fov_right.Write(static_cast<unsigned int>(fov.right));
}

void CpApex::writeCcdRegister(unsigned int value, unsigned int code)
{
    MutexHold hold(m_sync_cpapex);
    if (servesParallelCcd(m_imagerType)) {
        // The low four bits select the CCD register and the value sits above them: value 0x20 with
        // code 3 writes 0x203. For other imager types the call is silently ignored.
        imager_control.Write(value << 4 | code);
    }
}

void CpApex::setImagerOperation(unsigned int value) { writeCcdRegister(value, 0); }
void CpApex::setImagerControl(unsigned int value) { writeCcdRegister(value, 1); }
void CpApex::setImagerClamp(unsigned int value) { writeCcdRegister(value, 2); }
void CpApex::setImagerGain(unsigned int value) { writeCcdRegister(value, 3); }

void CpApex::setImagerExposure(unsigned int value)
{
    MutexHold hold(m_sync_cpapex);
    // Exposure is the one setting here that both the CCD and the FillFactory imagers take through
    // the same register.
    if (servesParallelCcd(m_imagerType) || servesFillFactory(m_imagerType)) {
        imager_exposure.Write(value);
    }
}

int CpApex::setFillFactoryReg(unsigned int reg, unsigned int value)
{
    {
        MutexHold hold(m_sync_cpapex);
        if (!servesFillFactory(m_imagerType)) {
            return 0;
        }
        // Register 2 with value 0x34 writes 0x2034. The value must fit in 12 bits, or it would run
        // into the register number.
        imager_control.Write(reg << 12 | value);
    }
    // The mutex is already released here, so other tasks can use the driver while the serial write
    // runs.
    HardwareDeadline deadline = HardwareDeadline::microseconds(kImagerSerialTimeoutUs);
    while (status_1.Read() & kImagerSerialBusy) {
        if (deadline.expired()) {
            conPrintf("CpApex::setFillFactoryReg() - register %u write did not end.\n", reg);
            return 2;
        }
    }
    return 0;
}

bool CpApex::waitI2cDone()
{
    // Bounded by a number of polls, not by time. Reads the status register directly, so it works
    // with the I2C interrupt disabled.
    for (int polls = kI2cPolls; polls > 0; --polls) {
        if (interrupt_status.Read() & kI2cDone) {
            return true;
        }
    }
    return false;
}

bool CpApex::i2cCommand(unsigned int command)
{
    // The done flag of the previous command must be cleared first, or waitI2cDone would return
    // before this command has run.
    i2c_control.Write(kI2cAcknowledge);
    i2c_control.Write(command);
    return waitI2cDone();
}

// Sends the device address and register number, starts again with the read bit set, then reads one
// or two bytes. For device 0x48 the address commands are 0x9090 and 0x9190. The first command that
// times out ends the transfer with 2.
int CpApex::I2C_read(unsigned int device, unsigned int reg, bool twoByte, unsigned int& value)
{
    value = 0;
    // Done before taking the mutex, because setInterrupt locks interrupts and that lock must come
    // first. The flag is polled here, so no interrupt is wanted.
    setInterrupt(INT_I2C, false);
    // Held for the whole transfer, polls included, so that the commands of two tasks cannot
    // interleave.
    MutexHold hold(m_sync_cpapex);
    if (!i2cCommand(device << 9 | kI2cStartWrite) || !i2cCommand(reg << 8 | kI2cWrite) ||
        !i2cCommand(device << 9 | kI2cReadAddress | kI2cStartWrite)) {
        return 2;
    }
    if (twoByte) {
        if (!i2cCommand(kI2cReadAck)) {
            return 2;
        }
        // A received byte arrives in bits 8-15, already in place for the high half; the last byte
        // is shifted down below.
        value |= i2c_data.Read() & 0xFF00;
    }
    if (!i2cCommand(kI2cReadLast)) {
        return 2;
    }
    value |= (i2c_data.Read() >> 8) & 0xFF;
    i2c_control.Write(kI2cAcknowledge);
    return 0;
}

int CpApex::I2C_write(unsigned int device, unsigned int reg, bool twoByte, unsigned int value)
{
    setInterrupt(INT_I2C, false);
    MutexHold hold(m_sync_cpapex);
    // The conditions run left to right and stop at the first time-out. Writing the single byte
    // 0x34 ends with 0x3450; for two bytes, 0x1234 first sends its high byte as 0x1210.
    if (!i2cCommand(device << 9 | kI2cStartWrite) || !i2cCommand(reg << 8 | kI2cWrite) ||
        (twoByte && !i2cCommand((value & 0xFF00) | kI2cWrite)) || !i2cCommand(value << 8 | kI2cWriteLast)) {
        return 2;
    }
    i2c_control.Write(kI2cAcknowledge);
    return 0;
}

void CpApex::forceToHighSpeedHead() { setControlBits(kHighSpeedHead); }
void CpApex::forceToLowSpeedHead() { clearControlBits(kHighSpeedHead); }
bool CpApex::isLvdsLocked() { return (status_1.Read() & kLvdsUnlocked) == 0; }

// This and setClkLine each change one line in a hold of their own, so the caller decides the order
// of data and clock edges.
void CpApex::setDataLine(bool high)
{
    high ? setControlBits(kHeadData) : clearControlBits(kHeadData);
}

void CpApex::setClkLine(bool high)
{
    high ? setControlBits(kHeadClock) : clearControlBits(kHeadClock);
}

void CpApex::enableWhiteBalance() { setControlBits(kWhiteBalance); }
void CpApex::disableWhiteBalance() { clearControlBits(kWhiteBalance); }
void CpApex::enableFilterBadPixels() { setControlBits(kFilterBadPixels); }
void CpApex::disableFilterBadPixels() { clearControlBits(kFilterBadPixels); }

// The smoothing and LVDS-test switches run without the mutex.
void CpApex::enableSmoothPixels() { control_1.Write(control_1.Read() | kSmoothPixels); }
void CpApex::disableSmoothPixels() { control_1.Write(control_1.Read() & ~kSmoothPixels); }
void CpApex::enableLvdsTest() { control_1.Write(control_1.Read() | kLvdsTest); }
void CpApex::disableLvdsTest() { control_1.Write(control_1.Read() & ~kLvdsTest); }

void CpApex::enableNtsc() { setControlBits(kNtscEnable); }
void CpApex::disableNtsc() { clearControlBits(kNtscEnable); }
void CpApex::enableNtscHeader1() { setControlBits(kNtscHeader1); }
void CpApex::enableNtscHeader2() { setControlBits(kNtscHeader2); }
void CpApex::disableNtscHeader1() { clearControlBits(kNtscHeader1); }
void CpApex::disableNtscHeader2() { clearControlBits(kNtscHeader2); }

// Switches a running output off while the zoom bits change and back on afterwards; an output that
// was off stays off. Only the low two bits of zoom count: 2 sets 0x400.
void CpApex::zoomNtsc(TY_NTSC_ZOOM zoom)
{
    MutexHold hold(m_sync_cpapex);
    const bool wasOn = (control_1.Read() & kNtscEnable) != 0;
    if (wasOn) {
        disableNtsc();
    }
    control_1.Write((control_1.Read() & ~kNtscZoomBits) | ((static_cast<uint32_t>(zoom) << kNtscZoomShift) & kNtscZoomBits));
    if (wasOn) {
        enableNtsc();
    }
}

void CpApex::ldNtscConfig(tagRECT& window)
{
    MutexHold hold(m_sync_cpapex);
    // The window edges are inclusive and the sizes are halved: 0 to 639 gives a width of 320, 0 to
    // 479 a height of 240. Top is halved as well, while left is only moved by the offset.
    ntsc_width.Write(static_cast<unsigned int>((window.right - window.left + 1) >> 1));
    ntsc_height.Write(static_cast<unsigned int>((window.bottom - window.top + 1) >> 1));
    ntsc_top.Write(static_cast<unsigned int>(window.top >> 1));
    ntsc_left.Write(static_cast<unsigned int>(window.left + kNtscLeftOffset));
}

void CpApex::ldFpgaNtscPtr(uint32_t address) { load(ntsc_pointer, address & kNtscPointerMask); }

// Spins without giving up the processor, so it should be kept short and out of mutex holds.
void CpApex::sleep_ms(unsigned int ms)
{
    HardwareDeadline deadline = HardwareDeadline::milliseconds(ms);
    while (!deadline.expired()) {
    }
}

void CpApex::sleep_us(unsigned int us)
{
    HardwareDeadline deadline = HardwareDeadline::microseconds(us);
    while (!deadline.expired()) {
    }
}

uint32_t CpApex::getFpgaStatus()
{
    MutexHold hold(m_sync_cpapex);
    return status_1.Read();
}

bool CpApex::checkStatusBit(unsigned int mask)
{
    MutexHold hold(m_sync_cpapex);
    // With several bits in the mask, one of them being set is enough for true.
    return (status_1.Read() & mask) != 0;
}

void CpApex::printStatus()
{
    // Each register is read on its own without the mutex, so the values may come from slightly
    // different moments.
    conPrintf("status_1         = 0x%08X\n", status_1.Read());
    conPrintf("status_2         = 0x%08X\n", status_2.Read());
    conPrintf("control_1        = 0x%08X\n", control_1.Read());
    conPrintf("control_2        = 0x%08X\n", control_2.Read());
    conPrintf("interrupt_mask   = 0x%08X\n", interrupt_mask.Read());
    conPrintf("interrupt_status = 0x%08X\n", interrupt_status.Read());
    conPrintf("discrete_IO_control = 0x%08X\n", discrete_IO_control.Read());
    conPrintf("discrete_IO_inputs  = 0x%08X\n", discrete_IO_inputs.Read());
    // Read directly by its address, unlike the other values, which come from the register members.
    conPrintf("GPIO0_OR            = 0x%08X\n", sysInLong(kApexGpio0Or));
    conPrintf("image_processing_source_A    = 0x%08X\n", image_processing_source_A.Read());
    conPrintf("image_processing_length_A    = 0x%08X\n", image_processing_length_A.Read());
    conPrintf("image_processing_source_B    = 0x%08X\n", image_processing_source_B.Read());
    conPrintf("image_processing_length_B    = 0x%08X\n", image_processing_length_B.Read());
    conPrintf("image_processing_control     = 0x%08X\n", image_processing_control.Read());
    conPrintf("\n");
}

}  // namespace lmsx
