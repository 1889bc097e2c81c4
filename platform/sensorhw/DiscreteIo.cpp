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

uint32_t r8LedsOf(uint32_t control)
{
    uint32_t lit = 0;
    lit |= (control & (1u << 6)) ? DiscreteIo::kPass : 0;
    lit |= (control & (1u << 7)) ? DiscreteIo::kFail : 0;
    lit |= (control & (1u << 5)) ? 0 : DiscreteIo::kError;
    lit |= (control & (1u << 9)) ? DiscreteIo::kTriggerLed : 0;
    lit |= (control & (1u << 8)) ? DiscreteIo::kReady : 0;
    return lit;
}

// One bit for each LED, none of them active low.
uint32_t kestrelLedsOf(uint32_t control)
{
    uint32_t lit = 0;
    lit |= (control & (1u << 5)) ? DiscreteIo::kPass : 0;
    lit |= (control & (1u << 8)) ? DiscreteIo::kFail : 0;
    lit |= (control & (1u << 6)) ? DiscreteIo::kError : 0;
    lit |= (control & (1u << 7)) ? DiscreteIo::kTriggerLed : 0;
    lit |= (control & (1u << 9)) ? DiscreteIo::kReady : 0;
    return lit;
}

uint32_t ledsOf(uint32_t control, DiscreteIo::LedLayout layout)
{
    return layout == DiscreteIo::LedLayout::Kestrel ? kestrelLedsOf(control) : r8LedsOf(control);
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
