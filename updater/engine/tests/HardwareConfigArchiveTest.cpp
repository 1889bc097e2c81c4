/*
 * Checks how the hardware configuration archive is loaded and written as a map file (.NVM) and two
 * data files (.NVA, .NVB) that carry generation numbers. For the loading tests a python peer
 * writes the files from a JSON description, the read-only record loads them, and its values,
 * sources, version and log lines are compared. For the writing tests a writable record makes the
 * files, and the peer and the read-only record read them back, so that writer and reader are each
 * held against a second implementation. Each test that uses files works in temporary folders of
 * its own.
 */
#include "engine/HardwareConfigArchive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FlashlaneTestSupport.h"
#include "WritableConfigRecord.h"

namespace flashlane {
namespace {

using flashlane_test::EngineTempFolder;
using flashlane_test::runCommand;
using flashlane_test::shellQuote;

// Entry names with their value sizes in bytes, in the order the values follow in a data file.
// ProductID's 81 bytes are 80 characters and a terminating zero; together the values take 8 * 4 +
// 81 = 113 bytes, the sum the peer reports further down.
const std::string kRecordMap =
    R"([["HWMajorVersion",4],["HWMinorVersion",4],["HWBuildNumber",4],["PlatformType",4],["ImagerType",4],)"
    R"(["HWConfigID",4],["SpecialsID",4],["ReservedID",4],["ProductID",81]])";

// Builds the JSON values for kRecordMap: eight consecutive numbers, then the product.
// RecordValues(10, "A5") gives [10,11,12,13,14,15,16,17,"A5"], so the first number alone tells
// which data file was loaded. The product is not escaped and must hold no quote or backslash.
std::string RecordValues(int first, const std::string& product)
{
    std::string values = "[";
    for (int i = 0; i < 8; ++i) {
        values += std::to_string(first + i) + ",";
    }
    return values + "\"" + product + "\"]";
}

// Only the start of the command line; the callers append the read or write verb, the folder and
// the archive name.
std::string NvmPeer()
{
    return ktest::peerGuarded("python3 " LMSX_SOURCE_DIR "/updater/engine/tests/peers/nvm_peer.py");
}

// The JSON is quoted for the shell because it is full of double quotes and brackets. The assertion
// ends only this helper: the test is marked failed, but its caller goes on.
void WriteArchiveWithPeer(const EngineTempFolder& folder, const std::string& json)
{
    int status = -1;
    const std::string output =
        runCommand(NvmPeer() + " write " + folder.path() + " LMSX_SYS " + shellQuote(json) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
}

// A copy of what a load left behind, so that tests can compare it after the archive object is
// gone. The two sources tell a value read from a file from one that kept its default, which the
// value alone cannot show.
struct LoadedRecord {
    bool loaded = false;
    std::vector<int32_t> values;
    std::string product;
    EntrySource productSource = EntrySource::Default;
    EntrySource specialsSource = EntrySource::Default;
    ArchiveVersion version{};
    int writeState = 0;
    std::vector<std::string> log;
};

// Loads through the read-only record and copies its state whether or not the load succeeded, since
// a load that returns false can still have filled in values. The log is attached before Load so
// that the load's own messages are caught. The folder is passed with a trailing slash here and
// without one in other tests; both forms have to work.
LoadedRecord LoadRecord(const EngineTempFolder& folder)
{
    HardwareConfigArchive record(folder.path() + "/", "LMSX_SYS");
    LoadedRecord result;
    record.SetLog([&result](ArchiveLogType, const std::string& name, const std::string& text) {
        EXPECT_EQ(name, "LMSX_SYS");
        result.log.push_back(text);
    });
    result.loaded = record.Load(false);
    // The same order as in kRecordMap, so that values lines up with the numbers RecordValues
    // produced.
    for (const IntArchiveEntry* entry :
         {&record.HWMajorVersion(), &record.HWMinorVersion(), &record.HWBuildNumber(), &record.PlatformType(),
          &record.ImagerType(), &record.HWConfigID(), &record.SpecialsID(), &record.ReservedID()}) {
        result.values.push_back(entry->Value());
    }
    result.product = record.ProductID().Text();
    result.productSource = record.ProductID().Source();
    result.specialsSource = record.SpecialsID().Source();
    result.version = {record.MajorVersion(), record.MinorVersion(), record.BuildNumber()};
    result.writeState = record.WriteState();
    return result;
}

// Compares whole messages; a part of one does not count.
bool Logged(const LoadedRecord& record, const std::string& text)
{
    return std::find(record.log.begin(), record.log.end(), text) != record.log.end();
}

TEST(HardwareConfigArchiveTest, NewerDataFileWinsAndTheOlderIsWrittenNext)
{
    EngineTempFolder folder;
    WriteArchiveWithPeer(folder, R"({"map":)" + kRecordMap + R"(,"A":{"generation":5,"values":)" +
                                     RecordValues(10, "R8 FENN") + R"(},"B":{"generation":7,"values":)" +
                                     RecordValues(20, "R8 TARN") + "}}");
    const LoadedRecord record = LoadRecord(folder);
    EXPECT_TRUE(record.loaded);
    EXPECT_EQ(record.values, (std::vector<int32_t>{20, 21, 22, 23, 24, 25, 26, 27}));
    EXPECT_EQ(record.product, "R8 TARN");
    EXPECT_EQ(record.productSource, EntrySource::Archive);
    // Write state 1 means that A is written next and 2 that B is: here B holds generation 7 and A
    // only 5, so the older A is the one to be replaced.
    EXPECT_EQ(record.writeState, 1);
    EXPECT_TRUE(Logged(record, "...Mapped Archive Loaded Successfully"));
    EXPECT_TRUE(Logged(record, "...Archive Loaded (No Persistence Required)"));
}

TEST(HardwareConfigArchiveTest, DamagedOrDifferentFilesFollowTheirRules)
{
    struct Case {
        const char* name;
        std::string json;
        bool loaded;
        int32_t first;
        std::string product;
        EntrySource productSource, specialsSource;
        ArchiveVersion version;
        std::string logged;
    };
    // Members for a JSON object, without its outer braces. With both files valid A wins, 5 against
    // 3, and the first value is 10; a first value of 30 therefore proves that A was rejected or
    // absent.
    const std::string a5 = R"("A":{"generation":5,"values":)" + RecordValues(10, "A5") + "}";
    const std::string b3 = R"("B":{"generation":3,"values":)" + RecordValues(30, "B3") + "}";
    // "Unknown" stands where SpecialsID was and has the same 4 bytes, so the entries after it keep
    // their offsets. SpecialsID finds no value and stays at its default, while ProductID behind it
    // is still read.
    const std::string withoutSpecials =
        R"([["HWMajorVersion",4],["HWMinorVersion",4],["HWBuildNumber",4],["PlatformType",4],["ImagerType",4],)"
        R"(["HWConfigID",4],["Unknown",4],["ReservedID",4],["ProductID",81]])";
    // A false result does not mean that nothing was read: with one data file damaged or absent,
    // the other's values are still taken. In the unterminated product, 162 hex digits make 81
    // bytes, filling the field without a zero, so only that entry falls back to its default. A tag
    // limit of 5 fails before any value is read, since "HWMajorVersion" is longer, though the
    // map's version is already known. A value limit of 4 lets the eight numbers through and stops
    // at ProductID with its 81 bytes.
    const Case cases[] = {
        {"A one byte too long",
         R"({"map":)" + kRecordMap + R"(,"A":{"generation":5,"pad":1,"values":)" + RecordValues(10, "A5") + "}," + b3 +
             "}",
         false,
         30,
         "B3",
         EntrySource::Archive,
         EntrySource::Archive,
         {0, 0, 0},
         "Data File Size Incorrect"},
        {"equal generations: A",
         R"({"map":)" + kRecordMap + "," + a5 + R"(,"B":{"generation":5,"values":)" + RecordValues(50, "B5") + "}}",
         true,
         10,
         "A5",
         EntrySource::Archive,
         EntrySource::Archive,
         {0, 0, 0},
         "...Archive Loaded (No Persistence Required)"},
        {"only one data file",
         R"({"map":)" + kRecordMap + "," + b3 + "}",
         false,
         30,
         "B3",
         EntrySource::Archive,
         EntrySource::Archive,
         {0, 0, 0},
         "Data File 'A' Not Found"},
        {"unknown tag skipped, missing entry default",
         R"({"map":)" + withoutSpecials + "," + a5 + "," + b3 + "}",
         true,
         10,
         "A5",
         EntrySource::Archive,
         EntrySource::Default,
         {0, 0, 0},
         "...Mapped Archive Loaded Successfully"},
        {"product without terminator",
         R"({"map":)" + kRecordMap + R"(,"A":{"generation":9,"values":[1,2,3,4,5,6,7,8,"hex:)" + std::string(162, '4') +
             "\"]}," + b3 + "}",
         true,
         1,
         "",
         EntrySource::Default,
         EntrySource::Archive,
         {0, 0, 0},
         "...Archive Loaded (No Persistence Required)"},
        {"sensor map of another version",
         R"({"version":[1,2,3],"map":)" + kRecordMap + "," + a5 + "," + b3 + "}",
         false,
         10,
         "A5",
         EntrySource::Archive,
         EntrySource::Archive,
         {1, 2, 3},
         "Archive Persistence Required For A ReadOnly File"},
        {"no map: ideal order",
         R"({"map":null,"records":)" + kRecordMap + "," + a5 + "," + b3 + "}",
         false,
         10,
         "A5",
         EntrySource::Archive,
         EntrySource::Archive,
         {0, 0, 0},
         "Map Not Found (Using Ideal Version)"},
        {"data of neither layout",
         R"({"map":)" + kRecordMap + R"(,"A":{"generation":1,"version":[9,9,9],"values":)" + RecordValues(10, "A") +
             "}}",
         false,
         0,
         "",
         EntrySource::Default,
         EntrySource::Default,
         {0, 0, 0},
         "Load Archive Failed"},
        {"tag longer than the map allows",
         R"({"version":[1,2,3],"map":)" + kRecordMap + R"(,"header":{"tag":5},)" + a5 + "," + b3 + "}",
         false,
         0,
         "",
         EntrySource::Default,
         EntrySource::Default,
         {1, 2, 3},
         "...Loading Archive Failed (Invalid TagID Size)"},
        {"value larger than the map allows",
         R"({"version":[1,2,3],"map":)" + kRecordMap + R"(,"header":{"value":4},)" + a5 + "," + b3 + "}",
         false,
         10,
         "",
         EntrySource::Default,
         EntrySource::Archive,
         {1, 2, 3},
         "...Loading Archive Failed (Invalid Data Value Size)"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so that a case without a map or a data file does not find
        // the previous one's.
        EngineTempFolder folder;
        WriteArchiveWithPeer(folder, c.json);
        const LoadedRecord record = LoadRecord(folder);
        EXPECT_EQ(record.loaded, c.loaded) << c.name;
        EXPECT_EQ(record.values.front(), c.first) << c.name;
        EXPECT_EQ(record.product, c.product) << c.name;
        EXPECT_EQ(record.productSource, c.productSource) << c.name;
        EXPECT_EQ(record.specialsSource, c.specialsSource) << c.name;
        EXPECT_EQ(record.version, c.version) << c.name;
        EXPECT_TRUE(Logged(record, c.logged)) << c.name << ": " << ::testing::PrintToString(record.log);
    }
}

TEST(HardwareConfigArchiveTest, ReadOnlyRecordRefusesEveryWriteAndLoadsOnce)
{
    EngineTempFolder folder;
    // With no files at all the load fails and the record does not count as loaded.
    HardwareConfigArchive missing(folder.path(), "LMSX_SYS");
    EXPECT_FALSE(missing.Load(true));
    EXPECT_FALSE(missing.IsLoaded());

    WriteArchiveWithPeer(folder, R"({"map":)" + kRecordMap + R"(,"A":{"generation":1,"values":)" +
                                     RecordValues(1, "Vorn") + R"(},"B":{"generation":2,"values":)" +
                                     RecordValues(1, "Vorn") + "}}");
    HardwareConfigArchive record(folder.path(), "LMSX_SYS");
    std::vector<std::string> log;
    record.SetLog([&log](ArchiveLogType type, const std::string&, const std::string& text) {
        log.push_back(std::to_string(static_cast<int>(type)) + " " + text);
    });
    ASSERT_TRUE(record.Load(false)) << ::testing::PrintToString(log);
    // With a data file gone, reading the folder again would show in the result or the log. The
    // second Load returns true and logs only the refused save, so it used what was already loaded.
    std::filesystem::remove_all(folder.path() + "/LMSX_SYS.NVB");
    log.clear();
    EXPECT_TRUE(record.Load(true));
    EXPECT_FALSE(record.Save(true));
    record.SetWriteMode(true);
    record.ForcePersistence();
    EXPECT_TRUE(record.Release(true));
    // The number before each text is the value of its log type. The whole log is compared, so an
    // extra message fails the test as much as a missing one.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "2 ReadOnly Archive Opened With Initial Save Allowed (Save Disabled)",
                       "4 Attempt To Save A ReadOnly Archive (Operation Aborted)",
                       "4 Attempt To Change Write Mode For ReadOnly File",
                       "4 Attempt To Override Persistence Flags For ReadOnly File",
                       "2 ReadOnly Archive Closed With Final Save Allowed (Save Disabled)",
                       "1 Releasing Archive...",
                       "1 ...Archive Released Successfully",
                   }));
    // Entries are found by exact name, case included, and remain findable after Release.
    EXPECT_EQ(record.FindEntry("ProductID"), &record.ProductID());
    EXPECT_EQ(record.FindEntry("productid"), nullptr);
    EXPECT_EQ(record.FindEntry(""), nullptr);
    // Neither the forced persistence nor the final save asked of Release brought the removed file
    // back.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/LMSX_SYS.NVB"));
}

// The check is EXPECT because gtest's fatal assertions can only be used in functions returning
// void; the output is returned even when the peer failed.
std::string ReadWithPeer(const EngineTempFolder& folder)
{
    int status = -1;
    const std::string output = runCommand(NvmPeer() + " read " + folder.path() + " LMSX_SYS 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST(HardwareConfigArchiveTest, WriterAlternatesDataFilesThatTheRecordAndStructRead)
{
    EngineTempFolder folder;
    {
        // The inner block ends the writable record before the peer and the read-only record open
        // its files.
        flashlane_test::WritableConfigRecord writable(folder.path());
        std::vector<std::string> log;
        writable.SetLog([&log](ArchiveLogType, const std::string&, const std::string& text) { log.push_back(text); });
        ASSERT_TRUE(writable.Load(true));
        // Both files were missing at equal generations: B is written first, then A.
        EXPECT_EQ(writable.WriteState(), 2) << ::testing::PrintToString(log);
        // The load made two writes, B with generation 1 and A with 2. B is now the older, so the
        // Save below gives it generation 3 and leaves A next in turn.
        EXPECT_EQ(writable.Generation(), 2u);
        // Ten characters more than the entry can hold; the first 80 are kept, as the read-only
        // record confirms at the end.
        writable.product.SetText(std::string(90, 'p'));
        ASSERT_TRUE(writable.Save(false));
        EXPECT_EQ(writable.WriteState(), 1);
        EXPECT_TRUE(writable.Release(true));
    }
    const std::string peer = ReadWithPeer(folder);
    // The largest tag is 15 bytes, the 14 characters of "HWMajorVersion" and a terminating zero;
    // the largest value is ProductID's 81.
    EXPECT_NE(peer.find("map AAAA0001 0.0.0 entries=9 tag=15 value=81 sum=113"), std::string::npos) << peer;
    EXPECT_NE(peer.find("A BBBB0001 0.0.0 entries=9 generation=2 sum=113 valid"), std::string::npos) << peer;
    EXPECT_NE(peer.find("B BBBB0001 0.0.0 entries=9 generation=3 sum=113 valid"), std::string::npos) << peer;
    // The peer prints numbers as eight hex digits: 1000 is 3e8, and -2 is fffffffe in two's
    // complement.
    EXPECT_NE(peer.find("  HWMajorVersion=00000007\n"), std::string::npos) << peer;
    EXPECT_NE(peer.find("  PlatformType=000003e8\n"), std::string::npos) << peer;
    EXPECT_NE(peer.find("  HWConfigID=fffffffe\n"), std::string::npos) << peer;

    // The read-only record has to choose B, generation 3 against 2, and name A as the next to
    // write.
    const LoadedRecord record = LoadRecord(folder);
    EXPECT_TRUE(record.loaded);
    EXPECT_EQ(record.values, (std::vector<int32_t>{7, 0, 0, 1000, 0, -2, 0, 0}));
    EXPECT_EQ(record.product, std::string(80, 'p'));
    EXPECT_EQ(record.writeState, 1);
}

// While it lives, writes to regular files stop at a size, as on a disk that
// fills up there; the signal such a write raises is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignored before the limit is lowered: by default SIGXFSZ ends the process, while an
        // ignored one lets the write fail with EFBIG, which the archive can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit a second time, perhaps while another object still relies on
    // it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// A write cut short names the part of the file it stopped in: the map's
// header (32 bytes), its first entry's record (8) or tag, a data file's
// header (28) or its values.
TEST(HardwareConfigArchiveTest, AWriteCutShortNamesThePartItStoppedIn)
{
    // Each limit falls inside the part it names. In the map, 36 is 4 bytes into the first entry's
    // record (32 to 40) and 41 is one byte into its tag; in a data file, 30 is 2 bytes into the
    // values that follow the 28-byte header.
    const struct {
        std::vector<const char*> removed;  // of a whole archive, so that only these are written
        rlim_t stopsAt;
        const char* failure;
    } cases[] = {
        {{".NVM"}, 10, "...Persist Map Failed (Error Writing Header)"},
        {{".NVM"}, 36, "...Persist Map Failed (Error Writing EntryHeader)"},
        {{".NVM"}, 41, "...Persist Map Failed (Error Writing Entry TagID)"},
        {{".NVA", ".NVB"}, 10, "...Persist Data Failed (Error Writing Header)"},
        {{".NVA", ".NVB"}, 30, "...Persist Data Failed (Error Writing Value)"},
    };
    for (const auto& c : cases) {
        EngineTempFolder folder;
        {
            // Writes a complete archive without a limit first. After the removal below, the second
            // record finds the rest in place and has to write only the missing files.
            flashlane_test::WritableConfigRecord whole(folder.path());
            ASSERT_TRUE(whole.Load(true));
            ASSERT_TRUE(whole.Release(true));
        }
        for (const char* extension : c.removed) {
            std::filesystem::remove(folder.path() + "/LMSX_SYS" + extension);
        }
        flashlane_test::WritableConfigRecord writable(folder.path());
        std::vector<std::string> errors;
        writable.SetLog([&errors](ArchiveLogType type, const std::string&, const std::string& text) {
            if (type == ArchiveLogType::Error) {
                errors.push_back(text);
            }
        });
        // Starts as true so that the false expected below can only come from Load.
        bool loaded = true;
        {
            // The limit holds for the whole process, so its block encloses the load alone, and the
            // checks and their output run after it is lifted.
            const FileSizeLimit limit(c.stopsAt);
            loaded = writable.Load(true);
        }
        EXPECT_FALSE(loaded) << c.failure;
        // Exactly two errors, the precise one and then the general one. With both data files
        // removed there is still a single precise error, so the second file adds none of its own.
        EXPECT_EQ(errors, (std::vector<std::string>{c.failure, "...Persist Archive Failed"}));
    }
}

TEST(HardwareConfigArchiveTest, TextEntryCopiesAndSetsWithinItsLimits)
{
    // No folder is needed, as nothing is loaded or saved; the entries hold their initial values,
    // "Vorn" and 7.
    flashlane_test::WritableConfigRecord writable("");
    TextArchiveEntry& text = writable.product;
    // An entry made under another takes the parent's name and a dot as its prefix, and the archive
    // finds it under that full name.
    IntArchiveEntry child(text, "Child", 0);
    EXPECT_EQ(child.Name(), "ProductID.Child");
    EXPECT_EQ(writable.FindEntry("ProductID.Child"), &child);
    char small[3];
    // Three bytes hold "Vo" and the terminating zero. The copy is cut and reported as false, but
    // still terminated; five bytes are just enough for "Vorn".
    EXPECT_FALSE(text.CopyOut(small, sizeof small));
    EXPECT_STREQ(small, "Vo");
    char fits[5];
    EXPECT_TRUE(text.CopyOut(fits, sizeof fits));
    EXPECT_STREQ(fits, "Vorn");
    const std::string tooLong = std::string(85, 'x') + '\0';
    // A text that is too long is reported as false, yet its first 80 characters replace the old
    // text.
    EXPECT_FALSE(text.SetFrom(tooLong.data(), tooLong.size()));
    EXPECT_EQ(text.Text(), std::string(80, 'x'));
    // The text ends at the first zero, so the "cd" behind it is dropped and the call still
    // succeeds.
    EXPECT_TRUE(text.SetFrom("ab\0cd", 5));
    EXPECT_EQ(text.Text(), "ab");
    EXPECT_TRUE(text.Equals("ab"));
    int32_t value = 0;
    // A number is copied only into room for all 4 of its bytes; unlike a text it cannot be cut.
    EXPECT_FALSE(writable.major.CopyOut(&value, 3));
    EXPECT_TRUE(writable.major.CopyOut(&value, 4));
    EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace flashlane
