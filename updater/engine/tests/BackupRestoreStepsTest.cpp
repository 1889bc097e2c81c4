/*
 * Drives the backup and restore steps of the engine against scripted FTP connections, loopback
 * sockets and temporary folders in place of a sensor. Data mostly makes a round trip:
 * WriteBackupArchive or BackupArchive produces a zip with a SensorInfo manifest,
 * ExtractBackupHeader and ReadBackupInfo read it back, and PrepareRestore or RestoreBackup
 * compares the unpacked files with that manifest. The refusal tests first write a genuine backup,
 * then damage the archive or a manifest record, so that one fault alone has to cause the refusal.
 * Besides return values, the tests check what is left on disk, since both success and failure must
 * clear away the work files.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "ContentFtpConnection.h"
#include "FlashlaneTestSupport.h"
#include "engine/BackupArchive.h"
#include "engine/BackupManifest.h"
#include "engine/LocalPath.h"
#include "engine/MediaControlFile.h"
#include "engine/TextCase.h"
#include "engine/UnpackBounds.h"

namespace flashlane {
namespace {

using flashlane_test::BackedUpTarnSensor;
using flashlane_test::CallbackLogEngine;
using flashlane_test::EngineTempFolder;
using flashlane_test::readHostFile;
using flashlane_test::runCommand;
using flashlane_test::shellQuote;
using flashlane_test::ZipPeer;

// Names come back in stored order, and the tests compare that order exactly. An archive that
// cannot be opened, or has no first member, gives an empty list instead of an error.
std::vector<std::string> MemberNamesOf(const std::string& archive)
{
    std::vector<std::string> names;
    ZipReader reader;
    for (bool more = reader.Open(archive) && reader.First(); more; more = reader.Next()) {
        names.push_back(reader.Name());
    }
    return names;
}

// Members are stored under their bare names, without the sensor folder, so two files from
// different folders can collide. INSPECT.001 and inspect.001 differ only in case and still count
// as the same name. Names with a space or with the record separator '|' are refused too.
TEST(BackupArchiveSessionTest, SensorFilesGoInWithTheirManifestLinesAndCollisionsStayOut)
{
    EngineTempFolder folder;
    BackupArchive backup;
    ASSERT_TRUE(backup.CreateManifest(folder.File("SensorInfo")));
    ASSERT_TRUE(backup.CreateArchive(folder.File("sensor.bk")));
    backup.WriteManifestHead(BackedUpTarnSensor());
    // The work file is written anew for each call because AddSensorFile deletes it. The key "ABCD"
    // is deliberately not the digest of "data", which lets the last check tell which of the two
    // was recorded.
    const auto add = [&](const std::string& key, const std::string& directory, const std::string& name) {
        return backup.AddSensorFile(key, FileEntry(directory, name, 4, "ABCD"), folder.Write("fetched", "data"));
    };
    EXPECT_EQ(add("F0000", "/Tffs0/", "LMSX.CAM"), BackupAddResult::Added);
    EXPECT_EQ(add("F0001", "/Tffs0/InspRoot/InspLoc.001/", "INSPECT.001"), BackupAddResult::Added);
    EXPECT_EQ(add("F0002", "/Tffs0/InspRoot/InspLoc.002/", "inspect.001"), BackupAddResult::Unrecordable);
    EXPECT_EQ(add("F0003", "/Tffs0/InspRoot/", "SYS ERR.LOG"), BackupAddResult::Unrecordable);
    EXPECT_EQ(add("F0004", "/Tffs0/InspRoot/", "A|B"), BackupAddResult::Unrecordable);
    EXPECT_EQ(add("F0005", "/Tffs0/InspRoot/", "INSP005.INS"), BackupAddResult::Added);
    EXPECT_FALSE(std::filesystem::exists(folder.File("fetched")));
    // A refused name is not a write error: after three Unrecordable results Finish still succeeds.
    // It appends the manifest as the last member, when its records are complete, and removes the
    // loose copy.
    ASSERT_TRUE(backup.Finish());

    EXPECT_EQ(MemberNamesOf(folder.File("sensor.bk")),
              (std::vector<std::string>{"LMSX.CAM", "INSPECT.001", "INSP005.INS", "SensorInfo"}));
    EXPECT_FALSE(std::filesystem::exists(folder.File("SensorInfo")));
    CallbackLogEngine engine;
    int hasFirmware = 0;
    int hasNote = 0;
    ASSERT_TRUE(engine.ExtractBackupHeader(folder.File("sensor.bk"), folder.path() + "/out/", hasFirmware, hasNote));
    SensorIdentity identity;
    std::string version;
    FileEntryList files;
    FWProgrammer::ReadBackupInfo(folder.path() + "/out/SensorInfo", identity, version, files);
    // Three of the six files were accepted, and the refused ones leave no record behind. The full
    // path survives in the record although the member name has lost it.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.entries[1].GetFullPath(), "/Tffs0/InspRoot/InspLoc.001/INSPECT.001");
    EXPECT_EQ(files.entries[2].GetFullPath(), "/Tffs0/InspRoot/INSP005.INS");
    // The records carry the digest of the bytes archived, not the entries' own keys.
    const std::string archived = flashlane_test::Md5sumKey(folder.Write("archived", "data"));
    for (const FileEntry& file : files.entries) {
        // Only the recorded key is uppercased, so the comparison relies on Md5sumKey giving upper
        // case digits.
        EXPECT_EQ(ToUpper(file.key), archived) << file.name;
    }
}

// One failed add is remembered until Finish, which then returns false and deletes both the archive
// and the manifest. A caller may therefore go on adding and look at the outcome once, at the end.
TEST(BackupArchiveSessionTest, AnyWriteErrorDiscardsTheWholeBackup)
{
    EngineTempFolder folder;
    BackupArchive backup;
    ASSERT_TRUE(backup.CreateManifest(folder.File("SensorInfo")));
    ASSERT_TRUE(backup.CreateArchive(folder.File("sensor.bk")));
    backup.WriteManifestHead(BackedUpTarnSensor());
    // The source file does not exist. That counts as WriteFailed, which spoils the backup, unlike
    // Unrecordable, which only leaves a file out.
    EXPECT_EQ(backup.AddSensorFile("F0000", FileEntry("/Tffs0/", "LMSX.CAM", 4, "AB"), folder.File("never-fetched")),
              BackupAddResult::WriteFailed);
    EXPECT_FALSE(backup.Finish());
    EXPECT_FALSE(std::filesystem::exists(folder.File("sensor.bk")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("SensorInfo")));

    BackupArchive unwritable;
    // The parent folder is absent, and neither call creates it. Callers have to make the folder
    // first.
    EXPECT_FALSE(unwritable.CreateArchive(folder.File("missing/sensor.bk")));
    EXPECT_FALSE(unwritable.CreateManifest(folder.File("missing/SensorInfo")));
}

// A manifest record decides where a restored file lands on the sensor, so the folder and the name
// must both pass before anything is written there.
TEST(RestoreRecordTest, OnlyTheFoldersOfEachKindMayBeWritten)
{
    struct Case {
        const char* directory;
        const char* name;
        bool restorable;
    };
    // Letter case does not matter, but the folder decides which names pass: the flash root takes
    // LMSX.CAM and refuses BOOTROM.BIN and VXWORKS. An inspection location passes as InspLoc.012,
    // while InspLoc.1 and InspLoc.abc fail. A ".." is refused in the folder and in the name, and
    // an empty name is refused even in a permitted folder.
    const Case cases[] = {
        {"/Tffs0/", "LMSX.CAM", true},
        {"/tffs0/", "lmsx.cam", true},
        {"/Tffs0/", "BOOTROM.BIN", false},
        {"/Tffs0/", "VXWORKS", false},
        {"/Tffs0/Config/", "CONFIG.INI", true},
        {"/Tffs0/Config/", "TOOLSCONFIG.INI", true},
        {"/Tffs0/Config/", "OTHER.INI", false},
        {"/Tffs0/InspRoot/", "INSP001.INS", true},
        {"/Tffs0/InspRoot/InspLoc.012/", "INSPECT.TCL", true},
        {"/Tffs0/InspRoot/InspLoc.1/", "INSPECT.TCL", false},
        {"/Tffs0/InspRoot/InspLoc.abc/", "INSPECT.TCL", false},
        {"/Tffs0/InspRoot/../", "VXWORKS", false},
        {"/Tffs0/InspRoot/", "../VXWORKS", false},
        {"/RamDisk0/", "LMSX.CAM", false},
        {"/Tffs0/InspRoot/", "", false},
    };
    for (const Case& c : cases) {
        // Size and key are the same in each row, so a differing answer can only come from the
        // folder or the name.
        EXPECT_EQ(IsRestorableRecord(FileEntry(c.directory, c.name, 1, "k")), c.restorable) << c.directory << c.name;
    }
}

TEST(BackupStepsTest, LoaderPackageAliasAndDownloadPauseFollowThePlatform)
{
    const auto list = [](std::vector<std::string> names) {
        FileEntryList files;
        for (const std::string& name : names) {
            files.push_back(FileEntry("/Tffs0/", name, 1, ""));
        }
        return files;
    };
    // An alias is needed when the loader package is present and RUNLMSX.VXW is not. The flag
    // selects the package name that counts: with false it is R8_TGTLDZIP, with true it is
    // TGTLDZIP, so R8_TGTLDZIP alone gives false in the third check.
    EXPECT_TRUE(FWProgrammer::NeedsRunAlias(list({"VXWORKS", "R8_TGTLDZIP"}), false));
    EXPECT_FALSE(FWProgrammer::NeedsRunAlias(list({"R8_TGTLDZIP", "RUNLMSX.VXW"}), false));
    EXPECT_FALSE(FWProgrammer::NeedsRunAlias(list({"R8_TGTLDZIP"}), true));
    EXPECT_TRUE(FWProgrammer::NeedsRunAlias(list({"TGTLDZIP"}), true));

    const CallbackLogEngine engine;
    SensorIdentity identity = BackedUpTarnSensor();
    // The steps build on one identity. "Vorn QUIX" lengthens the pause from 200 to 1500, and the
    // lower case spelling drops it back to 200, so this match is case sensitive. R7Platform then
    // gives 1500 with the product name still in lower case, which shows that the platform alone is
    // enough.
    EXPECT_EQ(engine.GetFirmwareDownloadPause(identity), 200);
    identity.productId = "Vorn QUIX";
    EXPECT_EQ(engine.GetFirmwareDownloadPause(identity), 1500);
    identity.productId = "vorn quix";
    EXPECT_EQ(engine.GetFirmwareDownloadPause(identity), 200);
    identity.platformPath = "R7Platform";
    EXPECT_EQ(engine.GetFirmwareDownloadPause(identity), 1500);
}

// HoldCommandPort returns false here even when it has connected, so its result says nothing about
// the connection. The test plays the sensor's end of the socket and observes the connection and
// its release there.
TEST(BackupStepsTest, CommandPortIsHeldUntilReleased)
{
    int port = 0;
    const int listener = flashlane_test::LoopbackListener(1, port);
    ASSERT_GT(port, 0);

    CallbackLogEngine engine;
    engine.SetCommandPort(port);
    EXPECT_FALSE(engine.HoldCommandPort("127.0.0.1", true));
    pollfd incoming{listener, POLLIN, 0};
    // Waiting at most ten seconds before accept makes a missing connection fail the test instead
    // of blocking it for good.
    ASSERT_EQ(poll(&incoming, 1, 10000), 1);
    const int held = accept(listener, nullptr, nullptr);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(engine.HoldCommandPort("127.0.0.1", false));
    pollfd closed{held, POLLIN, 0};
    ASSERT_EQ(poll(&closed, 1, 10000), 1);
    char byte = 0;
    // Reading 0 bytes from a readable TCP socket means that the peer has closed its end.
    EXPECT_EQ(read(held, &byte, 1), 0) << "released: the sensor sees the end";
    EXPECT_FALSE(engine.HoldCommandPort("not an address", true));
    close(held);
    close(listener);
}

// CreateTemporaryFolder uses its argument both ways: the parent path goes in, and the path of the
// new folder comes out.
TEST(RestoreStepsTest, TemporaryFoldersAreFreshAndRemovedWithoutTheirSubfolders)
{
    EngineTempFolder folder;
    CallbackLogEngine engine;
    std::string first = folder.path() + "/";
    // Both calls start from the same parent, so the second one has to find a name that the first
    // has not taken.
    std::string second = first;
    ASSERT_TRUE(engine.CreateTemporaryFolder(first));
    ASSERT_TRUE(engine.CreateTemporaryFolder(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(folder.path() + "/temp_deleteMe", 0), 0u) << first;
    // The returned path ends in a backslash, so callers can append a name directly. It has to go
    // through LocalPath before the host's file functions can use it.
    EXPECT_EQ(first.back(), '\\');
    EXPECT_TRUE(std::filesystem::is_directory(LocalPath(first)));

    std::string missing = folder.path() + "/no/such/";
    EXPECT_FALSE(engine.CreateTemporaryFolder(missing));
    // The argument is changed on failure too: it holds the base name without the part that makes
    // it unique. A caller must not take a changed path as a sign that the folder exists.
    EXPECT_EQ(missing, folder.path() + "/no/such/temp_deleteMe");

    // Write takes a path relative to the test folder, so the folder's own path and the slash after
    // it are cut off.
    folder.Write(LocalPath(first).substr(folder.path().size() + 1) + "/a.ins", "a");
    engine.DeleteTemporaryFiles(first);
    EXPECT_FALSE(std::filesystem::exists(LocalPath(first)));
    std::filesystem::create_directories(LocalPath(second) + "/sub");
    // Deletion does not descend into subfolders. Whatever creates one inside the temporary folder
    // has to remove it first, as RemoveFirmwareFolders does for the firmware tree.
    engine.DeleteTemporaryFiles(second);
    EXPECT_TRUE(std::filesystem::exists(LocalPath(second) + "/sub")) << "a subfolder keeps its folder";
    // This entry comes from the second deletion. Progress reaches 1/1 even though the folder had
    // to stay.
    EXPECT_EQ(engine.log.back(), "status 30 1 Delete temporary operation files and folders 1/1");
}

// A backup whose FirmwareBackup member holds the given inner members.
std::string BackupWithFirmware(const EngineTempFolder& folder,
                               const std::vector<std::pair<std::string, std::string>>& inner)
{
    ZipWriter firmware;
    EXPECT_TRUE(firmware.Create(folder.File("inner.zip")));
    // One scratch file named "member" serves all the contents in turn, so AddFile must have read
    // it by the time it returns.
    for (const auto& [name, content] : inner) {
        EXPECT_TRUE(firmware.AddFile(folder.Write("member", content), name));
    }
    // A zip's directory is written at its end, so the inner archive has to be closed before it is
    // added to the outer one.
    EXPECT_TRUE(firmware.Close());
    ZipWriter backup;
    EXPECT_TRUE(backup.Create(folder.File("sensor.bk")));
    EXPECT_TRUE(backup.AddFile(folder.File("inner.zip"), "FirmwareBackup"));
    EXPECT_TRUE(backup.Close());
    return folder.File("sensor.bk");
}

// The copy carries its own Version.txt, which must agree with the identity in the backup. An
// accepted copy gives 1 and error code 0. A refused one gives 3 and error code 1005, and leaves no
// Firmware folder behind.
TEST(RestoreStepsTest, FirmwareCopyBecomesAMediaTreeOnlyForItsOwnSensor)
{
    struct Case {
        const char* name;
        std::string release, platform;
        int result;
    };
    const Case cases[] = {
        {"own sensor", "R2.4", "R8Platform", 1},
        {"other release label", "R9.9", "R8Platform", 3},
        {"platform path leaving the tree", "R2.4", "../../escape", 3},
    };
    for (const Case& c : cases) {
        EngineTempFolder folder;
        // Two identities vary separately: versionOf shapes the Version.txt inside the copy, while
        // backup is what the engine is told. With R9.9 the text disagrees with the backup; with
        // the escaping platform path the text is right and the identity itself is bad.
        SensorIdentity versionOf = BackedUpTarnSensor();
        versionOf.releaseLabel = c.release;
        SensorIdentity backup = BackedUpTarnSensor();
        backup.platformPath = c.platform;
        const std::string archive = BackupWithFirmware(
            folder,
            {{"BOOTROM.BIN", "rom"}, {"InstallFlashFiles", ""}, {"Version.txt", GeneratedMediaControlText(versionOf)}});
        std::string temporary = folder.path() + "/";
        CallbackLogEngine engine;
        ASSERT_TRUE(engine.CreateTemporaryFolder(temporary)) << c.name;
        EXPECT_EQ(engine.UnpackFirmwareBackup(archive, temporary, backup), c.result) << c.name;
        const std::string product = LocalPath(temporary + "Firmware\\R8Platform\\R8TARN\\");
        if (c.result == 1) {
            EXPECT_EQ(readHostFile(product + "BOOTROM.BIN"), "rom") << c.name;
            EXPECT_EQ(engine.GetErrorCode(), 0) << c.name;
            // Only the accepted copy needs this call, since a refusal has already removed the
            // tree. Without it the Firmware subfolder would keep DeleteTemporaryFiles from
            // removing the temporary folder below.
            engine.RemoveFirmwareFolders(temporary, backup);
        } else {
            EXPECT_EQ(engine.GetErrorCode(), 1005) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(LocalPath(temporary + "Firmware"))) << c.name;
        // From <folder>/temp_deleteMe.../Firmware/ the path ../../escape climbs two levels and
        // would arrive at <folder>/escape.
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "/escape")) << c.name;
        engine.DeleteTemporaryFiles(temporary);
        EXPECT_FALSE(std::filesystem::exists(LocalPath(temporary))) << c.name;
    }
}

// A sensor behind a scripted FTP connection: camera file, Config.ini and
// three inspections, the second of which cannot be fetched.
class BackupWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<flashlane_test::ContentFtpConnection>();
        // The raw pointer is taken before ownership moves into the engine, so that tests can still
        // change the script afterwards. It stays usable only as long as the engine keeps the
        // connection.
        sensor = scripted.get();
        // The listing spells the camera file in lower case, whereas the archive and the manifest
        // must hold LMSX.CAM. The listed sizes differ from the contents on purpose, which shows
        // where each recorded size comes from.
        sensor->listings["/Tffs0/"] = {"     321    JAN-01-2000  12:00:00  lmsx.cam",
                                       "     512    JAN-01-2000  12:00:00  Config            <DIR>"};
        sensor->listings["/Tffs0/Config/"] = {"      40    JAN-01-2000  12:00:00  Config.ini"};
        sensor->contents = {{"/Tffs0/LMSX.CAM", "camera bytes"},
                            {"/Tffs0/Config/CONFIG.INI", "[InspectionFormat]\ntype=INP\n"},
                            {"/Tffs0/InspRoot/INSP001.INS", "first"},
                            {"/Tffs0/InspRoot/INSP003.INS", "third"}};
        sensor->missingFiles.insert("/Tffs0/InspRoot/INSP002.INS");
        engine.UseFtp(std::move(scripted));
        for (const char* name : {"INSP001.INS", "INSP002.INS", "INSP003.INS"}) {
            inspections.push_back(FileEntry("/Tffs0/InspRoot/", name, 5, ""));
        }
    }

    EngineTempFolder folder;
    flashlane_test::CallbackLogEngine engine;
    flashlane_test::ContentFtpConnection* sensor = nullptr;
    FileEntryList inspections;
};

// A missing inspection is counted in failures.inspections, but the backup still succeeds with 1.
// Only that file is absent from the archive and the manifest.
TEST_F(BackupWriterTest, ArchiveHoldsWhatCouldBeFetchedWithGapsInTheNumbers)
{
    FWProgrammer::BackupFailures failures;
    const std::string archive = folder.File("sensor.bk");
    ASSERT_EQ(engine.WriteBackupArchive("127.0.0.1", archive, BackedUpTarnSensor(), {}, u"note\r\n", inspections, 3, 11,
                                        failures),
              1);
    EXPECT_FALSE(failures.configuration);
    EXPECT_EQ(failures.inspections, 1);
    int status = -1;
    // The archive is listed by a separate program, so a mistake shared by ZipWriter and ZipReader
    // cannot hide.
    const std::string listed = flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + archive, &status);
    EXPECT_EQ(status, 0) << listed;
    // The sizes are those of the bytes fetched. The note "note\r\n" has 6 UTF-16 units, so 12
    // bytes, plus a 2 byte order mark makes 14. LMSX.CAM has 12 bytes here although the sensor
    // listed 321.
    EXPECT_EQ(listed,
              "BackupNote deflated 14\nLMSX.CAM deflated 12\nCONFIG.INI deflated 28\nINSP001.INS deflated 5\n"
              "INSP003.INS deflated 5\nSensorInfo deflated 606\nok\n");
    int hasFirmware = 0;
    int hasNote = 0;
    ASSERT_TRUE(engine.ExtractBackupHeader(archive, folder.path() + "/header/", hasFirmware, hasNote));
    // The length 14 is given explicitly because the text contains zero bytes, at which a plain
    // string literal would end.
    EXPECT_EQ(readHostFile(folder.path() + "/header/BackupNote"), std::string("\xFF\xFEn\0o\0t\0e\0\r\0\n\0", 14));
    const std::string manifest = readHostFile(folder.path() + "/header/SensorInfo");
    // The record keeps the size from the sensor's listing, 321, not the 12 bytes that were
    // archived.
    EXPECT_NE(manifest.find("F0000 = LMSX.CAM|\t/Tffs0/|\t321|\t"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("FConfig = CONFIG.INI|\t/Tffs0/Config/|\t40|\t"), std::string::npos);
    EXPECT_NE(manifest.find("F0001 = INSP001.INS"), std::string::npos);
    // A record's number is the position in the inspection list. The second file failed, so F0002
    // is left out and INSP003.INS stays F0003 instead of moving up.
    EXPECT_EQ(manifest.find("F0002"), std::string::npos);
    EXPECT_NE(manifest.find("F0003 = INSP003.INS"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(item.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"header", "sensor.bk"})) << "work files are deleted";
    EXPECT_EQ(engine.steps.back(), 11);
}

// The writer's results are told apart here: 0 for an abort, -1 for a failure. Neither leaves a
// partial archive or a work file.
TEST_F(BackupWriterTest, AbortOrAWriteFailureLeavesNoArchive)
{
    struct Case {
        const char* name;
        int abortAfterPumps;
        std::string archive;
        int result;
    };
    const Case cases[] = {
        {"abort in the inspections", 3, "sensor.bk", 0},
        {"abort at once", 0, "sensor.bk", 0},
        {"archive cannot be made", -1, "missing/sensor.bk", -1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh engine and connection, so an abort cannot carry over into the
        // next one. The folder is shared, which means that a file left by one case would also fail
        // those after it.
        flashlane_test::CallbackLogEngine local;
        auto scripted = std::make_unique<flashlane_test::ContentFtpConnection>();
        scripted->listings = sensor->listings;
        scripted->contents = sensor->contents;
        local.UseFtp(std::move(scripted));
        local.abortAfterPumps = c.abortAfterPumps;
        FWProgrammer::BackupFailures failures;
        EXPECT_EQ(local.WriteBackupArchive("127.0.0.1", folder.File(c.archive), BackedUpTarnSensor(), {}, u"",
                                           inspections, 3, 10, failures),
                  c.result)
            << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.name;
    }
}

TEST_F(BackupWriterTest, NoCameraFileNoBackup)
{
    // The file's contents stay in the script and only its listing entry goes, so it is the listing
    // that decides. Unlike a missing inspection, a missing camera file ends the backup with -1.
    sensor->listings["/Tffs0/"] = {"     512    JAN-01-2000  12:00:00  Config            <DIR>"};
    FWProgrammer::BackupFailures failures;
    EXPECT_EQ(engine.WriteBackupArchive("127.0.0.1", folder.File("sensor.bk"), BackedUpTarnSensor(), {}, u"",
                                        inspections, 3, 10, failures),
              -1);
    EXPECT_TRUE(failures.configuration);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace flashlane

namespace flashlane {
namespace {

// A backup written by the backup's writer, and its manifest as the restore page reads it.
struct WrittenBackup {
    std::string archive;
    // In archive order: entry 0 is the camera file and entry 1 the script. Tests index it that
    // way.
    FileEntryList manifest;
    // The identity handed to the writer, not the one parsed back from the manifest.
    SensorIdentity identity;
};

WrittenBackup WriteSmallBackup(const EngineTempFolder& folder, const std::string& product, const std::string& script)
{
    WrittenBackup written{folder.File("backups/sensor.bk"), {}, BackedUpTarnSensor()};
    written.identity.productId = product;
    // The archive gets a folder of its own, so tests can check that a restore leaves nothing
    // beside it. The writer does not create missing folders, so it is made here.
    std::filesystem::create_directories(folder.File("backups"));
    flashlane_test::CallbackLogEngine engine;
    auto sensor = std::make_unique<flashlane_test::ContentFtpConnection>();
    sensor->listings["/Tffs0/"] = {"      12    JAN-01-2000  12:00:00  lmsx.cam"};
    sensor->contents = {{"/Tffs0/LMSX.CAM", "camera bytes"}, {"/Tffs0/InspRoot/INSPECT.TCL", script}};
    engine.UseFtp(std::move(sensor));
    FileEntryList inspections;
    inspections.push_back(FileEntry("/Tffs0/InspRoot/", "INSPECT.TCL", 5, ""));
    FWProgrammer::BackupFailures failures;
    EXPECT_EQ(engine.WriteBackupArchive("127.0.0.1", written.archive, written.identity, {}, u"", inspections, 3, 10,
                                        failures),
              1);
    int hasFirmware = 0;
    int hasNote = 0;
    EXPECT_TRUE(engine.ExtractBackupHeader(written.archive, folder.File("page/"), hasFirmware, hasNote));
    std::string version;
    SensorIdentity read;
    // The identity and version read back are dropped; only the file records are kept for the
    // restore.
    FWProgrammer::ReadBackupInfo(folder.File("page/SensorInfo"), read, version, written.manifest);
    return written;
}

// The backup comes from a Vorn and is restored to a Kestrel, so the script is adapted after its
// check against the manifest: param_width 9000 becomes 5000. The camera file has to arrive
// unchanged.
TEST(PrepareRestoreTest, VerifiedBackupIsUnpackedAndAdaptedForTheSensor)
{
    EngineTempFolder folder;
    const flashlane_test::TempLocalDrive drive;
    const std::string script =
        "trigger thetrigger {\n     param_delay 1\n     param_width 9000\n}\n"
        "inspmgr theinspmgr {\n     param_fail_hold_time 1\n}\n";
    const WrittenBackup backup = WriteSmallBackup(folder, "Vorn", script);
    ASSERT_EQ(backup.manifest.size(), 2u);
    SensorIdentity kestrel = BackedUpTarnSensor();
    kestrel.productId = "Kestrel";
    flashlane_test::CallbackLogEngine engine;
    std::string temporary;
    ASSERT_TRUE(engine.PrepareRestore(backup.archive, backup.manifest, kestrel, backup.identity, false, 6, temporary));
    EXPECT_EQ(readHostFile(LocalPath(temporary + "LMSX.CAM")), "camera bytes");
    EXPECT_NE(readHostFile(LocalPath(temporary + "INSPECT.TCL")).find("param_width 5000"), std::string::npos);
    // After a successful PrepareRestore the temporary folder belongs to the caller, who must
    // delete it. After a refusal it is already gone.
    engine.DeleteTemporaryFiles(temporary);
    EXPECT_FALSE(std::filesystem::exists(LocalPath(temporary)));
}

TEST(PrepareRestoreTest, AlteredHostileOrMisdirectedBackupIsRefusedBeforeTheSensor)
{
    struct Case {
        const char* name;
        std::string directory;  // the inspection record's folder
        bool alter;
        std::string extraMember;  // added beside the backed-up files ("name=text")
    };
    const Case cases[] = {
        {"camera file altered after the backup", "/Tffs0/InspRoot/", true, ""},
        {"record for the boot ROM folder", "/Tffs0/", false, ""},
        {"member climbing out of the folder", "/Tffs0/InspRoot/", false, "../x=planted"},
        {"member with an absolute name", "/Tffs0/InspRoot/", false, "/tmp/abs-x=planted"},
    };
    for (const Case& c : cases) {
        EngineTempFolder folder;
        const flashlane_test::TempLocalDrive drive;
        WrittenBackup backup = WriteSmallBackup(folder, "R8 TARN", "proc p {} {}\n");
        // Only the second row really changes the record: /Tffs0/ with INSPECT.TCL is not a
        // restorable pair. The other rows write back the folder that is already there.
        backup.manifest.entries[1].directory = c.directory;
        if (c.alter) {
            ZipWriter altered;
            ASSERT_TRUE(altered.Create(backup.archive));
            // The last letter changes case but the length stays 12, and the rebuilt zip has a
            // matching checksum. Neither the size nor the zip's own check can reveal the change,
            // only the digest in the manifest.
            altered.AddFile(folder.Write("cam", "camera byteS"), "LMSX.CAM");
            altered.AddFile(folder.Write("tcl", "proc p {} {}\n"), "INSPECT.TCL");
            ASSERT_TRUE(altered.Close());
        }
        if (!c.extraMember.empty()) {
            // Every backed-up file stays whole: the hostile member alone must refuse the archive.
            int status = -1;
            runCommand(ZipPeer() + " make " + backup.archive + " " + shellQuote("LMSX.CAM=camera bytes") + " " +
                           shellQuote("INSPECT.TCL=proc p {} {}\n") + " " + shellQuote(c.extraMember),
                       &status);
            ASSERT_EQ(status, 0) << c.name;
        }
        flashlane_test::CallbackLogEngine engine;
        std::string temporary;
        EXPECT_FALSE(engine.PrepareRestore(backup.archive, backup.manifest, BackedUpTarnSensor(), backup.identity,
                                           false, 6, temporary))
            << c.name;
        // The row with the changed folder concerns the record itself, so nothing is asserted about
        // the file check there.
        if (c.directory == "/Tffs0/InspRoot/") {
            // The page's check of the unpacked files is what shows the archive as damaged.
            ASSERT_EQ(engine.verified.size(), 2u) << c.name;
            std::string failed;
            EXPECT_FALSE(engine.verified[1].AllKeysMatch(engine.verified[0], failed)) << c.name;
        }
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(folder.File("backups"))) {
            left.push_back(item.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"sensor.bk"}) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(drive.path())) << c.name << ": no temporary folder remains";
        // Unpacked relative to the backups folder, ../x would land here. Escapes from the
        // temporary folder into the drive are caught by the check above.
        EXPECT_FALSE(std::filesystem::exists(folder.File("x"))) << c.name;
    }
}

// The bytes this process has written so far (files, sockets, pipes), from
// the kernel's count.
uint64_t BytesWrittenByThisProcess()
{
    // The search text is 7 characters long, hence the offset to the number. Without such a line
    // the result is 0.
    const std::string io = readHostFile("/proc/self/io");
    const size_t at = io.find("wchar: ");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// A listening socket that stands for the sensor's shell: no connection may
// come.
class UntouchedSensor {
public:
    UntouchedSensor()
    {
        // The zeroed port lets the kernel pick a free one, and getsockname then tells which it
        // was. If any step fails, port_ stays 0.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
            listen(listener_, 4) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            port_ = ntohs(local.sin_port);
        }
    }
    ~UntouchedSensor() { close(listener_); }
    // A copy would close the same descriptor a second time.
    UntouchedSensor(const UntouchedSensor&) = delete;
    UntouchedSensor& operator=(const UntouchedSensor&) = delete;
    int port() const { return port_; }
    bool Reached() const
    {
        // The kernel completes a connection on a listening socket without an accept, so a zero
        // timeout poll is enough to see one that is waiting.
        pollfd incoming{listener_, POLLIN, 0};
        return poll(&incoming, 1, 0) > 0;
    }

private:
    int listener_ = -1;
    int port_ = 0;
};

// Archives made to fill the PC's disk or to slip files past the manifest:
// each is refused as damaged before the sensor is reached, having written
// next to nothing on the PC.
TEST(PrepareRestoreTest, HostileArchivesAreRefusedBeforeTheSensorWithoutFillingTheDisk)
{
    // 4 MiB. A bomb member expands to 256 MiB and the noise image has 6 MiB, so unpacking either
    // one in full exceeds the bound.
    constexpr uint64_t kWrittenBound = 4 << 20;
    const std::string script = "proc p {} {}\n";
    const std::string bomb = "zeros:" + std::to_string(256 << 20);
    EngineTempFolder media;
    std::string noise(6 << 20, '\0');
    // The fixed seed makes each run use the same bytes. The top byte of the state is taken because
    // the low bits of such a generator repeat after short periods, which would let the image
    // compress.
    uint32_t state = 99;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const std::string image = "VXWORKS|file:" + media.Write("VXWORKS", noise);
    // Beside the camera file and the script, as many empty members as the
    // bound allows, none of them named in the manifest.
    std::vector<std::string> unlisted{"INSPECT.TCL|text:" + script};
    // Together with LMSX.CAM and INSPECT.TCL the archive ends up two members above
    // kMaxArchiveMembers.
    for (int32_t i = 0; i < kMaxArchiveMembers; ++i) {
        unlisted.push_back(std::string("E").append(std::to_string(i)).append("|text:"));
    }
    struct Case {
        const char* name;
        std::vector<std::string> members;  // beside the camera file, as zip_peer.py forge takes them
        std::vector<std::string> inner;    // the firmware copy's members; none: no firmware restore
    };
    // A member is written as name, source and an optional declared size, separated by '|'. The
    // declared 13 is the true length of the script "proc p {} {}\n", so the lie looks plausible
    // until more than 13 bytes come out.
    const Case cases[] = {
        {"a member the manifest does not name", {"INSPECT.TCL|text:" + script, "PADDING|" + bomb}, {}},
        {"a member larger than declared", {"INSPECT.TCL|" + bomb + "|13"}, {}},
        {"a bomb the manifest names", {"INSPECT.TCL|" + bomb}, {}},
        {"an absurd declared size", {"INSPECT.TCL|text:" + script + "|0xFFFFFF00"}, {}},
        {"more members than any sensor's backup holds", unlisted, {}},
        {"a member twice", {"INSPECT.TCL|text:" + script, "INSPECT.TCL|text:" + script}, {}},
        {"a member twice in other case", {"INSPECT.TCL|text:" + script, "inspect.tcl|text:" + script}, {}},
        // The firmware copy holds a firmware image that does not compress
        // before its fault: unpacking the copy whole writes more than the bound.
        {"an unsafe name in the firmware copy",
         {"INSPECT.TCL|text:" + script},
         {"InstallFlashFiles|text:", image, "../planted|text:x", "Version.txt|text:"}},
        {"a bomb in the firmware copy", {"INSPECT.TCL|text:" + script}, {image, "InstallFlashFiles|" + bomb}},
        {"a member larger than declared in the firmware copy",
         {"INSPECT.TCL|text:" + script},
         {image, "InstallFlashFiles|" + bomb + "|13", "Version.txt|text:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTempFolder folder;
        const flashlane_test::TempLocalDrive drive;
        // The manifest is read from the genuine backup before the forged archive replaces it under
        // the same path, so its digests are those of honest files.
        const WrittenBackup backup = WriteSmallBackup(folder, "R8 TARN", script);
        std::string forge = ZipPeer() + " forge ";
        if (!c.inner.empty()) {
            std::string inner = forge;
            inner += shellQuote(folder.File("inner.zip"));
            for (const std::string& member : c.inner) {
                inner += ' ';
                inner += shellQuote(member);
            }
            int status = -1;
            runCommand(inner, &status);
            ASSERT_EQ(status, 0) << inner;
        }
        forge += shellQuote(backup.archive);
        forge += ' ';
        // The camera file is always the genuine one, so a refusal has to come from the row's own
        // members.
        forge += shellQuote("LMSX.CAM|text:camera bytes");
        for (const std::string& member : c.members) {
            forge += ' ';
            forge += shellQuote(member);
        }
        if (!c.inner.empty()) {
            forge += " " + shellQuote("FirmwareBackup|file:" + folder.File("inner.zip"));
        }
        int status = -1;
        runCommand(forge, &status);
        ASSERT_EQ(status, 0) << forge;
        // The firmware restore loads the update service: the PC has it.
        std::filesystem::create_directories(folder.File("media"));
        folder.Write("media/Flashserve.out", "service");

        UntouchedSensor sensor;
        flashlane_test::CallbackLogEngine engine;
        engine.SetShellPort(sensor.port());
        engine.SetMediaRoot(folder.File("media"));
        // Read after the backup and the forged files are made, so that only the restore's own
        // writes count.
        const uint64_t writtenBefore = BytesWrittenByThisProcess();
        EXPECT_FALSE(engine.RestoreBackup("127.0.0.1", backup.manifest, backup.archive, BackedUpTarnSensor(),
                                          backup.identity, 0, !c.inner.empty()));
        EXPECT_LT(BytesWrittenByThisProcess() - writtenBefore, kWrittenBound);
        EXPECT_FALSE(sensor.Reached());
        // The page's check is what shows the archive as damaged.
        ASSERT_GE(engine.verified.size(), 2u);
        std::string failed;
        // The number of recorded checks is not fixed here, so the last two lists are compared
        // instead of the first two.
        EXPECT_FALSE(engine.verified.back().AllKeysMatch(engine.verified[engine.verified.size() - 2], failed));
        EXPECT_EQ(engine.GetErrorCode(), 0) << "damaged, not another sensor's firmware";
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(folder.File("backups"))) {
            left.push_back(item.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"sensor.bk"});
        EXPECT_TRUE(std::filesystem::is_empty(drive.path())) << "no temporary folder remains";
        EXPECT_FALSE(std::filesystem::exists(folder.File("planted")));
    }
}

}  // namespace
}  // namespace flashlane

namespace flashlane {
namespace {

// A sensor's flash root for the firmware copy, with a Version.txt of its own.
std::unique_ptr<flashlane_test::ContentFtpConnection> FirmwareSensor(const std::string& ownVersion)
{
    auto sensor = std::make_unique<flashlane_test::ContentFtpConnection>();
    // lmsx.cam, HWConfig.key and uptime.log are listed but must stay out of the firmware copy.
    // VXWORKS has no contents here and can still be fetched; a fetch fails once its path is in
    // missingFiles.
    sensor->listings["/Tffs0/"] = {
        "      12    JAN-01-2000  12:00:00  lmsx.cam",    "       9    JAN-01-2000  12:00:00  HWConfig.key",
        "       9    JAN-01-2000  12:00:00  uptime.log",  "     100    JAN-01-2000  12:00:00  VxWorks",
        "      50    JAN-01-2000  12:00:00  r8_tgtldzip", "      70    JAN-01-2000  12:00:00  Version.txt"};
    sensor->contents = {{"/Tffs0/VERSION.TXT", ownVersion}, {"/Tffs0/R8_TGTLDZIP", "loader"}};
    return sensor;
}

TEST(FirmwareBackupTest, InnerArchiveIsOneMediaFolderOfThisSensor)
{
    struct Case {
        const char* name;
        std::string release;  // of the sensor's own Version.txt
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {"own Version.txt of another release: generated last",
         "R9.9",
         {"BOOTROM.BIN", "InstallFlashFiles", "insprootcpy2cam", "VXWORKS", "RUNLMSX.VXW", "R8_TGTLDZIP",
          "Version.txt"}},
        {"own Version.txt of this sensor: kept in place",
         "R2.4",
         {"BOOTROM.BIN", "InstallFlashFiles", "insprootcpy2cam", "VXWORKS", "RUNLMSX.VXW", "R8_TGTLDZIP",
          "VERSION.TXT"}},
    };
    for (const Case& c : cases) {
        EngineTempFolder folder;
        SensorIdentity versionOf = BackedUpTarnSensor();
        versionOf.releaseLabel = c.release;
        flashlane_test::CallbackLogEngine engine;
        engine.UseFtp(FirmwareSensor(GeneratedMediaControlText(versionOf)));
        // The boot ROM image is not in the sensor's listing; it must already lie in the work
        // folder. It is consumed, so only FirmwareBackup remains at the end.
        folder.Write("BOOTROM.BIN", "rom image");
        // Starts at a value the call must overwrite, so the later check for 0 proves that the
        // count was set.
        int32_t failed = -1;
        ASSERT_EQ(engine.BuildFirmwareBackup(folder.path() + "/", BackedUpTarnSensor(), failed), 1) << c.name;
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(MemberNamesOf(folder.File("FirmwareBackup")), c.members) << c.name;
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
            left.push_back(item.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"FirmwareBackup"}) << c.name;
    }
}

// One file that cannot be fetched drops the whole copy, because a partial set would not be usable
// media. The boot ROM image is deleted as well, and the log says that the backup goes on without
// firmware.
TEST(FirmwareBackupTest, MissingFileDropsTheFirmwareCopy)
{
    EngineTempFolder folder;
    flashlane_test::CallbackLogEngine engine;
    auto sensor = FirmwareSensor("");
    sensor->missingFiles.insert("/Tffs0/VXWORKS");
    engine.UseFtp(std::move(sensor));
    folder.Write("BOOTROM.BIN", "rom image");
    int32_t failed = 0;
    EXPECT_EQ(engine.BuildFirmwareBackup(folder.path() + "/", BackedUpTarnSensor(), failed), -1);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_EQ(engine.log.back(),
              "status 27 4 Error occur during Firmware Backup operation\nFirmware will not be included in the Backup "
              "12/12");
}

// The round trip covers both ends: the sensor's own version text is empty, so a generated
// Version.txt goes into the copy, and UnpackFirmwareBackup must accept that text as this sensor's.
TEST(FirmwareBackupTest, FirmwareOfABackupUnpacksAsMediaOfItsSensor)
{
    EngineTempFolder folder;
    flashlane_test::CallbackLogEngine engine;
    auto sensor = FirmwareSensor("");
    sensor->contents["/Tffs0/LMSX.CAM"] = "camera bytes";
    engine.UseFtp(std::move(sensor));
    folder.Write("BOOTROM.BIN", "rom image");
    // The writer calls this to obtain the firmware copy. It reports the path of the inner archive
    // through its second parameter and returns the result of the build, where 1 means that there
    // is a copy to add.
    const auto copyFirmware = [&](SensorIdentity& identity, std::string& innerArchive) {
        int32_t failed = 0;
        innerArchive = folder.File("FirmwareBackup");
        return engine.BuildFirmwareBackup(folder.path() + "/", identity, failed);
    };
    FWProgrammer::BackupFailures failures;
    ASSERT_EQ(engine.WriteBackupArchive("127.0.0.1", folder.File("sensor.bk"), BackedUpTarnSensor(), copyFirmware, u"",
                                        FileEntryList(), 3, 11, failures),
              1);
    EXPECT_EQ(MemberNamesOf(folder.File("sensor.bk")),
              (std::vector<std::string>{"FirmwareBackup", "LMSX.CAM", "SensorInfo"}));
    std::string temporary = folder.path() + "/";
    ASSERT_TRUE(engine.CreateTemporaryFolder(temporary));
    EXPECT_EQ(engine.UnpackFirmwareBackup(folder.File("sensor.bk"), temporary, BackedUpTarnSensor()), 1);
    // The alias holds the same bytes as the loader package it was made from.
    EXPECT_EQ(readHostFile(LocalPath(temporary + "Firmware\\R8Platform\\R8TARN\\RUNLMSX.VXW")), "loader");
}

}  // namespace
}  // namespace flashlane
