// The engine against a booted simulated sensor: its target shell, its FTP
// server and the firmware behind them. Started by engine-against-sensor.sh,
// which boots the sensor and names it in the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "sensor/BootedSensor.h"

namespace flashlane {
namespace {

// An engine connected to the booted sensor, with its PC folder in a temporary folder.
class EngineAgainstSensorTest : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body but not TearDown. Connect goes on trying for
    // about two minutes, so a sensor that is still starting delays a test rather than failing it.
    void SetUp() override
    {
        ASSERT_TRUE(sensor.Named()) << "started without a sensor";
        ASSERT_TRUE(sensor.Connect(engine)) << engine.GetErrorCode();
    }
    // Runs after a failed SetUp too, so Disconnect can meet an engine that never connected.
    void TearDown() override
    {
        engine.Disconnect();
    }

    // The folder's file in the sensor's data root whose name the listing
    // gives in upper case; empty when there is none.
    std::filesystem::path OnFlash(const std::string& folder, const std::string& listedName) const
    {
        // The files keep their own case on disk, and the host may tell cases apart, so the name is
        // searched for instead of being appended to the folder. A folder that does not exist makes
        // the iterator throw, which fails the test.
        for (const auto& item : std::filesystem::directory_iterator(root / folder)) {
            if (EqualNoCase(item.path().filename().string(), listedName)) {
                return item.path();
            }
        }
        return {};
    }

    // Each test gets a fixture of its own, and with it a new connection and a new temporary
    // folder. The sensor stands before the two references because they bind to its members.
    const flashlane_test::BootedSensor sensor{};
    const std::string& address = sensor.address;
    const std::filesystem::path& root = sensor.root;
    // The engine sees this folder as drive C: while the tests reach it through File, so C:\Back
    // and pc.File("Back") are the same place. Declared before the engine, it is destroyed after
    // it.
    flashlane_test::TempLocalDrive pc;
    flashlane_test::RecordingEngine engine;
};

TEST_F(EngineAgainstSensorTest, ListingsMatchTheVolumes)
{
    FileEntryList files, folders;
    ASSERT_TRUE(engine.ListSensorFolder("/Tffs0/", files, folders));
    // Counts the files alone; folders are looked up in their own list and skipped.
    size_t onDisk = 0;
    for (const auto& item : std::filesystem::directory_iterator(root / "Tffs0")) {
        const std::string name = ToUpper(item.path().filename().string());
        if (item.is_directory()) {
            EXPECT_TRUE(folders.Contains(name)) << name;
            continue;
        }
        ++onDisk;
        const FileEntry* listed = files.Find(name);
        // Fatal, because the next lines read through the pointer.
        ASSERT_NE(listed, nullptr) << name;
        EXPECT_EQ(listed->name, name);
        EXPECT_EQ(listed->size, static_cast<int32_t>(item.file_size())) << name;
        EXPECT_EQ(listed->directory, "/Tffs0/");
    }
    // The loop has found every file of the disk in the listing; equal counts now rule out a listed
    // file that is not on the disk. The check after it keeps an empty volume from passing.
    EXPECT_EQ(files.size(), onDisk);
    EXPECT_GT(onDisk, 0u);
    // A folder that does not exist is answered with success and no entries. Both lists still hold
    // the entries of /Tffs0/ here, so this also shows that a listing replaces what the lists held.
    EXPECT_TRUE(engine.ListSensorFolder("/Tffs0/NoSuchFolder/", files, folders));
    EXPECT_TRUE(files.empty() && folders.empty());
    FileEntryList inspections;
    EXPECT_TRUE(engine.ListInspectionFiles(inspections));
}

TEST_F(EngineAgainstSensorTest, IdentityQueriesAgree)
{
    SensorIdentity identity;
    ASSERT_TRUE(engine.ReadBootupInfo("C:", identity)) << engine.GetErrorCode();
    EXPECT_EQ(identity.productId, "R8 QUAY");
    EXPECT_EQ(identity.platformPath, "R8Platform");
    EXPECT_TRUE(identity.firmwareVersion.IsDefined());
    // The query works through a copy on the drive it is given, and must remove that copy itself.
    EXPECT_FALSE(std::filesystem::exists(pc.File("Bootup.txt"))) << "the local copy is deleted";
    std::string mac;
    ASSERT_TRUE(engine.QueryMacAddress(mac)) << engine.GetErrorCode();
    // The address comes once from the bootup information and once from its own query; the two may
    // differ in the case of their hex digits.
    EXPECT_TRUE(EqualNoCase(mac, identity.macAddress)) << mac << " vs " << identity.macAddress;
    EXPECT_TRUE(engine.RunSerialControl()) << engine.GetErrorCode();
    EXPECT_TRUE(engine.CheckKnownTasks()) << engine.GetErrorCode();
    int32_t freeBytes = 0;
    ASSERT_TRUE(engine.QueryFreeSpace("/Tffs0/", false, freeBytes)) << engine.GetErrorCode();
    EXPECT_GT(freeBytes, 0);
}

TEST_F(EngineAgainstSensorTest, FilesTravelWhole)
{
    std::string bytes;
    // The shifted index keeps the pattern from repeating every 256 bytes: offset 0 gives 0x00,
    // offset 256 gives 0x1F00 ^ 2, cut to 0x02. A lost or swapped block therefore shows. All byte
    // values occur, zero, CR and LF among them, so a transfer that converts line ends would show
    // as well.
    for (int i = 0; i < 200000; ++i) {
        bytes += static_cast<char>((i * 31) ^ (i >> 7));
    }
    pc.Write("Probe.Bin", bytes);
    FileEntryList upload;
    upload.push_back(FileEntry("C:\\", "Probe.Bin", static_cast<int32_t>(bytes.size()), ""));
    ASSERT_TRUE(engine.UploadFiles(upload, "/RamDisk0/")) << engine.GetErrorCode();
    // The upload keeps the case of the name on the flash; only the listing turns it into upper
    // case.
    EXPECT_EQ(flashlane_test::FileBytes(root / "RamDisk0" / "Probe.Bin"), bytes);

    FileEntryList files, folders;
    ASSERT_TRUE(engine.ListSensorFolder("/RamDisk0/", files, folders));
    ASSERT_NE(files.Find("PROBE.BIN"), nullptr);
    EXPECT_EQ(files.Find("PROBE.BIN")->size, static_cast<int32_t>(bytes.size()));
    std::filesystem::create_directories(pc.File("Back"));
    FileEntryList download;
    download.push_back(*files.Find("PROBE.BIN"));
    // The folder was made as Back and is named back here: the engine has to find local folders
    // whatever their case.
    ASSERT_TRUE(engine.DownloadFiles(download, "C:\\back")) << engine.GetErrorCode();
    EXPECT_EQ(flashlane_test::FileBytes(pc.File("Back/PROBE.BIN")), bytes) << "fetched by its listed (upper-case) name";

    // A copy is pointed at the fetched file, because download must keep the sensor's folder for
    // the deletes below.
    FileEntryList keyed = download;
    keyed.SetDirectory("C:\\Back\\");
    ASSERT_TRUE(engine.ComputeLocalFileKeys(9, keyed));
    // Emptied so that the key compared below can only come from this computation.
    upload.entries[0].key.clear();
    ASSERT_TRUE(engine.ComputeLocalFileKeys(9, upload));
    EXPECT_EQ(keyed.entries[0].key, upload.entries[0].key);

    ASSERT_TRUE(engine.DeleteSensorFiles(16, download)) << engine.GetErrorCode();
    EXPECT_FALSE(std::filesystem::exists(root / "RamDisk0" / "Probe.Bin"));
    // The server refuses the delete of a file no longer there; it is erased
    // all the same.
    EXPECT_TRUE(engine.DeleteSensorFiles(16, download)) << engine.GetErrorCode();
}

// The update service, loaded from the media root, answers the keyed digests
// of the flash files: the engine's own of the files it fetched, and md5sum's
// of the files in the sensor's data root. A flash file with one byte changed
// gets another key.
TEST_F(EngineAgainstSensorTest, ServiceKeysOfTheFlashFiles)
{
    std::filesystem::create_directories(pc.File("Media"));
    std::filesystem::copy_file(flashlane_test::FromEnvironment("LMSX_SERVICE_MODULE"),
                               pc.File("Media/Flashserve.out"));
    engine.SetMediaRoot("C:\\Media");
    int32_t version = 0;
    ASSERT_TRUE(engine.LoadUpdateService(false, version)) << engine.GetErrorCode();
    EXPECT_GE(version, 1);

    FileEntryList files, folders;
    ASSERT_TRUE(engine.ListSensorFolder("/Tffs0/", files, folders));
    ASSERT_FALSE(files.empty());
    // The sensor's keys are written into the list itself. The copy made below gets the local
    // folder, so files keeps the sensor's keys and both lists keep the same order, which lets the
    // loop compare them by index.
    ASSERT_TRUE(engine.QuerySensorFileKeys(8, files)) << engine.GetErrorCode();
    std::filesystem::create_directories(pc.File("Back"));
    ASSERT_TRUE(engine.DownloadFiles(files, "C:\\Back")) << engine.GetErrorCode();
    FileEntryList fetched = files;
    fetched.SetDirectory("C:\\Back\\");
    ASSERT_TRUE(engine.ComputeLocalFileKeys(9, fetched)) << engine.GetErrorCode();
    // Points into files, which must not change while the pointer is in use. Among files of equal
    // size the first stays.
    const FileEntry* largest = &files.entries.front();
    for (size_t i = 0; i < files.size(); ++i) {
        const FileEntry& file = files.entries[i];
        EXPECT_EQ(file.key.size(), 32u) << file.name;
        EXPECT_EQ(file.key, fetched.entries[i].key) << file.name;
        EXPECT_EQ(file.key, flashlane_test::Md5sumKey(OnFlash("Tffs0", file.name).string())) << file.name;
        largest = file.size > largest->size ? &file : largest;
    }

    std::string bytes = flashlane_test::FileBytes(OnFlash("Tffs0", largest->name).string());
    ASSERT_FALSE(bytes.empty());
    // Flips the lowest bit of the middle byte, at index 500 of 1000 for example. The size stays
    // the same, so only the content can account for another key.
    bytes[bytes.size() / 2] ^= 0x01;
    const std::filesystem::path probe = root / "Tffs0" / "KeyProbe.bin";
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // digest is taken.
    std::ofstream(probe, std::ios::binary) << bytes;
    const std::string expected = flashlane_test::Md5sumKey(probe.string());
    FileEntryList changed;
    changed.push_back(FileEntry("/Tffs0/", "KeyProbe.bin", static_cast<int32_t>(bytes.size()), ""));
    // The result is kept and the probe removed before anything is asserted: a fatal failure would
    // otherwise leave the extra file on the sensor's flash for the tests that follow.
    const bool keyed = engine.QuerySensorFileKeys(8, changed);
    std::filesystem::remove(probe);
    ASSERT_TRUE(keyed) << engine.GetErrorCode();
    EXPECT_EQ(changed.entries[0].key, expected);
    EXPECT_NE(changed.entries[0].key, largest->key);
}

TEST_F(EngineAgainstSensorTest, SensorQueryIdentifiesItAndPicksItsMedia)
{
    std::string hardwareId;
    std::ifstream config(OnFlash("Tffs0", "HWCONFIG.KEY"));
    for (std::string line; std::getline(config, line);) {
        // Searching backwards from position 0 matches only at the start of the line. The value is
        // all that follows the first equals sign; should the key occur twice, the last one counts.
        if (line.rfind("Resource.HardwareID=", 0) == 0) {
            hardwareId = line.substr(line.find('=') + 1);
        }
    }
    ASSERT_FALSE(hardwareId.empty());
    std::filesystem::create_directories(pc.File("Work"));
    std::filesystem::create_directories(pc.File("Media/R8Platform/R8QUAY"));
    // A medium made for this very sensor: its one allowed platform is the hardware ID just read
    // from the flash, so the query must report it as allowed. Its version 9.0.0 is looked for
    // again in the result.
    pc.Write("Media/R8Platform/R8QUAY/Version.txt",
             "[MediaVersion]\r\nVersion=3\r\n[MediaContents]\r\nResource.ProductID=R8 QUAY\r\n"
             "Resource.FirmwareVersion=9.0.0\r\nResource.BOOTROMVersion=any\r\nVerifyBOOTROMVersion=NO\r\n"
             "[AllowedPlatforms]\r\nEntry1=" + hardwareId + "\r\n");

    SensorIdentity identity;
    std::vector<MediaEntry> media;
    ASSERT_TRUE(engine.QuerySensor("C:\\Work", "C:\\Media", address, identity, media, false, true))
        << engine.GetErrorCode();
    EXPECT_TRUE(engine.IsConnected()) << "the operation goes on over the same connection";
    EXPECT_EQ(identity.productId, "R8 QUAY");
    EXPECT_EQ(identity.platformPath, "R8Platform");
    EXPECT_EQ(identity.hardwareId, hardwareId);
    EXPECT_TRUE(identity.firmwareVersion.IsDefined());
    std::string mac;
    ASSERT_TRUE(engine.QueryMacAddress(mac));
    EXPECT_EQ(identity.macAddress, mac);
    // Fatal, because the first entry is read next. One medium was written, so one must be found.
    ASSERT_EQ(media.size(), 1u);
    EXPECT_TRUE(media[0].usable && media[0].allowed);
    EXPECT_STREQ(media[0].firmwareVersion.GetVersionText(), "9.0.0");
    EXPECT_TRUE(std::filesystem::is_empty(pc.File("Work"))) << "no fetched file is left behind";

    FileEntryList files, folders;
    EXPECT_TRUE(engine.ListSensorFolder("/RamDisk0/", files, folders)) << "the shell and FTP still answer";
}

}  // namespace
}  // namespace flashlane
