// The start-up entry's own checks: the stored-inspection format gate of
// "/Tffs0/Config/Config.ini" and the inspection folder.
#include <gtest/gtest.h>

#include <string>

#include "boot/startline/Startup.h"
#include "boot/startline/tests/StartlineTestSupport.h"

namespace lmsx::startup_test {

using test::startline_support::putSensorFile;
using test::startline_support::reportedCodes;
using test::startline_support::sensorFileExists;

using StartupTest = test::startline_support::StartlineTest;

// A null argument leaves out the whole section, not just its key; with both null the file is
// empty.
std::string configIni(const char* type, const char* status)
{
    std::string text;
    if (type != nullptr) {
        text += std::string("[InspectionFormat]\ntype=") + type + "\n";
    }
    if (status != nullptr) {
        text += std::string("[ConversionStatus]\nstatus=") + status + "\n";
    }
    return text;
}

// Both conditions must hold: the type is exactly INS, and the status is a number that does not
// mean a running conversion. Status 2 is refused, while 3, 8 and 9 pass.
TEST_F(StartupTest, StoredInspectionsMustBeInTheCurrentFormatWithNoConversionRunning)
{
    struct Case {
        const char* name;
        bool fileExists;
        const char* type;
        const char* status;
        bool current;
    };
    // Apart from the missing file, each refused row has a single defect and keeps the other entry
    // acceptable, so a refusal can be traced to the entry the row is named after.
    const Case cases[] = {
        {"no Config.ini", false, nullptr, nullptr, false},
        {"older per-inspection format", true, "INP", "3", false},
        {"current format in lower case", true, "ins", "3", false},
        {"no format entry", true, nullptr, "3", false},
        {"conversion running", true, "INS", "2", false},
        {"no status entry", true, "INS", nullptr, false},
        {"status without digits", true, "INS", "done", false},
        {"conversion finished", true, "INS", "3", true},
        {"conversion finished with a failure", true, "INS", "8", true},
        {"blanks around the values", true, " INS ", " 9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts without the file, so none depends on what the row before it wrote.
        ioRemove("/Tffs0/Config/Config.ini");
        if (c.fileExists) {
            putSensorFile("/Tffs0/Config/Config.ini", configIni(c.type, c.status));
        }
        EXPECT_EQ(isInspectionFormatCurrent(), c.current);
    }
}

// A folder that is already there counts as success: the second call also returns 1, reports no
// system error and leaves the contents alone.
TEST_F(StartupTest, InspectionFolderIsCreatedOnceAndKept)
{
    ASSERT_FALSE(sensorFileExists("/Tffs0/InspRoot"));
    EXPECT_EQ(createInspRoot(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(volumeResolve("/Tffs0/InspRoot").value()));
    // This file would be lost if the second call removed and remade the folder.
    putSensorFile("/Tffs0/InspRoot/kept.txt", "x");
    EXPECT_EQ(createInspRoot(), 1);
    EXPECT_TRUE(sensorFileExists("/Tffs0/InspRoot/kept.txt"));
    EXPECT_TRUE(reportedCodes().empty());
}

TEST_F(StartupTest, InspectionFolderThatCannotBeMadeIsSystemError808)
{
    // A file of that name stands where the folder would go.
    putSensorFile("/Tffs0/InspRoot", "not a folder");
    // The path exists here as well, but as a file; existence alone must not pass for the success
    // of a folder made earlier.
    EXPECT_EQ(createInspRoot(), 0);
    EXPECT_EQ(reportedCodes(), std::vector<int>{808});
}

}  // namespace lmsx::startup_test
