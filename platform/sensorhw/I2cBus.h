#pragma once
// The FPGA's I2C master and the devices on its bus. The master takes one
// command word at a time (bits 0-7 the command, bits 8-15 a data or address
// byte): 0x80 start condition, 0x40 stop condition, 0x20 read a byte, 0x10
// write the byte, 0x08 answer a read byte with not-acknowledge, 0x01
// acknowledge the done flag. A command with a bus step completes at once
// and reports done (interrupt source 16). Devices read back what was written:
// after the address byte for writing, the first byte selects a register, the
// following bytes fill it (a 16-bit register high byte first); reads return
// the selected register the same way. A missing device reads 0xFF.
//
// Not thread-safe: the device calls it under its lock.
#include <cstdint>
#include <map>
#include <optional>

namespace sensorhw {

class I2cBus {
public:
    // The devices of the R8 imagers: the National CMOS at 0x44 with 8-bit
    // registers and the Micron CMOS at 0x48 with 16-bit registers.
    I2cBus();

    // Performs one command word; true when it made a bus step (done).
    bool command(uint32_t word);
    // The i2c_data register: the last byte read in bits 8-15.
    uint32_t data() const { return static_cast<uint32_t>(received_) << 8; }

    // Adds (or empties) a device whose registers are 8 or 16 bits wide.
    void addDevice(uint8_t address, bool wideRegisters);
    std::optional<uint16_t> peek(uint8_t address, uint8_t reg) const;
    bool poke(uint8_t address, uint8_t reg, uint16_t value);
    // The master forgets its transfer (an FPGA reset); devices keep their registers.
    void resetMaster();

private:
    struct Device {
        bool wide = false;
        std::map<uint8_t, uint16_t> registers;
    };

    void writeByte(uint8_t byte);
    uint8_t readByte();

    std::map<uint8_t, Device> devices_;
    Device* current_ = nullptr;  // addressed device, nullptr when none answers
    bool addressNext_ = false;   // the next written byte is an address byte
    bool registerNext_ = false;  // the next written byte selects a register
    uint8_t pointer_ = 0;
    int byteIndex_ = 0;  // byte of a 16-bit register being transferred
    uint8_t highByte_ = 0;
    uint8_t received_ = 0;
};

}  // namespace sensorhw
