// The FPGA's I2C master and its devices.
#include "sensorhw/I2cBus.h"

namespace sensorhw {

namespace {

constexpr uint32_t kStart = 0x80;
constexpr uint32_t kStop = 0x40;
constexpr uint32_t kRead = 0x20;
constexpr uint32_t kWrite = 0x10;
constexpr uint32_t kBusSteps = kStart | kStop | kRead | kWrite;

constexpr uint8_t kNationalAddress = 0x44;
constexpr uint8_t kMicronAddress = 0x48;

}  // namespace

I2cBus::I2cBus()
{
    addDevice(kNationalAddress, false);
    addDevice(kMicronAddress, true);
}

// One word can carry several steps, run in the order start, write, read, stop. 0x8890 is a start
// and a write of 0x88, which addresses device 0x44 for writing. The result tells whether the word
// held a bus step, not whether a device answered.
bool I2cBus::command(uint32_t word)
{
    const uint32_t code = word & 0xFF;
    const auto byte = static_cast<uint8_t>(word >> 8);
    if (code & kStart) {
        current_ = nullptr;
        addressNext_ = true;
        byteIndex_ = 0;
    }
    if (code & kWrite) {
        writeByte(byte);
    }
    if (code & kRead) {
        received_ = readByte();
    }
    if (code & kStop) {
        current_ = nullptr;
        addressNext_ = false;
        registerNext_ = false;
    }
    return (code & kBusSteps) != 0;
}

void I2cBus::writeByte(uint8_t byte)
{
    if (addressNext_) {
        addressNext_ = false;
        // The top seven bits are the address and the lowest is the direction: 0 means that a
        // register number follows, 1 that reading goes on from pointer_, which a start or stop
        // leaves as it was.
        auto found = devices_.find(static_cast<uint8_t>(byte >> 1));
        current_ = found != devices_.end() ? &found->second : nullptr;
        registerNext_ = (byte & 1) == 0;
        byteIndex_ = 0;
        return;
    }
    if (current_ == nullptr) {
        return;
    }
    if (registerNext_) {
        registerNext_ = false;
        pointer_ = byte;
        byteIndex_ = 0;
        return;
    }
    // Wide registers take the high byte first: 0x12 then 0x34 stores 0x1234. Nothing is stored
    // until the low byte arrives.
    if (current_->wide && byteIndex_ == 0) {
        highByte_ = byte;
        byteIndex_ = 1;
        return;
    }
    current_->registers[pointer_] = current_->wide ? static_cast<uint16_t>(highByte_ << 8 | byte) : byte;
    byteIndex_ = 0;
    ++pointer_;
}

uint8_t I2cBus::readByte()
{
    // With no device selected the read gives 0xFF, while a register never written gives 0.
    if (current_ == nullptr) {
        return 0xFF;
    }
    auto found = current_->registers.find(pointer_);
    const uint16_t value = found != current_->registers.end() ? found->second : 0;
    if (current_->wide && byteIndex_ == 0) {
        byteIndex_ = 1;
        return static_cast<uint8_t>(value >> 8);
    }
    byteIndex_ = 0;
    // The pointer moves on only after a whole register, so a wide one takes two reads.
    ++pointer_;
    return static_cast<uint8_t>(value);
}

void I2cBus::addDevice(uint8_t address, bool wideRegisters)
{
    devices_[address] = Device{wideRegisters, {}};
    // current_ points into devices_, so the selection is dropped; later bytes are ignored until a
    // new start and address.
    current_ = nullptr;
}

std::optional<uint16_t> I2cBus::peek(uint8_t address, uint8_t reg) const
{
    // An empty result means no such device. Neither peek() nor poke() moves pointer_ or disturbs a
    // transfer in progress.
    auto device = devices_.find(address);
    if (device == devices_.end()) {
        return std::nullopt;
    }
    auto found = device->second.registers.find(reg);
    return found != device->second.registers.end() ? found->second : 0;
}

bool I2cBus::poke(uint8_t address, uint8_t reg, uint16_t value)
{
    auto device = devices_.find(address);
    if (device == devices_.end()) {
        return false;
    }
    // A narrow device keeps the low byte: 0x1234 is stored as 0x34.
    device->second.registers[reg] = device->second.wide ? value : static_cast<uint8_t>(value);
    return true;
}

void I2cBus::resetMaster()
{
    // Only the master's transfer state is cleared; the devices keep their registers, and pointer_
    // keeps its value.
    current_ = nullptr;
    addressNext_ = false;
    registerNext_ = false;
    byteIndex_ = 0;
    received_ = 0;
}

}  // namespace sensorhw
