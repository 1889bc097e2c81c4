/*
 * Runs a text console in the calling task. runSerCtrl creates a SerCtrl, whose loop reads a line,
 * offers it to the command groups in turn and then tests it for the loop's own words. The groups
 * find their commands through runCommand and reach the other tasks by posting messages or by
 * calling functions by name. One line buffer serves the loop and the prompts of the commands it
 * runs, so an answer overwrites the command word.
 */
#include "service/SerCtrl.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "acquisition/TriggerTask.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/CommandPost.h"
#include "service/CameraMessageIds.h"
#include "service/SerCtrlCommands.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/shellGuard.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"

lmsx::SerCtrl* pSerCtrl = nullptr;

namespace lmsx {

namespace {

constexpr uint32_t kUpdateImageBuffer = 83;
constexpr uint32_t kSoftTrigger = 1235;

// The longest words, such as read_mac, have 8 characters, which leaves one blank before the dash.
constexpr int kMenuWidth = 9;

// The menu's own lines, in order; rows without a word are headings.
struct MenuLine {
    // Null marks a heading, whose text is printed as it stands and so brings its own line breaks.
    const char* word;
    const char* text;
};

constexpr MenuLine kMenu[] = {
    {nullptr, "\n SerCtrl - LMSX Serial Controller \n"},
    {nullptr, "\n*****  Sub Menus  *****  \n"},
    {"hiam", "Image Acquisition Management commands"},
    {"him", "Inspection Management commands"},
    {"hse", "System Error commands"},
    {"hio", "IO board commands"},
    {"utils", "Misc Utility commands"},
    {nullptr, "\n*****  Common Commands *****  \n"},
    {"raim", "Print inspection settings"},
    {"raiam", "Print system settings"},
    {nullptr, "\n*****  Images *****  \n"},
    {"copy", "copy an inspection image into SRAM"},
    {"savebmp", "Save current image as BMP file"},
    {"colorag", "Compute averages of the RGB channels"},
    {"simpleag", "Run Simplized Average Gray Tool"},
    {"simplesd", "Compute grayscale standard deviation"},
    {"colorsd", "Compute R, G, & B standard deviation from bayer pattern"},
    {"startae", "Start auto exposure"},
    {"manualwb", "Manual white balance "},
    {nullptr, "\n*****  System *****  \n"},
    {"set_ip", "Changes the IP address of the camera"},
    {"get_ip", "Reads the current and new IP address of the camera."},
    {"read_mac", "Reads the current MAC address of the camera"},
    {"mod_mac", "Modifies the current MAC address of the camera"},
    {"rbc", "Reboot camera"},
    {"version", "Print firmware version"},
    {"?, help", "Print this help"},
    {"q", "Quit SerCtrl"},
};

using Group = int (SerCtrl::*)(char*);

// A group that is not listed here is never offered a line. When two groups know the same word, the
// earlier one gets it.
constexpr Group kGroups[] = {
    &SerCtrl::image_acquisition_management,
    &SerCtrl::inspection_management,
    &SerCtrl::system_error,
    &SerCtrl::io_commands,
    &SerCtrl::misc_utils,
    &SerCtrl::common_commands,
    &SerCtrl::image_commands,
    &SerCtrl::system_commands,
};

}  // namespace

// The queues are copies of the task pointers, so the tasks have to be filled in first.
SerCtrlServices SerCtrlServices::instances()
{
    SerCtrlServices services;
    services.fileIO = LMSXFileIO::Instance();
    services.camHal = CamHal::Instance();
    services.camTask = CamTask::Instance();
    services.triggerTask = TriggerTask::Instance();
    services.inspMgr = InspMgrTask::Instance();
    services.fileOps = FileOps::Instance();
    services.cameraQueue = services.camTask;
    services.triggerQueue = services.triggerTask;
    services.managerQueue = services.inspMgr;
    return services;
}

SerCtrl::SerCtrl() : SerCtrl(SerCtrlServices::instances()) {}

SerCtrl::SerCtrl(const SerCtrlServices& services)
    : m_services(services),
      m_snapCommand(new CMF_Command_VAR(kSnap)),
      m_updateImageBufferCommand(new CMF_Command_VAR(kUpdateImageBuffer)),
      m_softTriggerCommand(new CMF_Command_VAR(kSoftTrigger))
{
}

SerCtrl::~SerCtrl()
{
    delete m_softTriggerCommand;
    delete m_updateImageBufferCommand;
    delete m_snapCommand;
}

// Returns only when the console's loop has ended, so the caller may delete the console afterwards.
int SerCtrl::MainWrapper(SerCtrl* console)
{
    console->TaskMain();
    return 0;
}

void SerCtrl::printMenu()
{
    for (const MenuLine& line : kMenu) {
        if (line.word == nullptr) {
            conPuts(line.text);
        } else {
            serctrl::printHelpLine(line.word, kMenuWidth, line.text);
        }
    }
}

// A line that a command's prompts answered is tested as the last answer left
// it: an answer "q" ends the console too.
void SerCtrl::TaskMain()
{
    char line[kLineSize] = {};
    for (;;) {
        if (m_showMenu) {
            printMenu();
            // Cleared after one print; the menu comes back only when it is asked for again, and
            // does not appear at the start.
            m_showMenu = false;
        }
        ask("\nSerCtrl (q to quit, ? for help)\n >", line);
        bool taken = false;
        for (Group group : kGroups) {
            if ((this->*group)(line) == 1) {
                taken = true;
                break;
            }
        }
        // This has to come before the words are tested: once the input has ended the line is
        // empty, and the loop would go on reporting an invalid command for ever. It also covers
        // input that ended at a prompt inside a command.
        if (m_inputEnded) {
            return;
        }
        // Tested even when a group took the line, as with "q"; the menu itself is printed at the
        // start of the next pass, ahead of the prompt.
        if (strcasecmp(line, "?") == 0 || strcasecmp(line, "help") == 0) {
            m_showMenu = true;
        } else if (strcasecmp(line, "q") == 0) {
            return;
        } else if (!taken) {
            conPrintf("Invalid command (%s) \n", line);
        }
    }
}

// The buffer must hold kLineSize characters, since only a pointer arrives here and the read uses
// that limit.
void SerCtrl::ask(const char* prompt, char* line)
{
    conPuts(prompt);
    // A longer line is cut to the buffer; the rest of it is dropped.
    if (fioRdString(0, line, static_cast<int>(kLineSize)) < 0) {
        line[0] = '\0';
        m_inputEnded = true;
    }
}

// Digits at the front count and the rest is ignored, so "12ms" gives 12. An empty line, also after
// the input has ended, gives 0; a caller that must tell this from a typed 0 has to look at line.
int SerCtrl::askNumber(const char* prompt, char* line)
{
    ask(prompt, line);
    return std::atoi(line);
}

// Without a queue nothing is built or sent: the console says so and the result is 1. Otherwise the
// result is what postNewCommand answered.
int SerCtrl::post(BaseTask* queue, uint32_t message)
{
    if (queue == nullptr) {
        serctrl::printUnavailable("the receiving task");
        return 1;
    }
    return postNewCommand(queue, message);
}

int SerCtrl::post(BaseTask* queue, uint32_t message, uint16_t tag, uint32_t value)
{
    if (queue == nullptr) {
        serctrl::printUnavailable("the receiving task");
        return 1;
    }
    return postNewCommand(queue, message, CMF_Variant::ofScalar(tag, value));
}

// values must point to at least count numbers; the count is passed on without a check.
int SerCtrl::postArray(BaseTask* queue, uint32_t message, const uint32_t* values, int32_t count)
{
    if (queue == nullptr) {
        serctrl::printUnavailable("the receiving task");
        return 1;
    }
    return postNewCommand(queue, message, CMF_Variant::ofU32Array(values, count));
}

void SerCtrl::sendExpMessage(int exposure)
{
    // The exposure is not checked for its range, and a negative one wraps: -1 is sent as
    // 4294967295.
    post(m_services.cameraQueue, kSetExposure, VT_UI4, static_cast<uint32_t>(exposure));
}

void SerCtrl::setDebugLED(bool)
{
    conPuts("Unsupported Method Called (SerCtrl::setDebugLED)\n");
}

namespace serctrl {

bool sameWord(const char* line, const char* word)
{
    return strcasecmp(line, word) == 0;
}

// Runs the first row whose word matches, without regard to case. Rows without a word or an action
// are passed over. The 1 says that the word was known, not that the command succeeded: a command
// that faults or gives up gives 1 too.
int runCommand(SerCtrl& console, const Command* rows, size_t count, char* line)
{
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].word != nullptr && rows[i].action != nullptr && sameWord(line, rows[i].word)) {
            // A command that faults ends with its report; the console takes the next line.
            shellCallGuarded(rows[i].word, [&] { rows[i].action(console, line); });
            return 1;
        }
    }
    return 0;
}

void printHelpLine(const char* word, int width, const char* text)
{
    if (word == nullptr) {
        conPrintf("\n%s", text != nullptr ? text : "");
        return;
    }
    // The width comes from the argument: "hiam" in 9 columns gets five blanks. A longer word is
    // printed in full and moves the text to the right.
    conPrintf(" %-*s- %s\n", width, word, text);
}

// A row without a word prints a gap. A row with a word but no help text is left out, though
// runCommand still runs it.
void printHelpLines(const Command* rows, size_t count, int width)
{
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].word == nullptr) {
            conPuts("\n");
        } else if (rows[i].help != nullptr) {
            printHelpLine(rows[i].word, width, rows[i].help);
        }
    }
}

CamHal* hardware(SerCtrl& console)
{
    return need(console.services().camHal, "The camera hardware");
}

// Hands on the null of a missing hardware service, so callers have to test the result before using
// it.
CpApex* fpgaController(SerCtrl& console)
{
    CamHal* hal = hardware(console);
    return hal != nullptr ? hal->getCpApex() : nullptr;
}

void printUnavailable(const char* name)
{
    conPrintf("%s is not available.\n", name);
}

// The name is looked up on each call and no address is kept, so a function whose symbol is added
// while the console runs is found the next time. The result -1 can also be the function's own, but
// only a failed lookup prints the message here.
int32_t callByName(const char* name, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4)
{
    char* address = nullptr;
    SYM_TYPE type = 0;
    // The global flag is masked out of the type, so local and global functions both pass, while a
    // data symbol of the same name is refused and not jumped to.
    if (symFindByName(sysSymTbl, name, &address, &type) != OK || (type & ~SYM_GLOBAL) != SYM_TEXT) {
        conPrintf("%s is not available: the manufacturing tests are not loaded.\n", name);
        return -1;
    }
    // As the shell calls it: every argument an integer word.
    auto function = reinterpret_cast<intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t)>(address);
    return static_cast<int32_t>(function(a1, a2, a3, a4));
}

}  // namespace serctrl

}  // namespace lmsx

int32_t runSerCtrl()
{
    auto* console = new lmsx::SerCtrl();
    pSerCtrl = console;
    lmsx::SerCtrl::MainWrapper(console);
    // A console started later in another session has put its own pointer here, and this one must
    // not clear it.
    if (pSerCtrl == console) {
        pSerCtrl = nullptr;
    }
    delete console;
    return 0;
}
