// The console's misc utility commands: trigger delay and divide, the NTSC
// video output, template memory and the control box LEDs.
#include <cstdint>

#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "messaging/CMF_Variant.h"
#include "service/CameraMessageIds.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::Command;
using serctrl::need;

// Unsigned, so that zoomNtsc can compare in unsigned arithmetic.
constexpr unsigned kSerCtrlLargestZoom = 2;
constexpr int kLedCount = 5;

constexpr auto utilsApex = serctrl::fpgaController;

// The console's words for an override the sensor does not have: the line,
// and nothing else.
void triggerEnableOverride(const char* state) { conPrintf("Setting Trigger Enable Override to %s\n", state); }

// Asks for a number and posts it to the camera queue as a VT_UI4 message, so the setting itself is
// made by whoever serves that queue and not here. Only the low 16 bits travel: 70000 goes out as
// 4464, and -1 as 65535.
void postLow16(SerCtrl& c, uint32_t message, const char* prompt, char* line)
{
    const int value = c.askNumber(prompt, line);
    c.post(c.services().cameraQueue, message, VT_UI4, static_cast<uint32_t>(value) & 0xFFFFu);
}

// A negative factor is as wrong as one above 2.
void zoomNtsc(SerCtrl& c, char* line)
{
    const int factor = c.askNumber("Input the zoom factor (0, 1, 2) : ", line);
    // The cast turns a negative factor into a huge unsigned one, -1 into 4294967295, so this
    // single comparison refuses both ends of the range.
    if (static_cast<unsigned>(factor) > kSerCtrlLargestZoom) {
        conPuts("Wrong input number.\n");
        return;
    }
    callByName("ZoomNtsc", factor);
}

void templateInfo(SerCtrl& c, char*)
{
    CamHal* hal = serctrl::hardware(c);
    if (hal == nullptr) {
        return;
    }
    int origin = 0;
    int size = 0;
    hal->get_template_info(origin, size);
    conPrintf("template origin address in DRAM = 0x%X\n", static_cast<unsigned>(origin));
    conPrintf("size of template list           = %d\n", size);
}

void setLed(SerCtrl& c, char* line)
{
    const int led = c.askNumber("Input LED ID (0 - Pass, 1 - Fail, 2 - Error, 3 - Trigger, 4 - Ready) : ", line);
    const int status = c.askNumber("Input Status (0 - Off, 1 - On) : ", line);
    // The controller is fetched only after both questions, so the operator answers them even when
    // there is none. A status other than 0 counts as on, so 7 lights the LED just as 1 does.
    if (CpApex* a = utilsApex(c)) {
        a->setLed(status != 0, static_cast<CpApex::ledId>(led));
    }
}

void getLeds(SerCtrl& c, char*)
{
    CpApex* a = utilsApex(c);
    if (a == nullptr) {
        return;
    }
    unsigned char mask = 0;
    a->getLedMask(mask);
    // The order is the bit order of the mask, lowest bit first, and must stay in step with it. A
    // mask of 0x11 has bits 0 and 4 set, so PASS and READY print ON and the other three OFF.
    static const char* const kLedLines[kLedCount] = {"\tPASS    : %s\n", "\tFAIL    : %s\n", "\tERROR   : %s\n",
                                                 "\tTRIGGER : %s\n", "\tREADY   : %s\n"};
    conPrintf("\tMask    : 0x%X\n", static_cast<unsigned>(mask));
    for (int led = 0; led < kLedCount; ++led) {
        conPrintf(kLedLines[led], (mask >> led) & 1u ? "ON" : "OFF");
    }
}

// Declared ahead because the table below names it as a handler while its body walks that same
// table.
void printUtilsHelp(SerCtrl&, char*);

// Each row holds the typed word, its help text and its handler. The lambdas capture nothing, so
// whatever they need has to come through the SerCtrl argument.
const Command kUtilsCommands[] = {
    {"z", "Set Trigger Enable Override to TRUE", [](SerCtrl&, char*) { triggerEnableOverride("TRUE"); }},
    {"x", "Set Trigger Enable Override to FALSE", [](SerCtrl&, char*) { triggerEnableOverride("FALSE"); }},
    {"r", "Set Trigger Delay", [](SerCtrl& c, char* line) { postLow16(c, kSetTriggerDelay, "Input the delay: ", line); }},
    {"w", "Set Trigger Divide",
     [](SerCtrl& c, char* line) { postLow16(c, kSetTriggerDivide, "Input the divide: ", line); }},
    {"ntscon", "Turn on NTSC display",
     [](SerCtrl& c, char*) {
         if (CpApex* a = utilsApex(c)) {
             a->enableNtsc();
         }
     }},
    {"ntscoff", "Turn off NTSC display",
     [](SerCtrl& c, char*) {
         if (CpApex* a = utilsApex(c)) {
             a->disableNtsc();
         }
     }},
    {"zoomntsc", "Zoom NTSC's display.", zoomNtsc},
    {"tmplinfo", "Display template information.", templateInfo},
    {"setled", "Set LED status on control box.", setLed},
    {"getled", "Get LED status on control box.", getLeds},
    {"setleds", "Set all LEDs on control box active.", [](SerCtrl&, char*) { callByName("SetLeds"); }},
    {"clearleds", "Set all LEDs on control box inactive.", [](SerCtrl&, char*) { callByName("ClearLeds"); }},
    {"systime", "Current System Timestamp", nullptr},
    {"utils", nullptr, printUtilsHelp},
};

void printUtilsHelp(SerCtrl&, char*)
{
    conPuts("\n*****  SerCtrl Misc Utilities  *****  \n\n");
    serctrl::printHelpLines(kUtilsCommands, 9);
}

}  // namespace

// Hands the line to the shared dispatcher together with this table and passes its result back
// unchanged.
int SerCtrl::misc_utils(char* line)
{
    return serctrl::runCommand(*this, kUtilsCommands, line);
}

}  // namespace lmsx
