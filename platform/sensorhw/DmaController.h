#pragma once
// The processor's DMA controller: four channels programmed through device
// control registers (control, count, destination, source) and one status
// register. Writing a control word with the channel-enable bit 0x80000000
// runs the transfer at once: count units of the width in bits 4-5 of the
// control word (1, 2, 4 or 8 bytes), the source address incremented when
// bit 0x01000000 is set, the destination when 0x02000000 is set. A fixed
// destination is a register: each 32-bit unit is written to it (the FPGA's
// input FIFO). Afterwards the enable bit is clear and the status shows the
// channel's terminal count (0x80000000 >> k); a transfer outside the bus
// memories shows the channel's error bit (0x00800000 >> k) instead. Status
// bits written as 1 are cleared; the busy bits (0x800 >> k) follow the
// channels.
//
// Not thread-safe: the device calls it under its lock.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sensorhw {

class DmaController {
public:
    // What a transfer reaches.
    class Bus {
    public:
        virtual ~Bus() = default;
        virtual uint8_t* host(uint32_t address, size_t bytes) = 0;
        virtual void writeWord(uint32_t address, uint32_t value) = 0;
    };

    // One started transfer, as programmed.
    struct Transfer {
        int channel;
        uint32_t control;
        uint32_t destination;
        uint32_t source;
        uint32_t count;
    };

    explicit DmaController(Bus& bus) : bus_(bus) {}

    // True when dcr is one of the controller's registers.
    static bool owns(uint32_t dcr);
    uint32_t read(uint32_t dcr) const;
    void write(uint32_t dcr, uint32_t value);

    // A stalled controller leaves started channels busy; releasing it
    // completes them.
    void setStalled(bool stalled);
    // Transfers started since the last reset, in order.
    const std::vector<Transfer>& transfers() const { return transfers_; }
    void reset();

private:
    struct Channel {
        uint32_t control = 0;
        uint32_t count = 0;
        uint32_t destination = 0;
        uint32_t source = 0;
    };

    void run(int k);

    Bus& bus_;
    Channel channels_[4];
    uint32_t status_ = 0;
    bool stalled_ = false;
    std::vector<Transfer> transfers_;
};

}  // namespace sensorhw
