#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

using flashlane_test::kValueZeroLine;
using flashlane_test::Listed;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::UpdateRecordingEngine;

TEST(FWProgrammerInstallTest, StopInspectionNeedsTheCommand)
{
    struct Case {
        const char* name;
        std::vector<ShellRule> rules;
        bool result;
        int32_t error;
        const char* lastText;
    };
    const Case cases[] = {
        {"stopped",
         {{"lkup \"stop_inspection\"", {Listed("stop_inspection")}}, {"stop_inspection", {kValueZeroLine}}},
         true,
         0,
         "Running Inspection Stopped Successfully"},
        {"no such command", {{"lkup \"stop_inspection\"", {kValueZeroLine}}}, false, 306,
         "(Stop Inspection Lookup Failed)"},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << c.name;
        UpdateRecordingEngine& engine = session.engine;
        EXPECT_EQ(engine.StopInspection(), c.result) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        ASSERT_FALSE(engine.reports.empty()) << c.name;
        EXPECT_EQ(engine.reports.back().text, c.lastText) << c.name;
    }
}

TEST(FWProgrammerInstallTest, PathsOfContainersAndPcFiles)
{
    EXPECT_EQ(FWProgrammer::ContainerPath(12), "/Tffs0/InspRoot/Insp0012.ins");
    EXPECT_EQ(FWProgrammer::ContainerPath(0), "/RamDisk0/Inspect.tcl");
    EXPECT_EQ(FWProgrammer::ContainerPath(1000), "/Tffs0/InspRoot/Insp01000.ins");
    EXPECT_EQ(FWProgrammer::FileNameOf("C:\\a\\b.bk"), "\\b.bk");
    EXPECT_EQ(FWProgrammer::FolderOf("C:\\a\\b.bk"), "C:\\a\\");
    EXPECT_EQ(FWProgrammer::FileNameOf("b.bk"), "b.bk");
    EXPECT_EQ(FWProgrammer::FolderOf("b.bk"), "");
}

}  // namespace
}  // namespace flashlane
