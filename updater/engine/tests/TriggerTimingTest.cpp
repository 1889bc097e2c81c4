/*
 * Checks that trigger width, delay and fail hold time above 5000 are cut to 5000, in plain
 * scripts, inside an inspection container and over a list of files. Scripts are generated with
 * chosen values, written to a temporary folder, limited in place and read back. The container test
 * also compares the other members, since changing the script means rebuilding the container around
 * it. The list test shows that the first failing file ends the conversion.
 */
#include "engine/TriggerTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FlashlaneTestSupport.h"
#include "engine/FWProgrammer.h"
#include "storage/InspContainer.h"

namespace flashlane {
namespace {

using flashlane_test::EngineTempFolder;
using flashlane_test::readHostFile;

// Each parameter ends its line, so a search for "param_width 5000\n" cannot match a longer number
// such as 50001.
std::string TimingScriptText(int width, int delay, int hold)
{
    return "trigger thetrigger {\n     param_delay " + std::to_string(delay) + "\n     param_width " +
           std::to_string(width) + "\n}\ninspmgr theinspmgr {\n     param_fail_hold_time " + std::to_string(hold) +
           "\n}\n";
}

// ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
// calling test goes on.
void WriteTimingContainer(const std::string& path, const std::string& script)
{
    lmsx::InspectionContainer container(path.c_str(), lmsx::InspectionContainer::Replace);
    container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false);
    container.WriteDataBlock("RefImage1.bmp", "BMimage", 7, false);
    container.SetUseSramForRefImage();
    container.WriteDataBlock("Font1.fnt", "glyphs", 6, true);
    container.SetInspectionName("Line 3 caps");
    ASSERT_TRUE(container.closeContainer());
}

TEST(TriggerTimingTest, ValuesAboveTheLimitAreCutInScripts)
{
    struct Case {
        const char* name;
        std::string text;
        bool result, changed;
    };
    // The limit itself is allowed: 5000 stays, while 5001 and 90000 both become 5000 and the delay
    // of 10 is kept. Without a trigger tool the call returns false and leaves the text as it was.
    const Case cases[] = {
        {"all within", TimingScriptText(5000, 10, 4999), true, false},
        {"width and hold over", TimingScriptText(5001, 10, 90000), true, true},
        {"no trigger tool", "inspmgr theinspmgr {\n     param_fail_hold_time 1\n}\n", false, false},
    };
    for (const Case& c : cases) {
        EngineTempFolder folder;
        const std::string path = folder.Write("Inspect.tcl", c.text);
        EXPECT_EQ(LimitTriggerTiming(path), c.result) << c.name;
        const std::string after = readHostFile(path);
        EXPECT_EQ(after != c.text, c.changed) << c.name << "\n" << after;
        if (c.changed) {
            EXPECT_NE(after.find("param_width 5000\n"), std::string::npos) << after;
            EXPECT_NE(after.find("param_delay 10\n"), std::string::npos) << after;
            EXPECT_NE(after.find("param_fail_hold_time 5000\n"), std::string::npos) << after;
        }
    }
    EngineTempFolder folder;
    // A file that is no inspection counts as success, whereas a script that does not exist is a
    // failure.
    EXPECT_TRUE(LimitTriggerTiming(folder.Write("lmsx.cam", "not an inspection")));
    EXPECT_FALSE(LimitTriggerTiming(folder.File("missing.tcl")));
}

TEST(TriggerTimingTest, RebuiltContainerKeepsEveryOtherMember)
{
    EngineTempFolder folder;
    const std::string path = folder.File("INSP001.INS");
    // Only the delay of 7000 is over the limit, so the container has to be rewritten for that one
    // value.
    WriteTimingContainer(path, TimingScriptText(10, 7000, 1));
    ASSERT_TRUE(LimitTriggerTiming(path));

    lmsx::InspectionContainer rebuilt(path.c_str());
    std::vector<std::string> names;
    ASSERT_TRUE(rebuilt.GetMemberNames(names));
    // The comparison includes the order: the script was written first but comes back after
    // RefImage1.bmp, with the remaining members following in their place.
    EXPECT_EQ(names, (std::vector<std::string>{"RefImage1.bmp", "Inspect.tcl", "UseSramForRefImage", "Font1.fnt",
                                               "Information.txt"}));
    char font[16] = {};
    int32_t delivered = 0;
    ASSERT_TRUE(rebuilt.ReadDataBlock("Font1.fnt", font, sizeof font, &delivered));
    EXPECT_EQ(std::string(font, static_cast<size_t>(delivered)), "glyphs");
    char name[64] = {};
    ASSERT_TRUE(rebuilt.GetInspectionName(name, sizeof name));
    EXPECT_STREQ(name, "Line 3 caps");
    std::vector<char> script(static_cast<size_t>(rebuilt.GetDataBlockSize("Inspect.tcl")));
    ASSERT_TRUE(rebuilt.ReadDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), &delivered));
    EXPECT_NE(std::string(script.begin(), script.end()).find("param_delay 5000\n"), std::string::npos);
}

TEST(TriggerTimingTest, ConversionStopsAtTheFirstInspectionThatFails)
{
    EngineTempFolder folder;
    folder.Write("A.TCL", TimingScriptText(9000, 1, 1));
    // Lacks a trigger tool, so limiting it fails, between two files that would both need cutting.
    folder.Write("B.TCL", "proc nothing {} {}\n");
    folder.Write("C.TCL", TimingScriptText(9000, 1, 1));
    FileEntryList files;
    for (const char* name : {"A.TCL", "B.TCL", "C.TCL"}) {
        files.push_back(FileEntry(folder.path() + "/", name, 1, ""));
    }
    flashlane_test::CallbackLogEngine engine;
    EXPECT_FALSE(engine.ConvertTriggerTiming(files));
    EXPECT_NE(readHostFile(folder.File("A.TCL")).find("param_width 5000"), std::string::npos);
    // C.TCL still holds 9000, which proves it was not reached, while the cut already made in A.TCL
    // stays.
    EXPECT_EQ(readHostFile(folder.File("C.TCL")), TimingScriptText(9000, 1, 1));
    EXPECT_EQ(engine.log.back(), "status 31 4  0/3");
}

}  // namespace
}  // namespace flashlane
