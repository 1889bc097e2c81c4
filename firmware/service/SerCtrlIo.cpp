// The console's IO board commands: discrete lines, their configuration and
// sampling, through the hardware facade, its FPGA controller and board GPIO.
#include <cstdint>

#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "hal/PPC405GPIO.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::Command;
using serctrl::need;

// Runs the console's IO words from one table that also supplies the help list. Actions ask for
// their numbers first, then fetch the hardware facade, the FPGA controller or the board GPIO, and
// do nothing more when it is null. Pins are entered from 1 but handled and printed from 0. The
// remaining rows call shell functions by name, and two exchange the pin configuration with the
// camera file: one prints what is stored, the other stores what the hardware facade reports.
constexpr int kIoPins = 6;
constexpr const char* kPinPrompt = "Input the pin number (1 ~ 6) : ";
constexpr const char* kPhysicalTypePrompt = "Input the io physical type (NPN = 0, PNP = 1) : ";
constexpr const char* kSampleCountPrompt = "Input total sample : ";
constexpr const char* kSystemLineTypePrompt = "Input the io type (PRODUCT_SELECT_LINES = 0, TRIGGER_INPUT = 1) : ";

using serctrl::hardware;
// Short names for the device getters. Like gpio below, they take the console and return a pointer
// or null, which lets onOnePin accept them as its device argument.
constexpr auto hal = hardware;
constexpr auto apex = serctrl::fpgaController;

// Goes through the facade, so a missing facade has already been reported when this returns null.
// Callers test the result before using it.
PPC405GPIO* gpio(SerCtrl& c)
{
    CamHal* facade = hal(c);
    return facade != nullptr ? facade->getGpio() : nullptr;
}

// The entered pin number minus 1, as the commands use and print it.
pinId askPin(SerCtrl& c, char* line) { return static_cast<pinId>(c.askNumber(kPinPrompt, line) - 1); }

// The type names of the IO line records; null for a type without one.
const char* ioTypeName(int type)
{
    // Listed in the order of the IO_TYPE values from IO_INPUT to IO_REMOTETEACH, since the index
    // is the distance from IO_INPUT.
    static const char* const kNames[] = {"GENERAL_INPUT", "GENERAL_OUTPUT", "PASS_OUTPUT", "FAIL_OUTPUT",
                                         "SYSERR_OUTPUT", "READY_OUTPUT", "PRODUCT_SELECT_INPUT",
                                         "REMOTE_TEACH_INPUT"};
    // The range is tested before the table is indexed; IO_INPUT itself gives index 0,
    // GENERAL_INPUT.
    return type >= IO_INPUT && type <= IO_REMOTETEACH ? kNames[type - IO_INPUT] : nullptr;
}

// Entering 3 reads pin 2, and the output names it as pin 2 as well.
void getCurrentInput(SerCtrl& c, char* line)
{
    pinId pin = askPin(c, line);
    if (CamHal* facade = hal(c)) {
        char level = 0;
        facade->get_current_input(pin, level);
        // The cast to unsigned char keeps a level with its top bit set from printing as a negative
        // number where char is signed.
        conPrintf("the state of pin %d = %d\n", pin, static_cast<unsigned char>(level));
    }
}

// Works as getCurrentInput does, but takes the level from the facade's sampled inputs.
void getSampledInput(SerCtrl& c, char* line)
{
    pinId pin = askPin(c, line);
    if (CamHal* facade = hal(c)) {
        char level = 0;
        facade->get_sampled_input(pin, level);
        conPrintf("the sampled state of pin %d = %d\n", pin, static_cast<unsigned char>(level));
    }
}

void configureIoLine(SerCtrl& c, char* line)
{
    // Value initialisation zeroes whatever fields the three questions do not fill.
    IO_CONFIG_STRUCT config{};
    config.pinId = askPin(c, line);
    config.physicalType = static_cast<IO_PHYSICAL_TYPE>(c.askNumber(kPhysicalTypePrompt, line));
    config.ioType = static_cast<IO_TYPE>(c.askNumber(
        "Input the io type (g_in = 4, g_out = 5, pass = 6, fail = 7, error = 8, ready = 9, ps_in = 10) : ", line));
    if (CamHal* facade = hal(c)) {
        facade->configure_io_line(config);
    }
}

void getIoConfiguration(SerCtrl& c, char* line)
{
    pinId pin = askPin(c, line);
    CamHal* facade = hal(c);
    if (facade == nullptr) {
        return;
    }
    // Starting values for the two results the facade fills through references.
    IO_PHYSICAL_TYPE physical = IO_NPN;
    IO_TYPE type = IO_INPUT;
    facade->get_io_configuration(pin, physical, type);
    // Whatever is not IO_NPN prints as PNP.
    conPrintf("io physical type = %s\n", physical == IO_NPN ? "NPN" : "PNP");
    conPuts("io type          = ");
    const char* name = ioTypeName(type);
    // A type outside the name table gives a null name, which must not reach %s; an empty string is
    // printed instead.
    conPrintf("%s\n", name != nullptr ? name : "");
}

void sampleSelectedInput(SerCtrl& c, char* line)
{
    // The answer goes to the shell function unchanged, without the subtraction of 1 that pin
    // numbers get, because this list starts at 0.
    const int input = c.askNumber("Input line (0 - remote, 1 - product, 2 - trigger, 3 - short circuit)\n"
                                  "           (4 - PS0,    5 - PS1,     6 - PS2,     7 - PS3          , 8 - spare) : ",
                                  line);
    const int samples = c.askNumber(kSampleCountPrompt, line);
    callByName("SampleInputLine", input, samples);
}

// Takes ten outputs rather than the six pins of askPin, so it has its own prompt and does its own
// subtraction.
void setDigitalOutput(SerCtrl& c, char* line)
{
    const int output =
        c.askNumber("Input the pin number (1 ~ 6, pass = 7, fail = 8, error = 9, ready = 10) : ", line);
    const int state = c.askNumber("Input the new state (1 = true, 0 = false) : ", line);
    if (CamHal* facade = hal(c)) {
        // The state comes first and the output second. Entering 7 for pass and 1 for true calls
        // setDigOut(true, 6); a state other than 0 counts as true.
        facade->setDigOut(state != 0, output - 1);
    }
}

// Both answers are passed as plain integers, the line type before the physical type.
void setSystemLineConfiguration(SerCtrl& c, char* line)
{
    const int type = c.askNumber(kSystemLineTypePrompt, line);
    const int physical = c.askNumber(kPhysicalTypePrompt, line);
    callByName("SetSystemLineConfig", type, physical);
}

// One board GPIO or FPGA controller operation on the entered pin.
template <class Device>
void onOnePin(SerCtrl& c, char* line, Device* (*device)(SerCtrl&), void (Device::*operation)(pinId))
{
    // The device getter and the member function are both parameters, so the same steps serve the
    // GPIO's input ports and the controller's output ports.
    pinId pin = askPin(c, line);
    // Printed before the device is fetched, so the pin appears even when the device turns out to
    // be unavailable.
    conPrintf("the_io_pin = %d\n", pin);
    if (Device* d = device(c)) {
        (d->*operation)(pin);
    }
}

// Applies the operation to each of the six pins in turn. The closing text is printed only when
// there was a controller to work on.
void onAllOutputs(SerCtrl& c, void (CpApex::*operation)(pinId), const char* done)
{
    if (CpApex* a = apex(c)) {
        // Runs from 0 to 5, the same numbering that askPin yields for the entered 1 to 6.
        for (int pin = 0; pin < kIoPins; ++pin) {
            (a->*operation)(static_cast<pinId>(pin));
        }
        conPuts(done);
    }
}

// Prints the records of the camera file first and then the facade's own maps, so the stored and
// the active configuration can be compared.
void printStoredIoConfiguration(SerCtrl& c, char*)
{
    LMSXFileIO* file = need(c.services().fileIO, "The camera file");
    // Fetched before the file is tested, so both messages appear when both are missing. Nothing is
    // printed from one source alone.
    CamHal* facade = hal(c);
    if (file == nullptr || facade == nullptr) {
        return;
    }
    // One record per pin; get_all_io_configuration receives only the array, so its size has to be
    // NUM_IO_PINS.
    IO_CONFIG_STRUCT configs[NUM_IO_PINS] = {};
    file->get_all_io_configuration(configs);
    for (const IO_CONFIG_STRUCT& config : configs) {
        conPrintf("\t%d, %d, %d\n", config.pinId, config.physicalType, config.ioType);
    }
    facade->print_maps();
}

// The reverse of printStoredIoConfiguration's read: the facade's configuration is copied into the
// camera file, one record at a time.
void storeIoConfiguration(SerCtrl& c, char*)
{
    LMSXFileIO* file = need(c.services().fileIO, "The camera file");
    CamHal* facade = hal(c);
    if (file == nullptr || facade == nullptr) {
        return;
    }
    IO_CONFIG_STRUCT configs[NUM_IO_PINS] = {};
    facade->get_all_io_configuration(configs);
    for (const IO_CONFIG_STRUCT& config : configs) {
        file->set_io_configuration(config);
    }
}

// Declared ahead because the table names this function and the function in turn prints the table.
void printIoHelp(SerCtrl&, char*);

// Row order is the order of the help list. The row of three nulls puts a blank line between the
// line commands and the port commands. The last three rows have no help text, so they run but are
// not listed.
const Command kIoCommands[] = {
    {"iogtis", "Get Trigger Input State", [](SerCtrl&, char*) { callByName("GetTriggerInputState"); }},
    {"iogpsis", "Get Product Select Input State", [](SerCtrl&, char*) { callByName("GetProdSelInputState"); }},
    {"iogscs", "Get Short Circuit State", [](SerCtrl&, char*) { callByName("GetShortCircuitState"); }},
    {"iogci", "Get Current Input", getCurrentInput},
    {"iogaci", "Get All Current Inputs", [](SerCtrl&, char*) { callByName("GetInputState"); }},
    {"iogcis", "Get Current Inspection Select", [](SerCtrl&, char*) { callByName("GetProdSelLines"); }},
    {"ioscis", "Sample Current Inspection Select",
     [](SerCtrl& c, char* line) { callByName("GetProdSelLinesSampled", c.askNumber(kSampleCountPrompt, line)); }},
    {"iossi", "Sample Selected Input Line", sampleSelectedInput},
    {"iociol", "Configure IO Line", configureIoLine},
    {"iogioc", "Get IO Configuration", getIoConfiguration},
    {"iogaioc", "Get All IO Configuration", [](SerCtrl&, char*) { callByName("GetIoConfig"); }},
    {"iocsci", "Clear Short Circuit Interrupt",
     [](SerCtrl& c, char*) {
         // The controller getter has already printed a message when it returns null, so the rows
         // need no else branch.
         if (CpApex* a = apex(c)) {
             a->clearDigInStat(CpApex::DIG_IN_SHORT_CIRCUIT);
         }
     }},
    {"iogdis", "Get Digital Input States",
     [](SerCtrl& c, char*) {
         if (CamHal* facade = hal(c)) {
             conPrintf("the state = 0x%X\n", static_cast<unsigned>(facade->get_dig_input_states()));
         }
     }},
    {"iosdo", "Set Digital Output", setDigitalOutput},
    {"iosslc", "Set System Line Configuration", setSystemLineConfiguration},
    {"iogslc", "Get System Line Configuration",
     [](SerCtrl& c, char* line) { callByName("GetSystemLineConfig", c.askNumber(kSystemLineTypePrompt, line)); }},
    {"iospsp", "Set Product Select Polarity",
     [](SerCtrl& c, char* line) {
         const int answer = c.askNumber("Input the polarity (0 - positive, 1 - negative) : ", line);
         if (CpApex* a = apex(c)) {
             // An answer other than 0 selects 1, so entering 5 sets the negative polarity and the
             // cast sees only 0 or 1.
             a->setProductChangeSelectPolarity(static_cast<TY_PRODUCT_CHANGE_POLARITY>(answer == 0 ? 0 : 1));
         }
     }},
    {"iogpsp", "Get Product Select Port",
     [](SerCtrl& c, char*) {
         if (CamHal* facade = hal(c)) {
             char mask = 0;
             facade->get_product_select_port(mask);
             // Going through unsigned char first stops sign extension: a mask of 0xF0 prints as
             // 0xF0, not 0xFFFFFFF0, where char is signed.
             conPrintf("the_ps_port_mask = 0x%X\n", static_cast<unsigned>(static_cast<unsigned char>(mask)));
         }
     }},
    {"iosoc", "Set Output Current",
     [](SerCtrl& c, char* line) {
         // The question comes before the GPIO is fetched, so it is asked even when the GPIO is
         // missing. The number is passed on in the unit the prompt gives.
         const int current = c.askNumber("Input the current (res = 244 nA) (4000000 ~ 20000000 nA) : ", line);
         if (PPC405GPIO* g = gpio(c)) {
             g->setOutputCurrent(static_cast<unsigned>(current));
         }
     }},
    {"iosov", "Set Output Voltage",
     [](SerCtrl& c, char* line) {
         const int voltage = c.askNumber("Input the voltage (res = 76 uV) (0 ~ 5000000 uV) : ", line);
         if (PPC405GPIO* g = gpio(c)) {
             g->setOutputVoltage(static_cast<unsigned>(voltage));
         }
     }},
    {"ioeis", "Enable Input Sampling",
     [](SerCtrl& c, char*) {
         if (CpApex* a = apex(c)) {
             a->enableInputSampling();
         }
     }},
    {"iodis", "Disable Input Sampling",
     [](SerCtrl& c, char*) {
         if (CpApex* a = apex(c)) {
             a->disableInputSampling();
         }
     }},
    {"iosi", "Sampling Inputs",
     [](SerCtrl& c, char*) {
         if (CamHal* facade = hal(c)) {
             facade->sample_inputs();
         }
     }},
    {"iogsi", "Get Sampled Input", getSampledInput},
    {"iogasi", "Get All Sampled Inputs",
     [](SerCtrl& c, char*) {
         if (CpApex* a = apex(c)) {
             // Only the low eight bits are shown; a value of 0x1A5 would print as 0xA5.
             conPrintf("the sampled input = 0x%X\n", static_cast<unsigned>(a->getSampledInputs() & 0xFFu));
         }
     }},
    {nullptr, nullptr, nullptr},
    {"iodip", "Disable One Input Port",
     [](SerCtrl& c, char* line) { onOnePin<PPC405GPIO>(c, line, gpio, &PPC405GPIO::disableInputPort); }},
    {"iodaip", "Disable All Input Ports", [](SerCtrl&, char*) { callByName("DisableInputPins"); }},
    {"ioeip", "Enable One Input Port",
     [](SerCtrl& c, char* line) { onOnePin<PPC405GPIO>(c, line, gpio, &PPC405GPIO::enableInputPort); }},
    {"ioeaip", "Enable All Input Ports", [](SerCtrl&, char*) { callByName("EnableInputPins"); }},
    {"iodop", "Disable One Output Port",
     [](SerCtrl& c, char* line) { onOnePin<CpApex>(c, line, apex, &CpApex::disableOutputPort); }},
    {"iodaop", "Disable All Output Ports", [](SerCtrl&, char*) { callByName("DisableOutputPins"); }},
    {"ioeop", "Enable One Output Port",
     [](SerCtrl& c, char* line) { onOnePin<CpApex>(c, line, apex, &CpApex::enableOutputPort); }},
    {"ioeaop", "Enable All Output Ports", [](SerCtrl&, char*) { callByName("EnableOutputPins"); }},
    {"ionop", "NPN One Output Port",
     [](SerCtrl& c, char* line) { onOnePin<CpApex>(c, line, apex, &CpApex::npnOutputPort); }},
    {"ionaop", "NPN All Output Ports",
     [](SerCtrl& c, char*) { onAllOutputs(c, &CpApex::npnOutputPort, "NPN All Output Ports.\n"); }},
    {"iopop", "PNP One Output Port",
     [](SerCtrl& c, char* line) { onOnePin<CpApex>(c, line, apex, &CpApex::pnpOutputPort); }},
    {"iopaop", "PNP All Output Ports",
     [](SerCtrl& c, char*) { onAllOutputs(c, &CpApex::pnpOutputPort, "PNP All Output Ports.\n"); }},
    {"iostat", "Read status and status_2 registers",
     [](SerCtrl& c, char*) {
         if (CpApex* a = apex(c)) {
             a->printStatus();
         }
     }},
    {"iopioc", nullptr, printStoredIoConfiguration},
    {"iosave", nullptr, storeIoConfiguration},
    {"hio", nullptr, printIoHelp},
};

void printIoHelp(SerCtrl&, char*)
{
    // The longest listed words have seven characters, so a width of 9 leaves at least two blanks
    // before the dash. A longer word needs a larger width to keep the column straight.
    serctrl::printHelpList(" New IO board commands \n\n", kIoCommands, 9);
}

}  // namespace

int SerCtrl::io_commands(char* line)
{
    return serctrl::runCommand(*this, kIoCommands, line);
}

}  // namespace lmsx
