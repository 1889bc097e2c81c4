#pragma once
// The processor's GPIO controller as the R8 board wires it, with the FPGA's
// passive-serial configuration port behind it, and the line status of the
// two UARTs.
//
// Configuration: nCONFIG low resets the FPGA's configuration (nSTATUS low,
// everything received forgotten); with nCONFIG high every rising edge of DCLK
// shifts in DATA0, least significant bit of each byte first. The FPGA reports
// a good configuration (INIT_DONE, CONF_DONE and nSTATUS high) once it holds
// at least one whole byte and no more than kFpgaConfigurationMaxBytes
// (BusMap.h); more than that is an error (nSTATUS low). The configured FPGA
// holds its "FPGA running" lines high while its image-processing engine runs
// an operation, which the firmware waits to see low again.
//
// The UARTs' line status reads 0x60 (transmit holding register and
// transmitter empty); their other registers keep what is written.
//
// Not thread-safe: the device calls it under its lock.
#include <cstdint>
#include <map>
#include <vector>

namespace sensorhw {

class BoardGpio {
public:
    // Lines of the R8 board (masks of the 32-bit GPIO registers).
    static constexpr uint32_t kFpgaRunning = 0x20000000;
    static constexpr uint32_t kDclk = 0x00020000;
    static constexpr uint32_t kNConfig = 0x00010000;
    static constexpr uint32_t kData0 = 0x00008000;
    static constexpr uint32_t kInitDone = 0x00000400;
    static constexpr uint32_t kConfDone = 0x00000200;
    static constexpr uint32_t kNStatus = 0x00000100;
    static constexpr uint32_t kStrobe = 0x00000080;
    // The Kestrel board's "FPGA running" line, shown while no board drives it
    // (R8 drives it as an input enable).
    static constexpr uint32_t kKestrelFpgaRunning = 0x00002000;

    // True when address is one of the GPIO or UART registers.
    static bool owns(uint32_t address);
    uint32_t read(uint32_t address) const;
    // Returns true when the write changed the strobe line.
    bool write(uint32_t address, uint32_t value);

    bool strobe() const { return (output_ & kStrobe) != 0; }
    bool configured() const;
    // The engine started an operation (true) or ended it (false).
    void setEngineRunning(bool running) { engineRunning_ = running; }
    // The bytes shifted in since the last nCONFIG pulse.
    const std::vector<uint8_t>& configurationBytes() const { return received_; }
    // A rejected configuration never reports CONF_DONE (a corrupt image).
    void setConfigurationRejected(bool rejected) { rejected_ = rejected; }
    // A stuck transmitter reads 0x00 in the line status.
    void setUartStuck(bool stuck) { uartStuck_ = stuck; }
    // Power-on state: lines low, FPGA unconfigured.
    void reset();

private:
    uint32_t inputs() const;
    void clockConfiguration(uint32_t previous);

    uint32_t output_ = 0;
    uint32_t threeState_ = 0;
    uint32_t openDrain_ = 0;
    std::vector<uint8_t> received_;
    uint32_t bitCount_ = 0;
    bool overflow_ = false;
    bool rejected_ = false;
    bool uartStuck_ = false;
    bool engineRunning_ = false;
    std::map<uint32_t, uint8_t> uart_;
};

}  // namespace sensorhw
