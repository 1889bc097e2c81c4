#pragma once
// The board object of the Kestrel line: the R8 board's strobe, DMA and FPGA
// configuration on the same lines, six I/O pins with input enables, the
// camera head's switchable supply, an RS-485 transceiver and a serial DAC
// that sets the analogue output as a current or a voltage.
#include <cstdint>

#include "hal/PPC405GPIO_R8.h"

namespace lmsx {

class PPC405GPIO_Kestrel : public PPC405GPIO_R8 {
public:
    // Lines of the Kestrel board (masks of the 32-bit GPIO registers).
    static constexpr uint32_t kRs485RxDisable = 0x20000000;
    static constexpr uint32_t kRs485TxEnable = 0x10000000;
    static constexpr uint32_t kHeadSupply = 0x00040000;  // open drain: low = head off
    static constexpr uint32_t kFpgaRunning = 0x00002000;
    static constexpr uint32_t kDacClock = 0x00001000;
    static constexpr uint32_t kDacDataInverted = 0x00000800;

    // Sets up the UARTs' divisors, the chip control and the line
    // directions; strobe off and enabled; RS-485 receiver and transmitter off.
    PPC405GPIO_Kestrel();

    // Head supply off for about 100 ms, then on with 200 ms to settle.
    void powerupHead() override;
    // Clears the six input enables and the strobe.
    void prepareForReboot() override;
    // Pins 0-5; other pins change nothing.
    void enableInputPort(pinId pin) override;
    void disableInputPort(pinId pin) override;
    int getFpgaRunningFlag() override;
    void enable485Rx() override;
    void enable485Tx() override;
    void disable485Rx() override;
    void disable485Tx() override;
    // Analogue output in nanoamperes (4,000,000 to 20,000,000) or microvolts
    // (0 to 5,000,000): 0 when the value was in range, 1 when it was clamped
    // (and the clamped value was sent).
    int setOutputCurrent(unsigned int value) override;
    int setOutputVoltage(unsigned int value) override;

    // The 18-bit converter frame of a 16-bit code (its lowest bit always 1).
    static uint32_t dacFrame(uint32_t code) { return code * 2 + 1; }

private:
    void setLines(uint32_t mask, bool set);
    // Shifts one frame out to the converter, most significant bit first.
    void sendDacFrame(uint32_t frame);
};

}  // namespace lmsx
