/*
 * Checks how a sensor backup is written and read back, in three layers: the manifest text with its
 * head and file records, the ZIP writer and reader, and the engine calls that extract a header or
 * unpack a whole archive. Archives from the updater's own writer are judged by outside tools,
 * while archives with odd or hostile names come from the Python peer, because the writer refuses
 * such names. Tests that touch files work in temporary folders of their own and share nothing but
 * constants and helpers. The engine tests also compare the callback log, which shows what was done
 * and in which order. Full disks and volumes without room are played by /dev/full and /proc, so
 * the tests need Linux.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FlashlaneTestSupport.h"
#include "engine/BackupArchive.h"
#include "engine/BackupManifest.h"
#include "engine/CTextFile.h"
#include "engine/FWProgrammer.h"
#include "engine/ZipArchive.h"

namespace flashlane {
namespace {

using flashlane_test::BackedUpTarnSensor;
using flashlane_test::CallbackLogEngine;
using flashlane_test::EngineTempFolder;
using flashlane_test::PeerBound;
using flashlane_test::readHostFile;
using flashlane_test::runCommand;
using flashlane_test::shellQuote;
using flashlane_test::ZipPeer;

// A fixed text of 32 hex digits in the place of a file digest. It matches no content used here, so
// the tests that carry it prove how records are written, parsed and matched by name, not that a
// digest is right.
const char* const kManifestDigest = "0123456789abcdef0123456789abcdef";

// A manifest as the backup writes it: the head, then the file lines.
std::string WriteManifestFile(const EngineTempFolder& folder, const SensorIdentity& identity,
                              const std::vector<std::pair<std::string, FileEntry>>& lines)
{
    const std::string path = folder.File("SensorInfo");
    CTextFile file;
    EXPECT_TRUE(file.Open(path, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    // The head goes first because the records belong under the [FilePath] section that ends it; a
    // record written earlier would stand outside that section.
    FWProgrammer::WriteSensorInfo(&file, identity);
    for (const auto& [key, entry] : lines) {
        file.WriteString(ManifestFileLine(key, entry));
    }
    // Closed before the path is returned, since callers read the file straight away and need all
    // of it on disk.
    EXPECT_TRUE(file.Close());
    return path;
}

// Writes each (member name, content) through the updater's writer.
std::string WriteBackupArchive(const EngineTempFolder& folder, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& members)
{
    const std::string path = folder.File(name);
    ZipWriter writer;
    EXPECT_TRUE(writer.Create(path));
    for (const auto& [member, content] : members) {
        // The same member.tmp is overwritten for each member. That works because AddFile reads its
        // source to the end before it returns, so the archive no longer needs the old content.
        EXPECT_TRUE(writer.AddFile(folder.Write("member.tmp", content), member)) << member;
    }
    EXPECT_TRUE(writer.Close());
    std::filesystem::remove(folder.File("member.tmp"));
    return path;
}

// Builds an archive with the Python peer instead of ZipWriter, so that it can hold names the
// writer refuses and the same name twice. Each member is given as name=content, for example
// "LMSX.CAM=camera", and is quoted because names may hold characters the shell would interpret.
// Members are stored in the order given, which the tests of the walk depend on.
std::string PeerArchive(const EngineTempFolder& folder, const std::string& name,
                        const std::vector<std::string>& members)
{
    const std::string path = folder.File(name);
    std::string command = ZipPeer() + " make " + path;
    for (const std::string& member : members) {
        command += ' ';
        command += shellQuote(member);
    }
    // Starts at a value that is no success, so that a run which sets no status cannot pass for one
    // that returned 0.
    int status = -1;
    runCommand(command, &status);
    EXPECT_EQ(status, 0) << command;
    return path;
}

// Compares the whole file byte for byte, so a change in key order, line ends or the tab after each
// bar fails here. Note that a record puts the name before the directory, while FileEntry's
// constructor takes the directory first.
TEST(BackupManifestTest, HeadIsTheTwelveKeysInOrderWithCrLfLineEnds)
{
    EngineTempFolder folder;
    const std::string path = WriteManifestFile(folder, BackedUpTarnSensor(),
                                               {{"F0000", FileEntry("/Tffs0/", "LMSX.CAM", 321, kManifestDigest)}});
    EXPECT_EQ(readHostFile(path),
              "[SensorInfo]\r\nBackupRestoreVersion=1\r\nPlatformPath="
              "R8Platform\r\nHardwareID=R8Type4\r\n"
              "ProductID=R8 TARN\r\nOriginalProductID=R8 "
              "TARN\r\nMACAddress=00:11:22:AA:BB:CC\r\n"
              "BootRomVersion=BOOTROM "
              "4.1\r\nFirmwareVersionText=2.4.7\r\nHardwareVersionText=1.0.3\r\n"
              "Protocol=3\r\nReleaseLabel=R2.4\r\nMaxNumInspectionStore="
              "12\r\n\r\n[FilePath]\r\n"
              "F0000 = "
              "LMSX.CAM|\t/Tffs0/|\t321|\t0123456789abcdef0123456789abcdef\r\n");
    // A null file must be accepted without a crash; there is no result to compare, so returning
    // from the call is the whole check.
    FWProgrammer::WriteSensorInfo(nullptr, BackedUpTarnSensor());
}

TEST(BackupManifestTest, SensorTextsWithLineBreaksStayOnTheirLine)
{
    SensorIdentity identity = BackedUpTarnSensor();
    // Unfiltered, this label would add a second MaxNumInspectionStore line, with 1000, ahead of
    // the real one. The line break characters are dropped and nothing takes their place, so the
    // two halves join into R2.4MaxNumInspectionStore=1000 as one value.
    identity.releaseLabel = "R2.4\r\nMaxNumInspectionStore=1000";
    const std::string text = SensorInfoText(identity);
    EXPECT_NE(text.find("ReleaseLabel=R2.4MaxNumInspectionStore=1000\n"), std::string::npos);
    // The leading line break in the pattern matters: it shows that the real count of 12 still
    // begins a line of its own. The text has bare \n line ends here, unlike the CR LF pairs of the
    // finished file.
    EXPECT_NE(text.find("\nMaxNumInspectionStore=12\n"), std::string::npos);
}

// A round trip through the file: what WriteSensorInfo and ManifestFileLine put down must come back
// from ReadBackupInfo with the same values. The keys are deliberately mixed and have gaps
// (inspections 0, 1 and 7, with the config files between), so the order must come from the lines
// and not from the numbers.
TEST(BackupManifestTest, WrittenManifestReadsBackWithEveryFileInOrder)
{
    EngineTempFolder folder;
    const std::vector<std::pair<std::string, FileEntry>> lines = {
        {InspectionManifestKey(0), FileEntry("/Tffs0/", "LMSX.CAM", 321, kManifestDigest)},
        {kConfigManifestKey, FileEntry("/Tffs0/Config/", "CONFIG.INI", 40, kManifestDigest)},
        {kToolsConfigManifestKey, FileEntry("/Tffs0/Config/", "TOOLSCONFIG.INI", 41, kManifestDigest)},
        {InspectionManifestKey(1), FileEntry("/Tffs0/InspRoot/InspLoc.001/", "INSPECT.TCL", 5, kManifestDigest)},
        {InspectionManifestKey(7), FileEntry("/Tffs0/InspRoot/", "Insp007.ins", 1234, kManifestDigest)},
    };
    const std::string path = WriteManifestFile(folder, BackedUpTarnSensor(), lines);
    SensorIdentity read;
    std::string version;
    FileEntryList files;
    // The list is not empty before the read, to pin that ReadBackupInfo appends and does not
    // clear. The records read therefore start at index 1, and the size checked below is one more
    // than the lines written.
    files.push_back(FileEntry("/kept/", "before", 1, ""));
    EXPECT_TRUE(FWProgrammer::ReadBackupInfo(path, read, version, files));

    EXPECT_EQ(version, "1");
    const SensorIdentity written = BackedUpTarnSensor();
    EXPECT_EQ(read.platformPath, written.platformPath);
    EXPECT_EQ(read.hardwareId, written.hardwareId);
    EXPECT_EQ(read.productId, written.productId);
    EXPECT_EQ(read.originalProductId, written.originalProductId);
    EXPECT_EQ(read.macAddress, written.macAddress);
    EXPECT_EQ(read.bootRomVersion, written.bootRomVersion);
    EXPECT_TRUE(read.firmwareVersion == written.firmwareVersion);
    EXPECT_TRUE(read.hardwareVersion == written.hardwareVersion);
    EXPECT_EQ(read.protocol, "3");
    EXPECT_EQ(read.releaseLabel, written.releaseLabel);
    EXPECT_EQ(read.maxInspectionStore, 12);
    ASSERT_EQ(files.size(), lines.size() + 1);
    EXPECT_EQ(files.entries[0].name, "before");
    for (size_t i = 0; i < lines.size(); ++i) {
        const FileEntry& entry = files.entries[i + 1];
        EXPECT_EQ(entry.name, lines[i].second.name) << i;
        EXPECT_EQ(entry.directory, lines[i].second.directory) << i;
        EXPECT_EQ(entry.size, lines[i].second.size) << i;
        EXPECT_EQ(entry.key, kManifestDigest) << i;
    }
}

// Each field starts as "old", so the table shows which ones a read touches. Protocol is the
// exception to leaving fields alone: when the [SensorInfo] section is there without that key it
// becomes "1", and it stays "old" only when the section itself is missing.
TEST(BackupManifestTest, MissingKeysSectionsAndFilesLeaveFieldsAlone)
{
    EngineTempFolder folder;
    // Longer than the 100 characters that are kept of a boot-ROM text, so the case below expects
    // the first 100 of these 150.
    const std::string longRom(150, 'r');
    struct Case {
        const char* name;
        std::string text;
        std::string protocol, bootRom, version, product;
        size_t files;
    };
    const Case cases[] = {
        {"no Protocol key", "[SensorInfo]\nProductID=Vorn\n", "1", "old", "old", "Vorn", 0},
        {"no SensorInfo section", "[FilePath]\nF0001 = a|\t/Tffs0/|\t1|\tk\n", "old", "old", "old", "old", 1},
        {"long boot-ROM text cut", "[SensorInfo]\nBootRomVersion=" + longRom + "\n", "1", longRom.substr(0, 100), "old",
         "old", 0},
        {"keys in other case", "[sensorinfo]\nbackuprestoreversion=2\nPROTOCOL=4\n", "4", "old", "2", "old", 0},
    };
    for (const Case& c : cases) {
        SensorIdentity identity;
        identity.protocol = identity.bootRomVersion = identity.productId = "old";
        std::string version = "old";
        FileEntryList files;
        FWProgrammer::ReadBackupInfo(folder.Write("SensorInfo", c.text), identity, version, files);
        EXPECT_EQ(identity.protocol, c.protocol) << c.name;
        EXPECT_EQ(identity.bootRomVersion, c.bootRom) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(identity.productId, c.product) << c.name;
        EXPECT_EQ(files.size(), c.files) << c.name;
    }
    // A manifest that does not exist is not an error to ReadBackupInfo: it returns true and
    // changes nothing, so a caller cannot learn from the result whether the file was there.
    SensorIdentity untouched;
    untouched.protocol = "old";
    std::string version = "old";
    FileEntryList files;
    EXPECT_TRUE(FWProgrammer::ReadBackupInfo(folder.File("missing"), untouched, version, files));
    EXPECT_EQ(untouched.protocol, "old");
    EXPECT_EQ(version, "old");
}

// A run of blanks, bars and tabs counts as one separator, and the pieces are taken in turn as
// name, directory, size and key. So "a | b||c d e" gives name a, directory b, size 0 because c is
// no number, and key d, with e ignored. Pieces that are absent leave an empty text or 0, and a
// size beyond 32 bits, such as 99999999999, is held at INT32_MAX instead of wrapping.
TEST(BackupManifestTest, RecordsSplitAtBlanksBarsAndTabs)
{
    struct Case {
        const char* value;
        const char* name;
        const char* directory;
        int32_t size;
        const char* key;
    };
    const Case cases[] = {
        {"Insp007.ins|\t/Tffs0/InspRoot/|\t1234|\tabc", "Insp007.ins", "/Tffs0/InspRoot/", 1234, "abc"},
        {"a | b||c d e", "a", "b", 0, "d"},
        {"lone", "lone", "", 0, ""},
        {"", "", "", 0, ""},
        {"x|\t/y/|\t99999999999|\tk", "x", "/y/", INT32_MAX, "k"},
    };
    for (const Case& c : cases) {
        const FileEntry entry = ParseManifestRecord(c.value);
        EXPECT_EQ(entry.name, c.name) << c.value;
        EXPECT_EQ(entry.directory, c.directory) << c.value;
        EXPECT_EQ(entry.size, c.size) << c.value;
        EXPECT_EQ(entry.key, c.key) << c.value;
    }
}

TEST(BackupArchiveTest, WrittenArchivePassesUnzipZipinfoAndPythonInItsOrder)
{
    EngineTempFolder folder;
    const std::string bigInspection(300000, 'i');
    // The members cover the awkward contents: a note with a zero byte inside, which needs its
    // length of 4 spelled out, an inspection larger than the copy buffer, and an empty file. The
    // empty one must still be listed as deflated, with size 0.
    const std::string path = WriteBackupArchive(folder, "sensor.bk",
                                                {{"BackupNote", std::string("\xFF\xFE"
                                                                            "h\0",
                                                                            4)},
                                                 {"LMSX.CAM", "camera"},
                                                 {"INSP001.INS", bigInspection},
                                                 {"EMPTY.TCL", ""},
                                                 {"SensorInfo", "[SensorInfo]\r\n"}});
    int status = -1;
    const std::string listed = runCommand(ZipPeer() + " list " + path, &status);
    EXPECT_EQ(status, 0) << listed;
    // Besides the order, this pins the unpacked sizes: the manifest, for example, is 14 bytes, 12
    // for "[SensorInfo]" and 2 for its line end.
    EXPECT_EQ(listed,
              "BackupNote deflated 4\nLMSX.CAM deflated 6\nINSP001.INS "
              "deflated 300000\nEMPTY.TCL deflated 0\n"
              "SensorInfo deflated 14\nok\n");
    const std::string tested = runCommand(PeerBound("unzip -tq " + path), &status);
    EXPECT_EQ(status, 0) << tested;
    const std::string info = runCommand(PeerBound("zipinfo -v " + path), &status);
    EXPECT_EQ(status, 0);
    // The verbose listing says "not encrypted" for a member without a password, so the number of
    // hits must equal the five members written.
    size_t members = 0;
    for (size_t at = info.find("not encrypted"); at != std::string::npos; at = info.find("not encrypted", at + 1)) {
        ++members;
    }
    EXPECT_EQ(members, 5u) << info;
}

// One deflate state serves every member: each must still be the same bytes
// as a deflate of its own (sizes around the copy buffer's 64 KiB included).
TEST(BackupArchiveTest, EachMemberIsItsOwnOnePassDeflate)
{
    EngineTempFolder folder;
    // Values from 0 to 15 from a fixed seed: the data shrinks when deflated but is not trivial,
    // and is the same in each run. 200001 bytes fill the 64 KiB buffer three times (196608) and
    // leave 3393 for a last, partial read.
    std::string nibbles(200001, '\0');
    uint32_t state = 7;
    for (char& c : nibbles) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>((state >> 24) % 16);
    }
    // The order puts an empty and a tiny member between large ones, so that anything left in the
    // deflate state by one member would change the next. 65536 bytes fill the buffer exactly, so
    // the end of that file shows only at the following read; 70000 is one full buffer and 4464
    // bytes more.
    const std::string path = WriteBackupArchive(folder, "sensor.bk",
                                                {{"FIRST.INS", nibbles},
                                                 {"EMPTY.TCL", ""},
                                                 {"BUFFER.INS", nibbles.substr(0, 65536)},
                                                 {"LMSX.CAM", "camera"},
                                                 {"LAST.INS", nibbles.substr(1000, 70000)}});
    int status = -1;
    const std::string compared = runCommand(ZipPeer() + " deflate " + path, &status);
    EXPECT_EQ(status, 0) << compared;
    EXPECT_EQ(compared,
              "FIRST.INS same\nEMPTY.TCL same\nBUFFER.INS "
              "same\nLMSX.CAM same\nLAST.INS same\n");
    const std::string listed = runCommand(ZipPeer() + " list " + path, &status);
    EXPECT_EQ(status, 0) << listed;
    EXPECT_EQ(listed,
              "FIRST.INS deflated 200001\nEMPTY.TCL deflated "
              "0\nBUFFER.INS deflated 65536\nLMSX.CAM deflated 6\n"
              "LAST.INS deflated 70000\nok\n");
}

TEST(BackupArchiveTest, WriterRefusesPathNamesAndReportsWriteErrors)
{
    EngineTempFolder folder;
    const std::string content = folder.Write("content", "data");
    // One writer serves all the archives below in turn, so each Create must start afresh after the
    // failure of the one before.
    ZipWriter writer;
    EXPECT_FALSE(writer.Create(folder.File("missing/sensor.bk")));
    ASSERT_TRUE(writer.Create(folder.File("names.bk")));
    // Covers a parent step, an absolute path, both kinds of slash, a drive prefix, the empty name
    // and the bare parent folder.
    for (const char* name : {"../x", "/abs", "a/b", "a\\b", "C:x", "", ".."}) {
        EXPECT_FALSE(writer.AddFile(content, name)) << name;
    }
    // No write went wrong here: a refused name alone is enough to mark the archive failed, so that
    // an archive lacking a member is not taken for a complete one.
    EXPECT_FALSE(writer.Close());

    ASSERT_TRUE(writer.Create(folder.File("missing-source.bk")));
    EXPECT_FALSE(writer.AddFile(folder.File("no-such-file"), "x"));
    EXPECT_FALSE(writer.Close());

    // A disk that is full: the bytes cannot be stored (data that does not
    // compress, so that they reach the disk while the member is written).
    std::string noise(1 << 20, '\0');
    // Takes the top byte of each step of a fixed generator, whose unsigned arithmetic wraps by
    // definition. Deflate finds next to nothing to shorten in it, so about the whole mebibyte has
    // to be written out.
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const std::string large = folder.Write("large", noise);
    // /dev/full opens like any file and fails each write with ENOSPC, so Create succeeds and the
    // error first appears while the member is added.
    ASSERT_TRUE(writer.Create("/dev/full"));
    EXPECT_FALSE(writer.AddFile(large, "large"));
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(writer.Error(), ENOSPC) << "the cause is kept, for the message that names it";
}

// Two writes of one backup fail: the manifest's on a full disk, then the
// archive's as it closes (a size limit that only its directory of members
// meets). The cause kept, for the message that names it, is the first.
TEST(BackupArchiveTest, TheFirstOfTwoWriteErrorsIsTheCauseKept)
{
    EngineTempFolder folder;
    const std::string camera = folder.Write("LMSX.CAM", "camera bytes");
    // The archive's whole size, from the same member written alone.
    ZipWriter alone;
    ASSERT_TRUE(alone.Create(folder.File("alone.bk")));
    ASSERT_TRUE(alone.AddFile(camera, "LMSX.CAM"));
    ASSERT_TRUE(alone.Close());
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(folder.File("alone.bk")));

    // Through this link the manifest opens without trouble, and its bytes fail with ENOSPC once
    // they are written out. The archive beside it is an ordinary file, so the two failures have
    // different causes.
    ASSERT_EQ(symlink("/dev/full", folder.File("SensorInfo").c_str()), 0);
    BackupArchive backup;
    ASSERT_TRUE(backup.CreateManifest(folder.File("SensorInfo")));
    ASSERT_TRUE(backup.CreateArchive(folder.File("sensor.bk")));
    backup.WriteManifestHead(BackedUpTarnSensor());
    ASSERT_TRUE(backup.AddMember(camera, "LMSX.CAM"));
    {
        // One byte less than the finished archive needs: the member still fits, and the directory
        // at the end does not. The limit is held just around Finish, so that it affects none of
        // the steps before or after.
        flashlane_test::FileSizeLimit limit(size - 1);
        EXPECT_FALSE(backup.Finish());
    }
    // Passing the size limit gives a different errno from a full disk, so ENOSPC here proves that
    // the later failure did not replace the earlier one.
    EXPECT_EQ(backup.WriteError(), ENOSPC);
    // A backup that could not be finished must not stay behind under its final name, where it
    // could be taken for a usable one.
    EXPECT_FALSE(std::filesystem::exists(folder.File("sensor.bk")));
}

// ExtractBackupHeader looks for three names, SensorInfo, FirmwareBackup and BackupNote, and its
// result tells whether the manifest was extracted. The firmware is just flagged, not unpacked. The
// walk ends at the third hit, and a repeated name counts again: in the last case the firmware and
// two notes use up the three, so the SensorInfo behind them is not reached. Other members, such as
// "extra", do not count, and names must match in case.
TEST(BackupArchiveTest, HeaderExtractsManifestAndNoteAndFlagsFirmware)
{
    struct Case {
        const char* name;
        std::vector<std::string> members;
        bool extracted;
        int hasFirmware, hasNote;
        std::vector<std::string> temporaries;
    };
    const Case cases[] = {
        {"manifest only", {"LMSX.CAM=c", "SensorInfo=m"}, true, 0, 0, {"SensorInfo"}},
        {"all three, zip order",
         {"SensorInfo=m", "extra=e", "FirmwareBackup=f", "BackupNote=n"},
         true,
         1,
         1,
         {"SensorInfo", "BackupNote"}},
        {"manifest in other case", {"sensorinfo=m", "BackupNote=n"}, false, 0, 1, {"BackupNote"}},
        {"walk stops after the third",
         {"FirmwareBackup=f", "BackupNote=n", "BackupNote=again", "SensorInfo=m"},
         false,
         1,
         1,
         {"BackupNote", "BackupNote"}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a SensorInfo extracted by one case cannot satisfy
        // the existence check of the next.
        EngineTempFolder folder;
        const std::string archive = PeerArchive(folder, "header.bk", c.members);
        const std::string into = folder.path() + "/out/";
        CallbackLogEngine engine;
        int hasFirmware = 0;
        int hasNote = 0;
        EXPECT_EQ(engine.ExtractBackupHeader(archive, into, hasFirmware, hasNote), c.extracted) << c.name;
        EXPECT_EQ(hasFirmware, c.hasFirmware) << c.name;
        EXPECT_EQ(hasNote, c.hasNote) << c.name;
        std::vector<std::string> expected;
        // The engine reports each file it extracts as a temporary, in archive order, so the
        // expected log also shows that no firmware file was announced.
        for (const std::string& name : c.temporaries) {
            expected.push_back("temporary " + into + name);
        }
        EXPECT_EQ(engine.log, expected) << c.name;
        EXPECT_EQ(std::filesystem::exists(into + "SensorInfo"), c.extracted) << c.name;
        EXPECT_FALSE(std::filesystem::exists(into + "FirmwareBackup")) << c.name;
    }
    CallbackLogEngine engine;
    int hasFirmware = 0;
    int hasNote = 0;
    EngineTempFolder folder;
    EXPECT_FALSE(
        engine.ExtractBackupHeader(folder.Write("not.bk", "PK no zip"), folder.path() + "/", hasFirmware, hasNote));
}

// The members of a manifest's records, by name.
FileEntryList NamedInManifest(const std::vector<std::string>& names)
{
    // The size of 1 and the digest do not fit the members' real contents. Unpacking still succeeds
    // with them, so it selects by name and leaves the check of contents to others.
    FileEntryList manifest;
    for (const std::string& name : names) {
        manifest.push_back(FileEntry("/Tffs0/InspRoot/", name, 1, kManifestDigest));
    }
    return manifest;
}

// Lists files and folders alike by their last name, which is why "deep" appears in the expected
// lists. The sort is by byte value, so capitals come before small letters: LMSX.CAM, deep,
// insp0001.ins. With the error code passed in, a folder that does not exist gives an empty list,
// not an exception.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Names are matched to the manifest without regard to case, and the file keeps the spelling it has
// in the archive: INSP0001.INS in the manifest lets insp0001.ins through. Members not named are
// skipped without being reported as refused.
TEST(BackupArchiveTest, UnpackTakesOnlyTheMembersTheManifestNames)
{
    EngineTempFolder folder;
    const std::string archive = PeerArchive(folder, "extra.bk",
                                            {"LMSX.CAM=camera", "zz-extra=never unpacked", "SensorInfo=manifest",
                                             "insp0001.ins=named in another case"});
    const std::string into = folder.path() + "/unpack/deep/";
    CallbackLogEngine engine;
    FileEntryList refused;
    EXPECT_EQ(engine.UnpackBackup(archive, into, NamedInManifest({"LMSX.CAM", "INSP0001.INS"}), refused),
              FWProgrammer::UnpackResult::kUnpacked);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(FilesBelow(folder.path() + "/unpack"), (std::vector<std::string>{"LMSX.CAM", "deep", "insp0001.ins"}));
    EXPECT_EQ(readHostFile(into + "LMSX.CAM"), "camera");
    // Progress counts the archive's four members, not the two that are wanted: one line for the
    // start at 0/4, four between, and one for the end at 4/4.
    ASSERT_EQ(engine.log.size(), 6u);
    EXPECT_EQ(engine.log.front(), "status 30 1 Started Unpacking Backup File 0/4");
    EXPECT_EQ(engine.log[1], "status 30 2 Unpacking Backup File 1/4");
    EXPECT_EQ(engine.log.back(), "status 30 3 Backup file unpacked and ready to install 4/4");
}

// A hostile name refuses the archive at that member, named in the manifest
// or not: the members before it are unpacked, none after it, nothing outside
// the folder.
TEST(BackupArchiveTest, UnpackStopsAtAHostileName)
{
    struct Case {
        std::string name;
        bool named;  // in the manifest
    };
    // Half of the names are also in the manifest, so being listed there must not excuse a bad
    // name, and an unlisted one must be refused, not skipped like a harmless extra. "sub/inner"
    // would stay inside the folder and is refused all the same, since a member name may hold no
    // path at all.
    const Case cases[] = {{"../escaped", true}, {"/tmp/absolute-from-backup", false},
                          {"sub/inner", true},  {"..\\escaped2", false},
                          {"C:drive", true},    {std::string(300, 'n'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        EngineTempFolder folder;
        const std::string archive = PeerArchive(folder, "hostile.bk", {"LMSX.CAM=camera", c.name + "=x", "AFTER=y"});
        // Two levels deep on purpose: a member that climbed one level with "../" would land in
        // unpack, still within the temporary folder, where the checks below find it.
        const std::string into = folder.path() + "/unpack/deep/";
        CallbackLogEngine engine;
        FileEntryList refused;
        // AFTER is named in both manifests, so its absence shows that unpacking stopped and not
        // that the member was filtered out.
        const FileEntryList manifest =
            c.named ? NamedInManifest({"LMSX.CAM", c.name, "AFTER"}) : NamedInManifest({"LMSX.CAM", "AFTER"});
        EXPECT_EQ(engine.UnpackBackup(archive, into, manifest, refused), FWProgrammer::UnpackResult::kCorrupt);
        // The long name arrives cut, one character beyond the longest allowed.
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused.entries[0].name, c.name.substr(0, kMaxMemberName + 1));
        EXPECT_EQ(FilesBelow(folder.path() + "/unpack"), (std::vector<std::string>{"LMSX.CAM", "deep"}));
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "/unpack/escaped"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-from-backup"));
    }
}

// A disk without room for the members (a volume of the kernel's, which
// reports no free space) is found before anything is unpacked.
TEST(BackupArchiveTest, UnpackNeedsRoomOnTheDiskForEveryMember)
{
    EngineTempFolder folder;
    const std::string archive = PeerArchive(folder, "small.bk", {"LMSX.CAM=camera"});
    CallbackLogEngine engine;
    FileEntryList refused;
    // The folder exists but its volume offers no free bytes, so even the six bytes of "camera" do
    // not fit.
    EXPECT_EQ(engine.UnpackBackup(archive, "/proc/self/fdinfo/", NamedInManifest({"LMSX.CAM"}), refused),
              FWProgrammer::UnpackResult::kNoRoom);
    EXPECT_EQ(engine.GetErrorCode(), 402);
    EXPECT_TRUE(refused.empty());
    // Not even the line for the start of unpacking is logged, so the room is measured before the
    // first status callback.
    EXPECT_TRUE(engine.log.empty()) << "nothing was unpacked";
}

TEST(BackupArchiveTest, DamagedMemberLeavesNoFileBehind)
{
    EngineTempFolder folder;
    const std::string content(5000, 'z');
    // BAD is added last so that its data lies directly before the central directory, where the
    // damage below can be placed by counting back from there.
    const std::string archive = WriteBackupArchive(folder, "damaged.bk", {{"GOOD", "fine"}, {"BAD", content}});
    // Flip a byte inside the last member's compressed data, just before the central directory.
    std::string bytes = readHostFile(archive);
    // These four bytes open each entry of the central directory; the first hit is where the
    // directory begins, right after the last member.
    const size_t directory = bytes.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    // Exclusive-or with a value other than zero is sure to change the byte, whatever it was. The
    // length stays the same, so all offsets in the archive still hold and it opens normally.
    bytes[directory - 8] = static_cast<char>(bytes[directory - 8] ^ 0x55);
    folder.Write("damaged.bk", bytes);

    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    // Damage is found member by member: the intact one still extracts from the same archive, and
    // the bad one fails without leaving a partial file.
    EXPECT_TRUE(reader.Extract("GOOD", folder.File("GOOD")));
    EXPECT_FALSE(reader.Extract("BAD", folder.File("BAD")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("BAD")));
    EXPECT_FALSE(reader.Extract("MISSING", folder.File("MISSING")));
}

}  // namespace
}  // namespace flashlane
