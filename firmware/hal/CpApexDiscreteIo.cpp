// The FPGA controller driver: discrete I/O, LEDs, product select and input
// sampling.
#include "hal/CpApex.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/timeBase.h"

namespace lmsx {

namespace {

// discrete_IO_control
constexpr uint32_t kR8AllOutputsNpn = 1u << 0;
// Indexed by pin number. Pins 0 to 3 use bits 1 to 4 but pins 4 and 5 jump to bits 14 and 15, so a
// plain shift by the pin would hit the wrong bits.
constexpr uint32_t kDriverBits[NUM_IO_PINS] = {1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 14, 1u << 15};
constexpr uint32_t kR8AllInputsSinking = 1u << 10;
constexpr uint32_t kProductSelectEnable = 1u << 11;
constexpr int kProductSelectPinShift = 12;
// Covers the enable bit 11 and the two-bit pin number in bits 12 and 13, so one masked write can
// replace both.
constexpr uint32_t kProductSelectBits = 0x7u << 11;
// Kestrel has one type bit per pin: pin 0 uses bit 16 and pin 5 uses bit 21, just below the
// product select line's bit 22.
constexpr int kKestrelPinTypeShift = 16;
constexpr uint32_t kProductSelectLineNpn = 1u << 22;
constexpr uint32_t kTriggerLineNpn = 1u << 23;

// control_1
constexpr uint32_t kTriggerPolarityStrobe = 1u << 3;
constexpr uint32_t kProductChangePolarity = 1u << 4;
constexpr uint32_t kTriggerPolarity = 1u << 8;

// discrete_IO_inputs
constexpr uint32_t kTriggerInput = 1u << 0;
constexpr uint32_t kProductSelectInput = 1u << 1;
constexpr uint32_t kRemoteTeachInput = 1u << 2;
constexpr int kPinInputShift = 3;
constexpr uint32_t kPinInputs = 0x3F;
constexpr uint32_t kSpareInput = 1u << 9;
constexpr uint32_t kShortCircuitInput = 1u << 10;
constexpr int kInspectionSelectShift = 11;
constexpr uint32_t kInspectionSelect = 0x3FF;
// Flips only the low four of the ten select bits; the upper six are left as read.
constexpr uint16_t kKestrelNpnSelectInvert = 0xF;

// LED bits of discrete_IO_control.
constexpr uint32_t kR8ErrorLedOff = 1u << 5;  // active low
constexpr uint32_t kR8PassLed = 1u << 6;
constexpr uint32_t kR8FailLed = 1u << 7;
constexpr uint32_t kR8ReadyLed = 1u << 8;     // shared with the trigger LED
constexpr uint32_t kR8TriggerLed = 1u << 9;
// setLed indexes this table by LED id, so its order must follow the numeric values of ledId and
// its length must match kLeds.
constexpr uint32_t kKestrelLeds[] = {1u << 5, 1u << 8, 1u << 6, 1u << 7, 1u << 9};
constexpr int kLeds = 5;

// Minimum spacing of the input samples in time-base counts, cycled.
constexpr uint32_t kSampleSpacing[] = {125, 75, 100, 125, 75, 150, 125, 75, 100, 100};
constexpr size_t kSpacings = sizeof kSampleSpacing / sizeof kSampleSpacing[0];

bool validApexPin(pinId pin) { return pin >= 0 && pin < NUM_IO_PINS; }

// Returns only the low word of the time base. It wraps, so callers compare stamps by unsigned
// subtraction: from 0xFFFFFFF0 to 0x10 still gives 0x20 counts.
uint32_t timeStamp()
{
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    return lower;
}

}  // namespace

// The pin is checked before it indexes kDriverBits. The register bit and its copy in
// m_outputStates change under one hold of the mutex, so that they stay in step.
void CpApex::enableOutputPort(pinId pin)
{
    if (!validApexPin(pin)) {
        return;
    }
    MutexHold hold(m_sync_cpapex);
    setIoBits(kDriverBits[pin]);
    m_outputStates = static_cast<uint16_t>(m_outputStates | 1u << pin);
}

void CpApex::disableOutputPort(pinId pin)
{
    if (!validApexPin(pin)) {
        return;
    }
    MutexHold hold(m_sync_cpapex);
    clearIoBits(kDriverBits[pin]);
    m_outputStates = static_cast<uint16_t>(m_outputStates & ~(1u << pin));
}

// Answers from the software record kept by the enable and disable methods, not from the register,
// and takes no mutex.
uint16_t CpApex::GetOutputPinState() { return m_outputStates; }

// On R8 platforms the pin is ignored, because one bit sets the type of the whole group. On Kestrel
// the r8Bit is ignored and the pin's own bit is used. On other platforms, or for a bad Kestrel
// pin, the bit stays 0 and nothing is written.
void CpApex::setPinTypeBit(pinId pin, uint32_t r8Bit, bool set)
{
    MutexHold hold(m_sync_cpapex);
    uint32_t bit = 0;
    if (usesR8Fpga(m_platformType)) {
        bit = r8Bit;
    } else if (m_platformType == LMSX_KESTREL_PLATFORM && validApexPin(pin)) {
        bit = 1u << (kKestrelPinTypeShift + pin);
    }
    if (bit != 0) {
        changeBits(discrete_IO_control, set ? bit : 0, set ? 0 : bit);
    }
}

// On Kestrel this and sinkInputPort set the same bit for a pin, so the last call decides. On R8
// they act on two separate group bits.
void CpApex::npnOutputPort(pinId pin) { setPinTypeBit(pin, kR8AllOutputsNpn, true); }
void CpApex::pnpOutputPort(pinId pin) { setPinTypeBit(pin, kR8AllOutputsNpn, false); }
void CpApex::sinkInputPort(pinId pin) { setPinTypeBit(pin, kR8AllInputsSinking, true); }
void CpApex::sourceInputPort(pinId pin) { setPinTypeBit(pin, kR8AllInputsSinking, false); }

bool CpApex::setSystemLineConfiguration(IO_TYPE line, IO_PHYSICAL_TYPE type)
{
    MutexHold hold(m_sync_cpapex);
    uint32_t npnBit = 0;
    if (line == IO_PRODUCT_SELECT_LINE) {
        // The type is kept because the inspection select getters later consult it to decide
        // whether to invert the Kestrel value.
        m_productSelectPhysicalType = type;
        npnBit = kProductSelectLineNpn;
    } else if (line == IO_TRIGGER_LINE) {
        m_triggerPhysicalType = type;
        npnBit = kTriggerLineNpn;
    } else {
        return false;
    }
    if (type == IO_NPN) {
        setIoBits(npnBit);
    } else if (type == IO_PNP) {
        clearIoBits(npnBit);
    } else {
        return false;
    }
    return true;
}

// For a line that is neither product select nor trigger, the reference is left untouched, so
// callers should initialise it.
void CpApex::getSystemLineConfiguration(IO_TYPE line, IO_PHYSICAL_TYPE& type)
{
    MutexHold hold(m_sync_cpapex);
    if (line == IO_PRODUCT_SELECT_LINE) {
        type = m_productSelectPhysicalType;
    } else if (line == IO_TRIGGER_LINE) {
        type = m_triggerPhysicalType;
    }
}

void CpApex::setExternalTriggerPolarity(TY_TRIGGER_POLARITY polarity)
{
    MutexHold hold(m_sync_cpapex);
    // The level is written first and the strobe is pulsed afterwards, so the new polarity is
    // already in place when the pulse arrives.
    polarity != 0 ? setControlBits(kTriggerPolarity) : clearControlBits(kTriggerPolarity);
    setControlBits(kTriggerPolarityStrobe);
    clearControlBits(kTriggerPolarityStrobe);
}

void CpApex::setProductChangeSelectPolarity(TY_PRODUCT_CHANGE_POLARITY polarity)
{
    MutexHold hold(m_sync_cpapex);
    // Stores the polarity as the caller gave it, before the platform inversion, so the getter
    // returns the requested value and not the register level.
    m_productChangePolarity = polarity;
    // Kestrel's select input is wired the other way round.
    const bool set = m_platformType == LMSX_KESTREL_PLATFORM ? polarity == 0 : polarity != 0;
    set ? setControlBits(kProductChangePolarity) : clearControlBits(kProductChangePolarity);
}

void CpApex::getProductChangeSelectPolarity(TY_PRODUCT_CHANGE_POLARITY& polarity)
{
    MutexHold hold(m_sync_cpapex);
    polarity = m_productChangePolarity;
}

unsigned char CpApex::getRawInputs()
{
    return static_cast<unsigned char>((discrete_IO_inputs.Read() >> kPinInputShift) & kPinInputs);
}

// The invert argument is a mask with one bit per pin: raw 000101 with invert 000100 gives 000001.
// Masking happens before the XOR, so mask bits above bit 5 would show up in the result.
unsigned char CpApex::getInputs(char invert)
{
    MutexHold hold(m_sync_cpapex);
    // NPN pins read inverted on every platform, as sampleInputs and the
    // facade's pin states read them.
    return static_cast<unsigned char>(getRawInputs() ^ static_cast<unsigned char>(invert));
}

// Reduces the masked bit to 0 or 1; without the comparison the short circuit input would come back
// as 0x400.
int CpApex::inputState(uint32_t bit)
{
    MutexHold hold(m_sync_cpapex);
    return (discrete_IO_inputs.Read() & bit) != 0 ? 1 : 0;
}

int CpApex::getTriggerInputState() { return inputState(kTriggerInput); }
int CpApex::getProductSelectInputState() { return inputState(kProductSelectInput); }
int CpApex::getRemoteTeachInputState() { return inputState(kRemoteTeachInput); }
int CpApex::getShortCircuitInputState() { return inputState(kShortCircuitInput); }
int CpApex::getSpareInputState() { return inputState(kSpareInput); }

void CpApex::enableProductSelect(pinId pin)
{
    // The field holds two bits. Pin 4 shifted by 12 would land on bit 14, which is the output
    // driver of pin 4.
    if (pin < 0 || pin > 3) {
        return;
    }
    MutexHold hold(m_sync_cpapex);
    // A single write swaps the old pin number for the new one and enables the select. Pin 2 gives
    // 0x2800 in these bits.
    discrete_IO_control.Write((discrete_IO_control.Read() & ~kProductSelectBits) | kProductSelectEnable |
                              static_cast<uint32_t>(pin) << kProductSelectPinShift);
}

// Clears only the enable bit; the pin number stays in bits 12 and 13 until the next enable
// replaces it.
void CpApex::disableProductSelect() { clearIoBits(kProductSelectEnable); }

uint16_t CpApex::getCurrentInspectionSelect(char force)
{
    MutexHold hold(m_sync_cpapex);
    // Platforms other than Kestrel get 0 unless the caller passes a nonzero force.
    if (m_platformType != LMSX_KESTREL_PLATFORM && force == 0) {
        return 0;
    }
    auto select = static_cast<uint16_t>((discrete_IO_inputs.Read() >> kInspectionSelectShift) & kInspectionSelect);
    // With NPN wiring a raw value of 0x005 becomes 0x00A.
    if (m_platformType == LMSX_KESTREL_PLATFORM && m_productSelectPhysicalType == IO_NPN) {
        select ^= kKestrelNpnSelectInvert;
    }
    return select;
}

uint16_t CpApex::getLatchedInspectionSelect(char force)
{
    MutexHold hold(m_sync_cpapex);
    if (m_platformType != LMSX_KESTREL_PLATFORM && force == 0) {
        return 0;
    }
    // Works on a copy, because the latch holds the raw register value. The inversion therefore
    // follows the line type at the time of reading, not at the time of latching.
    uint16_t select = m_latchedInspectionSelect;
    if (m_platformType == LMSX_KESTREL_PLATFORM && m_productSelectPhysicalType == IO_NPN) {
        select ^= kKestrelNpnSelectInvert;
    }
    return select;
}

void CpApex::latchCurrentInspectionSelect()
{
    m_latchedInspectionSelect =
        static_cast<uint16_t>((discrete_IO_inputs.Read() >> kInspectionSelectShift) & kInspectionSelect);
}

void CpApex::setLed(bool on, ledId led)
{
    if (led < 0 || led >= kLeds) {
        return;
    }
    MutexHold hold(m_sync_cpapex);
    // The mask records the logical state by LED id on every platform. It is updated before the
    // shared-bit tests below, so they see the new state.
    m_ledMask = static_cast<unsigned char>(on ? m_ledMask | 1u << led : m_ledMask & ~(1u << led));
    if (m_platformType == LMSX_KESTREL_PLATFORM) {
        on ? setIoBits(kKestrelLeds[led]) : clearIoBits(kKestrelLeds[led]);
        return;
    }
    if (!usesR8Fpga(m_platformType)) {
        return;
    }
    // The trigger and ready LEDs share bit 8: switching one off keeps it while the other is on.
    const bool triggerOn = (m_ledMask & 1u << LED_TRIGGER) != 0;
    const bool readyOn = (m_ledMask & 1u << LED_READY) != 0;
    switch (led) {
    case LED_PASS:
        on ? setIoBits(kR8PassLed) : clearIoBits(kR8PassLed);
        break;
    case LED_FAIL:
        on ? setIoBits(kR8FailLed) : clearIoBits(kR8FailLed);
        break;
    case LED_ERROR:
        // Active low: lighting the LED clears the bit.
        on ? clearIoBits(kR8ErrorLedOff) : setIoBits(kR8ErrorLedOff);
        break;
    case LED_TRIGGER:
        if (on) {
            setIoBits(kR8ReadyLed | kR8TriggerLed);
        } else {
            // With ready still on, only bit 9 is cleared and the shared bit 8 stays; otherwise
            // both go.
            clearIoBits(readyOn ? kR8TriggerLed : kR8ReadyLed | kR8TriggerLed);
        }
        break;
    case LED_READY:
        if (on) {
            // Switching ready off while trigger is on changes only the mask. Bit 8 is released
            // later, when trigger goes off and finds ready off too.
            setIoBits(kR8ReadyLed);
        } else if (!triggerOn) {
            clearIoBits(kR8ReadyLed);
        }
        break;
    }
}

void CpApex::darkenIoForReboot()
{
    m_ledMask = static_cast<unsigned char>(m_ledMask & ~(1u << LED_ERROR));
    // Outputs and LEDs off; R8's error LED is active low, so its off state is a set bit.
    const bool r8Leds = m_platformType != LMSX_KESTREL_PLATFORM && usesR8Fpga(m_platformType);
    // The whole register is overwritten, so pin types and the product select setting are dropped
    // along with the outputs.
    discrete_IO_control.Write(r8Leds ? kR8ErrorLedOff : 0);
}

void CpApex::getLedMask(unsigned char& mask)
{
    MutexHold hold(m_sync_cpapex);
    mask = m_ledMask;
}

void CpApex::getLedMaskNoSem(unsigned char& mask) { mask = m_ledMask; }

void CpApex::enableInputSampling()
{
    MutexHold hold(m_sync_cpapex);
    m_inputSamplingEnabled = 1;
}

void CpApex::disableInputSampling()
{
    MutexHold hold(m_sync_cpapex);
    m_inputSamplingEnabled = 0;
}

// Polls the input register for about 100 microseconds, counts how often each pin is high and
// stores a majority result for getSampledInputs. It spins for the whole window. When sampling is
// disabled it returns at once and the previous result stays.
void CpApex::sampleInputs(char invert)
{
    {
        MutexHold hold(m_sync_cpapex);
        if (m_inputSamplingEnabled == 0) {
            return;
        }
    }
    // The window reads only the input register, so it runs without the
    // mutex: outputs and LEDs switch meanwhile.
    uint32_t counts[NUM_IO_PINS] = {};
    uint32_t samples = 0;
    size_t spacing = 0;
    // Adds each pin's bit to its own count and moves on to the next spacing. The time kept is the
    // one read before the sample was taken.
    auto sample = [&](uint32_t now, uint32_t& last) {
        const uint32_t inputs = discrete_IO_inputs.Read() >> kPinInputShift;
        for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
            counts[pin] += (inputs >> pin) & 1;
        }
        ++samples;
        last = now;
        spacing = (spacing + 1) % kSpacings;
    };
    const uint32_t start = timeStamp();
    uint32_t last = start;
    // The first sample is taken at once, so there is at least one and the threshold is at least 1.
    // With a threshold of 0 every pin would read as high. It also advances the spacing, so the
    // next sample waits 75 counts, not 125.
    sample(start, last);
    for (;;) {
        const uint32_t now = timeStamp();
        if (now - start > SystemTimer::COUNTS_PER_100_MICROSECONDS) {
            break;
        }
        if (now - last >= kSampleSpacing[spacing]) {
            sample(now, last);
        }
    }
    // Four fifths of the samples, rounded to the nearest whole number: 10 samples need 8 highs, 7
    // need 6 and 1 needs 1.
    const uint32_t threshold = (4 * samples + 2) / 5;
    unsigned char sampled = 0;
    for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
        if (counts[pin] >= threshold) {
            sampled = static_cast<unsigned char>(sampled | 1u << pin);
        }
    }
    MutexHold hold(m_sync_cpapex);
    // Inversion follows the vote. A pin high in 60 percent of the samples counts as low, and is
    // stored as 1 if its invert bit is set.
    m_sampledInputs = static_cast<unsigned char>(sampled ^ static_cast<unsigned char>(invert));
}

unsigned char CpApex::getSampledInputs()
{
    MutexHold hold(m_sync_cpapex);
    return m_sampledInputs;
}

}  // namespace lmsx
