// The serial console driven as an operator types at a shell session: the
// menu loop, help lists, prompts and what the commands send to the tasks'
// queues (recorders stand in for the tasks) or call by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../../../platform/vxworks/tests/TempDataRoot.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "service/tests/ShellLinesSupport.h"
#include "vxworks/console.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"

namespace {

using lmsx::BaseTask;
using lmsx::CMF_Command_VAR;
using lmsx::SerCtrl;

// One command as a queue received it.
struct PostedToQueue {
    uint32_t message;
    uint16_t tag;
    uint32_t value;                // scalar value, zero-extended from the tag's width
    std::vector<uint32_t> array;   // the elements of a u32 array
    bool longLived;                // the console's own command, posted by pointer
    // Compares every field, so comparing two vectors checks the number, order and content of the
    // posts at once.
    bool operator==(const PostedToQueue&) const = default;
};

// A task's queue that records and frees what it is sent, except the console's own commands.
class QueueRecorder : public BaseTask {
public:
    // Takes over the command it is given: the content is copied first, because an ordinary command
    // and its array are freed before this returns.
    int putQueue(CMF_Command_VAR* command) override
    {
        const lmsx::CMF_Variant& v = command->getParam1();
        PostedToQueue posted{command->messageType, v.tag, 0, {}, keep_.count(command) > 0};
        if (v.tag == lmsx::VT_ARRAY_UI4) {
            // The elements are copied because deleteArray below releases the memory they are in.
            posted.array.assign(v.value.u32s, v.value.u32s + v.count);
        } else if (v.tag == lmsx::VT_UI1 || v.tag == lmsx::VT_I1) {
            // Signed bytes are read unsigned too, so a VT_I1 of -1 would be recorded as 255, not
            // as 4294967295.
            posted.value = v.value.u8;
        } else if (v.tag == lmsx::VT_UI2) {
            posted.value = v.value.u16;
        } else if (v.tag != lmsx::VT_EMPTY) {
            // The remaining tags are read as 32 bits, so a VT_I4 of -5 is recorded as 4294967291;
            // expected values need the same cast.
            posted.value = v.value.u32;
        }
        posted_.push_back(posted);
        // A kept command still belongs to the console, which may post it again, so deleting it
        // here would leave the console with a dangling pointer.
        if (!posted.longLived) {
            command->getParam1().deleteArray();
            delete command;
        }
        return 0;
    }
    // Has to be called before the command is first posted; commands are recognised by address
    // alone, and an unknown one is deleted.
    void keep(CMF_Command_VAR* command) { keep_.insert(command); }
    const std::vector<PostedToQueue>& posted() const { return posted_; }

private:
    std::set<CMF_Command_VAR*> keep_;
    std::vector<PostedToQueue> posted_;
};

// The manufacturing functions the console calls by name, as fakes that note their calls.
std::vector<std::string> mfgCalls;
// The fakes run inside the shell session while the test body clears and copies the list, so each
// side takes this lock.
std::mutex mfgCallsLock;

// The shell passes a function its arguments but not the name it was called by. One instantiation
// for each name gives each fake its own address and its own label, so noteMfgCall<kZoom>(2) notes
// "ZoomNtsc(2)".
template <const char* Name>
intptr_t noteMfgCall(intptr_t first)
{
    std::lock_guard guard(mfgCallsLock);
    mfgCalls.push_back(std::string(Name) + "(" + std::to_string(first) + ")");
    return 0;
}

// Named arrays with static storage, because a string literal cannot be a template argument.
constexpr char kTriggered[] = "SetTriggerModeTriggered";
constexpr char kIdle[] = "SetInspectionModeIdle";
constexpr char kManualSnap[] = "SetSnapModeManual";
constexpr char kVersion[] = "PrintVersion";
constexpr char kZoom[] = "ZoomNtsc";

// Every console run of the suite uses these stand-ins.
QueueRecorder* cameraRecorder = nullptr;
QueueRecorder* triggerRecorder = nullptr;
QueueRecorder* managerRecorder = nullptr;

// The shell calls this by name without arguments, so the recorders reach it through the globals
// above, which must be set before the session starts.
int32_t runRecordedConsole()
{
    lmsx::SerCtrlServices services;
    services.cameraQueue = cameraRecorder;
    services.triggerQueue = triggerRecorder;
    services.managerQueue = managerRecorder;
    SerCtrl console(services);
    // The console's own commands are marked before the loop runs, since the first post of an
    // unmarked one would delete it. None is marked for the manager.
    cameraRecorder->keep(console.snapCommand());
    cameraRecorder->keep(console.updateImageBufferCommand());
    triggerRecorder->keep(console.softTriggerCommand());
    SerCtrl::MainWrapper(&console);
    return 0;
}

// Gives each test empty recorders and a cleared call list, and registers the console starter and
// the fakes under the names the shell looks up. Tests then type lines with console() and compare
// the printed text, the recorders or calls().
class SerCtrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        cameraRecorder = &camera_;
        triggerRecorder = &trigger_;
        managerRecorder = &manager_;
        addFunction("runRecordedConsole", &runRecordedConsole);
        addFunction(kTriggered, &noteMfgCall<kTriggered>);
        addFunction(kIdle, &noteMfgCall<kIdle>);
        addFunction(kManualSnap, &noteMfgCall<kManualSnap>);
        addFunction(kVersion, &noteMfgCall<kVersion>);
        addFunction(kZoom, &noteMfgCall<kZoom>);
        // The list is global and would otherwise still hold the calls of the test before.
        std::lock_guard guard(mfgCallsLock);
        mfgCalls.clear();
    }

    template <class F>
    static void addFunction(const char* name, F* function)
    {
        // The symbol table stores addresses as char pointers whatever the function's type, hence
        // the cast.
        symAdd(sysSymTbl, name, reinterpret_cast<char*>(function), SYM_GLOBAL | SYM_TEXT);
    }

    // The console started from a shell session, the lines typed into it; what the session printed.
    static std::string console(const std::string& lines)
    {
        // The first line starts the console and the rest answer its prompts. The lines should end
        // with q so that the console returns to the shell, which then prints "value = 0 = 0x0".
        return service_test::runShellInput("runRecordedConsole\n" + lines);
    }

    static std::vector<std::string> calls()
    {
        // Returns a copy made under the lock, so the caller can compare it without holding the
        // lock.
        std::lock_guard guard(mfgCallsLock);
        return mfgCalls;
    }

    QueueRecorder camera_;
    QueueRecorder trigger_;
    QueueRecorder manager_;
};

constexpr const char* kPrompt = "\nSerCtrl (q to quit, ? for help)\n >";

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(SerCtrlTest, MenuLoopShowsTheMenuOnlyOnRequestAndEndsAtQ)
{
    // Three lines give three prompts: one at the start and one after each menu request, while Q
    // ends the loop without another. The mixed case shows that the words are matched without
    // regard to case.
    const std::string printed = console("?\nHELP\nQ\n");
    // The first prompt comes without the menu; each request shows it once before the next prompt.
    EXPECT_EQ(printed.find(std::string("-> runRecordedConsole\n") + kPrompt), 0u) << printed;
    EXPECT_EQ(count(printed, "\n SerCtrl - LMSX Serial Controller \n"), 2u);
    EXPECT_EQ(count(printed, kPrompt), 3u);
    EXPECT_NE(printed.find(" hiam     - Image Acquisition Management commands\n"), std::string::npos);
    EXPECT_NE(printed.find(" manualwb - Manual white balance \n"), std::string::npos);
    EXPECT_NE(printed.find(" ?, help  - Print this help\n q        - Quit SerCtrl\n"), std::string::npos);
    // The shell prints this value line when runRecordedConsole returns, which proves that the
    // console ended and the session went on.
    EXPECT_NE(printed.find("Q\nvalue = 0 = 0x0\n-> "), std::string::npos) << printed;
}

TEST_F(SerCtrlTest, LinesNoGroupTakesAreNamedInTheInvalidCommandMessage)
{
    // Has to be longer than kLineSize - 1 characters, or the line would not be cut and the check
    // below would fail.
    const std::string longWord(150, 'k');
    // "q " with a trailing space does not quit; only the last line does. An empty line is also
    // reported as an invalid command, with nothing between the brackets.
    const std::string printed = console("q \n\nsystime\n" + longWord + "\nq\n");
    EXPECT_NE(printed.find("Invalid command (q ) \n"), std::string::npos);
    EXPECT_NE(printed.find("Invalid command () \n"), std::string::npos);
    EXPECT_NE(printed.find("Invalid command (systime) \n"), std::string::npos);
    // A line longer than the buffer is cut to it.
    EXPECT_NE(printed.find("Invalid command (" + std::string(SerCtrl::kLineSize - 1, 'k') + ") \n"),
              std::string::npos);
    EXPECT_NE(printed.find("value = 0 = 0x0\n"), std::string::npos);
}

TEST_F(SerCtrlTest, UpdaterWordsCallTheManufacturingFunctions)
{
    const std::string printed = console("idle\ntm\nMSNAP\nversion\nq\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetInspectionModeIdle(0)", "SetTriggerModeTriggered(0)",
                                                 "SetSnapModeManual(0)", "PrintVersion(0)"}));
    // Five lines and five prompts: none of the four words asks for a further value.
    EXPECT_EQ(count(printed, " >"), 5u);
    EXPECT_EQ(printed.find("Invalid command"), std::string::npos) << printed;
    EXPECT_NE(printed.find("q\nvalue = 0 = 0x0\n-> "), std::string::npos);
}

TEST_F(SerCtrlTest, AMissingManufacturingFunctionIsNamed)
{
    ConsoleCapture capture;
    // Called directly, without a console, with a name that is not registered: the result is -1 and
    // the text names the function.
    EXPECT_EQ(lmsx::serctrl::callByName("noSuchBenchFunction"), -1);
    EXPECT_EQ(capture.text(), "noSuchBenchFunction is not available: the manufacturing tests are not loaded.\n");
}

// Lines to type and the posts each queue must then hold, in order. An empty list is a check too:
// nothing may have reached that queue.
struct PostCase {
    const char* lines;
    std::vector<PostedToQueue> camera;
    std::vector<PostedToQueue> trigger;
    std::vector<PostedToQueue> manager;
};

TEST_F(SerCtrlTest, CommandsSendTheirMessagesWithTheEnteredValues)
{
    using lmsx::VT_ARRAY_UI4;
    using lmsx::VT_EMPTY;
    using lmsx::VT_I1;
    using lmsx::VT_I4;
    using lmsx::VT_UI1;
    using lmsx::VT_UI2;
    using lmsx::VT_UI4;
    // The expected values show how entries are converted. For stp only 1 gives 0; 0, 2 and a word
    // give 1. Gain 70000 keeps its low 16 bits, 70000 - 65536 = 4464, as declev 65539 becomes 3
    // and r 65537 becomes 1. Softover 257 keeps its low byte, 1. Strb 7 becomes 2 while 3 stays.
    // The fov answers 2, 641, 4, 481 are sent as 2, 4, 641, 481.
    const PostCase cases[] = {
        // An answer "q" to the last prompt ends the console too.
        {"exp\nq\n", {{81, VT_UI4, 0, {}, false}}, {}, {}},
        {"stp\n0\nstp\n2\nstp\nhigh\nstp\n1\nq\n",
         {{80, VT_UI4, 1, {}, false}, {80, VT_UI4, 1, {}, false}, {80, VT_UI4, 1, {}, false},
          {80, VT_UI4, 0, {}, false}},
         {},
         {}},
        {"gain\n70000\nstrb\n7\nstrb\n3\nq\n",
         {{1007, VT_UI4, 4464, {}, false}, {1142, VT_UI1, 2, {}, false}, {1142, VT_UI1, 3, {}, false}},
         {},
         {}},
        {"fov\n2\n641\n4\n481\nsstp\n-5\ndeclev\n65539\nq\n",
         {{1208, VT_ARRAY_UI4, 0, {2, 4, 641, 481}, false}, {1238, VT_I4, static_cast<uint32_t>(-5), {}, false},
          {82, VT_UI2, 3, {}, false}},
         {},
         {}},
        {"stm\ndpb\ndib\nflush\nsnap\nuib\nsofttrig\nq\n",
         {{76, VT_UI2, 2, {}, false}, {84, VT_UI2, 0, {}, false}, {85, VT_UI2, 0, {}, false},
          {61, VT_EMPTY, 0, {}, false}, {1003, VT_EMPTY, 0, {}, true}, {83, VT_EMPTY, 0, {}, true}},
         {{1235, VT_EMPTY, 0, {}, true}},
         {}},
        {"inspect\nteach\neval\nmim\ncei\n12\nsoftover\n257\nmax_iter\n9\nsi\nprodchange\ntimeout\nq\n",
         {},
         {},
         {{1126, VT_UI2, 0, {}, false}, {1126, VT_UI2, 2, {}, false}, {1126, VT_UI2, 1, {}, false},
          {1122, VT_UI2, 1, {}, false}, {1060, VT_UI4, 12, {}, false}, {1062, VT_I1, 1, {}, false},
          {1085, VT_UI4, 9, {}, false}, {1123, VT_EMPTY, 0, {}, false}, {1150, VT_EMPTY, 0, {}, false},
          {1116, VT_EMPTY, 0, {}, false}}},
        {"r\n65537\nw\n3\nmanualwb\n10\n20\n300\nq\n",
         {{79, VT_UI4, 1, {}, false}, {78, VT_UI4, 3, {}, false}, {1289, VT_ARRAY_UI4, 0, {10, 20, 300}, false}},
         {},
         {}},
    };
    for (const PostCase& c : cases) {
        // Fresh recorders for each case, since the fixture's own would carry posts over from one
        // case to the next. The globals point at these locals only within the loop body; SetUp
        // sets them again for the next test.
        QueueRecorder camera;
        QueueRecorder trigger;
        QueueRecorder manager;
        cameraRecorder = &camera;
        triggerRecorder = &trigger;
        managerRecorder = &manager;
        const std::string printed = console(c.lines);
        EXPECT_EQ(camera.posted(), c.camera) << c.lines;
        EXPECT_EQ(trigger.posted(), c.trigger) << c.lines;
        EXPECT_EQ(manager.posted(), c.manager) << c.lines;
        // An answer that no prompt consumed would reach the menu loop and be reported here, so
        // this also checks how many values each command asks for.
        EXPECT_EQ(printed.find("Invalid command"), std::string::npos) << printed;
        EXPECT_NE(printed.find("value = 0 = 0x0\n"), std::string::npos) << printed;
    }
}

TEST_F(SerCtrlTest, StartAndStopRowsShowTheRegisterRows)
{
    // Start row 10 gives (16 - 2 + 10) / 2 = 12, and stop row 481 gives (16 + 481 + 1) / 2 = 249.
    const std::string printed = console("sssr\n10\n481\nq\n");
    EXPECT_NE(printed.find("formula:  start reg = (16 - 2 + input start row) / 2\n"
                           "           stop reg = (16 + input stop row + 1) / 2\n\n"),
              std::string::npos);
    EXPECT_NE(printed.find("actual start row = 12\nactual stop row  = 249\n\n"), std::string::npos) << printed;
}

struct HelpCase {
    const char* word;
    const char* expected;  // a run of the printed list
};

TEST_F(SerCtrlTest, HelpListsKeepTheirHeadingsAndColumns)
{
    // A list appears in several rows to pin its heading, rows inside it and its last row with the
    // blank line after it, without repeating the whole text.
    const HelpCase cases[] = {
        {"hiam", "\n Image Acquisition Management commands\n\n tm       - Enter triggered image mode\n"
                 " stm      - Enter soft triggered image mode\n"},
        {"hiam", " softtrig - Send a Soft Trigger command\n"},
        {"hiam", " sfov     - Store current FOV into flash\n\n"},
        {"him", "\n Inspection Management commands\n\n idle          - Enter Idle mode\n"},
        {"him", " inspect_block - Enter inspect mode and then wait for inspection to complete\n"},
        {"him", " pc_noblk      - Disable Block Product Change mode\n\n"},
        {"hse", "\n System Error commands\n\n seset      - Set a System Error\n"},
        {"hse", " sedisp     - Display the active System Error Log (doesn't include flash)\n\n"},
        {"hio", "\n New IO board commands \n\n iogtis   - Get Trigger Input State\n"},
        {"hio", " iogasi   - Get All Sampled Inputs\n\n iodip    - Disable One Input Port\n"},
        {"hio", " iostat   - Read status and status_2 registers\n\n"},
        {"utils", "\n*****  SerCtrl Misc Utilities  *****  \n\n z        - Set Trigger Enable Override to TRUE\n"},
        {"utils", " systime  - Current System Timestamp\n"},
    };
    for (const HelpCase& c : cases) {
        const std::string printed = console(std::string(c.word) + "\nq\n");
        EXPECT_NE(printed.find(c.expected), std::string::npos) << c.word << "\n" << printed;
        EXPECT_EQ(printed.find("Invalid command"), std::string::npos) << c.word;
    }
    // Words the help lists leave out.
    for (const char* hidden : {"updateLatticeHead", "iopioc", "iosave"}) {
        // The spaces around the word keep a longer word that contains it from matching.
        EXPECT_EQ(console("hiam\nhio\nq\n").find(std::string(" ") + hidden + " "), std::string::npos) << hidden;
    }
}

TEST_F(SerCtrlTest, TriggerEnableOverridePrintsItsLineAndChangesNothing)
{
    const struct {
        const char* word;
        const char* line;
    } cases[] = {{"z", "Setting Trigger Enable Override to TRUE\n"}, {"x", "Setting Trigger Enable Override to FALSE\n"}};
    for (const auto& c : cases) {
        const std::string printed = console(std::string(c.word) + "\nq\n");
        // The prompt is joined to the line, so any extra output between them fails the check.
        EXPECT_NE(printed.find(std::string(c.line) + kPrompt), std::string::npos) << printed;
        EXPECT_TRUE(camera_.posted().empty() && trigger_.posted().empty() && manager_.posted().empty());
    }
}

TEST_F(SerCtrlTest, ZoomFactorsOutsideZeroToTwoAreRefused)
{
    // 3 and -1 are refused before the function is called by name, so the single noted call comes
    // from 2, the highest factor allowed.
    const std::string printed = console("zoomntsc\n3\nzoomntsc\n-1\nzoomntsc\n2\nq\n");
    EXPECT_EQ(count(printed, "Wrong input number.\n"), 2u);
    EXPECT_EQ(calls(), std::vector<std::string>{"ZoomNtsc(2)"});
}

TEST_F(SerCtrlTest, ImageFilesWithAWrongEndingOrLengthChangeNothing)
{
    // Stays in scope for the whole test because the console reads the files under it; host:c:/ in
    // the messages corresponds to host/c below this root.
    TempDataRoot root;
    std::filesystem::create_directories(std::filesystem::path(root.path()) / "host/c/test_img");
    // The header 3 by 2 calls for 6 values but only 5 follow, so the length check refuses the
    // file.
    std::ofstream(std::filesystem::path(root.path()) / "host/c/test_img/short.dat") << "3\n2\n1\n2\n3\n4\n5\n";
    // 100000 by 100000 is 10^10, more than 32 bits can hold; the file has to be refused on its
    // header, before its data is counted.
    std::ofstream(std::filesystem::path(root.path()) / "host/c/test_img/huge.dat") << "100000\n100000\n1\n";
    const std::string printed =
        console("putfpgaimage\n0\n/Tffs0/image.BMP\ncopy1\nshort\ncopy1\nhuge\ncopy1\nabsent\nq\n");
    EXPECT_NE(printed.find("Extension name .BMP is wrong.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("whole file name ->  host:c:/test_img/short.dat\n"
                           "Length of the data file is not match its dimensions required.\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("The file host:c:/test_img/huge.dat does not start with the image's width and height.\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("The file host:c:/test_img/absent.dat was not opened.\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("image_ptr"), std::string::npos);
    // This is the wording callByName uses for a function it cannot find, so the refusals above
    // must come from the file checks and not from a failed lookup.
    EXPECT_EQ(printed.find("not available"), std::string::npos) << printed;
}

}  // namespace
