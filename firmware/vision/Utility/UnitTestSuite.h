#pragma once
// A named set of test classes, run together or one by one from a menu of
// their numbers.
#include <memory>
#include <string>
#include <vector>

#include "vision/Utility/UnitTest.h"

namespace lmsx {

class UnitTestSuite {
public:
    // The name is copied.
    UnitTestSuite(const char* name, UnitTestVerbosity verbosity);
    ~UnitTestSuite();
    UnitTestSuite(const UnitTestSuite&) = delete;
    UnitTestSuite& operator=(const UnitTestSuite&) = delete;

    // Appends the class and takes ownership; a null class is ignored.
    void registerTest(UnitTest* test);
    // Runs every class at the suite's verbosity; true when no test failed.
    // An empty suite says so and succeeds.
    bool runAllTests();
    // One console line per class: its number and name.
    void printTestMenu();
    // Runs class number n (from 0) at full verbosity; false for a number that
    // names no class.
    bool runNthTest(unsigned n);

private:
    std::vector<std::unique_ptr<UnitTest>> myTests;
    UnitTestVerbosity myVerbosity;
    std::string myName;
};

}  // namespace lmsx
