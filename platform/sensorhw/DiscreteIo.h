#pragma once
// The sensor's discrete I/O as the FPGA sees it: the inputs it reads into
// discrete_IO_inputs, and the output drivers, LEDs and strobe that the
// firmware drives, each with the time base of its last change.
//
// discrete_IO_inputs: bit 0 trigger, 1 product select, 2 remote teach, 3-8
// I/O pins 0-5, 9 spare, 10 output short circuit, 11-20 inspection select.
// discrete_IO_control: output drivers of pins 0-5 in bits 1, 2, 3, 4, 14,
// 15. The LEDs in bits 5-9 differ by board:
//   R8 and R7: pass bit 6, fail bit 7, error bit 5 (lit while clear), ready
//     bit 8, trigger bit 9 (the trigger LED also lights the ready bit);
//   Kestrel: pass bit 5, fail bit 8, error bit 6, trigger bit 7, ready bit 9.
//
// Not thread-safe: the device calls it under its lock.
#include <cstdint>
#include <optional>

namespace sensorhw {

// A state the control interface reports: its value and the time base
// (33,333,333 counts per second) at its last change, none before the first.
struct ObservedState {
    uint32_t value = 0;
    std::optional<uint64_t> changedAt;
};

class DiscreteIo {
public:
    // Bits of discrete_IO_inputs.
    static constexpr uint32_t kTrigger = 1u << 0;
    static constexpr uint32_t kProductSelect = 1u << 1;
    static constexpr uint32_t kRemoteTeach = 1u << 2;
    static constexpr int kFirstPinInput = 3;
    static constexpr uint32_t kSpare = 1u << 9;
    static constexpr uint32_t kShortCircuit = 1u << 10;
    static constexpr int kFirstSelectLine = 11;
    static constexpr uint32_t kSelectLines = 0x3FF;
    static constexpr int kPins = 6;

    // LED bits of the reported LED state, in the order of the firmware's LED ids.
    static constexpr uint32_t kPass = 1;
    static constexpr uint32_t kFail = 2;
    static constexpr uint32_t kError = 4;
    static constexpr uint32_t kTriggerLed = 8;
    static constexpr uint32_t kReady = 16;

    // Which board's LED bits the control register carries.
    enum class LedLayout { R8, Kestrel };

    DiscreteIo() { reset(); }

    // discrete_IO_inputs.
    const ObservedState& inputs() const { return inputs_; }
    // The inputs changed at the time base now.
    void setInputs(uint32_t mask, bool on, uint64_t now);
    void setSelectLines(uint32_t lines, uint64_t now);

    // A write of discrete_IO_control at the time base now.
    void writeControl(uint32_t value, uint64_t now);
    // The board's LED bits from the time base now on; the LEDs lit are
    // those of the last control value read by the new layout (before the
    // first write: the board's power-on state, with no change time).
    void setLedLayout(LedLayout layout, uint64_t now);
    // The strobe line changed to level at the time base now.
    void strobeChanged(bool level, uint64_t now);

    // Output drivers on, bit n for pin n.
    const ObservedState& outputs() const { return outputs_; }
    // LEDs lit, as Led bits.
    const ObservedState& leds() const { return leds_; }
    const ObservedState& strobe() const { return strobe_; }
    // Power-on state: inputs low, outputs off, the control register 0, the
    // R8 LED bits.
    void reset();

private:
    uint32_t control_ = 0;
    LedLayout layout_ = LedLayout::R8;
    ObservedState inputs_;
    ObservedState outputs_;
    ObservedState leds_;
    ObservedState strobe_;
};

}  // namespace sensorhw
