// The console's inspection management and system error commands.
#include <cstdint>

#include "inspection/InspMgrTypes.h"
#include "inspection/InspectMode.h"
#include "messaging/CMF_Variant.h"
#include "runtime/portstead/SystemError.h"
#include "service/CameraMessageIds.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::Command;

// Serves two groups of console words, inspection management and system errors, each with its own
// table and help list. Inspection actions mostly either post a message to the manager's queue,
// bare or with one tagged value, or call a shell function by name. A posted command only hands
// over the request, so the console does not learn here how it was carried out. System error
// actions work on the SystemError instance directly or through a shell function.
constexpr uint32_t kSetSoftwareOverride = 1062;
constexpr uint32_t kInspectionTimeout = 1116;
constexpr uint32_t kSingleIteration = 1123;
constexpr uint32_t kProductChange = 1150;

// For messages whose number says everything; the overload below adds a single value.
void postToManager(SerCtrl& c, uint32_t message) { c.post(c.services().managerQueue, message); }

// The tag names the variant type of the value, so it has to agree with what the message carries:
// the mode messages use VT_UI2, the counts and inspection numbers VT_UI4.
void postToManager(SerCtrl& c, uint32_t message, uint16_t tag, uint32_t value)
{
    c.post(c.services().managerQueue, message, tag, value);
}

// Needed ahead of the table, which refers to this function while the function prints the table.
void printInspectionHelp(SerCtrl&, char*);

// The inspect, teach and eval rows send the same message and differ only in the mode value. The
// idle and inspect_block rows go through shell functions instead.
const Command kInspectionCommands[] = {
    {"idle", "Enter Idle mode", [](SerCtrl&, char*) { callByName("SetInspectionModeIdle"); }},
    {"inspect", "Enter Inspect mode",
     [](SerCtrl& c, char*) { postToManager(c, kSetInspectionMode, VT_UI2, INSPECT_MODE_INSPECT); }},
    {"inspect_block", "Enter inspect mode and then wait for inspection to complete",
     [](SerCtrl&, char*) { callByName("InspectBlock"); }},
    {"teach", "Enter Teach mode",
     [](SerCtrl& c, char*) { postToManager(c, kSetInspectionMode, VT_UI2, INSPECT_MODE_TEACH); }},
    {"eval", "Enter Evaluate mode",
     [](SerCtrl& c, char*) { postToManager(c, kSetInspectionMode, VT_UI2, INSPECT_MODE_EVALUATE); }},
    {"prodchange", "Issue a Product Select change to inspection Manager",
     [](SerCtrl& c, char*) { postToManager(c, kProductChange); }},
    {"cei", "Change enabled inspection",
     [](SerCtrl& c, char* line) {
         const int inspection = c.askNumber("Input a string: ", line);
         // The signed answer is converted to 32 unsigned bits, so -1 would travel as 0xFFFFFFFF.
         postToManager(c, kSetOverrideInspection, VT_UI4, static_cast<uint32_t>(inspection));
     }},
    {"softover", "Enable/Disable Software Override for inspection select",
     [](SerCtrl& c, char* line) {
         const int on = c.askNumber("Enable/Disable Software Override (0 - disable, 1 - enable): ", line);
         // VT_I1 is a one-byte type, so only the low byte is kept: 1 stays 1, and -1 becomes 0xFF
         // instead of filling all 32 bits.
         postToManager(c, kSetSoftwareOverride, VT_I1, static_cast<uint32_t>(on) & 0xFFu);
     }},
    {"timeout", "Inspection Timeout Message", [](SerCtrl& c, char*) { postToManager(c, kInspectionTimeout); }},
    {"aim", "Enter Auto Iteration Mode", [](SerCtrl&, char*) { callByName("SetIterationModeAuto"); }},
    {"mim", "Enter Manual Iteration Mode",
     [](SerCtrl& c, char*) { postToManager(c, kSetIterationMode, VT_UI2, MANUAL_ITERATION_MODE); }},
    {"si", "Single Iteration Message", [](SerCtrl& c, char*) { postToManager(c, kSingleIteration); }},
    {"max_iter", "Set Max Iterations",
     [](SerCtrl& c, char* line) {
         const int iterations = c.askNumber("Input the Max Iterations: ", line);
         postToManager(c, kSetMaxIterations, VT_UI4, static_cast<uint32_t>(iterations));
     }},
    {"ric", "Reset the Iteration Count", [](SerCtrl&, char*) { callByName("ResetIterationCount"); }},
    {"capnone", "Enter Capture None mode", [](SerCtrl&, char*) { callByName("SetCapModeNone"); }},
    {"rpfc", "Reset the Pass and Fail Counts", [](SerCtrl&, char*) { callByName("ResetPassFailCount"); }},
    {"pc_blk", "Enable Block Product Change mode", [](SerCtrl&, char*) { callByName("EnableBlockProductChange"); }},
    {"pc_noblk", "Disable Block Product Change mode",
     [](SerCtrl&, char*) { callByName("DisableBlockProductChange"); }},
    {"him", nullptr, printInspectionHelp},
};

void printInspectionHelp(SerCtrl&, char*)
{
    // The longest word, inspect_block, has 13 characters, so 14 leaves one blank before the dash.
    serctrl::printHelpList(" Inspection Management commands\n\n", kInspectionCommands, 14);
}

void printSystemErrorHelp(SerCtrl&, char*);

// Setting an error, clearing the flag or the log alone, and saving to flash call the SystemError
// instance; clearing both and displaying the log go through shell functions and depend on the
// symbol table.
const Command kSystemErrorCommands[] = {
    {"seset", "Set a System Error",
     [](SerCtrl& c, char* line) {
         SystemError::Instance()->set_system_error(c.askNumber("Input the desired error message: ", line));
     }},
    {"seclearf", "Clear the System Error Flag",
     [](SerCtrl&, char*) { SystemError::Instance()->clear_system_error_flag(); }},
    {"seclearl", "Clear the System Error Log", [](SerCtrl&, char*) { SystemError::Instance()->clear_system_error_log(); }},
    {"seclear", "Clear the System Error Flag and Log", [](SerCtrl&, char*) { callByName("ClearErrorAndLog"); }},
    {"se2flash", "Persist the System Error Log to Flash", [](SerCtrl&, char*) { SystemError::Instance()->save_to_flash(); }},
    {"sedisp", "Display the active System Error Log (doesn't include flash)",
     [](SerCtrl&, char*) { callByName("DisplayErrorLog"); }},
    {"hse", nullptr, printSystemErrorHelp},
};

void printSystemErrorHelp(SerCtrl&, char*)
{
    // The longest listed words have eight characters, so 11 keeps the dashes in one column.
    serctrl::printHelpList(" System Error commands\n\n", kSystemErrorCommands, 11);
}

}  // namespace

int SerCtrl::inspection_management(char* line)
{
    return serctrl::runCommand(*this, kInspectionCommands, line);
}

int SerCtrl::system_error(char* line)
{
    // The result is not used. The call comes before the lookup, so Instance has run for each line
    // given to this group, even one that matches no row.
    SystemError::Instance();
    return serctrl::runCommand(*this, kSystemErrorCommands, line);
}

}  // namespace lmsx
