// The Kestrel board object: head supply, input enables, RS-485 and the
// analogue output's converter; the rest is the R8 board's.
#include "hal/PPC405GPIO_Kestrel.h"

#include "board/sysBus.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

// UART registers: line control of both UARTs, divisor latch low of the head
// link's.
constexpr uint32_t kUart0LineControl = 0xEF600303;
constexpr uint32_t kUart1LineControl = 0xEF600403;
constexpr uint32_t kUart1DivisorLow = 0xEF600400;
constexpr uint8_t kDivisorLatchAccess = 0x80;
constexpr uint8_t kHeadLinkDivisorBits = 0x07;

constexpr uint32_t kKestrelInputEnables[] = {0x08000000, 0x04000000, 0x02000000, 0x01000000, 0x00800000, 0x00400000};
constexpr int kKestrelInputPins = 6;
constexpr uint32_t kRebootKeep = 0xF03FFF7F;  // all but the input enables and the strobe

constexpr uint32_t kKestrelTcrDrive = 0x0FFF9880;
constexpr uint32_t kKestrelTcrRelease = 0x8FFF98FF;
constexpr uint32_t kOdrKeep = 0x8000007F;

constexpr int kDacFrameBits = 18;
constexpr int kDacClocksPerBit = 16;

}  // namespace

PPC405GPIO_Kestrel::PPC405GPIO_Kestrel() : PPC405GPIO_R8(NoLineSetup{})
{
    // The registers are bytes here; the sensor reaches them as the top byte of a
    // word.
    sysOutByte(kUart0LineControl, sysInByte(kUart0LineControl) | kDivisorLatchAccess);
    sysOutByte(kUart0LineControl, sysInByte(kUart0LineControl) & ~kDivisorLatchAccess);
    sysOutByte(kUart1LineControl, sysInByte(kUart1LineControl) | kDivisorLatchAccess);
    sysOutByte(kUart1DivisorLow, sysInByte(kUart1DivisorLow) | kHeadLinkDivisorBits);
    sysOutByte(kUart1LineControl, sysInByte(kUart1LineControl) & ~kDivisorLatchAccess);

    sysDcrCr0Set(sysDcrCr0Get() | ppc405::kCr0Set);
    sysOutLong(ppc405::kGpio0Tcr, (sysInLong(ppc405::kGpio0Tcr) | kKestrelTcrDrive) & kKestrelTcrRelease);
    sysOutLong(ppc405::kGpio0Odr, (sysInLong(ppc405::kGpio0Odr) & kOdrKeep) | kHeadSupply);
    sysOutLong(ppc405::kGpio0Or, sysInLong(ppc405::kGpio0Or) & ~(kDacClock | kDacDataInverted));
    m_reportRestarts = true;
    disable485Rx();
    disable485Tx();
}

void PPC405GPIO_Kestrel::setLines(uint32_t mask, bool set)
{
    const uint32_t value = sysInLong(ppc405::kGpio0Or);
    sysOutLong(ppc405::kGpio0Or, set ? value | mask : value & ~mask);
}

void PPC405GPIO_Kestrel::powerupHead()
{
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kHeadSupply, false);
    taskDelay(sysClkRateGet() / 10 + 1);
    setLines(kHeadSupply, true);
    taskDelay(sysClkRateGet() / 5 + 1);
}

void PPC405GPIO_Kestrel::prepareForReboot()
{
    // No mutex: the reboot path runs with the other tasks suspended, and one
    // may hold it (a head power cycle waits while it does). The head link's
    // writes of the head supply on this register stopped with its task.
    sysOutLong(ppc405::kGpio0Or, sysInLong(ppc405::kGpio0Or) & kRebootKeep);
}

void PPC405GPIO_Kestrel::enableInputPort(pinId pin)
{
    if (pin < 0 || pin >= kKestrelInputPins) {
        return;
    }
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kKestrelInputEnables[pin], true);
}

void PPC405GPIO_Kestrel::disableInputPort(pinId pin)
{
    if (pin < 0 || pin >= kKestrelInputPins) {
        return;
    }
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kKestrelInputEnables[pin], false);
}

int PPC405GPIO_Kestrel::getFpgaRunningFlag() { return (sysInLong(ppc405::kGpio0Ir) & kFpgaRunning) != 0 ? 1 : 0; }

void PPC405GPIO_Kestrel::enable485Rx()
{
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kRs485RxDisable, false);
}

void PPC405GPIO_Kestrel::disable485Rx()
{
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kRs485RxDisable, true);
}

void PPC405GPIO_Kestrel::enable485Tx()
{
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kRs485TxEnable, true);
}

void PPC405GPIO_Kestrel::disable485Tx()
{
    MutexHold hold(m_sync_ppc405gpio);
    setLines(kRs485TxEnable, false);
}

void PPC405GPIO_Kestrel::sendDacFrame(uint32_t frame)
{
    for (int bit = kDacFrameBits - 1; bit >= 0; --bit) {
        setLines(kDacDataInverted, ((frame >> bit) & 1) == 0);
        // The converter takes a bit over sixteen clocks; the sensor's 100-loop
        // half periods are far below what a register write costs here.
        for (int pulse = 0; pulse < kDacClocksPerBit; ++pulse) {
            setLines(kDacClock, false);
            setLines(kDacClock, true);
        }
    }
    setLines(kDacClock | kDacDataInverted, false);
}

int PPC405GPIO_Kestrel::setOutputCurrent(unsigned int value)
{
    MutexHold hold(m_sync_ppc405gpio);
    int result = 0;
    if (value <= 3999999) {
        value = 4000000;
        result = 1;
    } else if (value > 20000000) {
        value = 20000000;
        result = 1;
    }
    const auto code = static_cast<uint32_t>((static_cast<double>(value - 4000000) + 122.072) / 244.144);
    const auto level = static_cast<int32_t>(static_cast<float>(code) * 16000000.0f / 65535.0f + 4000000.0f);
    const uint32_t frame = dacFrame(code);
    conPrintf("setOutputCurrent (%d, 0x%05X, %d, diff = %d)\n", static_cast<int32_t>(value), frame, level,
              level - static_cast<int32_t>(value));
    sendDacFrame(frame);
    conPrintf("\tPPC405GPIO::PPC405GPIO()   OR = 0x%08X\n", sysInLong(ppc405::kGpio0Or));
    return result;
}

int PPC405GPIO_Kestrel::setOutputVoltage(unsigned int value)
{
    MutexHold hold(m_sync_ppc405gpio);
    int result = 0;
    if (value > 5000000) {
        value = 5000000;
        result = 1;
    }
    const auto code = static_cast<uint32_t>((static_cast<double>(value) + 38.1475) / 76.295);
    const auto level = static_cast<int32_t>(static_cast<float>(code) * 5000000.0f / 65535.0f + 0.0f);
    const uint32_t frame = dacFrame(code);
    conPrintf("setOutputVoltage (%d, 0x%05X, %d, diff = %d)\n", static_cast<int32_t>(value), frame, level,
              level - static_cast<int32_t>(value));
    sendDacFrame(frame);
    conPrintf("\tPPC405GPIO::PPC405GPIO()   OR = 0x%08X\n", sysInLong(ppc405::kGpio0Or));
    return result;
}

}  // namespace lmsx
