/*
 * Checks the cycle count, status text and target list of a regression run by calling RegressionRun
 * directly. Without a file, a run counts cycles but gives no target. After Load, NextTarget
 * reports on the current section and Advance steps to the next, returning false after the last.
 * Each call builds on the state left by earlier ones, so order within a test matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "engine/tests/FlashlaneTestSupport.h"
#include "ui/RegressionRun.h"

namespace flashlane {
namespace {

TEST(RegressionSectionAddressTest, OnlyStrictDottedDecimalNamesAreSensorAddresses)
{
    // The last name is refused for its four-digit part, although 0001 is within 0 to 255.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"192.168.0.1", true}, {"127.62.1.255", true}, {"Update", false},   {"", false},
        {"localhost", false},  {"1.2.3", false},       {"1.2.3.4.5", false}, {"256.1.1.1", false},
        {"1..2.3", false},     {" 1.2.3.4", false},    {"1.2.3.4x", false},  {"1.2.3.0001", false},
    };
    for (const auto& [name, valid] : cases) {
        std::array<uint8_t, 4> bytes{};
        EXPECT_EQ(RegressionRun::ParseSectionAddress(name, bytes), valid) << name;
    }
    std::array<uint8_t, 4> bytes{};
    ASSERT_TRUE(RegressionRun::ParseSectionAddress("10.0.20.255", bytes));
    // The first number lands in bytes[0].
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{10, 0, 20, 255}));
}

TEST(RegressionCycleTest, CountNeverGoesBelowZeroAndTheDisplayNamesFileOrItsAbsence)
{
    RegressionRun run;
    run.RemoveCycle();
    EXPECT_EQ(run.CyclesRemaining(), 0);
    EXPECT_EQ(run.CycleDisplay("READY"), "");
    run.AddCycle();
    EXPECT_EQ(run.CyclesRemaining(), 1);
    EXPECT_EQ(run.CycleDisplay("READY"), "\n\n\nCycles Remaining = 1\n<NO TEST FILE>\n{READY}");
    // Without a file every cycle is one update of the address typed in.
    RegressionTarget target;
    EXPECT_EQ(run.NextTarget(target), RegressionRun::Next::None);
    EXPECT_FALSE(run.Advance());
}

TEST(RegressionFileTest, SectionsGiveTargetsInOrderAndANameThatIsNoAddressIsRefused)
{
    flashlane_test::EngineTempFolder folder;
    const std::string path = folder.path() + "/regression.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it.
    std::ofstream(path) << "[127.62.1.5]\nLOCAL=/work/a\nRoot=/media/a\n"
                           "[127.62.1.6]\nLocal=/work/b\n"
                           "[Update]\nRoot=/media/c\n";
    RegressionRun run;
    ASSERT_TRUE(run.Load(path));
    run.AddCycle();
    RegressionTarget target;
    ASSERT_EQ(run.NextTarget(target), RegressionRun::Next::Target);
    EXPECT_EQ(target.local, "/work/a");
    EXPECT_EQ(target.root, "/media/a");
    EXPECT_EQ(target.address, (std::array<uint8_t, 4>{127, 62, 1, 5}));
    EXPECT_TRUE(run.Advance());
    // This section has no Root line and gives no target, yet Advance still moves past it.
    EXPECT_EQ(run.NextTarget(target), RegressionRun::Next::None);
    EXPECT_TRUE(run.Advance());
    EXPECT_EQ(run.NextTarget(target), RegressionRun::Next::NotAnAddress);
    EXPECT_FALSE(run.Advance());

    run.AddCycle();
    run.Abort();
    EXPECT_EQ(run.CyclesRemaining(), 0);
    // With a file loaded, the text appears even at zero cycles; without one it was empty.
    EXPECT_EQ(run.CycleDisplay("ABORTED"), "\n\n\nCycles Remaining = 0\n'" + path + "'\n{ABORTED}");
    run.AddCycle();
    // A cycle added after Abort does not restart at the first section.
    EXPECT_EQ(run.NextTarget(target), RegressionRun::Next::None);
}

}  // namespace
}  // namespace flashlane
