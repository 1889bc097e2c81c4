// The facade's digital I/O: the six configurable pins, the maps from
// logical outputs and inputs to pins, output switching, input reads and the
// pass-throughs to the controller driver and the board object.
#include "hal/CamHal.h"
#include "hal/PPC405GPIO.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Each refusal has its own code: the first three come from configure_io_line(), the next two from
// setDigOut() and the last two from readInput().
constexpr int32_t kErrorPinRange = 222;
constexpr int32_t kErrorPhysicalType = 223;
constexpr int32_t kErrorIoType = 224;
constexpr int32_t kErrorOutputRange = 225;
constexpr int32_t kErrorNotGeneralOutput = 226;
constexpr int32_t kErrorCurrentInput = 227;
constexpr int32_t kErrorSampledInput = 228;
// setDigOut() handles this id before looking at the output map, because the strobe is switched by
// the board object and not by a pin driver.
constexpr int kStrobeOutput = 11;
constexpr int kMissedTriggerOutput = 12;

bool validPin(int pin) { return pin >= 0 && pin < NUM_IO_PINS; }

// Remote teach is an input signal: configured as one, it takes no output slot
// (its type's number is the external strobe's output id), and on R8 it shares
// the one electrical type of the inputs.
bool isInputType(IO_TYPE type) { return type == IO_INPUT || type == IO_PRODUCTSELECT || type == IO_REMOTETEACH; }

}  // namespace

// Gives the slot a configuration takes in m_output_map. A general output uses its pin number, so
// ids 0 to 5 belong to the six pins; a special output uses its type's number. Inputs give -1,
// which callers test before indexing.
int CamHal::outputIdOf(const IO_CONFIG_STRUCT& config) const
{
    if (isInputType(config.ioType) || config.ioType < IO_OUTPUT) {
        return -1;
    }
    return config.ioType == IO_OUTPUT ? config.pinId : config.ioType;
}

void CamHal::driverOff(pinId pin) { m_cpApex->disableOutputPort(pin); }

// Puts all pins into a known state, NPN inputs, with empty output slots. The tables are cleared in
// full before any pin is configured, because configure_gio() reads the old entries to release
// slots.
void CamHal::initDigitalIo()
{
    MutexHold hold(m_sync_camhal);
    m_inspection_input_mask = 0;
    for (int pin = 0; pin < kPins; ++pin) {
        m_input_map[pin] = 0;
        m_io_struct_map[pin] = {pin, IO_NPN, IO_INPUT};
    }
    for (int output = 0; output < kOutputs; ++output) {
        m_output_map[output] = 0;
        m_open_close_map[output] = 0;
    }
    for (int pin = 0; pin < kPins; ++pin) {
        IO_CONFIG_STRUCT config{pin, IO_NPN, IO_INPUT};
        configure_gio(config);
    }
    // The polarity is set before the line is configured, since that call applies the stored value
    // to the controller.
    m_trigger_polarity = 0;
    set_system_line_configuration(IO_TRIGGER_LINE, IO_NPN);
}

// Replays the saved configuration over the defaults. Without a file object the defaults of
// initDigitalIo() stay.
void CamHal::applyStoredIoSettings()
{
    if (m_fileIO == nullptr) {
        return;
    }
    for (CpApex::ledId led : {CpApex::LED_PASS, CpApex::LED_FAIL, CpApex::LED_TRIGGER}) {
        m_cpApex->setLed(false, led);
    }
    // Contacts are loaded before the pins, because update_io_port() consults them to decide
    // whether an output rests on. In the reverse order a normally closed output would stay off.
    for (int output = 0; output < kOutputs; ++output) {
        set_open_close_map(m_fileIO->GetOutputProperty(static_cast<uint16_t>(output)).contact == OUTPUT_NORMALLYCLOSED,
                           output);
    }
    IO_CONFIG_STRUCT configs[NUM_IO_PINS];
    m_fileIO->get_all_io_configuration(configs);
    for (IO_CONFIG_STRUCT& config : configs) {
        // A stored entry with a pin out of range is skipped, and the remaining entries still
        // apply.
        if (validPin(config.pinId)) {
            configure_gio(config);
        }
    }
    // On an R8 platform each of these calls sets both lines and all inputs, so the product port's
    // type, applied last, is the one that remains.
    set_system_line_configuration(IO_TRIGGER_LINE, m_fileIO->get_trigger_port_physical_type());
    set_system_line_configuration(IO_PRODUCT_SELECT_LINE, m_fileIO->get_product_port_physical_type());
    // The strobe has no entry in the pin loop, so its resting state is set here: on when it is
    // normally closed.
    setDigOut(m_fileIO->GetOutputProperty(OUTPUT_INDEX_STROBE).contact == OUTPUT_NORMALLYCLOSED, kStrobeOutput);
}

// The checked way in for a single pin. It returns 1 when the request is passed on, or 0 with a
// system error for the first bad field; nothing is changed in that case.
int CamHal::configure_io_line(IO_CONFIG_STRUCT& config)
{
    MutexHold hold(m_sync_camhal);
    if (!validPin(config.pinId)) {
        m_systemError->set_system_error(kErrorPinRange);
        return 0;
    }
    if (config.physicalType != IO_NPN && config.physicalType != IO_PNP) {
        m_systemError->set_system_error(kErrorPhysicalType);
        return 0;
    }
    if (config.ioType < IO_INPUT || config.ioType > IO_ONLINE) {
        m_systemError->set_system_error(kErrorIoType);
        return 0;
    }
    // On R8 pins of the same direction share one electrical type, so changing one changes its
    // whole group. Elsewhere the pin stands alone.
    if (usesR8Fpga(m_PreInitPlatformType)) {
        configure_all_io(&config, config.physicalType);
    } else {
        configure_gio(config);
    }
    return 1;
}

// Gives a whole group of pins one electrical type. With a config, that pin is set first and the
// others of its direction follow it; with a null config, all inputs take the given type.
void CamHal::configure_all_io(IO_CONFIG_STRUCT* config, IO_PHYSICAL_TYPE type)
{
    auto reconfigure = [this](bool inputs, int skipPin, IO_PHYSICAL_TYPE physical) {
        for (int pin = 0; pin < kPins; ++pin) {
            IO_PHYSICAL_TYPE current = IO_NPN;
            IO_TYPE ioType = IO_INPUT;
            // Asked through this getter and not the map, because outside Kestrel a product select
            // pin is stored as a plain input. Reading the map directly would lose that role on
            // reconfiguring.
            get_io_configuration(pin, current, ioType);
            // The named pin is already set, and pins of the other direction keep their type. A
            // skipPin of -1 matches no pin.
            if (pin == skipPin || isInputType(ioType) != inputs) {
                continue;
            }
            IO_CONFIG_STRUCT again{pin, physical, ioType};
            configure_gio(again);
        }
    };
    bool inputTail = true;
    IO_PHYSICAL_TYPE tailType = type;
    if (config == nullptr) {
        reconfigure(true, -1, type);
    } else if (isInputType(config->ioType)) {
        configure_gio(*config);
        reconfigure(true, config->pinId, config->physicalType);
        tailType = config->physicalType;
    } else {
        configure_gio(*config);
        reconfigure(false, config->pinId, config->physicalType);
        inputTail = false;
    }
    // The shared input settings follow only when inputs were changed: NPN goes with sourcing and
    // negative product change, PNP with sinking and positive.
    if (inputTail) {
        if (tailType == IO_NPN) {
            m_cpApex->sourceInputPort(0);
            m_cpApex->setProductChangeSelectPolarity(PRODUCT_CHANGE_NEGATIVE);
        } else {
            m_cpApex->sinkInputPort(0);
            m_cpApex->setProductChangeSelectPolarity(PRODUCT_CHANGE_POSITIVE);
        }
        // Passing the stored value back changes no setting. It makes the controller's trigger edge
        // agree with the line's type again.
        set_external_trigger_polarity(m_trigger_polarity);
    }
}

// Moves a pin to a new role in a fixed order: leave the old role, free the slot it held, evict
// another holder of the wanted slot, store, then set the hardware. An invalid pin is ignored.
void CamHal::configure_gio(IO_CONFIG_STRUCT& config)
{
    MutexHold hold(m_sync_camhal);
    const int pin = config.pinId;
    if (!validPin(pin)) {
        return;
    }
    const bool kestrel = m_PreInitPlatformType == LMSX_KESTREL_PLATFORM;
    const bool productSelect = config.ioType == IO_PRODUCTSELECT;
    // Outside Kestrel the product select role lives in m_inspection_input_mask and the map says
    // IO_INPUT, which set_product_select_port() insists on. On Kestrel the map keeps
    // IO_PRODUCTSELECT, and the inspection number is built from it.
    IO_CONFIG_STRUCT stored = config;
    if (productSelect && !kestrel) {
        stored.ioType = IO_INPUT;
    }
    // This test has to precede update_io_port(), which clears the pin's bit in the mask.
    if (((m_inspection_input_mask >> pin) & 1) != 0 && !kestrel) {
        m_cpApex->disableProductSelect();
    }
    // update_io_port() fills this again only for an input. For an output it stays 0, and
    // readInput() refuses the pin.
    m_input_map[pin] = 0;
    const int previous = outputIdOf(m_io_struct_map[pin]);
    // Slots hold the pin number plus one, so that 0 can mean free. The slot is released only if
    // this pin still owns it.
    if (previous >= 0 && previous < kOutputs && m_output_map[previous] == pin + 1) {
        m_output_map[previous] = 0;
    }
    const int output = outputIdOf(stored);
    // A special output can sit on one pin at a time. If id 7 is on pin 2, its slot holds 3; giving
    // id 7 to pin 4 turns pin 2 into an NPN input, and the slot then becomes 5.
    if (output > 5 && output < kOutputs && m_output_map[output] != 0 && m_output_map[output] != pin + 1) {
        const int other = m_output_map[output] - 1;
        m_output_map[output] = 0;
        m_io_struct_map[other] = {other, IO_NPN, IO_INPUT};
        update_io_port(other);
    }
    // Stored before the call below, which takes the pin's role and type from the map.
    m_io_struct_map[pin] = stored;
    update_io_port(pin);
    // Comes after update_io_port(), which would otherwise wipe the mask bit set here.
    if (productSelect) {
        set_product_select_port(pin);
        config.ioType = IO_PRODUCTSELECT;
    }
}

// Carries a pin's map entry to the hardware and brings the masks up to date. configure_gio() must
// have released the pin's former slots first.
void CamHal::update_io_port(pinId pin)
{
    MutexHold hold(m_sync_camhal);
    if (!validPin(pin)) {
        return;
    }
    // The pin loses any product select role; set_product_select_port() gives it back where wanted.
    // For pin 2 this clears bit value 4.
    m_inspection_input_mask &= static_cast<unsigned char>(~(1u << pin));
    const IO_CONFIG_STRUCT& config = m_io_struct_map[pin];
    if (isInputType(config.ioType)) {
        m_input_map[pin] = static_cast<unsigned char>(pin + 1);
        // The output driver goes off before the input is switched on, and the input stays disabled
        // while its sourcing or sinking changes.
        driverOff(pin);
        m_gpio->disableInputPort(pin);
        config.physicalType == IO_NPN ? m_cpApex->sourceInputPort(pin) : m_cpApex->sinkInputPort(pin);
        m_gpio->enableInputPort(pin);
    } else {
        // The input and the driver are both off while the output type changes, so the type does
        // not switch under a live output.
        m_gpio->disableInputPort(pin);
        driverOff(pin);
        config.physicalType == IO_NPN ? m_cpApex->npnOutputPort(pin) : m_cpApex->pnpOutputPort(pin);
        const int output = outputIdOf(config);
        if (output >= 0 && output < kOutputs) {
            m_output_map[output] = static_cast<unsigned char>(pin + 1);
            // A normally closed output rests on.
            if (m_open_close_map[output] == 1) {
                m_cpApex->enableOutputPort(pin);
            }
        }
    }
    // Rebuilt from the whole table on each call, so no stale bit survives. NPN on pins 0 and 3
    // alone gives 0x09.
    m_invert_mask = 0;
    for (int n = 0; n < kPins; ++n) {
        if (m_io_struct_map[n].physicalType == IO_NPN) {
            m_invert_mask |= static_cast<unsigned char>(1u << n);
        }
    }
}

// Makes one plain input the product select pin. It returns 2 for a bad pin or any other stored
// type.
int CamHal::set_product_select_port(pinId pin)
{
    MutexHold hold(m_sync_camhal);
    if (!validPin(pin) || m_io_struct_map[pin].ioType != IO_INPUT) {
        return 2;
    }
    // Assignment, not OR: a new pin replaces the previous one, so the mask names a single pin.
    m_inspection_input_mask = static_cast<unsigned char>(1u << pin);
    m_cpApex->enableProductSelect(pin);
    return 0;
}

// Reports the lowest pin in the mask, or -1 when none is assigned.
void CamHal::get_product_select_port(char& pin)
{
    MutexHold hold(m_sync_camhal);
    pin = -1;
    for (int n = 0; n < kPins; ++n) {
        if (((m_inspection_input_mask >> n) & 1) != 0) {
            pin = static_cast<char>(n);
            return;
        }
    }
}

// Reports a pin as product select when its mask bit is set, whatever the map says. For a bad pin
// the caller's variables are left as they were.
void CamHal::get_io_configuration(pinId pin, IO_PHYSICAL_TYPE& type, IO_TYPE& ioType)
{
    MutexHold hold(m_sync_camhal);
    if (!validPin(pin)) {
        return;
    }
    type = m_io_struct_map[pin].physicalType;
    ioType = ((m_inspection_input_mask >> pin) & 1) != 0 ? IO_PRODUCTSELECT : m_io_struct_map[pin].ioType;
}

// The caller's array must have room for kPins entries. The map entry supplies the pin number, and
// the getter then overlays the product select role.
void CamHal::get_all_io_configuration(IO_CONFIG_STRUCT* configs)
{
    MutexHold hold(m_sync_camhal);
    for (int pin = 0; pin < kPins; ++pin) {
        configs[pin] = m_io_struct_map[pin];
        get_io_configuration(pin, configs[pin].physicalType, configs[pin].ioType);
    }
}

// Gives the stored type without consulting the mask, so outside Kestrel a product select pin reads
// as IO_INPUT here, unlike in get_io_configuration().
IO_TYPE CamHal::Get_IOPin_IOType(int pin)
{
    if (!validPin(pin)) {
        conPrintf("CamHal::Get_IOPin_IOType() Error - Invalid pinID passed in (%d) \n", pin);
        return static_cast<IO_TYPE>(0);
    }
    return m_io_struct_map[pin].ioType;
}

// Only records the contact. The pin itself follows at its next update_io_port().
void CamHal::set_open_close_map(bool normallyClosed, int output)
{
    if (output >= 0 && output < kOutputs) {
        m_open_close_map[output] = normallyClosed ? 1 : 0;
    }
}

// In the input and output maps a printed value is the pin number plus one, and 0 means unassigned.
void CamHal::print_maps()
{
    const unsigned char* in = m_input_map;
    const unsigned char* out = m_output_map;
    const unsigned char* oc = m_open_close_map;
    conPrintf("\t     input map = [%d, %d, %d, %d, %d, %d]\n", in[0], in[1], in[2], in[3], in[4], in[5]);
    conPrintf("\t    output map = [%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d]\n", out[0], out[1], out[2],
              out[3], out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11]);
    conPrintf("\topen_close map = [%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d]\n", oc[0], oc[1], oc[2], oc[3],
              oc[4], oc[5], oc[6], oc[7], oc[8], oc[9], oc[10], oc[11]);
    for (int pin = 0; pin < kPins; ++pin) {
        const IO_CONFIG_STRUCT& c = m_io_struct_map[pin];
        conPrintf(pin == 0 ? "\t io_struct map = [%d, %d, %d]\n" : "\t                 [%d, %d, %d]\n", c.pinId,
                  c.physicalType, c.ioType);
    }
    conPrintf("\tm_inspection_input_mask = 0x%02X\n", m_inspection_input_mask);
    conPrintf("\t          m_invert_mask = 0x%02X\n", m_invert_mask);
}

// Sets the electrical type of a system line and then whatever depends on it. A refusal by the
// controller returns false with the polarities unchanged.
bool CamHal::set_system_line_configuration(IO_TYPE line, IO_PHYSICAL_TYPE type)
{
    MutexHold hold(m_sync_camhal);
    // R8 has one type for all inputs, so the line argument makes no difference: both lines and the
    // input pins take the type together.
    if (usesR8Fpga(m_PreInitPlatformType)) {
        m_cpApex->setSystemLineConfiguration(IO_TRIGGER_LINE, type);
        m_cpApex->setSystemLineConfiguration(IO_PRODUCT_SELECT_LINE, type);
        configure_all_io(nullptr, type);
        return true;
    }
    if (!m_cpApex->setSystemLineConfiguration(line, type)) {
        return false;
    }
    if (line == IO_TRIGGER_LINE) {
        set_external_trigger_polarity(m_trigger_polarity);
    } else if (line == IO_PRODUCT_SELECT_LINE) {
        m_cpApex->setProductChangeSelectPolarity(type == IO_NPN ? PRODUCT_CHANGE_NEGATIVE : PRODUCT_CHANGE_POSITIVE);
    }
    return true;
}

void CamHal::get_system_line_configuration(IO_TYPE line, IO_PHYSICAL_TYPE& type)
{
    m_cpApex->getSystemLineConfiguration(line, type);
}

// Combines the wanted polarity with the trigger line's wiring. Polarity 0 gives negative on NPN
// and positive on PNP; a nonzero polarity gives the opposite. The value is kept so that it can be
// applied again when the line's type changes.
void CamHal::set_external_trigger_polarity(unsigned char polarity)
{
    MutexHold hold(m_sync_camhal);
    m_trigger_polarity = polarity;
    IO_PHYSICAL_TYPE line = IO_NPN;
    m_cpApex->getSystemLineConfiguration(IO_TRIGGER_LINE, line);
    const bool set = (polarity != 0 && line == IO_PNP) || (polarity == 0 && line == IO_NPN);
    m_cpApex->setExternalTriggerPolarity(set ? TRIGGER_NEGATIVE : TRIGGER_POSITIVE);
}

// Switches the driver exactly as told, without applying the normally closed setting, so callers
// must allow for it. It returns 1 on success and 0 with a system error.
int CamHal::setDigOut(bool on, int output)
{
    MutexHold hold(m_sync_camhal);
    if (output == kStrobeOutput) {
        m_gpio->setExternalStrobeState(on);
        return 1;
    }
    // Ids beyond the maps have no output to drive.
    if (output < 0 || output >= kOutputs) {
        m_systemError->set_system_error(kErrorOutputRange);
        return 0;
    }
    if (m_output_map[output] != 0) {
        const pinId pin = m_output_map[output] - 1;
        on ? m_cpApex->enableOutputPort(pin) : m_cpApex->disableOutputPort(pin);
        return 1;
    }
    // A special output that no pin carries is accepted quietly, as its role is simply not in use.
    // For ids 0 to 5 the same case is an error, because the pin is not an output.
    if (output > 5) {
        return 1;
    }
    m_systemError->set_system_error(kErrorNotGeneralOutput);
    return 0;
}

// Reads one input bit, either live or from the last sample. The level is set to 128 first, so a
// failed read cannot be mistaken for 0 or 1.
int CamHal::readInput(pinId pin, char& level, bool sampled)
{
    MutexHold hold(m_sync_camhal);
    level = static_cast<char>(128);
    if (!validPin(pin)) {
        conPrintf("wrong io pin number = %d\n", pin);
        return 0;
    }
    if (m_input_map[pin] == 0) {
        m_systemError->set_system_error(sampled ? kErrorSampledInput : kErrorCurrentInput);
        return 0;
    }
    const unsigned char inputs =
        sampled ? m_cpApex->getSampledInputs() : m_cpApex->getInputs(static_cast<char>(m_invert_mask));
    // With inputs at 0x14, pin 2 gives 5 & 1 = 1 and pin 3 gives 2 & 1 = 0.
    level = static_cast<char>((inputs >> pin) & 1);
    return 1;
}

int CamHal::get_current_input(pinId pin, char& level) { return readInput(pin, level, false); }

int CamHal::get_sampled_input(pinId pin, char& level) { return readInput(pin, level, true); }

unsigned char CamHal::get_current_input()
{
    MutexHold hold(m_sync_camhal);
    return m_cpApex->getInputs(static_cast<char>(m_invert_mask));
}

unsigned char CamHal::get_sampled_input() { return m_cpApex->getSampledInputs(); }

// The inversion mask is handed over at sampling time, while reading the sample back takes none, so
// the pin types must be configured before this call.
void CamHal::sample_inputs() { m_cpApex->sampleInputs(static_cast<char>(m_invert_mask)); }

void CamHal::enable_input_sampling() { m_cpApex->enableInputSampling(); }

void CamHal::disable_input_sampling() { m_cpApex->disableInputSampling(); }

// Packs the product select pins into adjacent bits. skipped counts the other pins met so far and
// closes their gaps, so a caller starts it at 0 and goes through the pins in ascending order.
IO_TYPE CamHal::generate_HW_inspection_number(char inputs, pinId pin, unsigned short bit, int& skipped,
                                              unsigned short& number)
{
    const IO_TYPE type = Get_IOPin_IOType(pin);
    if (type == IO_PRODUCTSELECT) {
        number |= static_cast<unsigned short>((static_cast<unsigned char>(inputs) & (1u << bit)) >> skipped);
    } else {
        ++skipped;
    }
    return type;
}

// Puts the pin bits above the low four bits of select. With product select on pins 1, 3 and 4, all
// high, the pins give 1 + 2 + 4 = 7; with select 5 the result is 7 * 16 + 5 = 117.
uint16_t CamHal::composeInspectionNumber(uint16_t select)
{
    const char inputs = static_cast<char>(get_current_input());
    int skipped = 0;
    unsigned short number = 0;
    for (pinId pin = 0; pin < kPins; ++pin) {
        generate_HW_inspection_number(inputs, pin, static_cast<unsigned short>(pin), skipped, number);
    }
    return static_cast<uint16_t>(number * 16 | (select & 0xF));
}

// On Kestrel several pins may carry product select, so the number is composed here from the pin
// map. On other platforms the controller does it from the mask.
uint16_t CamHal::get_latched_inspection_select()
{
    if (m_PreInitPlatformType != LMSX_KESTREL_PLATFORM) {
        return m_cpApex->getLatchedInspectionSelect(static_cast<char>(m_inspection_input_mask));
    }
    return composeInspectionNumber(m_cpApex->getLatchedInspectionSelect(0));
}

uint16_t CamHal::get_current_inspection_select()
{
    if (m_PreInitPlatformType != LMSX_KESTREL_PLATFORM) {
        return m_cpApex->getCurrentInspectionSelect(static_cast<char>(m_inspection_input_mask));
    }
    return composeInspectionNumber(m_cpApex->getCurrentInspectionSelect(0));
}

// Builds one bit per pin that tells whether its signal is active, mixing inputs and outputs in one
// word.
uint16_t CamHal::GetIOPinState()
{
    uint16_t state = 0;
    // Flips the bits of the NPN pins: raw 0x05 with mask 0x0F becomes 0x0A.
    const unsigned char raw = m_cpApex->getRawInputs() ^ m_invert_mask;
    const uint16_t drivers = m_cpApex->GetOutputPinState();
    for (int pin = 0; pin < kPins; ++pin) {
        const IO_CONFIG_STRUCT& config = m_io_struct_map[pin];
        if (config.ioType < IO_INPUT || config.ioType > IO_ONLINE) {
            continue;
        }
        bool on = false;
        if (isInputType(config.ioType)) {
            on = ((raw >> pin) & 1) != 0;
        } else {
            const int output = outputIdOf(config);
            const bool driven = ((drivers >> pin) & 1) != 0;
            // A normally closed output is driven at rest, so its bit is the reverse of the driver:
            // driven reads as 0, released as 1.
            on = output >= 0 && output < kOutputs && m_open_close_map[output] == 1 ? !driven : driven;
        }
        if (on) {
            state |= static_cast<uint16_t>(1u << pin);
        }
    }
    return state;
}

uint16_t CamHal::GetOutputPinState() { return m_cpApex->GetOutputPinState(); }

// True when a pin carries the missed trigger output and its stored duration is latched or
// trigger-gated. The first such pin decides, which is enough because configure_gio() lets a
// special output occupy one pin.
bool CamHal::ShouldClearMissedTrigger()
{
    for (int pin = 0; pin < kPins; ++pin) {
        if (m_io_struct_map[pin].ioType == IO_MISSEDTRIGGER) {
            if (m_fileIO == nullptr) {
                return false;
            }
            const uint16_t duration = m_fileIO->GetOutputProperty(kMissedTriggerOutput).durationType;
            return duration == OUTPUT_LATCHED || duration == OUTPUT_TRIGGERGATED;
        }
    }
    return false;
}

int CamHal::get_dig_input_states()
{
    MutexHold hold(m_sync_camhal);
    return 0;
}

void CamHal::prepare_for_reboot()
{
    m_cpApex->prepareForReboot();
    m_gpio->prepareForReboot();
}

int CamHal::reload_head_and_reset() { return m_imager->reinitImager(); }
void CamHal::get_external_strobe_state(bool& on) { m_gpio->getExternalStrobeState(on); }
void CamHal::enable_external_strobe() { m_gpio->enableExternalStrobe(); }
void CamHal::disable_external_strobe() { m_gpio->disableExternalStrobe(); }
void CamHal::enable485Rx() { m_gpio->enable485Rx(); }
void CamHal::enable485Tx() { m_gpio->enable485Tx(); }
void CamHal::disable485Rx() { m_gpio->disable485Rx(); }
void CamHal::disable485Tx() { m_gpio->disable485Tx(); }
int CamHal::set_output_current(unsigned int value) { return m_gpio->setOutputCurrent(value); }
int CamHal::set_output_voltage(unsigned int value) { return m_gpio->setOutputVoltage(value); }
// The port calls from here on act on the hardware without updating the maps. The next
// update_io_port() for the pin puts the mapped state back.
void CamHal::enable_IP(pinId pin) { m_gpio->enableInputPort(pin); }
void CamHal::disable_IP(pinId pin) { m_gpio->disableInputPort(pin); }
void CamHal::printDmaStatus() { m_gpio->printDmaStatus(); }
void CamHal::enable_OP(pinId pin) { m_cpApex->enableOutputPort(pin); }
void CamHal::disable_OP(pinId pin) { m_cpApex->disableOutputPort(pin); }
void CamHal::NPN_OP(pinId pin) { m_cpApex->npnOutputPort(pin); }
void CamHal::PNP_OP(pinId pin) { m_cpApex->pnpOutputPort(pin); }
void CamHal::setLed(bool on, CpApex::ledId led) { m_cpApex->setLed(on, led); }
void CamHal::get_led_mask(unsigned char& mask) { m_cpApex->getLedMask(mask); }
void CamHal::setInterrupt(CpApex::intSourceId source, bool enable) { m_cpApex->setInterrupt(source, enable); }
bool CamHal::getInterruptStatus(CpApex::intSourceId source) { return m_cpApex->getInterruptStatus(source); }
void CamHal::clearInterrupt(CpApex::intSourceId source) { m_cpApex->clearInterrupt(source); }
void CamHal::clearAllInterrupt() { m_cpApex->clearAllInterrupt(); }
void CamHal::clearDigInStat(CpApex::digInputId input) { m_cpApex->clearDigInStat(input); }
void CamHal::clearVideoErrors() { m_cpApex->clearInterrupt(CpApex::INT_ERROR_18); }
void CamHal::latch_current_inspection_select() { m_cpApex->latchCurrentInspectionSelect(); }
int CamHal::get_trigger_input_state() { return m_cpApex->getTriggerInputState(); }
int CamHal::get_product_select_input_state() { return m_cpApex->getProductSelectInputState(); }
int CamHal::get_remote_teach_state() { return m_cpApex->getRemoteTeachInputState(); }
int CamHal::get_short_circuit_state() { return m_cpApex->getShortCircuitInputState(); }
int CamHal::get_spare_input_state() { return m_cpApex->getSpareInputState(); }
uint32_t CamHal::getFpgaStatus() { return m_cpApex->getFpgaStatus(); }
void CamHal::print_status() { m_cpApex->printStatus(); }
bool CamHal::checkStatusBit(unsigned int mask) { return m_cpApex->checkStatusBit(mask); }
// Sets the polarity directly. A later change of the product select line's type replaces it with
// the value that goes with that type.
void CamHal::set_product_change_select_polarity(TY_PRODUCT_CHANGE_POLARITY polarity)
{
    m_cpApex->setProductChangeSelectPolarity(polarity);
}
void CamHal::get_product_change_select_polarity(TY_PRODUCT_CHANGE_POLARITY& polarity)
{
    m_cpApex->getProductChangeSelectPolarity(polarity);
}
void CamHal::enableNtsc() { m_cpApex->enableNtsc(); }
void CamHal::disableNtsc() { m_cpApex->disableNtsc(); }

// Resets the controller and then the imager under one lock, so no other locked operation runs
// between the two. The pin maps are not sent to the hardware again from here.
void CamHal::reset()
{
    MutexHold hold(m_sync_camhal);
    m_cpApex->resetFpga();
    m_imager->reinitImager();
}

}  // namespace lmsx
