#pragma once
// The FPGA's interrupt controller. Sources are numbered by their bit in the
// three interrupt registers. A raised source latches its pending bit, which
// the status register shows whether or not the source is enabled in the mask;
// a 1 written to a bit of the clear register acknowledges that source, and a
// source does not latch while its clear bit is held at 1. The processor's
// interrupt line 19 is raised while any source is both pending and enabled;
// the kernel layer's dispatcher runs the connected handler again for as long
// as it stays raised (level-triggered).
//
// Not thread-safe: the device calls it under its lock.
#include <cstdint>

namespace sensorhw {

class InterruptController {
public:
    InterruptController() = default;

    void raise(int source);
    void writeMask(uint32_t mask);
    void writeClear(uint32_t clear);
    // Clears one pending source (the I2C master's own done-flag acknowledge).
    void acknowledge(int source);
    uint32_t pending() const { return pending_; }
    uint32_t mask() const { return mask_; }
    // All sources acknowledged and masked, the line lowered (an FPGA reset).
    void reset();

private:
    void updateLine();

    uint32_t pending_ = 0;
    uint32_t mask_ = 0;
    uint32_t clearHeld_ = 0;
    bool lineRaised_ = false;
};

}  // namespace sensorhw
