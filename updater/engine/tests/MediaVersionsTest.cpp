/*
 * Exercises the reading of media control files, first one file at a time and then for a whole list
 * of media entries. A reading fills in the entry and sets two separate flags: usable, which
 * depends on the file's contents and the VxWorks image beside it, and allowed, which depends on
 * the sensor. The catalogue tests lay out folders on a temporary drive that the engine sees as C:,
 * then check the count of allowed entries, the progress reports and what ends the reading early.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "engine/LocalPath.h"
#include "engine/MediaControlFile.h"

namespace flashlane {
namespace {

using flashlane_test::EngineTempFolder;

const char* const kTarnMediaFile =
    "[MediaVersion]\nVersion=3 \n\n[MediaContents]\nResource.ProductID=r8 tarn\nResource.ReleaseLabel=R2.4\n"
    "Resource.FirmwareVersion=2.4.7\nResource.BOOTROMVersion=bootrom 4.1\n\n[AllowedPlatforms]\n"
    "Entry1=R8Type24\nEntry2=r8type4\n";
// The literal is split because E is a hexadecimal digit: written as one piece, the escape would
// run on into the E and no longer mean the single byte 7f.
const char* const kImageWithBootRom = "\x7f" "ELF....bootrom 4.1....";

SensorIdentity MediaTestSensor(const char* hardwareId)
{
    SensorIdentity sensor;
    sensor.platformPath = "R8Platform";
    sensor.productId = "R8 TARN";
    sensor.hardwareId = hardwareId;
    return sensor;
}

MediaEntry TarnMedia()
{
    MediaEntry entry;
    entry.platformPath = "R8Platform";
    entry.productId = "R8 TARN";
    return entry;
}

std::string Edited(std::string text, const std::string& from, const std::string& to)
{
    if (!from.empty()) {
        // As with any npos position, replace throws if the text is not found, so a row with a
        // mistyped search text fails loudly instead of testing the unedited file.
        text.replace(text.find(from), from.size(), to);
    }
    return text;
}

// The flags move independently: another product makes the entry unusable but still allowed, while
// unlisted hardware does the reverse. Only layout version 4 clears both and leaves the store at
// -1. The store is 12 without a format line, 1000 for format 2 and -1 for format 1. A mapped
// product is allowed with format 2 but not with plain media.
TEST(MediaVersionsTest, ReadingRulesDecideUsableAndAllowed)
{
    struct Case {
        const char* name;
        std::string from, to;
        const char* image;  // null: no VxWorks beside the file
        bool mapped;
        bool usable, allowed;
        int32_t store;
    };
    // Differs from the expected boot-ROM text in its last digit only, so rows using it are usable
    // only when the control file turns the check off. The word skip does that in lower case; OFF
    // does not.
    const char* const withoutText = "\x7f" "ELF....bootrom 4.0....";
    const Case cases[] = {
        {"every rule holds, second allowed entry", "", "", kImageWithBootRom, false, true, true, 12},
        {"layout version 4", "Version=3 ", "Version=4", kImageWithBootRom, false, false, false, -1},
        {"no firmware version", "Resource.FirmwareVersion=2.4.7", "", kImageWithBootRom, false, false, true, 12},
        {"other product", "r8 tarn", "R8 FENN", kImageWithBootRom, false, false, true, 12},
        {"empty boot-ROM text", "=bootrom 4.1", "=", kImageWithBootRom, false, false, true, 12},
        {"image lacks the boot-ROM text", "", "", withoutText, false, false, true, 12},
        {"check off by lower-case skip", "[AllowedPlatforms]", "VerifyBOOTROMVersion=skip\n[AllowedPlatforms]",
         withoutText, false, true, true, 12},
        {"OFF leaves the check on", "[AllowedPlatforms]", "VerifyBOOTROMVersion=OFF\n[AllowedPlatforms]", withoutText,
         false, false, true, 12},
        {"large store", "[AllowedPlatforms]", "Resource.InspectionFormat=2\n[AllowedPlatforms]", kImageWithBootRom,
         true, true, true, 1000},
        {"other store format", "[AllowedPlatforms]", "Resource.InspectionFormat=1\n[AllowedPlatforms]",
         kImageWithBootRom, false, true, true, -1},
        {"plain media for a mapped product", "", "", kImageWithBootRom, true, true, false, 12},
        {"hardware not listed", "r8type4", "R8Type5", kImageWithBootRom, false, true, false, 12},
    };
    for (const Case& c : cases) {
        // A fresh folder for each row keeps the image of one row from standing beside the control
        // file of the next.
        EngineTempFolder folder;
        const std::string path = folder.Write("Version.txt", Edited(kTarnMediaFile, c.from, c.to));
        if (c.image != nullptr) {
            folder.Write("VxWorks", c.image);
        }
        SensorIdentity sensor = MediaTestSensor("R8Type4");
        sensor.mappedProduct = c.mapped ? 1 : 0;
        MediaEntry entry = TarnMedia();
        // The result is Read even for rows whose entry ends up unusable; a broken rule shows in
        // the flags, not in the return value.
        EXPECT_EQ(ReadMediaControlFile(path, sensor, entry), MediaReading::Read) << c.name;
        EXPECT_EQ(entry.usable != 0, c.usable) << c.name;
        EXPECT_EQ(entry.allowed != 0, c.allowed) << c.name;
        EXPECT_EQ(entry.maxInspectionStore, c.store) << c.name;
    }
}

TEST(MediaVersionsTest, EntryTakesTheFileValues)
{
    EngineTempFolder folder;
    const std::string path = folder.Write(
        "Version.txt", Edited(kTarnMediaFile, "[AllowedPlatforms]", "Resource.KestrelHeadVersion=17\n[AllowedPlatforms]"));
    folder.Write("vxworks", kImageWithBootRom);  // found without regard to case
    MediaEntry entry = TarnMedia();
    // R8Type24 matches Entry1 here, where the table above matches Entry2, so both positions in the
    // list are covered.
    ASSERT_EQ(ReadMediaControlFile(path, MediaTestSensor("R8Type24"), entry), MediaReading::Read);
    EXPECT_TRUE(entry.usable && entry.allowed);
    EXPECT_EQ(entry.mediaVersion, 3);
    EXPECT_STREQ(entry.firmwareVersion.GetVersionText(), "2.4.7");
    // The entry keeps the file's own spelling, although comparisons ignore case.
    EXPECT_EQ(entry.bootRomVersion, "bootrom 4.1");
    EXPECT_EQ(entry.cameraHeadVersion, 17);

    // A missing control file is not a failure either: the reading succeeds and both flags stay
    // clear. This lets a catalogue pass over products that have no media.
    MediaEntry missing = TarnMedia();
    EXPECT_EQ(ReadMediaControlFile(folder.File("none.txt"), MediaTestSensor("R8Type24"), missing), MediaReading::Read);
    EXPECT_FALSE(missing.usable || missing.allowed);
}

// The catalogue's folders under a media root in a drive of the test's own.
class MediaCatalogueTest : public ::testing::Test {
protected:
    void WriteMedia(const std::string& subfolder, const std::string& text, const char* image)
    {
        // The folder has to exist before the files are written into it; a null image leaves the
        // control file without its VxWorks.
        std::filesystem::create_directories(folder.File(subfolder));
        folder.Write(subfolder + "/Version.txt", text);
        if (image != nullptr) {
            folder.Write(subfolder + "/VxWorks", image);
        }
    }

    flashlane_test::TempLocalDrive folder;
    flashlane_test::RecordingEngine engine;
};

TEST_F(MediaCatalogueTest, CountsAllowedEntriesAndReportsEach)
{
    WriteMedia("Media/R8Platform/R8TARN", kTarnMediaFile, kImageWithBootRom);
    WriteMedia("Media/R8Platform/R8TARN13", Edited(kTarnMediaFile, "r8 tarn", "R8 TARN 1.3"), kImageWithBootRom);
    std::vector<MediaEntry> media{TarnMedia(), TarnMedia(), TarnMedia()};
    media[1].productId = "R8 TARN 1.3";
    media[2].productId = "R8 FENN";  // no folder
    EXPECT_EQ(engine.ReadMediaVersions("C:\\Media", MediaTestSensor("R8Type4"), media), 2);
    EXPECT_TRUE(media[0].allowed && media[1].allowed && !media[2].usable);
    // Five reports for three entries: one at the start, one for each entry and one at the end.
    // Index 2 is therefore the second entry, at position 2, and the last report carries position
    // 3. The entry without a folder is reported too and leaves no error code.
    ASSERT_EQ(engine.reports.size(), 5u);
    EXPECT_EQ(engine.reports[0].phase, Phase::Start);
    EXPECT_EQ(engine.reports[2].text, "R8 TARN 1.3");
    EXPECT_EQ(engine.reports[2].position, 2);
    EXPECT_EQ(engine.reports.back().phase, Phase::Done);
    EXPECT_EQ(engine.reports.back().position, 3);
    EXPECT_EQ(engine.GetErrorCode(), 0);
}

// With platform folders off, the product no longer takes part in the path, so both entries read
// the same Version.txt in the root and both count.
TEST_F(MediaCatalogueTest, WithoutPlatformFoldersEveryEntryReadsTheRootFile)
{
    WriteMedia("Media", kTarnMediaFile, kImageWithBootRom);
    engine.DisablePlatformFolders();
    std::vector<MediaEntry> media{TarnMedia(), TarnMedia()};
    EXPECT_EQ(engine.ReadMediaVersions("C:\\Media", MediaTestSensor("R8Type4"), media), 2);
}

// Unlike a missing control file, a missing image ends the reading when the boot-ROM check needs
// it. The result is 0 and the second entry, though its media is complete, is not reached.
TEST_F(MediaCatalogueTest, AnUnopenableImageStopsTheWholeCatalogue)
{
    WriteMedia("Media/R8Platform/R8TARN", kTarnMediaFile, nullptr);
    WriteMedia("Media/R8Platform/R8TARN13", Edited(kTarnMediaFile, "r8 tarn", "R8 TARN 1.3"), kImageWithBootRom);
    std::vector<MediaEntry> media{TarnMedia(), TarnMedia()};
    media[1].productId = "R8 TARN 1.3";
    EXPECT_EQ(engine.ReadMediaVersions("C:\\Media", MediaTestSensor("R8Type4"), media), 0);
    EXPECT_FALSE(media[1].allowed) << "the reading stopped before it";
}

}  // namespace
}  // namespace flashlane
