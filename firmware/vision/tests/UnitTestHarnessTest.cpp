/*
 * Runs the UnitTest and UnitTestSuite classes from googletest and compares their return values,
 * counts and exact console text with expected ones. Small test functions with known behaviour are
 * registered with them: some return a fixed verdict, others log a line or take and free blocks in
 * the system partition. Those that touch memory note the measured change in gLastLeak, from which
 * the tests build the byte counts they expect in the harness's report. A ConsoleCapture has to
 * exist before the call whose output is wanted. The fixture zeroes the counters first, then frees
 * leftover blocks and puts the static verbosity back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vision/Utility/UnitTest.h"
#include "vision/Utility/UnitTestSuite.h"
#include "vxworks/console.h"
#include "vxworks/memPartLib.h"

namespace lmsx {
namespace {

const std::string kSeparator = std::string(70, '-') + "\n";

// Blocks the test functions leave allocated in the system partition; freed
// after each case so that the partition ends as it started.
std::vector<void*> gLeaked;
// Change in free memory measured around the latest allocation or release, in bytes. It is larger
// than the size requested, so tests compare reports with this value and not with 64 or 256.
unsigned gLastLeak = 0;
// Calls made to the test functions that count themselves; leaksOnFirstRunOnly also decides by it
// whether to allocate.
int gRuns = 0;

// Takes the free memory before and after the allocation, so that gLastLeak holds the real cost of
// the block. Anything the list itself takes from the partition while growing falls between the two
// readings as well.
void leakBlock(unsigned bytes)
{
    const unsigned before = getFreeMemory();
    gLeaked.push_back(memPartAlloc(memSysPartId, bytes));
    gLastLeak = before - getFreeMemory();
}

bool passes() { return true; }

bool failsWithMessage()
{
    // This overload only gets the message; the verdict reaches the harness through the return
    // value.
    UnitTest::fail("bad value");
    return false;
}

bool logsAndPasses()
{
    UnitTest::logMessage("value %d\n", 42);
    return true;
}

bool leaks()
{
    ++gRuns;
    leakBlock(64);
    return true;
}

bool leaksOnFirstRunOnly()
{
    // The old value is tested, so only the call that finds gRuns at 0 allocates. Without
    // resetCounters beforehand the function would not leak at all.
    if (gRuns++ == 0)
        leakBlock(64);
    return true;
}

bool failsFirstRun()
{
    ++gRuns;
    return false;
}

// Needs a block left by an earlier leakBlock call, and does nothing if there is none. The gain in
// free memory goes to gLastLeak, replacing the cost noted when the block was taken.
bool freesEarlierBlock()
{
    if (!gLeaked.empty()) {
        const unsigned before = getFreeMemory();
        memPartFree(memSysPartId, static_cast<char*>(gLeaked.back()));
        // The entry has to go together with the block, or freeLeaks would free it a second time.
        gLeaked.pop_back();
        gLastLeak = getFreeMemory() - before;
    }
    return true;
}

void resetCounters()
{
    gRuns = 0;
    gLastLeak = 0;
}

void freeLeaks()
{
    for (void* block : gLeaked)
        memPartFree(memSysPartId, static_cast<char*>(block));
    // Emptying the list lets freeLeaks run again, as it does in TearDown after a test has already
    // called it, without freeing a block twice.
    gLeaked.clear();
}

class UnitTestHarness : public testing::Test {
protected:
    void SetUp() override
    {
        savedVerbosity_ = UnitTest::ourCurrentVerbosity;
        resetCounters();
    }
    void TearDown() override
    {
        // googletest calls TearDown even when an ASSERT has ended the test body early, so blocks
        // of an interrupted case are freed here too.
        freeLeaks();
        // Several tests assign the static verbosity directly; without this line their level would
        // carry over into the next test.
        UnitTest::ourCurrentVerbosity = savedVerbosity_;
    }

private:
    int savedVerbosity_ = 0;
};

struct SingleRun {
    bool passed;
    int count;
    int failures;
    std::string text;
};

// One test class with one test function, run and captured.
SingleRun runSingle(const char* name, UnitTest::TestFunction function,
                    UnitTestMemoryValidationModel model, UnitTestVerbosity verbosity)
{
    UnitTest test("Single");
    test.registerTest(function, name, model);
    // The counts start at -1, a value no run can produce, so a runTests that left them unset would
    // fail the comparisons.
    SingleRun run{false, -1, -1, ""};
    ConsoleCapture capture;
    run.passed = test.runTests(run.count, run.failures, verbosity);
    run.text = capture.text();
    return run;
}

// Builds a class whose first function passes and whose second fails, which gives "1 of 2" in the
// summaries. The caller receives a new object and hands it to a suite, which deletes it. With
// withMessage the passing function also logs a line.
UnitTest* geometryClass(bool withMessage)
{
    auto* test = new UnitTest("Geometry");
    test->registerTest(withMessage ? logsAndPasses : passes, "passes", VALIDATE_MEMORY);
    // Registered without memory validation, so no memory line mixes with the failure text.
    test->registerTest(failsWithMessage, "fails", NO_MEMORY_VALIDATION);
    return test;
}

TEST_F(UnitTestHarness, SuiteOutputAtEachVerbosity)
{
    struct Case {
        UnitTestVerbosity verbosity;
        std::string expected;
    };
    // One class with two functions is run at five levels. Quiet prints failures alone and has to
    // name the function, while the other levels print progress or headings as well. The "1 of 2
    // tests" in the summary counts functions, since only one class is registered. At messages
    // level the logged line pushes the verdict of 'passes' onto a line of its own.
    const Case cases[] = {
        {VERBOSITY_QUIET,
         "FAILED: 'bad value'\n"
         "Failure in function 'fails'\n"
         "1 failures in 'Geometry'\n"},
        {VERBOSITY_PROGRESS,
         "Running UnitTestSuite 'Suite'\n"
         "|+\nFAILED: 'bad value'\n"
         "1 failures in 'Geometry'\n"
         "|\n"
         "1 of 2 tests OK.\n\n\n"},
        {VERBOSITY_CLASSES, kSeparator + "Running UnitTestSuite 'Suite'\n"
                                         "Class 'Geometry' \n    FAILED: 'bad value'\n"
                                         "1 of 2 tests OK.\n" +
                                kSeparator + "\n\n"},
        {VERBOSITY_FUNCTIONS, kSeparator + "Running UnitTestSuite 'Suite'\n"
                                           "Class 'Geometry'\n"
                                           "    function 'passes': OK (Memory validation OK)\n"
                                           "    function 'fails': \n        FAILED: 'bad value'\n"
                                           "1 of 2 tests OK.\n" +
                                  kSeparator + "\n\n"},
        {VERBOSITY_MESSAGES, kSeparator + "Running UnitTestSuite 'Suite'\n"
                                          "Class 'Geometry'\n"
                                          "    function 'passes': \n"
                                          "        value 42\n"
                                          "        OK (Memory validation OK)\n"
                                          "    function 'fails': \n        FAILED: 'bad value'\n"
                                          "1 of 2 tests OK.\n" +
                                 kSeparator + "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbosity);
        UnitTestSuite suite("Suite", c.verbosity);
        // A new class object is needed for each case because the suite deletes it when the loop
        // body ends.
        suite.registerTest(geometryClass(true));
        ConsoleCapture capture;
        EXPECT_FALSE(suite.runAllTests());
        EXPECT_EQ(c.expected, capture.text());
    }
}

TEST_F(UnitTestHarness, PassingSuites)
{
    struct Case {
        UnitTestVerbosity verbosity;
        std::string expected;
    };
    // On the progress line a bar opens each class, a plus marks each passing function and a last
    // bar closes it: two classes with one function each give "|+|+|".
    const Case cases[] = {
        {VERBOSITY_QUIET, ""},
        {VERBOSITY_PROGRESS, "Running UnitTestSuite 'S'\n|+|+|\n2 of 2 tests OK.\n\n\n"},
        // At class level a passing class ends its line itself.
        {VERBOSITY_CLASSES, kSeparator + "Running UnitTestSuite 'S'\nClass 'A' \nClass 'B' \n"
                                         "2 of 2 tests OK.\n" +
                                kSeparator + "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbosity);
        UnitTestSuite suite("S", c.verbosity);
        for (const char* name : {"A", "B"}) {
            auto* test = new UnitTest(name);
            test->registerTest(passes, "p", VALIDATE_MEMORY);
            suite.registerTest(test);
        }
        ConsoleCapture capture;
        EXPECT_TRUE(suite.runAllTests());
        EXPECT_EQ(c.expected, capture.text());
    }

    // An empty suite counts as a success, yet says so on the console even at the quiet level.
    UnitTestSuite empty("Empty", VERBOSITY_QUIET);
    ConsoleCapture capture;
    EXPECT_TRUE(empty.runAllTests());
    EXPECT_EQ("UnitTest Suite is empty\n", capture.text());
}

TEST_F(UnitTestHarness, MemoryValidationModels)
{
    struct Case {
        const char* name;
        UnitTest::TestFunction function;
        UnitTestMemoryValidationModel model;
        bool passed;
        int runs;
        const char* report;  // the memory line, or "" for none
    };
    // A leak is reported but does not fail the function, so the leaking cases still expect passed
    // to be true. With validation on the second run, the first run may allocate lasting memory
    // without a report; only what the second run loses counts. A failed first run ends the matter,
    // hence one run and no memory line.
    const Case cases[] = {
        {"leak measured", leaks, VALIDATE_MEMORY, true, 1, "fewer"},
        {"leak on the first run only", leaksOnFirstRunOnly, VALIDATE_MEMORY_ON_SECOND_RUN, true, 2,
         ""},
        {"leak on every run", leaks, VALIDATE_MEMORY_ON_SECOND_RUN, true, 2, "fewer"},
        {"first run fails: no second run", failsFirstRun, VALIDATE_MEMORY_ON_SECOND_RUN, false, 1,
         ""},
        {"not measured", leaks, NO_MEMORY_VALIDATION, true, 1, ""},
        {"any other model: not measured", leaks, static_cast<UnitTestMemoryValidationModel>(9),
         true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs gRuns at 0, both for the run count checked below and for
        // leaksOnFirstRunOnly to leak on its first call.
        resetCounters();
        const SingleRun run = runSingle("f", c.function, c.model, VERBOSITY_QUIET);
        EXPECT_EQ(c.passed, run.passed);
        // The function counts once even when it was run twice.
        EXPECT_EQ(1, run.count);
        EXPECT_EQ(c.passed ? 0 : 1, run.failures);
        EXPECT_EQ(c.runs, gRuns);
        std::string expected = c.passed ? "" : "Failure in function 'f'\n";
        // "fewer" is a marker, not the expected text. The full report is put together here because
        // its byte count is known only after the run. After two leaking runs gLastLeak holds the
        // second loss alone, so a report that added both up would not match.
        if (std::string(c.report) == "fewer") {
            ASSERT_GT(gLastLeak, 64u);
            expected = "Apparent memory leak in otherwise successful function 'f'\n" +
                       std::to_string(gLastLeak) + " fewer bytes were free after the test\n";
        }
        EXPECT_EQ(expected, run.text);
        freeLeaks();
    }
}

TEST_F(UnitTestHarness, MoreFreeMemoryIsAnAnomaly)
{
    // The block must exist before runSingle starts; allocated inside the measured function, it
    // would cancel out its own release.
    leakBlock(256);
    const SingleRun run =
        runSingle("frees", freesEarlierBlock, VALIDATE_MEMORY, VERBOSITY_FUNCTIONS);
    EXPECT_TRUE(run.passed);
    ASSERT_GT(gLastLeak, 256u);
    // A gain in memory leaves the verdict at OK, without the "(Memory validation OK)" suffix, and
    // adds a separate anomaly line.
    EXPECT_EQ("    function 'frees': OK\n"
              "Memory anomaly in otherwise successful function 'frees'\n" +
                  std::to_string(gLastLeak) + " more bytes were free after the test\n",
              run.text);
}

TEST_F(UnitTestHarness, SecondRunValidationAtFunctionLevel)
{
    // The function runs twice but prints one line. The first run loses a block, the second loses
    // nothing, so validation succeeds.
    const SingleRun run = runSingle("warms", leaksOnFirstRunOnly, VALIDATE_MEMORY_ON_SECOND_RUN,
                                    VERBOSITY_FUNCTIONS);
    EXPECT_TRUE(run.passed);
    EXPECT_EQ("    function 'warms': OK (Memory validation OK)\n", run.text);
}

TEST_F(UnitTestHarness, RunTestsRestoresTheVerbosity)
{
    // Set to a level other than the one passed to runTests, so that a level left behind by the run
    // would show.
    UnitTest::ourCurrentVerbosity = VERBOSITY_CLASSES;
    // Nothing is logged by this function, so even at messages level its verdict stays on the line
    // of its name.
    const SingleRun run = runSingle("p", passes, NO_MEMORY_VALIDATION, VERBOSITY_MESSAGES);
    EXPECT_EQ("    function 'p': OK\n", run.text);
    EXPECT_EQ(VERBOSITY_CLASSES, UnitTest::ourCurrentVerbosity);
    // Below messages level nothing is logged.
    ConsoleCapture capture;
    UnitTest::logMessage("hidden %d\n", 1);
    EXPECT_EQ("", capture.text());
}

TEST_F(UnitTestHarness, FailIndentsByVerbosity)
{
    // Only level 0 starts without a line break. The indent is four spaces at level 2 and eight at
    // levels 3 and 4.
    const std::pair<int, const char*> cases[] = {
        {0, "FAILED: 'x'\n"},
        {1, "\nFAILED: 'x'\n"},
        {2, "\n    FAILED: 'x'\n"},
        {3, "\n        FAILED: 'x'\n"},
        {4, "\n        FAILED: 'x'\n"},
    };
    for (const auto& [verbosity, expected] : cases) {
        UnitTest::ourCurrentVerbosity = verbosity;
        ConsoleCapture capture;
        bool ok = true;
        // Unlike the overload with a message alone, this one also clears the caller's flag.
        UnitTest::fail(ok, "x");
        EXPECT_FALSE(ok);
        EXPECT_EQ(expected, capture.text()) << verbosity;
    }
}

TEST_F(UnitTestHarness, AssertionsReportBothValues)
{
    // At the quiet level the message comes without a leading line break or indent, which the
    // comparison below relies on.
    UnitTest::ourCurrentVerbosity = VERBOSITY_QUIET;
    struct Case {
        const char* name;
        bool (*check)(bool& ok);
        const char* message;  // nullptr: the check holds
    };
    using U = UnitTest;
    // The literal suffixes pick the overload, and the type named in the message shows which one
    // ran. Floats print with eight decimals, so 1.05f appears as 1.04999995. A difference equal to
    // the tolerance still holds: 1.0 and 1.5 with 0.5 are exact in binary, so rounding plays no
    // part.
    const Case cases[] = {
        {"int", [](bool& ok) { return U::assertEquality(1, 2, ok, "d"); },
         "signed int values (1) and (2) are not equal: d"},
        {"unsigned", [](bool& ok) { return U::assertEquality(3u, 4u, ok, "d"); },
         "unsigned int values (3) and (4) are not equal: d"},
        {"long", [](bool& ok) { return U::assertEquality(-5L, 6L, ok, "d"); },
         "signed long values (-5) and (6) are not equal: d"},
        {"unsigned long", [](bool& ok) { return U::assertEquality(7UL, 8UL, ok, "d"); },
         "unsigned long values (7) and (8) are not equal: d"},
        {"bool", [](bool& ok) { return U::assertEquality(true, false, ok, "d"); },
         "boolean values (1) and (0) are not equal: d"},
        {"strings", [](bool& ok) { return U::assertEquality("ab", "ac", ok, "d"); },
         "const char* strings 'ab' and 'ac' are not equal: d"},
        {"float outside", [](bool& ok) { return U::assertEquality(1.0f, 1.05f, 0.01f, ok, "d"); },
         "float values (1.00000000) and (1.04999995) are not equal within a tolerance of "
         "0.010000: d"},
        {"double outside", [](bool& ok) { return U::assertEquality(1.0, 2.0, 0.5, ok, "d"); },
         "double precision float values (1.000000) and (2.000000) are not equal within a "
         "tolerance of 0.500000: d"},
        {"assertion", [](bool& ok) { return U::testAssertion(false, ok, "must hold"); },
         "must hold"},
        {"float within", [](bool& ok) { return U::assertEquality(1.0f, 1.05f, 0.1f, ok, "d"); },
         nullptr},
        {"double at the tolerance",
         [](bool& ok) { return U::assertEquality(1.0, 1.5, 0.5, ok, "d"); }, nullptr},
        {"equal strings", [](bool& ok) { return U::assertEquality("ab", "ab", ok, "d"); },
         nullptr},
        {"equal ints", [](bool& ok) { return U::assertEquality(9, 9, ok, "d"); }, nullptr},
        {"true assertion", [](bool& ok) { return U::testAssertion(true, ok, "d"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        ConsoleCapture capture;
        const bool held = c.check(ok);
        // The result is reported twice, as return value and through ok, and both must agree. A
        // check that holds prints nothing.
        EXPECT_EQ(c.message == nullptr, held);
        EXPECT_EQ(c.message == nullptr, ok);
        EXPECT_EQ(c.message ? "FAILED: '" + std::string(c.message) + "'\n" : "", capture.text());
    }
}

TEST_F(UnitTestHarness, LongMessagesAreCutExceptForStrings)
{
    UnitTest::ourCurrentVerbosity = VERBOSITY_QUIET;
    const std::string description(600, 'z');
    bool ok = true;
    {
        ConsoleCapture capture;
        UnitTest::assertEquality(1, 2, ok, description.c_str());
        const std::string prefix = "signed int values (1) and (2) are not equal: ";
        // The prefix has 45 characters, so the whole message would have 645. The cut at 511 leaves
        // 466 of the 600 letters, and the closing quote and line break still follow.
        EXPECT_EQ("FAILED: '" + (prefix + description).substr(0, 511) + "'\n", capture.text());
    }
    {
        // The two strings alone make 1400 characters, far past the cut seen above, and must appear
        // whole.
        const std::string a(700, 'a');
        const std::string b(700, 'b');
        ConsoleCapture capture;
        UnitTest::assertEquality(a.c_str(), b.c_str(), ok, "d");
        EXPECT_EQ("FAILED: 'const char* strings '" + a + "' and '" + b + "' are not equal: d'\n",
                  capture.text());
    }
}

TEST_F(UnitTestHarness, MenuNumbersAreAlignedToTheClassCount)
{
    struct Case {
        int classes;
        const char* first;
        const char* last;
    };
    // The column is as wide as the highest number, which is one less than the class count: 10
    // classes end at 9 and need one digit, 11 end at 10 and need two. Two spaces come before the
    // column.
    const Case cases[] = {
        {3, "  0: C0\n", "  2: C2\n"},
        {10, "  0: C0\n", "  9: C9\n"},
        {11, "   0: C0\n", "  10: C10\n"},
        {100, "   0: C0\n", "  99: C99\n"},
        {101, "    0: C0\n", "  100: C100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classes);
        // The names are complete before any c_str() is taken, since growing the vector could move
        // them, and they are declared before the suite so that they outlive its test objects.
        std::vector<std::string> names;
        for (int i = 0; i < c.classes; ++i)
            names.push_back(std::string("C").append(std::to_string(i)));
        UnitTestSuite suite("Menu", VERBOSITY_QUIET);
        for (const std::string& name : names)
            suite.registerTest(new UnitTest(name.c_str()));
        ConsoleCapture capture;
        suite.printTestMenu();
        const std::string text = capture.text();
        EXPECT_EQ(0u, text.find(c.first));
        // The last position of the line must be exactly its own length before the end, so nothing
        // may follow it.
        EXPECT_EQ(text.size() - std::string(c.last).size(), text.rfind(c.last));
    }
}

TEST_F(UnitTestHarness, RunNthTest)
{
    UnitTestSuite suite("Nth", VERBOSITY_QUIET);
    suite.registerTest(geometryClass(false));
    auto* other = new UnitTest("Other");
    other->registerTest(passes, "p", NO_MEMORY_VALIDATION);
    suite.registerTest(other);
    suite.registerTest(nullptr);  // ignored: numbering is unchanged

    {
        ConsoleCapture capture;
        // Two classes have the numbers 0 and 1. Had the null pointer taken a place, 2 would be
        // valid.
        EXPECT_FALSE(suite.runNthTest(2));
        EXPECT_EQ("2 is not a valid test number\n", capture.text());
    }
    {
        ConsoleCapture capture;
        // The suite is quiet, yet a single chosen class reports each of its functions by name.
        EXPECT_TRUE(suite.runNthTest(1));
        EXPECT_EQ(kSeparator + "Running test number 1: 'Other'\n    function 'p': OK\n" +
                      "1 of 1 test methods OK.\n" + kSeparator + "\n\n",
                  capture.text());
    }
    {
        ConsoleCapture capture;
        EXPECT_FALSE(suite.runNthTest(0));
        EXPECT_EQ(kSeparator + "Running test number 0: 'Geometry'\n" +
                      "    function 'passes': OK (Memory validation OK)\n" +
                      "    function 'fails': \n        FAILED: 'bad value'\n" +
                      "1 of 2 test methods OK.\n" + kSeparator + "\n\n",
                  capture.text());
    }
}

// Adds to a counter of the caller when destroyed; the counter is held by reference and must
// outlive the object.
class CountedTest : public UnitTest {
public:
    explicit CountedTest(int& destroyed) : UnitTest("Counted"), destroyed_(destroyed) {}
    ~CountedTest() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST_F(UnitTestHarness, SuiteOwnsItsClasses)
{
    int destroyed = 0;
    {
        UnitTestSuite suite("Owner", VERBOSITY_QUIET);
        suite.registerTest(new CountedTest(destroyed));
        suite.registerTest(new CountedTest(destroyed));
    }
    // Read after the inner block has destroyed the suite. Exactly 2 means that each object was
    // deleted once.
    EXPECT_EQ(2, destroyed);
}

}  // namespace
}  // namespace lmsx
