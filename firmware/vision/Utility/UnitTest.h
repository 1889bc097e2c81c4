#pragma once
// The on-target unit-test harness: a test class registers test functions,
// runs them at one of five verbosity levels and watches the system memory
// partition for leaks around each one. Output goes to the calling task's
// console. The verbosity and message count are shared by all test classes:
// run one suite at a time.
#include <cstdarg>
#include <vector>

namespace lmsx {

enum UnitTestVerbosity : int {
    VERBOSITY_QUIET = 0,      // failures only
    VERBOSITY_PROGRESS = 1,   // one character per test
    VERBOSITY_CLASSES = 2,    // each test class by name
    VERBOSITY_FUNCTIONS = 3,  // each test function with its outcome
    VERBOSITY_MESSAGES = 4,   // also the messages tests log
};

enum UnitTestMemoryValidationModel : int {
    VALIDATE_MEMORY = 0,                // free memory measured around one run
    VALIDATE_MEMORY_ON_SECOND_RUN = 1,  // measured around a second run, for one-time allocations
    NO_MEMORY_VALIDATION = 2,           // (and any other value) one run, nothing measured
};

// Free bytes of the system memory partition.
unsigned getFreeMemory();

class UnitTest {
public:
    using TestFunction = bool (*)();  // true: passed

    struct RegisteredTest {
        TestFunction function;
        const char* name;  // not copied
        UnitTestMemoryValidationModel memoryValidation;
    };

    // The name is not copied.
    explicit UnitTest(const char* name);
    virtual ~UnitTest();

    void registerTest(TestFunction function, const char* name,
                      UnitTestMemoryValidationModel memoryValidation);
    // Runs the tests in registration order. count receives the number of
    // tests, failures the number that failed. A change of free memory around
    // a passing test is reported but does not fail it. True when none failed.
    virtual bool runTests(int& count, int& failures, UnitTestVerbosity verbosity);
    const char* getName() const { return myName; }

    // Prints the message, indented, only at VERBOSITY_MESSAGES.
    static void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // On a false condition: ok = false (first form) and fail(description).
    // Both return the condition.
    static bool testAssertion(bool condition, bool& ok, const char* description);
    static bool testAssertion(bool condition, const char* description);

    // On inequality: ok = false and fail with a message naming both values.
    static bool assertEquality(int a, int b, bool& ok, const char* description);
    static bool assertEquality(unsigned int a, unsigned int b, bool& ok, const char* description);
    static bool assertEquality(long a, long b, bool& ok, const char* description);
    static bool assertEquality(unsigned long a, unsigned long b, bool& ok,
                               const char* description);
    static bool assertEquality(bool a, bool b, bool& ok, const char* description);
    static bool assertEquality(const char* a, const char* b, bool& ok, const char* description);
    // Equal when |a - b| <= tolerance.
    static bool assertEquality(float a, float b, float tolerance, bool& ok,
                               const char* description);
    static bool assertEquality(double a, double b, double tolerance, bool& ok,
                               const char* description);

    // Prints the failure, indented by the current verbosity.
    static void fail(const char* message);
    static void fail(bool& ok, const char* message);

    static int ourCurrentVerbosity;  // initially VERBOSITY_MESSAGES
    static int ourMessageLogCount;   // messages logged during the current test

private:
    const char* myName;
    std::vector<RegisteredTest> myTests;
};

}  // namespace lmsx
