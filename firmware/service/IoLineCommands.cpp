/*
 * Shell commands that configure the camera's I/O lines, show their state and sample them over
 * time. They reach the hardware through CamHal and the CpApex and GPIO objects it hands out, and
 * print what they find on the console. Commands that check their arguments refuse a bad one with a
 * message and -1 before touching the hardware. The sampling commands take a hardware timestamp
 * before and after their loop, and report the time along with how often a line was high or low.
 */
#include "service/IoLineCommands.h"

#include "hal/CamHal.h"
#include "hal/PPC405GPIO.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/timeBase.h"

using namespace lmsx;

namespace {

constexpr int kLines = 6;
constexpr uint32_t kLargestSampleCount = 1000000;
constexpr uint32_t kLargestSampledLine = 8;
constexpr uint32_t kFirstSelectLine = 4;
constexpr uint32_t kSelectLines = 4;

// The table starts at IO_INPUT, so the type is shifted by that value to get its index. Types
// outside the table give null, which the caller must test before printing.
const char* typeName(IO_TYPE type)
{
    static const char* const kNames[] = {"GENERAL_INPUT", "GENERAL_OUTPUT",       "PASS_OUTPUT",
                                         "FAIL_OUTPUT",   "SYSERR_OUTPUT",        "READY_OUTPUT",
                                         "PRODUCT_SELECT_INPUT", "REMOTE_TEACH_INPUT"};
    if (type < IO_INPUT || type > IO_REMOTETEACH) {
        return nullptr;
    }
    return kNames[type - IO_INPUT];
}

const char* physicalName(int32_t type) { return type == IO_NPN ? "NPN" : "PNP"; }

uint32_t hardwareTimestamp()
{
    uint32_t stamp = 0;
    SystemUptime::Instance()->get_hardware_timestamp(stamp);
    return stamp;
}

// Nanoseconds between two time-base readings (the count wraps at 2^32).
uint32_t elapsedNs(uint32_t start, uint32_t end)
{
    // The unsigned difference stays right across one wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    // The product needs 64 bits, since 5 ticks times 1000000000 no longer fit in 32.
    return static_cast<uint32_t>(uint64_t{end - start} * 1000000000u / static_cast<uint32_t>(sysTimerClkFreq));
}

void printSampleTime(uint32_t start, uint32_t end, uint32_t samples)
{
    conPrintf("sample time = %u (ns)\n", elapsedNs(start, end));
    conPrintf("Total samples = %d\n", static_cast<int32_t>(samples));
}

// The reader of one of the lines sampled directly (not the select lines).
int readLine(CpApex* apex, uint32_t line)
{
    switch (line) {
    case 0:
        return apex->getRemoteTeachInputState();
    case 1:
        return apex->getProductSelectInputState();
    case 2:
        return apex->getTriggerInputState();
    case 3:
        return apex->getShortCircuitInputState();
    default:
        return apex->getSpareInputState();
    }
}

// Does the work of the four enable and disable commands. Inputs are switched through the GPIO
// object and outputs through CpApex, for pins 0 to 5.
int32_t switchPins(bool enable, bool inputs)
{
    CamHal* hal = CamHal::Instance();
    for (pinId pin = 0; pin < kLines; ++pin) {
        if (inputs) {
            enable ? hal->getGpio()->enableInputPort(pin) : hal->getGpio()->disableInputPort(pin);
        } else {
            enable ? hal->getCpApex()->enableOutputPort(pin) : hal->getCpApex()->disableOutputPort(pin);
        }
    }
    conPrintf("%s All %s Ports.\n", enable ? "Enabled" : "Disabled", inputs ? "Input" : "Output");
    return 0;
}

}  // namespace

int32_t SetIoLine(uint32_t pin, uint32_t pn, uint32_t type)
{
    // Pins are 1 to 6 for the user and 0 to 5 inside. The subtraction is unsigned, so pin 0 wraps
    // to 4294967295 and this one comparison refuses it together with 7 and above.
    if (pin - 1 > kLines - 1) {
        conPrintf("ERROR - invalid pin number (%d) \n", static_cast<int32_t>(pin));
        return -1;
    }
    if (pn > IO_PNP) {
        conPrintf("ERROR - invalid pn value (%d) \n", static_cast<int32_t>(pn));
        return -1;
    }
    if (type < IO_INPUT || type > IO_PRODUCTSELECT) {
        conPrintf("ERROR - invalid type (%d) \n", static_cast<int32_t>(type));
        return -1;
    }
    IO_CONFIG_STRUCT line{static_cast<int32_t>(pin - 1), static_cast<IO_PHYSICAL_TYPE>(pn), static_cast<IO_TYPE>(type)};
    CamHal::Instance()->configure_io_line(line);
    return 0;
}

int32_t DisableInputPins() { return switchPins(false, true); }
int32_t EnableInputPins() { return switchPins(true, true); }
int32_t DisableOutputPins() { return switchPins(false, false); }
int32_t EnableOutputPins() { return switchPins(true, false); }

int32_t GetIoConfig()
{
    IO_CONFIG_STRUCT lines[kLines]{};
    CamHal::Instance()->get_all_io_configuration(lines);
    for (const IO_CONFIG_STRUCT& line : lines) {
        conPrintf("\tIOPin %d", line.pinId + 1);
        conPrintf(", %s, ", physicalName(line.physicalType));
        if (const char* name = typeName(line.ioType)) {
            conPrintf("%s\n", name);
        }
    }
    return 0;
}

int32_t GetPinState(int32_t pin)
{
    char level = 0;
    CamHal::Instance()->get_current_input(pin, level);
    // The cast keeps a level of 0x80 or more from printing as a negative number where char is
    // signed.
    conPrintf("the state of pin %d = %d\n", pin, static_cast<unsigned char>(level));
    return 0;
}

int32_t GetShortCircuitState()
{
    conPrintf("short circuit state = %d\n", CamHal::Instance()->getCpApex()->getShortCircuitInputState());
    return 0;
}

int32_t GetTriggerInputState()
{
    conPrintf("trigger input state = %d\n", CamHal::Instance()->getCpApex()->getTriggerInputState());
    return 0;
}

int32_t GetProdSelInputState()
{
    conPrintf("product select input state = %d\n", CamHal::Instance()->getCpApex()->getProductSelectInputState());
    return 0;
}

int32_t GetInputState()
{
    conPrintf("the state of input = 0x%X\n", CamHal::Instance()->get_current_input());
    return 0;
}

int32_t GetProdSelLines()
{
    conPrintf("current inspection number = %d\n", CamHal::Instance()->get_current_inspection_select());
    return 0;
}

int32_t SetSystemLineConfig(uint32_t type, uint32_t pn)
{
    if (type > IO_TRIGGER_LINE) {
        conPrintf("ERROR - invalid type (%d) \n", static_cast<int32_t>(type));
        return -1;
    }
    if (pn > IO_PNP) {
        conPrintf("ERROR - invalid pn (%d) \n", static_cast<int32_t>(pn));
        return -1;
    }
    const auto physical = static_cast<IO_PHYSICAL_TYPE>(pn);
    // The setting is written to storage only after the hardware call has reported success, so a
    // refused one is not kept. Accepted types other than IO_TRIGGER_LINE are stored as the product
    // port's.
    if (CamHal::Instance()->set_system_line_configuration(static_cast<IO_TYPE>(type), physical)) {
        LMSXFileIO* file = LMSXFileIO::Instance();
        type == IO_TRIGGER_LINE ? file->set_trigger_port_physical_type(physical)
                                : file->set_product_port_physical_type(physical);
    }
    return 0;
}

int32_t GetSystemLineConfig(uint32_t type)
{
    if (type > IO_TRIGGER_LINE) {
        conPrintf("ERROR - invalid type (%d) \n", static_cast<int32_t>(type));
        return -1;
    }
    // Starts as neither NPN nor PNP, so "Unknown" is printed if the getter does not fill it in.
    IO_PHYSICAL_TYPE physical = static_cast<IO_PHYSICAL_TYPE>(-1);
    CamHal::Instance()->getCpApex()->getSystemLineConfiguration(static_cast<IO_TYPE>(type), physical);
    const char* name = physical == IO_NPN ? "NPN" : physical == IO_PNP ? "PNP" : "Unknown";
    conPrintf("the physical type = %s\n", name);
    return 0;
}

int32_t SampleInputLine(uint32_t line, uint32_t numsamples)
{
    if (line > kLargestSampledLine) {
        conPrintf("ERROR - invalid line (%d) \n", static_cast<int32_t>(line));
        return -1;
    }
    if (numsamples > kLargestSampleCount) {
        conPrintf("ERROR - invalid numsamples (%d) \n", static_cast<int32_t>(numsamples));
        return -1;
    }
    uint32_t high = 0;
    const uint32_t start = hardwareTimestamp();
    if (line >= kFirstSelectLine && line < kFirstSelectLine + kSelectLines) {
        uint32_t counters[kSelectLines] = {};
        uint32_t* places[kSelectLines] = {&counters[0], &counters[1], &counters[2], &counters[3]};
        places[line - kFirstSelectLine] = &high;
        SampleProductSelectLines(numsamples, places[0], places[1], places[2], places[3]);
    } else {
        CpApex* apex = CamHal::Instance()->getCpApex();
        for (uint32_t i = 0; i < numsamples; ++i) {
            // Adds up the readings, so high is the number of high samples as long as the reader
            // gives 0 or 1.
            high += static_cast<uint8_t>(readLine(apex, line));
        }
    }
    // Taken before any printing, so that the slow console is not part of the measured time.
    const uint32_t end = hardwareTimestamp();
    printSampleTime(start, end, numsamples);
    conPrintf("Selected input line (Hi / Low) :   %5d / %5d\n", static_cast<int32_t>(high),
              static_cast<int32_t>(numsamples - high));
    return 0;
}

int32_t GetProdSelLinesSampled(uint32_t numsamps)
{
    if (numsamps > kLargestSampleCount) {
        conPrintf("ERROR - invalid numsamp (%d) \n", static_cast<int32_t>(numsamps));
        return -1;
    }
    // The counters must start at 0, because SampleProductSelectLines adds to them and does not
    // clear them.
    uint32_t counters[kSelectLines] = {};
    const uint32_t start = hardwareTimestamp();
    SampleProductSelectLines(numsamps, &counters[0], &counters[1], &counters[2], &counters[3]);
    const uint32_t end = hardwareTimestamp();
    printSampleTime(start, end, numsamps);
    for (uint32_t i = 0; i < kSelectLines; ++i) {
        // The low count is what remains of the samples, so samples that the sampling loop skipped
        // show up as low on all four lines.
        conPrintf("Select_%u (Hi / Low) :   %5d / %5d\n", i, static_cast<int32_t>(counters[i]),
                  static_cast<int32_t>(numsamps - counters[i]));
    }
    return 0;
}

// Reads the selection count times and counts for each of its four bits how often it was set. All
// four pointers are checked first, so on -1 no counter has changed. They should point to different
// counters, or the counts of several lines would be mixed.
int32_t SampleProductSelectLines(uint32_t count, uint32_t* c0, uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    uint32_t* const counters[kSelectLines] = {c0, c1, c2, c3};
    for (uint32_t* counter : counters) {
        if (counter == nullptr) {
            return -1;
        }
    }
    constexpr uint16_t kLargestSelection = 15;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t selection = CamHal::Instance()->get_current_inspection_select();
        // Only 1 to 15 can be split into the four lines. A 0 has no bit to count, and a larger
        // number is passed over whole, so its low bits are not counted. A selection of 5, binary
        // 0101, adds one to c0 and c2.
        if (selection < 1 || selection > kLargestSelection) {
            continue;
        }
        for (uint32_t bit = 0; bit < kSelectLines; ++bit) {
            *counters[bit] += (selection >> bit) & 1u;
        }
    }
    return 0;
}
