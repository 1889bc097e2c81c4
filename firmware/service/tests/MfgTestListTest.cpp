/*
 * Captures the printed list of manufacturing functions, checks its column layout and group count,
 * and looks up each listed name among the program's symbols.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "service/MfgTestList.h"
#include "vxworks/console.h"

namespace {

std::vector<std::string> mfgListLines()
{
    ConsoleCapture capture;
    EXPECT_EQ(MfgTestFunctions(), 0);
    std::vector<std::string> lines;
    std::istringstream text(capture.text());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(MfgTestList, ListsNineGroupsInColumns)
{
    const std::vector<std::string> lines = mfgListLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "*****  Mfg Test Functions  *****  ");
    EXPECT_EQ(lines[4], " SetIterationModeAuto              - Set iteration mode to auto (aim) ");
    EXPECT_EQ(lines.back(), "");
    int groups = 0;
    // Starts after the title lines and leaves out the final empty line, so each empty line met
    // here closes one group.
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        if (lines[i].empty()) {
            ++groups;
            continue;
        }
        EXPECT_EQ(lines[i].substr(35, 2), "- ") << lines[i];
        EXPECT_EQ(lines[i].back(), ' ') << lines[i];
    }
    EXPECT_EQ(groups, 9);
}

// A name in the list that the shell cannot find is a typo or a missing function.
TEST(MfgTestList, EveryListedFunctionCanBeCalledByName)
{
    size_t listed = 0;
    for (const std::string& line : mfgListLines()) {
        if (line.size() < 36 || line[0] != ' ') {
            continue;
        }
        // The name ends at the first space or bracket. For SetIterationModeAuto that is position
        // 21, and 21 - 1 gives its 20 letters.
        const std::string name = line.substr(1, line.find_first_of(" (", 1) - 1);
        EXPECT_NE(dlsym(RTLD_DEFAULT, name.c_str()), nullptr) << name;
        ++listed;
    }
    // Guards against a layout change that makes the loop skip every line and pass without a
    // lookup.
    EXPECT_GT(listed, 60u);
}

}  // namespace
