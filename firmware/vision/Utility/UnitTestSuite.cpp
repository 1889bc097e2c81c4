/*
 * Runs groups of unit test classes and reports the results on the console. The suite owns the
 * registered classes and keeps them in registration order, so a class's position is also the
 * number that the menu prints and that a single run takes. A full run adds up the test and failure
 * counts of each class and prints more or less according to the suite's verbosity; a single run
 * ignores that setting.
 */
#include "vision/Utility/UnitTestSuite.h"

#include "vxworks/console.h"

namespace lmsx {

namespace {

void printSeparator()
{
    conPrintf("----------------------------------------------------------------------\n");
}

}  // namespace

UnitTestSuite::UnitTestSuite(const char* name, UnitTestVerbosity verbosity)
    : myVerbosity(verbosity), myName(name != nullptr ? name : "")
{
}

UnitTestSuite::~UnitTestSuite() = default;

void UnitTestSuite::registerTest(UnitTest* test)
{
    if (test != nullptr)
        myTests.emplace_back(test);
}

bool UnitTestSuite::runAllTests()
{
    const int v = myVerbosity;
    if (myTests.empty()) {
        conPrintf("UnitTest Suite is empty\n");
        return true;
    }
    if (v > VERBOSITY_QUIET) {
        if (v > VERBOSITY_PROGRESS)
            printSeparator();
        conPrintf("Running UnitTestSuite '%s'\n", myName.c_str());
    }

    int total = 0;
    int totalFailures = 0;
    for (const std::unique_ptr<UnitTest>& test : myTests) {
        if (v == VERBOSITY_PROGRESS)
            conPrintf("|");
        else if (v == VERBOSITY_CLASSES)
            conPrintf("Class '%s' ", test->getName());
        else if (v > VERBOSITY_CLASSES)
            conPrintf("Class '%s'\n", test->getName());
        // Zeroed for each class, so that the failure line below gives this class's own count.
        int count = 0;
        int failures = 0;
        test->runTests(count, failures, myVerbosity);
        if ((v == VERBOSITY_QUIET || v == VERBOSITY_PROGRESS) && failures > 0)
            conPrintf("%d failures in '%s'\n", failures, test->getName());
        total += count;
        totalFailures += failures;
    }

    // Closes the row of bars: three classes without failures print "||||".
    if (v == VERBOSITY_PROGRESS)
        conPrintf("|");
    if (v == VERBOSITY_QUIET)
        return totalFailures == 0;
    if (v == VERBOSITY_PROGRESS)
        conPrintf("\n");
    conPrintf("%d of %d tests OK.\n", total - totalFailures, total);
    if (v > VERBOSITY_PROGRESS)
        printSeparator();
    conPrintf("\n\n");
    return totalFailures == 0;
}

void UnitTestSuite::printTestMenu()
{
    const size_t n = myTests.size();
    // Numbers are padded to the width of the largest one from 11 classes on.
    const int width = (n <= 10) ? 1 : (n <= 100) ? 2 : 3;
    for (size_t i = 0; i < n; ++i) {
        conPrintf("  %*d: ", width, static_cast<int>(i));
        conPrintf("%s\n", myTests[i]->getName());
    }
}

bool UnitTestSuite::runNthTest(unsigned n)
{
    // A negative number passed as n arrives as a huge unsigned value and fails this check; the
    // cast back to int then prints -1 as -1.
    if (n >= myTests.size()) {
        conPrintf("%d is not a valid test number\n", static_cast<int>(n));
        return false;
    }
    UnitTest& test = *myTests[n];
    printSeparator();
    conPrintf("Running test number %d: '%s'\n", static_cast<int>(n), test.getName());
    int count = 0;
    int failures = 0;
    // The result is what the class itself returns; the counts serve the printed line alone.
    const bool passed = test.runTests(count, failures, VERBOSITY_MESSAGES);
    conPrintf("%d of %d test methods OK.\n", count - failures, count);
    printSeparator();
    conPrintf("\n\n");
    return passed;
}

}  // namespace lmsx
