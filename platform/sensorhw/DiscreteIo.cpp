// Discrete inputs, output drivers, LEDs and strobe.
#include "sensorhw/DiscreteIo.h"

namespace sensorhw {

namespace {

// discrete_IO_control bits of the output drivers of pins 0-5.
constexpr uint32_t kDriverBits[DiscreteIo::kPins] = {1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 14, 1u << 15};

uint32_t outputsOf(uint32_t control)
{
    uint32_t on = 0;
    for (int pin = 0; pin < DiscreteIo::kPins; ++pin) {
        if (control & kDriverBits[pin]) {
            on |= 1u << pin;
        }
    }
    return on;
}

// Where an LED is in discrete_IO_control, and whether it is lit while its bit is clear.
struct LedBit {
    uint32_t led;
    int bit;
    bool activeLow = false;
};
constexpr LedBit kR8Leds[] = {{DiscreteIo::kPass, 6},       {DiscreteIo::kFail, 7},  {DiscreteIo::kError, 5, true},
                              {DiscreteIo::kTriggerLed, 9}, {DiscreteIo::kReady, 8}};
constexpr LedBit kKestrelLeds[] = {{DiscreteIo::kPass, 5},       {DiscreteIo::kFail, 8}, {DiscreteIo::kError, 6},
                                   {DiscreteIo::kTriggerLed, 7}, {DiscreteIo::kReady, 9}};

uint32_t ledsOf(uint32_t control, DiscreteIo::LedLayout layout)
{
    uint32_t lit = 0;
    for (const LedBit& led : layout == DiscreteIo::LedLayout::Kestrel ? kKestrelLeds : kR8Leds) {
        if (((control >> led.bit) & 1u) != (led.activeLow ? 1u : 0u)) {
            lit |= led.led;
        }
    }
    return lit;
}

void observe(ObservedState& state, uint32_t value, uint64_t now)
{
    if (state.value != value) {
        state.value = value;
        state.changedAt = now;
    }
}

}  // namespace

void DiscreteIo::setInputs(uint32_t mask, bool on, uint64_t now)
{
    observe(inputs_, on ? inputs_.value | mask : inputs_.value & ~mask, now);
}

void DiscreteIo::setSelectLines(uint32_t lines, uint64_t now)
{
    const uint32_t others = inputs_.value & ~(kSelectLines << kFirstSelectLine);
    observe(inputs_, others | (lines & kSelectLines) << kFirstSelectLine, now);
}

void DiscreteIo::writeControl(uint32_t value, uint64_t now)
{
    control_ = value;
    observe(outputs_, outputsOf(value), now);
    observe(leds_, ledsOf(value, layout_), now);
}

void DiscreteIo::setLedLayout(LedLayout layout, uint64_t now)
{
    layout_ = layout;
    if (!leds_.changedAt) {
        // Nothing written yet: the board's own power-on state, not a change.
        leds_.value = ledsOf(control_, layout);
        return;
    }
    observe(leds_, ledsOf(control_, layout), now);
}

void DiscreteIo::strobeChanged(bool level, uint64_t now) { observe(strobe_, level ? 1 : 0, now); }

void DiscreteIo::reset()
{
    inputs_ = ObservedState{};
    outputs_ = ObservedState{};
    control_ = 0;
    layout_ = LedLayout::R8;
    // A control register of 0 leaves the R8 board's active-low error LED lit.
    leds_ = ObservedState{ledsOf(0, layout_), std::nullopt};
    strobe_ = ObservedState{};
}

}  // namespace sensorhw
