// The package "tool": its commands, the shim table and the house-keeping
// commands, through the real interpreter.
#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <string>

#include "bindings/IterationPreamble.h"
#include "bindings/tests/BindTestSupport.h"
#include "inspection/TclTask.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace {

using bindtest::PackageInterp;
using bindtest::recorded;
using bindtest::RecordingShim;
using namespace lmsx;

// Runs scripts against the tool package and checks code, result and shim table after each. A type
// command such as avggray makes a shim and a command of the same name; calling that command
// reaches the shim, and cleanup removes both. Recording shims take the place of two bindings, so
// the tests can count live shims and their runs. The table, the script name and the queue are
// reached through free functions, which is why some tests put back what they changed. The last
// tests take the table's semaphore, once from competing tasks.
class ToolPackageTest : public ::testing::Test {
protected:
    // Declared before the interpreter, so it is built first and destroyed last: the recording
    // makers are in place for the interpreter's whole life.
    bindtest::RecordingMakers makers{{TT_AVGGRAY, TT_BLOB}};
    PackageInterp interp;
};

TEST_F(ToolPackageTest, ProvidesTheToolPackageWithItsCommands)
{
    std::string version;
    EXPECT_EQ(interp.eval("package present tool", &version), TCL_OK);
    EXPECT_EQ(version, "1.0");
    for (const char* word : {"geo", "barcode", "pattern", "avggray", "blob", "focus", "trigger", "camera", "measure",
                             "coordinate", "test", "inspmgr", "locate", "edge", "object", "comm", "math", "colormatch",
                             "averagecolor", "bead", "ocr", "str", "profile_circle", "profile_line", "qset",
                             "scriptset", "spawn", "cleanup", "regression"}) {
        // Tcl answers TCL_OK whether or not the command exists; only the result tells, being the
        // name itself or empty.
        EXPECT_EQ(interp.eval(std::string("info commands ") + word), TCL_OK);
        EXPECT_EQ(interp.result(), word);
    }
    for (const char* word : {"template", "illadj", "fov_obsolete"}) {
        EXPECT_EQ(interp.eval(std::string("info commands ") + word), TCL_OK);
        EXPECT_EQ(interp.result(), "") << word;
    }
}

struct CreateCase {
    const char* script;
    int code;
    const char* result;
    int live;  // shims alive afterwards
};

TEST_F(ToolPackageTest, TypeCommandsCreateInstancesOrFailWithTclErrors)
{
    // The count includes the command word, so a type command takes two or three words. A refused
    // name leaves no shim behind, but a refused parameter list still leaves one alive.
    const CreateCase cases[] = {
        {"avggray g1", TCL_OK, "g1", 1},
        {"blob b1 {param_threshold 40}", TCL_OK, "b1", 1},
        {"avggray", TCL_ERROR, "wrong # args: should be \"avggray option ?arg ...?\"", 0},
        {"avggray g1 {} extra", TCL_ERROR, "wrong # args: should be \"avggray option ?arg ...?\"", 0},
        {"avggray g1 {param_x reject}", TCL_OK, "g1", 1},
        {"avggray {}", TCL_ERROR, "empty tool name", 0},
        {"avggray a::b", TCL_ERROR, "tool name \"a::b\" may not name a namespace", 0},
        {"avggray set", TCL_ERROR, "tool name \"set\" is a Tcl command", 0},
        {"avggray cleanup", TCL_ERROR, "tool name \"cleanup\" is a Tcl command", 0},
        {"avggray blob", TCL_ERROR, "tool name \"blob\" is a Tcl command", 0},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string result;
        EXPECT_EQ(interp.eval(c.script, &result), c.code);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(RecordingShim::live(), c.live);
        // Run after every case because g1 comes up more than once and the live count has to start
        // from 0. The error code is its normal answer.
        EXPECT_EQ(interp.eval("cleanup"), TCL_ERROR);
        EXPECT_EQ(RecordingShim::live(), 0);
    }
}

TEST_F(ToolPackageTest, ParameterListReachesCreateShimOnlyWhenGiven)
{
    ASSERT_EQ(interp.eval("avggray plain"), TCL_OK);
    ASSERT_EQ(interp.eval("avggray listed {param_region {rectangle 1 2 3 4 0 0 0}}"), TCL_OK);
    ASSERT_NE(recorded("plain"), nullptr);
    EXPECT_EQ(recorded("plain")->parameters, "");
    ASSERT_NE(recorded("listed"), nullptr);
    // Tcl strips the outer braces of the word, while the inner ones stay, so the region is still
    // one value of the list.
    EXPECT_EQ(recorded("listed")->parameters, "param_region {rectangle 1 2 3 4 0 0 0}");
    EXPECT_EQ(recorded("listed")->GetType(), TT_AVGGRAY);
}

TEST_F(ToolPackageTest, ClashingNamesLeaveTheTclCommandWorking)
{
    // The name is refused before a command is made; otherwise the instance would replace Tcl's own
    // set for the rest of the script.
    EXPECT_EQ(interp.eval("avggray set"), TCL_ERROR);
    std::string result;
    EXPECT_EQ(interp.eval("set x 5", &result), TCL_OK);
    EXPECT_EQ(result, "5");
    EXPECT_EQ(interp.eval("avggray if"), TCL_ERROR);
    EXPECT_EQ(interp.eval("if {1} {set y 2}", &result), TCL_OK);
    EXPECT_EQ(result, "2");
}

TEST_F(ToolPackageTest, DuplicateNameIsRefusedAndTheFirstShimStays)
{
    ASSERT_EQ(interp.eval("avggray dup"), TCL_OK);
    RecordingShim* first = recorded("dup");
    std::string result;
    // The name is taken across tool types: a blob may not reuse the name of an avggray.
    EXPECT_EQ(interp.eval("blob dup {param_threshold 3}", &result), TCL_ERROR);
    EXPECT_EQ(result, "tool name \"dup\" is already in use");
    EXPECT_EQ(RecordingShim::live(), 1);
    EXPECT_EQ(recorded("dup"), first);
    EXPECT_EQ(interp.eval("dup"), TCL_OK);
    // The command dup still leads to the first shim, so the refused creation did not rebind it.
    EXPECT_EQ(first->runs, 1);
    // Deletes the shim that first points to, so the pointer must not be used from here on.
    EXPECT_EQ(interp.eval("cleanup"), TCL_ERROR);
    EXPECT_EQ(RecordingShim::live(), 0);
}

// A stored inspection whose list a binding refuses still loads: the
// instance is kept and runs, and the binding's reason reaches the console.
TEST_F(ToolPackageTest, RefusedParameterListKeepsTheInstanceAndWarns)
{
    ConsoleCapture console;
    std::string result;
    // The script sees success and the instance name; the refusal is not in the result.
    EXPECT_EQ(interp.eval("avggray g1 {param_x reject}", &result), TCL_OK);
    EXPECT_EQ(result, "g1");
    EXPECT_NE(console.text().find("rejected by the binding"), std::string::npos) << console.text();
    ASSERT_NE(recorded("g1"), nullptr);
    EXPECT_EQ(interp.eval("g1"), TCL_OK);
    EXPECT_EQ(recorded("g1")->runs, 1);
}

TEST_F(ToolPackageTest, HelpNameCreatesNothing)
{
    ConsoleCapture console;
    std::string result;
    // The help word is answered with TCL_OK, so the script goes on, and neither a shim nor a
    // command named /? comes into being.
    EXPECT_EQ(interp.eval("avggray /?", &result), TCL_OK);
    EXPECT_EQ(console.text(), "Error - tcl tool called with \"/?\" \n");
    EXPECT_EQ(RecordingShim::live(), 0);
    EXPECT_EQ(interp.eval("info commands /?", &result), TCL_OK);
    EXPECT_EQ(result, "");
}

TEST_F(ToolPackageTest, NameLengthLimitIs255Characters)
{
    // 255 is the last length accepted and the whole name is kept; one more character is refused
    // rather than cut off.
    const std::string longest(255, 'n');
    EXPECT_EQ(interp.eval("avggray " + longest), TCL_OK);
    ASSERT_NE(recorded(longest.c_str()), nullptr);
    EXPECT_STREQ(recorded(longest.c_str())->GetName(), longest.c_str());
    std::string result;
    EXPECT_EQ(interp.eval("avggray " + std::string(256, 'n'), &result), TCL_ERROR);
    EXPECT_EQ(result, "tool name longer than 255 characters");
    // The one shim alive is the one with the longest name.
    EXPECT_EQ(RecordingShim::live(), 1);
}

TEST_F(ToolPackageTest, TypeWithoutBindingFails)
{
    // Registering hands back the maker that was there before. A null maker leaves the type without
    // a binding until the saved one is put back at the end.
    const ShimMaker saved = registerShimMaker(TT_BEAD, nullptr);
    std::string result;
    EXPECT_EQ(interp.eval("bead b", &result), TCL_ERROR);
    EXPECT_EQ(result, "no binding for tool type \"bead\"");
    // A word without a binding at all, reachable only through rename.
    EXPECT_EQ(interp.eval("rename avggray template; template t", &result), TCL_ERROR);
    EXPECT_EQ(result, "no binding for tool type \"template\"");
    EXPECT_EQ(interp.eval("rename template avggray"), TCL_OK);
    EXPECT_EQ(RecordingShim::live(), 0);
    registerShimMaker(TT_BEAD, saved);
}

struct AccessCase {
    const char* script;
    int code;
    const char* result;
};

TEST_F(ToolPackageTest, InstanceCommandsReachTheirShimAndPassItsCodeOn)
{
    ASSERT_EQ(interp.eval("avggray tool"), TCL_OK);
    // The cases share one shim and depend on their order: the second stores 17, and the third and
    // fourth read it back, the fourth through the global namespace.
    const AccessCase cases[] = {
        {"tool", TCL_OK, "1"},
        {"tool param_x 17", TCL_OK, "17"},
        {"tool param_x", TCL_OK, "17"},
        {"::tool param_x", TCL_OK, "17"},
        {"tool a b c", TCL_ERROR, "wrong # args: should be \"tool ?key? ?value?\""},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string result;
        EXPECT_EQ(interp.eval(c.script, &result), c.code);
        EXPECT_EQ(result, c.result);
    }
    // The call with too many words counts as well: it reached the shim, which refused it itself.
    EXPECT_EQ(recorded("tool")->runs, 5);
}

TEST_F(ToolPackageTest, CleanupDeletesShimsAndTheirCommands)
{
    ASSERT_EQ(interp.eval("avggray one; blob two {param_a 1}"), TCL_OK);
    // The preamble is a single instance outside the interpreter, so cleanup has to empty it too,
    // along with its note of a test tool.
    IterationPreamble::getInstance()->AddEthernetTool(nullptr, TT_TEST);
    std::string result;
    EXPECT_EQ(interp.eval("cleanup", &result), TCL_ERROR);
    // The error code comes without a message, so a caller cannot tell from the result that
    // anything failed.
    EXPECT_EQ(result, "");
    EXPECT_EQ(RecordingShim::live(), 0);
    EXPECT_EQ(FindShim(shimTable(), "one"), nullptr);
    EXPECT_TRUE(IterationPreamble::getInstance()->tools().empty());
    EXPECT_FALSE(IterationPreamble::getInstance()->testToolRegistered());
    EXPECT_EQ(interp.eval("info commands one", &result), TCL_OK);
    EXPECT_EQ(result, "");
    // The command has to go together with its shim, or a later call would reach a deleted object.
    EXPECT_EQ(interp.eval("two", &result), TCL_ERROR);
    EXPECT_EQ(result, "invalid command name \"two\"");
    // The next script may use the names again; an empty table cleans up too.
    EXPECT_EQ(interp.eval("avggray one", &result), TCL_OK);
    EXPECT_EQ(interp.eval("cleanup", &result), TCL_ERROR);
    // The cleanup before has already emptied the table, so this one finds nothing to delete and
    // answers the same.
    EXPECT_EQ(interp.eval("cleanup", &result), TCL_ERROR);
    EXPECT_EQ(RecordingShim::live(), 0);
}

TEST_F(ToolPackageTest, LookupByNameReportsUnknownNames)
{
    ASSERT_EQ(interp.eval("avggray known"), TCL_OK);
    // Clears the name that the creation left as the result, so the empty result below shows that a
    // successful lookup writes nothing.
    Tcl_ResetResult(interp.get());
    EXPECT_EQ(GetShimPtr(shimTable(), interp.get(), "known"), FindShim(shimTable(), "known"));
    EXPECT_EQ(interp.result(), "");
    // Both lookups return null for an unknown name, but this one also leaves a message in the
    // interpreter.
    EXPECT_EQ(GetShimPtr(shimTable(), interp.get(), "missing"), nullptr);
    EXPECT_EQ(interp.result(), "Unknown Pattern: missing");
    // A null name is answered with null, just like an unknown one.
    EXPECT_EQ(FindShim(shimTable(), nullptr), nullptr);
}

// qset, scriptset, cleanup and regression answer the error code even when
// they do their work; spawn answers OK.
TEST_F(ToolPackageTest, HouseKeepingCommandsDoTheirWorkAndAnswerTheErrorCode)
{
    ConsoleCapture console;
    std::string result;
    // The words after spawn are accepted without being looked at as commands.
    EXPECT_EQ(interp.eval("spawn anything at all", &result), TCL_OK);
    EXPECT_EQ(interp.eval("regression", &result), TCL_ERROR);
    EXPECT_EQ(result, "");
    EXPECT_EQ(console.text(),
              "Compilation of the regression system is turned off by the BUILD_REGRESSION_SYSTEM\n"
              "pre-preprocessor directive.  Enable it and recompile before running regression tests\n");

    // scriptset takes no argument; it picks the path up from this Tcl variable.
    ASSERT_EQ(interp.eval("set scriptname /RamDisk0/Inspect.tcl"), TCL_OK);
    EXPECT_EQ(interp.eval("scriptset", &result), TCL_ERROR);
    EXPECT_EQ(result, "");
    EXPECT_STREQ(toolScriptName(), "/RamDisk0/Inspect.tcl");

    // The queue comes as a pointer from the Tcl task; a script cannot set it.
    int queue = 0;
    // The variable is set to show that qset ignores it: the queue stays null.
    ASSERT_EQ(interp.eval("set pqueue 12345"), TCL_OK);
    EXPECT_EQ(interp.eval("qset", &result), TCL_ERROR);
    EXPECT_EQ(result, "");
    EXPECT_EQ(toolScriptQueue(), nullptr);
    // The null argument is the delete procedure: the interpreter does not own the queue and will
    // not free it.
    Tcl_SetAssocData(interp.get(), TclTask::kQueueAssocKey, nullptr, &queue);
    EXPECT_EQ(interp.eval("qset"), TCL_ERROR);
    // The address is only compared here, so nothing needs to be a real queue behind it.
    EXPECT_EQ(toolScriptQueue(), reinterpret_cast<CMF_MessageQueue*>(&queue));
    Tcl_DeleteAssocData(interp.get(), TclTask::kQueueAssocKey);
    // With the entry gone, qset resets the queue to null. Without this call the address of a local
    // variable would remain set after the test.
    EXPECT_EQ(interp.eval("qset"), TCL_ERROR);
    EXPECT_EQ(toolScriptQueue(), nullptr);
}

TEST_F(ToolPackageTest, ResultsAreNewObjectsEvenWhenTheOldOneIsShared)
{
    ASSERT_EQ(interp.eval("avggray shared"), TCL_OK);
    Tcl_Obj* held = Tcl_NewStringObj("held elsewhere", -1);
    // With this reference and the interpreter's own the object is shared, and Tcl does not allow a
    // shared object to be changed in place.
    Tcl_IncrRefCount(held);
    Tcl_SetObjResult(interp.get(), held);
    Tcl_Obj* word = Tcl_NewStringObj("shared", -1);
    // Tcl_EvalObjv expects its caller to hold a reference to each word for the length of the call.
    Tcl_IncrRefCount(word);
    EXPECT_EQ(Tcl_EvalObjv(interp.get(), 1, &word, 0), TCL_OK);
    EXPECT_EQ(interp.result(), "1");
    // The run set its result "1" in another object, so the text held here is unchanged.
    EXPECT_STREQ(Tcl_GetString(held), "held elsewhere");
    Tcl_DecrRefCount(word);
    Tcl_DecrRefCount(held);
}

TEST(HashSemShell, TakesAndGivesTheTable)
{
    PackageInterp interp;
    // Success is 1 here, unlike semTake, which answers OK, that is 0.
    EXPECT_EQ(HashSemTake(), 1);
    EXPECT_EQ(HashSemGive(), 1);
}

TEST(HashSemShell, GivesUpOnATableHeldElsewhere)
{
    PackageInterp interp;
    // Both semaphores start empty, so whoever takes one waits until the other side gives it.
    ktest::Sem held(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Sem release(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    std::atomic<int> answer{-1};
    std::atomic<bool> holderDone{false};
    // Declared after the semaphores and flags, so it is destroyed before them; the tasks refer to
    // them by reference.
    ktest::Tasks tasks;
    tasks.spawn([&] {
        semTake(shimTableSemaphore(), WAIT_FOREVER);
        // Given only once the table is taken, so the test goes on knowing that the table is held.
        semGive(held);
        semTake(release, WAIT_FOREVER);
        semGive(shimTableSemaphore());
        holderDone = true;
    });
    // Waits at most 20 seconds, as the clock rate is ticks per second, so a holder that never
    // starts fails the test instead of hanging it.
    ASSERT_EQ(semTake(held, 20 * sysClkRateGet()), OK);
    ConsoleCapture console;
    tasks.spawn([&] {
        const int taken = HashSemTake();
        // Gives back only what was taken; after a 0 the table still belongs to the other task.
        if (taken == 1) {
            HashSemGive();
        }
        // Stored last, so any value other than -1 also means that this task no longer holds the
        // table.
        answer = taken;
    });
    // The holder is not released before the answer is in, so HashSemTake has to stop waiting by
    // itself to get here.
    EXPECT_TRUE(ktest::eventually([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), 0);
    semGive(release);
    // Neither task may be deleted while it holds the table.
    EXPECT_TRUE(ktest::eventually([&] { return holderDone.load() && answer.load() != -1; }));
}

}  // namespace
