// The GPIO controller, the FPGA's configuration port and the UARTs' line status.
#include "sensorhw/BoardGpio.h"

#include "sensorhw/BusMap.h"

namespace sensorhw {

namespace {

constexpr uint8_t kLineStatusIdle = 0x60;

// The ends are exclusive: base + kUartRegisters is no longer a register of that UART.
bool isUart(uint32_t address)
{
    return (address >= kUart0Base && address < kUart0Base + kUartRegisters) ||
           (address >= kUart1Base && address < kUart1Base + kUartRegisters);
}

}  // namespace

bool BoardGpio::owns(uint32_t address)
{
    return address == kGpio0Or || address == kGpio0Tcr || address == kGpio0Odr || address == kGpio0Ir ||
           isUart(address);
}

// Reading changes nothing. An address without a register here, or a UART register not yet written,
// reads 0.
uint32_t BoardGpio::read(uint32_t address) const
{
    switch (address) {
    case kGpio0Or:
        return output_;
    case kGpio0Tcr:
        return threeState_;
    case kGpio0Odr:
        return openDrain_;
    case kGpio0Ir:
        return inputs();
    default:
        break;
    }
    if (isUart(address)) {
        // The low address byte selects the register, so one constant covers the line status of
        // both UARTs.
        if ((address & 0xFF) == kUartLineStatus) {
            return uartStuck_ ? 0 : kLineStatusIdle;
        }
        auto found = uart_.find(address);
        return found != uart_.end() ? found->second : 0;
    }
    return 0;
}

bool BoardGpio::write(uint32_t address, uint32_t value)
{
    switch (address) {
    case kGpio0Or: {
        // The old value is kept because both the clock edge and the strobe change are found by
        // comparing it with the new one.
        const uint32_t previous = output_;
        output_ = value;
        clockConfiguration(previous);
        // True for either direction of the strobe line; rewriting the same level gives false.
        return ((previous ^ value) & kStrobe) != 0;
    }
    case kGpio0Tcr:
        threeState_ = value;
        return false;
    case kGpio0Odr:
        openDrain_ = value;
        return false;
    default:
        break;
    }
    // The line status cannot be written. Other UART registers keep the low 8 bits.
    if (isUart(address) && (address & 0xFF) != kUartLineStatus) {
        uart_[address] = static_cast<uint8_t>(value);
    }
    return false;
}

void BoardGpio::clockConfiguration(uint32_t previous)
{
    if ((output_ & kNConfig) == 0) {
        received_.clear();
        bitCount_ = 0;
        overflow_ = false;
        return;
    }
    // A rise is seen between two writes, so a write that leaves DCLK high shifts in nothing.
    const bool risingClock = (previous & kDclk) == 0 && (output_ & kDclk) != 0;
    // nCONFIG must have been high before this write as well: raising it together with DCLK shifts
    // in no bit.
    if (!risingClock || (previous & kNConfig) == 0) {
        return;
    }
    const uint32_t bit = (output_ & kData0) != 0 ? 1 : 0;
    // The limit is checked only where a new byte begins, so the last permitted byte can still be
    // filled. After an overflow bitCount_ stays at a multiple of 8, and further clocks end here
    // until nCONFIG goes low.
    if (bitCount_ % 8 == 0) {
        if (received_.size() >= kFpgaConfigurationMaxBytes) {
            overflow_ = true;
            return;
        }
        received_.push_back(0);
    }
    // The first bit goes to position 0: the bits 1, 0, 1 followed by five zeros give 0x05.
    received_.back() = static_cast<uint8_t>(received_.back() | bit << (bitCount_ % 8));
    ++bitCount_;
}

bool BoardGpio::configured() const
{
    // A byte in progress counts as not configured: true at 8 bits, false from 9 to 15, true again
    // at 16.
    return (output_ & kNConfig) != 0 && !overflow_ && !rejected_ && bitCount_ >= 8 && bitCount_ % 8 == 0;
}

// The lines are worked out from the current state at each read. A rejected image keeps nSTATUS
// high and lacks only the two done lines; an overflow pulls nSTATUS low as well.
uint32_t BoardGpio::inputs() const
{
    uint32_t in = 0;
    if ((output_ & kNConfig) != 0 && !overflow_) {
        in |= kNStatus;
    }
    if (configured()) {
        in |= kInitDone | kConfDone;
    }
    if (configured() && engineRunning_) {
        in |= kFpgaRunning;
        // The R8 board drives this line as an input enable.
        in |= (threeState_ & kKestrelFpgaRunning) == 0 ? kKestrelFpgaRunning : 0;
    }
    return in;
}

// Also clears the rejected image and stuck UART settings, so a test has to set them after the
// reset.
void BoardGpio::reset()
{
    output_ = threeState_ = openDrain_ = 0;
    received_.clear();
    bitCount_ = 0;
    overflow_ = false;
    rejected_ = false;
    uartStuck_ = false;
    engineRunning_ = false;
    uart_.clear();
}

}  // namespace sensorhw
