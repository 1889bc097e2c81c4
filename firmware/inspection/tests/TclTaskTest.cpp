// The Tcl task with the real interpreter: scripts from the RAM disk, the end
// of every script reported, the confinement of inspection scripts, its
// messages and the queue it hands to the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InspMgrTestSupport.h"
#include "messaging/CMF_MessageQueue.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::tcl_task_test {

using test::inspmgr_support::raisedErrors;
using test::inspmgr_support::recorded;
using test::inspmgr_support::scriptRecord;
using test::inspmgr_support::TclTaskRunner;
using test::timer_queue_support::RecorderTask;

// A sensor file written byte by byte.
void writeSensorFile(const char* name, const std::string& text)
{
    // Binary mode keeps control characters such as 0x1A as they are. The stream is a temporary
    // that closes at the end of the statement, so the file is complete before a script run can
    // open it. A name that does not resolve makes value() throw.
    std::ofstream(volumeResolve(name).value(), std::ios::binary) << text;
}

// Runs a Tcl task for each test, with recorder tasks registered in the places of the tasks it
// talks to. A script counts as ended when the manager's recorder has received message 1147.
class TclTaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        raisedErrors();
        runner.emplace();
    }
    void TearDown() override
    {
        // The task is stopped here, while the recorders it reports to, which are members of the
        // fixture, still exist.
        runner.reset();
        raisedErrors();
    }

    // Runs a script file and waits for its end-of-script report.
    void runScript(const std::string& name)
    {
        // The count is taken before the script starts, so a quick report is not missed and one
        // from an earlier run is not mistaken for this one.
        const size_t before = manager.count(1147);
        runner->run(name);
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(ktest::eventually([&] { return manager.count(1147) > before; })) << "no end of script";
    }

    // The same file is overwritten on each call, which is why the expected error texts can name
    // its path.
    void runText(const std::string& text)
    {
        writeSensorFile("/RamDisk0/Inspect.tcl", text);
        runScript("/RamDisk0/Inspect.tcl");
    }

    // Waits until the task has worked through what was queued before. Message 1070 goes in behind
    // the others, and its arrival at the back monitor's recorder shows that they have been dealt
    // with.
    void sync()
    {
        const size_t before = backMon.count(1070);
        ASSERT_EQ(runner->task()->putQueue(new CMF_Command_VAR(1070)), 0);
        ASSERT_TRUE(ktest::eventually([&] { return backMon.count(1070) > before; }));
    }

    // Members are destroyed in reverse order, so the capture and the data root outlast the
    // recorders and the runner.
    ConsoleCapture console;
    TempDataRoot root;
    RecorderTask manager{TASK_INSPMGR};
    RecorderTask backMon{TASK_BACKMON, {1070}};
    RecorderTask stq{TASK_STQ, {1136}};
    std::optional<TclTaskRunner> runner;
};

struct ScriptCase {
    const char* name;
    const char* script;
    std::vector<std::string> recorded;
    // Empty when the script must end without an error report.
    const char* errorText;
};

// Failures name the case.
inline void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

// In the end-of-file case the hex escape stops at the r of record, which is not a hex digit. A
// word starting with a to f in that place would be swallowed by the escape and change the
// character.
const ScriptCase kScripts[] = {
    {"RunsInTheRealInterpreter", "record [expr {6 * 7}]\nrecord $scriptname\n", {"42", "/RamDisk0/Inspect.tcl"}, ""},
    {"LoadedTheToolPackage", "record [package require tool]\n", {"1.0"}, ""},
    {"ErrorIsReportedWithItsLine", "record before\nset x [expr {1 +}]\nrecord after\n", {"before"},
     "(file \"/RamDisk0/Inspect.tcl\" line 2)"},
    {"ReturnAtTheTopEndsTheScript", "record a\nreturn\nrecord b\n", {"a"}, ""},
    {"ReadsUpToTheEndOfFileCharacter", "record a\n\x1Arecord b\n", {"a"}, ""},
    {"UncaughtExecIsAnError", "record a\nexec /bin/true\nrecord b\n", {"a"}, "invalid command name \"exec\""},
};

class TclTaskScriptTest : public TclTaskTest, public testing::WithParamInterface<ScriptCase> {};

TEST_P(TclTaskScriptTest, EndsEveryScriptWithOneReport)
{
    const ScriptCase& c = GetParam();
    runText(c.script);
    EXPECT_EQ(recorded(), c.recorded);
    // An exact count, as one script must give one report whether it ended normally, by return or
    // with an error.
    EXPECT_EQ(manager.count(1147), 1u);
    const std::string printed = console.text();
    // For a clean end only the heading of the error report must be absent. Otherwise both the
    // heading and the detail must be printed.
    if (*c.errorText == '\0') {
        EXPECT_EQ(printed.find("An error occurred"), std::string::npos) << printed;
    } else {
        EXPECT_NE(printed.find("An error occurred while processing the TCL in '/RamDisk0/Inspect.tcl':"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find(c.errorText), std::string::npos) << printed;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores, which is what GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Table, TclTaskScriptTest, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// The error is compared as a whole and not searched for, so it must match Tcl's message exactly.
// %ROOT% in a command stands for the temporary data directory, known only at run time.
struct ConfinedCase {
    const char* name;
    const char* command;
    const char* error;
};

// Failures name the case.
inline void PrintTo(const ConfinedCase& c, std::ostream* out) { *out << c.name; }

// What an inspection script may not do, and the error Tcl gives it.
const ConfinedCase kConfined[] = {
    {"Exec", "exec /bin/touch %ROOT%/made", "invalid command name \"exec\""},
    {"Open", "open %ROOT%/made w", "invalid command name \"open\""},
    {"Socket", "socket -server accept 0", "invalid command name \"socket\""},
    {"File", "file mkdir %ROOT%/made", "invalid command name \"file\""},
    {"Cd", "cd /", "invalid command name \"cd\""},
    {"Load", "load /lib/x86_64-linux-gnu/libc.so.6", "invalid command name \"load\""},
    {"Source", "source /etc/hostname", "invalid command name \"source\""},
    {"Exit", "exit 3", "invalid command name \"exit\""},
    {"InvokeHidden", "interp invokehidden {} exec /bin/touch %ROOT%/made",
     "not allowed to invoke hidden commands from safe interpreter"},
    {"FileEnsembleCommand", "::tcl::file::mkdir %ROOT%/made", "not allowed to invoke subcommand mkdir of file"},
    {"ExposeAgain", "interp expose {} exec", "permission denied: safe interpreter cannot expose commands"},
};

class TclTaskConfinedTest : public TclTaskTest, public testing::WithParamInterface<ConfinedCase> {};

TEST_P(TclTaskConfinedTest, FailsWithTclsErrorAndTheTaskCarriesOn)
{
    const ConfinedCase& c = GetParam();
    std::string command = c.command;
    const std::string marker = "%ROOT%";
    // Replaces the first marker only; no command in the table holds more than one.
    if (const size_t at = command.find(marker); at != std::string::npos) {
        command.replace(at, marker.size(), root.path());
    }
    // catch returns 1 on an error and leaves the message in the variable, so the script itself
    // ends normally. For "cd /" the two recorded values are 1 and the text about the invalid
    // command name.
    runText("record [catch {" + command + "} message]\nrecord $message\n");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1", c.error}));
    // For the commands that name this path, its absence shows that they had no effect on the disk
    // besides giving the right error.
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/made"));
    // The next script runs as before.
    runText("record next\n");
    // The record keeps growing over the runs of one test, so the newest entry is looked at. The
    // two reports counted next belong to the confined script and to this one.
    EXPECT_EQ(recorded().back(), "next");
    EXPECT_EQ(manager.count(1147), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, TclTaskConfinedTest, testing::ValuesIn(kConfined),
                         [](const testing::TestParamInfo<ConfinedCase>& info) { return info.param.name; });

TEST_F(TclTaskTest, TheSevenCommandsAreHiddenAndScriptsStillPrint)
{
    // The expression gives 1 for each name found among the hidden commands, so seven names give
    // seven ones. That puts still works is judged by the absence of an error report.
    runText("foreach c {exec open socket file cd load source} {record [expr {$c in [interp hidden]}]}\n"
            "puts stdout printed\n");
    EXPECT_EQ(recorded(), std::vector<std::string>(7, "1"));
    EXPECT_EQ(console.text().find("An error occurred"), std::string::npos) << console.text();
}

TEST_F(TclTaskTest, TheQueueReachesThePackageAsAPointerNotAsText)
{
    CMF_MessageQueue* queue = nullptr;
    {
        // The lock is held just for copying the pointer and is released before the next script is
        // run.
        std::lock_guard<std::mutex> lock(scriptRecord().mutex);
        queue = scriptRecord().queue;
    }
    EXPECT_EQ(queue, runner->task()->get_task_msg_q_ptr());
    // The types differ, so both are compared as plain addresses. Handing over the task in place of
    // its queue would fail here.
    EXPECT_NE(static_cast<void*>(queue), static_cast<void*>(runner->task()));
    runText("record [info exists pqueue]\n");
    EXPECT_EQ(recorded(), std::vector<std::string>{"0"});
}

TEST_F(TclTaskTest, MissingFileStillEndsWithCleanupAndReport)
{
    // The first script defines the procedure, and it is called when that run ends. It stays
    // defined for the second run, whose file does not exist, so "cleaned" appears twice.
    runText("proc cleanup {} {record cleaned}\n");
    runScript("/RamDisk0/none.tcl");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"cleaned", "cleaned"})) << "after each of the two runs";
    EXPECT_NE(console.text().find("couldn't read file \"/RamDisk0/none.tcl\""), std::string::npos) << console.text();
}

TEST_F(TclTaskTest, ScriptNamesKeepAtMost99Characters)
{
    const std::string folder = "/RamDisk0/";
    // The folder takes 10 characters and the ending 4, which leaves 85 for the letters and 99 in
    // total.
    const std::string longest = folder + std::string(99 - folder.size() - 4, 'n') + ".tcl";
    ASSERT_EQ(longest.size(), 99u);
    writeSensorFile(longest.c_str(), "record $scriptname\n");
    runScript(longest);
    EXPECT_EQ(recorded(), std::vector<std::string>{longest});
    // This name has 102 characters and no file of its own. Cut to 99 it is the file written above,
    // so the same script runs again and records the short name.
    runScript(longest + "xyz");
    EXPECT_EQ(recorded(), (std::vector<std::string>{longest, longest})) << "a longer name is cut to 99 characters";
}

TEST_F(TclTaskTest, MessagesOutsideItsTableRaise407AndShortOnes406)
{
    // The default message and message 1147 are the two that this task does not handle, giving 407
    // twice. The two raw bytes are too short to be a message and give 406. They are sent through
    // the queue itself, since putQueue takes a message object.
    ASSERT_EQ(runner->task()->putQueue(new CMF_Command_VAR()), 0);
    ASSERT_EQ(runner->task()->putQueue(new CMF_Command_VAR(1147)), 0);
    const unsigned char twoBytes[2] = {0, 1};
    ASSERT_EQ(runner->task()->get_task_msg_q_ptr()->send(twoBytes, sizeof twoBytes), 0);
    // The errors are read only after the task has handled all three messages, and they are
    // expected in the order of sending.
    sync();
    EXPECT_EQ(raisedErrors(), (std::vector<int32_t>{407, 407, 406}));
}

TEST_F(TclTaskTest, EndOfScriptWithoutAManagerIsReportedOnTheConsole)
{
    // With the manager's place emptied, no 1147 can reach its recorder. The test therefore starts
    // the script directly and waits for the console text, as runScript would wait in vain.
    TaskList::Instance()->SetTask(TASK_INSPMGR, nullptr);
    writeSensorFile("/RamDisk0/Inspect.tcl", "record ran\n");
    runner->run("/RamDisk0/Inspect.tcl");
    ASSERT_TRUE(ktest::eventually([&] { return console.text().find("end of script not reported") != std::string::npos; }));
    EXPECT_EQ(recorded(), std::vector<std::string>{"ran"});
}

}  // namespace lmsx::tcl_task_test
