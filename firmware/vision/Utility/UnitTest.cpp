/*
 * Runs registered test functions one after another and prints their results in a form set by the
 * verbosity level. runTests puts its level into the shared ourCurrentVerbosity, so the static
 * logMessage and fail, called from inside a test, print to match, while runOnce calls the function
 * and samples free memory around it. A test's result is the bool it returns: the assertions only
 * print and clear the caller's flag, so a test has to return that outcome itself for a failure to
 * be counted.
 */
#include "vision/Utility/UnitTest.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vxworks/console.h"
#include "vxworks/memPartLib.h"

namespace lmsx {

int UnitTest::ourCurrentVerbosity = VERBOSITY_MESSAGES;
int UnitTest::ourMessageLogCount = 0;

namespace {

// Messages of the fixed-size types fit this buffer; longer ones are cut.
constexpr size_t kMessageSize = 512;

// Declared apart from the definition because GCC does not accept an attribute after the parameter
// list of a definition. It makes the compiler check the arguments against the format.
void failFormatted(bool& ok, const char* format, ...) __attribute__((format(printf, 2, 3)));

void failFormatted(bool& ok, const char* format, ...)
{
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    UnitTest::fail(ok, message);
}

// before and after mean something only when measured is true. When the first of two runs fails,
// the defaults stand and the test counts as failed.
struct Outcome {
    bool passed = false;
    bool measured = false;
    unsigned before = 0;
    unsigned after = 0;
};

Outcome runOnce(const UnitTest::RegisteredTest& test)
{
    Outcome outcome;
    switch (test.memoryValidation) {
    case VALIDATE_MEMORY:
        outcome.before = getFreeMemory();
        outcome.passed = test.function();
        outcome.after = getFreeMemory();
        outcome.measured = true;
        break;
    // A test in this mode runs twice when the first run passes, so its messages appear twice; the
    // result is then that of the second run.
    case VALIDATE_MEMORY_ON_SECOND_RUN:
        // The first run may allocate what lives on (caches, statics).
        if (!test.function())
            break;
        outcome.before = getFreeMemory();
        outcome.passed = test.function();
        outcome.after = getFreeMemory();
        outcome.measured = true;
        break;
    default:
        outcome.passed = test.function();
        break;
    }
    return outcome;
}

// Called only when the two readings differ, so the else branch means that free memory grew. The
// readings are unsigned, hence the smaller is taken from the larger: 1000 before and 900 after
// prints 100 fewer bytes.
void reportMemoryChange(const UnitTest::RegisteredTest& test, const Outcome& outcome)
{
    if (outcome.after < outcome.before) {
        conPrintf("Apparent memory leak in otherwise successful function '%s'\n", test.name);
        conPrintf("%ld fewer bytes were free after the test\n",
                  static_cast<long>(outcome.before - outcome.after));
    } else {
        conPrintf("Memory anomaly in otherwise successful function '%s'\n", test.name);
        conPrintf("%ld more bytes were free after the test\n",
                  static_cast<long>(outcome.after - outcome.before));
    }
}

}  // namespace

unsigned getFreeMemory()
{
    MEM_PART_STATS stats{};
    if (memPartInfoGet(memSysPartId, &stats) != OK)
        return 0;
    return stats.numBytesFree;
}

UnitTest::UnitTest(const char* name) : myName(name) {}

UnitTest::~UnitTest() = default;

void UnitTest::registerTest(TestFunction function, const char* name,
                            UnitTestMemoryValidationModel memoryValidation)
{
    myTests.push_back({function, name, memoryValidation});
}

bool UnitTest::runTests(int& count, int& failures, UnitTestVerbosity verbosity)
{
    // Put back at the end, so that logMessage and fail keep their earlier level outside the run.
    const int savedVerbosity = ourCurrentVerbosity;
    ourCurrentVerbosity = verbosity;
    count = static_cast<int>(myTests.size());
    failures = 0;

    for (const RegisteredTest& test : myTests) {
        // Starts again for each test: logMessage takes 0 to mean that the line with the function's
        // name is still open, and the OK below is placed by the same count.
        ourMessageLogCount = 0;
        if (verbosity >= VERBOSITY_FUNCTIONS)
            conPrintf("    function '%s': ", test.name);
        const Outcome outcome = runOnce(test);
        // Also false when nothing was measured, which is why the memory report below tests
        // measured again.
        const bool memoryUnchanged = outcome.measured && outcome.before == outcome.after;
        if (outcome.passed) {
            if (verbosity == VERBOSITY_PROGRESS)
                conPrintf("+");
            if (verbosity >= VERBOSITY_FUNCTIONS) {
                // Logged messages have already broken the function's line, so the OK is indented
                // like them; without any it follows the name directly.
                if (ourMessageLogCount > 0)
                    conPrintf("        ");
                conPrintf("OK");
                if (memoryUnchanged)
                    conPrintf(" (Memory validation OK)");
                conPrintf("\n");
            }
            if (outcome.measured && !memoryUnchanged)
                reportMemoryChange(test, outcome);
        } else {
            if (verbosity <= VERBOSITY_QUIET)
                conPrintf("Failure in function '%s'\n", test.name);
            ++failures;
        }
    }
    if (failures == 0 && verbosity == VERBOSITY_CLASSES)
        conPrintf("\n");

    ourCurrentVerbosity = savedVerbosity;
    return failures == 0;
}

void UnitTest::logMessage(const char* format, ...)
{
    // Leaving before the count rises keeps it at 0 on the lower levels, so runTests puts the OK
    // right after the function's name.
    if (ourCurrentVerbosity < VERBOSITY_MESSAGES)
        return;
    if (ourMessageLogCount == 0)
        conPrintf("\n");
    ++ourMessageLogCount;
    conPrintf("        ");
    va_list args;
    va_start(args, format);
    conVprintf(format, args);
    va_end(args);
}

bool UnitTest::testAssertion(bool condition, bool& ok, const char* description)
{
    if (!condition)
        fail(ok, description);
    return condition;
}

// This form has no flag to clear, so the caller learns of the failure only from the returned
// value.
bool UnitTest::testAssertion(bool condition, const char* description)
{
    if (!condition)
        fail(description);
    return condition;
}

// Like the other overloads, leaves ok alone when the values match, so one flag can gather a whole
// series of checks: once false, it stays false through later matches.
bool UnitTest::assertEquality(int a, int b, bool& ok, const char* description)
{
    if (a == b)
        return true;
    failFormatted(ok, "signed int values (%d) and (%d) are not equal: %s", a, b, description);
    return false;
}

bool UnitTest::assertEquality(unsigned int a, unsigned int b, bool& ok, const char* description)
{
    if (a == b)
        return true;
    failFormatted(ok, "unsigned int values (%d) and (%d) are not equal: %s", static_cast<int>(a),
                  static_cast<int>(b), description);
    return false;
}

bool UnitTest::assertEquality(long a, long b, bool& ok, const char* description)
{
    if (a == b)
        return true;
    failFormatted(ok, "signed long values (%ld) and (%ld) are not equal: %s", a, b, description);
    return false;
}

bool UnitTest::assertEquality(unsigned long a, unsigned long b, bool& ok,
                              const char* description)
{
    if (a == b)
        return true;
    failFormatted(ok, "unsigned long values (%lu) and (%lu) are not equal: %s", a, b,
                  description);
    return false;
}

bool UnitTest::assertEquality(bool a, bool b, bool& ok, const char* description)
{
    if (a == b)
        return true;
    failFormatted(ok, "boolean values (%d) and (%d) are not equal: %s", static_cast<int>(a),
                  static_cast<int>(b), description);
    return false;
}

bool UnitTest::assertEquality(const char* a, const char* b, bool& ok, const char* description)
{
    // Compares the characters, not the addresses; both pointers must be valid strings.
    if (std::strcmp(a, b) == 0)
        return true;
    // Sized from both strings, since the fixed buffer of failFormatted could cut them. The extra
    // kMessageSize bytes take the fixed wording and the description.
    std::string message(std::strlen(a) + std::strlen(b) + kMessageSize, '\0');
    std::snprintf(message.data(), message.size(),
                  "const char* strings '%s' and '%s' are not equal: %s", a, b, description);
    fail(ok, message.c_str());
    return false;
}

bool UnitTest::assertEquality(float a, float b, float tolerance, bool& ok,
                              const char* description)
{
    // The limit is inclusive: 1.0 and 1.5 match with a tolerance of 0.5. A NaN on either side
    // makes the comparison false and so fails, even against another NaN.
    if (std::fabs(static_cast<double>(a - b)) <= static_cast<double>(tolerance))
        return true;
    failFormatted(ok, "float values (%.8f) and (%.8f) are not equal within a tolerance of %f: %s",
                  static_cast<double>(a), static_cast<double>(b), static_cast<double>(tolerance),
                  description);
    return false;
}

bool UnitTest::assertEquality(double a, double b, double tolerance, bool& ok,
                              const char* description)
{
    // As in the float form, two equal infinities do not match, because their difference is NaN.
    if (std::fabs(a - b) <= tolerance)
        return true;
    failFormatted(ok,
                  "double precision float values (%f) and (%f) are not equal within a tolerance "
                  "of %f: %s",
                  a, b, tolerance, description);
    return false;
}

void UnitTest::fail(const char* message)
{
    // Above VERBOSITY_QUIET the text starts with a newline, because a row of plus signs or a
    // function's name may still be open on the line. The default case serves the two highest
    // levels, with the same indent as logMessage.
    switch (ourCurrentVerbosity) {
    case VERBOSITY_QUIET:
        conPrintf("FAILED: '%s'\n", message);
        break;
    case VERBOSITY_PROGRESS:
        conPrintf("\nFAILED: '%s'\n", message);
        break;
    case VERBOSITY_CLASSES:
        conPrintf("\n    FAILED: '%s'\n", message);
        break;
    default:
        conPrintf("\n        FAILED: '%s'\n", message);
        break;
    }
}

void UnitTest::fail(bool& ok, const char* message)
{
    // The flag is only cleared here and not set to true, so the test must start it as true.
    ok = false;
    fail(message);
}

}  // namespace lmsx
