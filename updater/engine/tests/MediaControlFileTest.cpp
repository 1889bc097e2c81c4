/*
 * Checks the media control file from both ends: whether a given file describes a given sensor, and
 * what text is generated for a sensor. The reading test starts from one matching text and breaks
 * one rule per row. The generating tests compare exact lines, and one of them hands the generated
 * file back to the reader, so a change to either side alone shows up here.
 */
#include "engine/MediaControlFile.h"

#include <gtest/gtest.h>

#include <string>

#include "ArchiveTestSupport.h"
#include "FlashlaneTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

using flashlane_test::BackedUpTarnSensor;

// Product, label, boot ROM and Entry2 differ from the sensor in letter case, so the unchanged text
// already proves that case is ignored. Entry1 is a near miss: R8Type24 is not R8Type4, so the
// match has to come from Entry2.
const char* const kMatchingControlFile =
    "[MediaVersion]\nVersion=3 \n\n[MediaContents]\nResource.ProductID=r8 tarn\nResource.ReleaseLabel=r2.4\n"
    "Resource.FirmwareVersion=2.4.7\nResource.BOOTROMVersion=bootrom 4.1\n\n[AllowedPlatforms]\n"
    "Entry1=R8Type24\nEntry2=r8type4\n";

TEST(MediaControlFileTest, FileDescribesTheSensorOnlyWhenEveryRuleHolds)
{
    struct Case {
        const char* name;
        std::string from, to;
        bool describes;
    };
    const Case cases[] = {
        {"matching, case ignored, blank after 3", "", "", true},
        {"layout version 4", "Version=3 ", "Version=4", false},
        {"no layout version", "Version=3 ", "", false},
        {"other product", "r8 tarn", "R8 FENN", false},
        {"other release label", "r2.4", "R2.5", false},
        {"other firmware", "=2.4.7", "=2.4.8", false},
        {"other boot ROM", "bootrom 4.1", "bootrom 4.2", false},
        {"hardware not allowed", "r8type4", "R8Type5", false},
        {"no allowed platforms", "[AllowedPlatforms]", "[Other]", false},
    };
    flashlane_test::EngineTempFolder folder;
    for (const Case& c : cases) {
        std::string text = kMatchingControlFile;
        if (!c.from.empty()) {
            // Replaces the first occurrence only. The searched text must be in the base file,
            // because find would otherwise give npos and replace throws std::out_of_range for it.
            text.replace(text.find(c.from), c.from.size(), c.to);
        }
        EXPECT_EQ(FWProgrammer::IsMediaControlFileOf(folder.Write("Version.txt", text), BackedUpTarnSensor()),
                  c.describes)
            << c.name;
    }
    EXPECT_FALSE(FWProgrammer::IsMediaControlFileOf(folder.File("missing.txt"), BackedUpTarnSensor()));
}

TEST(MediaControlFileTest, GeneratedFileHasCrLfLinesAndDescribesItsSensor)
{
    flashlane_test::EngineTempFolder folder;
    const std::string path = folder.File("Version.txt");
    ASSERT_TRUE(WriteMediaControlFile(path, BackedUpTarnSensor()));
    EXPECT_EQ(flashlane_test::readHostFile(path),
              "[MediaVersion]\r\nVersion=3\r\n\r\n[MediaContents]\r\nResource.ProductID=R8 TARN\r\n"
              "Resource.ReleaseLabel=R2.4\r\nResource.FirmwareVersion=2.4.7\r\nResource.BOOTROMVersion=BOOTROM 4.1\r\n"
              "\r\n[AllowedPlatforms]\r\nEntry1=R8Type4\r\n");
    EXPECT_TRUE(FWProgrammer::IsMediaControlFileOf(path, BackedUpTarnSensor()));
    // The writer does not create a missing folder; it returns false.
    EXPECT_FALSE(WriteMediaControlFile(folder.File("missing/Version.txt"), BackedUpTarnSensor()));
}

// The check is switched off for R7Platform in either case at firmware 1.2.9, but not at 1.3.0 and
// not for R8Platform. The format line comes with stores of 16 and 1000, not with 12.
TEST(MediaControlFileTest, OldestPlatformAndLargeStoreAddTheirLines)
{
    struct Case {
        const char* platform;
        const char* firmware;
        int32_t store;
        bool skipCheck, largeStore;
    };
    const Case cases[] = {
        {"R7Platform", "1.2.9", 16, true, true},
        {"r7platform", "1.2.9", 12, true, false},
        {"R7Platform", "1.3.0", 12, false, false},
        {"R8Platform", "1.2.9", 1000, false, true},
    };
    for (const Case& c : cases) {
        SensorIdentity identity = BackedUpTarnSensor();
        identity.platformPath = c.platform;
        identity.firmwareVersion.SetVersion(c.firmware);
        identity.maxInspectionStore = c.store;
        const std::string text = GeneratedMediaControlText(identity);
        // Starting at the boot-ROM line and ending at the next section header leaves no room for
        // an unexpected line between. With a store of 12 and the check on, only the blank line
        // remains.
        const std::string tail = std::string(c.skipCheck ? "VerifyBOOTROMVersion=FALSE\n" : "") +
                                 (c.largeStore ? "Resource.InspectionFormat=2\n\n" : "\n") + "[AllowedPlatforms]\n";
        EXPECT_NE(text.find("Resource.BOOTROMVersion=BOOTROM 4.1\n" + tail), std::string::npos)
            << c.platform << " " << c.firmware << " " << c.store << "\n"
            << text;
    }
}

}  // namespace
}  // namespace flashlane
