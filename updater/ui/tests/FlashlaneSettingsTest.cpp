/*
 * Checks that settings kept in an INI-style text file come back as written, and that a text which
 * could not come back unchanged is refused with the file left alone. The first group calls the
 * private profile functions directly on a file in a temporary folder. The second goes through
 * FlashlaneSettings, which is given a folder that does not exist yet, and compares both the values
 * read back and the raw bytes on disk. The last group uses no files and checks how backup names
 * and the update note are built from a time, an address and sensor data.
 */
#include "ui/FlashlaneSettings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/FlashlaneTestSupport.h"
#include "ui/PrivateProfile.h"

namespace flashlane {
namespace {

// Binary mode keeps CR LF pairs as stored, so the comparisons see the real line ends. A file that
// cannot be opened gives an empty string instead of an error.
std::string SettingsFileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class PrivateProfileTest : public ::testing::Test {
protected:
    flashlane_test::EngineTempFolder folder;
    // Must stay below folder: members are initialised in the order of their declaration, and this
    // one calls into it.
    std::string file = folder.File("Flashlane.ini");
};

TEST_F(PrivateProfileTest, WritesAreByteExactWithCrLfAndReadBack)
{
    ASSERT_TRUE(WritePrivateProfileString("Backup", "SavePath", "/home/op/backups/", file));
    ASSERT_TRUE(WritePrivateProfileString("General", "IPAddress", "192.168.0.10", file));
    // Goes to the end of the existing [Backup] section, not to the end of the file, although
    // [General] was started in between.
    ASSERT_TRUE(WritePrivateProfileString("Backup", "Other", "x", file));
    // Section and key match without regard to case, so this replaces the line of the write before
    // last. The key takes the new spelling "ipaddress", while the header keeps its first spelling
    // "[General]".
    ASSERT_TRUE(WritePrivateProfileString("general", "ipaddress", "10.0.0.2", file));
    EXPECT_EQ(SettingsFileBytes(file),
              "[Backup]\r\nSavePath=/home/op/backups/\r\nOther=x\r\n[General]\r\nipaddress=10.0.0.2\r\n");
    EXPECT_EQ(GetPrivateProfileString("BACKUP", "savepath", "none", 512, file), "/home/op/backups/");
    EXPECT_EQ(GetPrivateProfileString("General", "IPAddress", "none", 512, file), "10.0.0.2");
    // A missing key and a missing section both give the caller's default.
    EXPECT_EQ(GetPrivateProfileString("General", "Missing", "none", 512, file), "none");
    EXPECT_EQ(GetPrivateProfileString("Missing", "IPAddress", "none", 512, file), "none");
}

TEST_F(PrivateProfileTest, OtherLinesOfAnExistingFileKeepTheirBytes)
{
    // Mixes bare LF with CR LF, has an empty line between sections and no line end after the last
    // key, so that a writer which normalised the file would be noticed.
    folder.Write("Flashlane.ini",
                 "; kept\n[Restore]\r\nBrowsePath = \"/a b/c.bk\"  \r\n\r\n[FlashRun]\nCreateBackup=1");
    // The reader drops the blanks around '=' and at the end of the line, then the enclosing pair
    // of quotes.
    EXPECT_EQ(GetPrivateProfileString("Restore", "BrowsePath", "", 512, file), "/a b/c.bk");
    // The new key lands directly after the section's last key, before the empty line that
    // separates it from [FlashRun].
    ASSERT_TRUE(WritePrivateProfileString("Restore", "Added", "1", file));
    // Replaces the last line, which had no line end, and adds none.
    ASSERT_TRUE(WritePrivateProfileString("FlashRun", "CreateBackup", "0", file));
    EXPECT_EQ(SettingsFileBytes(file), "; kept\n[Restore]\r\nBrowsePath = \"/a b/c.bk\"  \r\nAdded=1\r\n\r\n"
                                       "[FlashRun]\nCreateBackup=0");
}

TEST_F(PrivateProfileTest, ReadsAreCutToTheirLimit)
{
    // The limit counts one place for an end mark, so 512 keeps 511 of the 600 characters. A limit
    // of 0 must give an empty text and not wrap round to a huge length.
    ASSERT_TRUE(WritePrivateProfileString("General", "IPAddress", std::string(600, '7'), file));
    EXPECT_EQ(GetPrivateProfileString("General", "IPAddress", "", 512, file), std::string(511, '7'));
    EXPECT_EQ(GetPrivateProfileString("General", "IPAddress", "", 0, file), "");
}

// Texts that would make other keys, or read back changed.
TEST_F(PrivateProfileTest, TextsThatWouldNotReadBackAreRefusedAndLeaveTheFile)
{
    ASSERT_TRUE(WritePrivateProfileString("General", "IPAddress", "1.2.3.4", file));
    const std::string before = SettingsFileBytes(file);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // The line break would open a second [Backup] section with its own SavePath. "Key=Other" would
    // give the line "Key=Other=x", where the end of the key is lost, and "[IPAddress" would start
    // like a section header. Blanks at either end and enclosing quotes are what the reader strips,
    // so those texts would come back shorter.
    const Case cases[] = {
        {"General", "IPAddress", "1.2.3.4\r\n[Backup]\r\nSavePath=/etc"},
        {"General", "Key=Other", "x"},
        {"Gen]eral", "Key", "x"},
        {"General", "IPAddress", "1.2.3.4 "},
        {"General", "IPAddress", "\t1.2.3.4"},
        {"General", "IPAddress", "\"1.2.3.4\""},
        {"General", " IPAddress", "1.2.3.4"},
        {"General", "IPAddress\t", "1.2.3.4"},
        {" General", "IPAddress", "1.2.3.4"},
        {"General ", "IPAddress", "1.2.3.4"},
        {"General", "[IPAddress", "1.2.3.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.value);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file));
        // Compares with the one snapshot taken before the loop, so a change left by any refused
        // write shows up.
        EXPECT_EQ(SettingsFileBytes(file), before);
    }
    // Quotes or blanks inside a value read back as written.
    ASSERT_TRUE(WritePrivateProfileString("Restore", "BrowsePath", "/a \"b\"/c d.bk", file));
    EXPECT_EQ(GetPrivateProfileString("Restore", "BrowsePath", "", 512, file), "/a \"b\"/c d.bk");
}

TEST_F(PrivateProfileTest, AnUnwritableFolderFailsTheWrite)
{
    // The profile writer does not create a missing folder; it reports failure.
    EXPECT_FALSE(WritePrivateProfileString("General", "IPAddress", "1.2.3.4", folder.File("missing/Flashlane.ini")));
}

class FlashlaneSettingsTest : public ::testing::Test {
protected:
    flashlane_test::EngineTempFolder folder;
    // A fresh home folder: not even its ".config" exists yet.
    std::string settingsFolder = folder.path() + "/.config/Mervane/";
    // Declared last because it needs settingsFolder, which in turn needs folder.
    FlashlaneSettings settings{settingsFolder};
};

TEST_F(FlashlaneSettingsTest, FirstRunReadsDefaultsAndCreatesTheSettingsFolder)
{
    // Constructing the settings creates nothing on disk; the folder has to be there once the four
    // reads are done. With no file yet, both paths default to the settings folder itself and
    // CreateBackup to 1.
    EXPECT_FALSE(std::filesystem::exists(settingsFolder));
    EXPECT_EQ(settings.ReadBrowsePath(), settingsFolder);
    EXPECT_EQ(settings.ReadLastIPAddress(), "");
    EXPECT_EQ(settings.ReadCreateBackup(), 1);
    EXPECT_EQ(settings.ReadSavePath(), settingsFolder);
    EXPECT_TRUE(std::filesystem::is_directory(settingsFolder));
}

TEST_F(FlashlaneSettingsTest, AValueWrittenBeforeAnyReadIsKept)
{
    // The first click in the sensor list may come before anything read the save path.
    settings.WriteLastIPAddress("127.62.1.5");
    // The writer returns nothing, so the read is the proof. The default address is empty and
    // cannot be mistaken for the stored one.
    EXPECT_EQ(settings.ReadLastIPAddress(), "127.62.1.5");
}

TEST_F(FlashlaneSettingsTest, EveryValueIsWrittenAndReadBack)
{
    settings.ReadSavePath();
    settings.WriteSavePath("/srv/backups");
    settings.WriteBrowsePath("/srv/backups/SB20111005_1432.bk");
    settings.WriteLastIPAddress("127.62.1.5");
    settings.WriteCreateBackup(0);
    // Sections appear in the order of the first write to them. The save path is checked through
    // the bytes alone, because ReadSavePath creates the folder it returns and this one lies
    // outside the temporary folder.
    EXPECT_EQ(SettingsFileBytes(settings.File()),
              "[Backup]\r\nSavePath=/srv/backups\r\n[Restore]\r\nBrowsePath=/srv/backups/SB20111005_1432.bk\r\n"
              "[General]\r\nIPAddress=127.62.1.5\r\n[FlashRun]\r\nCreateBackup=0\r\n");
    EXPECT_EQ(settings.ReadBrowsePath(), "/srv/backups/SB20111005_1432.bk");
    EXPECT_EQ(settings.ReadLastIPAddress(), "127.62.1.5");
    EXPECT_EQ(settings.ReadCreateBackup(), 0);
}

// A value longer than its read keeps is not stored: it would read back as
// another path, and a cut save folder is one the next read would make.
TEST_F(FlashlaneSettingsTest, AValueThatWouldReadBackCutIsNotStored)
{
    const std::string kept = folder.path() + "/kept/";
    settings.WriteSavePath(kept);
    settings.WriteBrowsePath(kept + "old.bk");
    settings.WriteLastIPAddress("127.62.1.5");
    // A folder path of the length, a separator every 50 characters.
    const auto pathOf = [this](size_t length) {
        // Fills up to length - 1 characters and lets the closing '/' bring the path to exactly the
        // length asked for. The separators at indexes 50, 100 and so on keep single folder names
        // short enough for the file system.
        std::string path = folder.path();
        while (path.size() < length - 1) {
            path += path.size() % 50 == 0 ? '/' : 'd';
        }
        return path + "/";
    };
    // kPathLimit itself is already one too long, since a read keeps kPathLimit - 1 characters.
    for (const size_t length : {FlashlaneSettings::kPathLimit, FlashlaneSettings::kPathLimit + 100}) {
        SCOPED_TRACE(length);
        const std::string bytes = SettingsFileBytes(settings.File());
        settings.WriteSavePath(pathOf(length));
        settings.WriteBrowsePath(pathOf(length) + "a.bk");
        settings.WriteLastIPAddress(std::string(length, '1'));
        EXPECT_EQ(SettingsFileBytes(settings.File()), bytes);
        EXPECT_EQ(settings.ReadSavePath(), kept);
        // This is the folder that a stored and then cut path would have made on the read just
        // above.
        EXPECT_FALSE(std::filesystem::exists(pathOf(length).substr(0, FlashlaneSettings::kPathLimit - 1)));
    }
    // The longest path that is still accepted: it reads back whole and its folder exists
    // afterwards.
    const std::string longest = pathOf(FlashlaneSettings::kPathLimit - 1);
    settings.WriteSavePath(longest);
    EXPECT_EQ(settings.ReadSavePath(), longest);
    EXPECT_TRUE(std::filesystem::is_directory(longest));
}

TEST_F(FlashlaneSettingsTest, CreateBackupReadsTheNumberAtTheStartOfItsText)
{
    // An output stream does not create folders, so the settings folder must exist before the loop
    // writes the file by hand.
    std::filesystem::create_directories(settingsFolder);
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "7
    // days" gives 7. Text without a number gives 0, not the default 1 of a missing key, and a
    // number too large for an int stops at 2147483647.
    const std::vector<std::pair<std::string, int>> cases{
        {"yes", 0}, {"", 0}, {"7 days", 7}, {"-3", -3}, {" 12", 12}, {"99999999999", 2147483647}};
    // Each round replaces the whole file. The stream is a temporary, so it is closed before the
    // read that follows.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // As an operator's editor leaves it: the writer refuses a blank at the start.
        std::ofstream(settings.File(), std::ios::binary) << "[FlashRun]\r\nCreateBackup=" << text << "\r\n";
        EXPECT_EQ(settings.ReadCreateBackup(), expected);
    }
}

TEST(BackupFileNameTest, NameHoldsDateTimeAndAddress)
{
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so month 9 comes out as "10" in the name.
    when.tm_year = 2011 - 1900;
    when.tm_mon = 9;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 32;
    // The dots of the address become underscores; without an address the whole "_IP" part is left
    // out.
    EXPECT_EQ(MakeBackupFileName(when, "192.168.0.1"), "SB20111005_1432_IP192_168_0_1.bk");
    EXPECT_EQ(MakeBackupFileName(when, ""), "SB20111005_1432.bk");
    // Single digits are padded, so 3:04 gives "0304" and names keep a fixed width up to the
    // address.
    when.tm_hour = 3;
    when.tm_min = 4;
    EXPECT_EQ(MakeBackupFileName(when, "10.0.0.2"), "SB20111005_0304_IP10_0_0_2.bk");
}

TEST(BackupFileNameTest, ChosenPathGetsTheBackupExtension)
{
    // Only the last extension is replaced, so "backup.tar.gz" keeps ".tar". The dot in the folder
    // "op.d" does not count as the start of an extension.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/home/op/backup.zip", "/home/op/backup.bk"},
        {"/home/op/backup", "/home/op/backup.bk"},
        {"/home/op.d/backup", "/home/op.d/backup.bk"},
        {"/home/op/backup.tar.gz", "/home/op/backup.tar.bk"},
        {"/home/op/backup.bk", "/home/op/backup.bk"},
    };
    for (const auto& [chosen, expected] : cases) {
        EXPECT_EQ(BackupPathFromChoice(chosen), expected) << chosen;
    }
}

TEST(BackupFileNameTest, UpdateNoteListsSensorAndTarget)
{
    SensorIdentity sensor;
    sensor.macAddress = "02:4C:4D:53:58:01";
    sensor.productId = "R8Quay";
    sensor.firmwareVersion.SetVersion("5.1.2");
    // Gets nothing but a version: the address and product lines of the note must come from the
    // connected sensor.
    SensorIdentity target;
    target.firmwareVersion.SetVersion("5.2.0.beta");
    std::tm when{};
    when.tm_year = 2011 - 1900;
    when.tm_mon = 9;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    // Unlike in the file name, the numbers are not padded: month-day-year gives "10-5-2011" and
    // 9:07 gives "9:7". These lines have a blank before CR LF, the Conversion line has none.
    const std::string head =
        "Date: 10-5-2011 \r\nTime: 9:7 \r\nIPAddress: 127.62.1.5 \r\nMACAddress: 02:4C:4D:53:58:01 \r\n"
        "FirmwareVersion: 5.1.2 \r\nTargetFirmwareVersion: 5.2.0.beta \r\nSensorProductID: R8Quay \r\n";
    // The fourth argument selects the last line: 1 gives Up, -1 Down and 0 None.
    EXPECT_EQ(BuildUpdateNote("127.62.1.5", sensor, target, 1, when), head + "Conversion: Up\r\n");
    EXPECT_EQ(BuildUpdateNote("127.62.1.5", sensor, target, -1, when), head + "Conversion: Down\r\n");
    EXPECT_EQ(BuildUpdateNote("127.62.1.5", sensor, target, 0, when), head + "Conversion: None\r\n");
}

}  // namespace
}  // namespace flashlane
