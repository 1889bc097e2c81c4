/*
 * Drives the engine against a scripted sensor and checks what it concludes about inspection
 * storage, what it creates there and what it leaves on the local drive. A test fills a scripted
 * FTP connection with folder listings (and file contents where needed), hands it to the engine
 * through UseFtp, and then calls the method under test. Results come back in a SensorIdentity, in
 * return values, or in what the connection recorded. Listings are remembered by an engine, so
 * table tests build a new one for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "ContentFtpConnection.h"
#include "engine/LocalPath.h"

namespace flashlane {
namespace {

using flashlane_test::ScriptedFtpConnection;

// The engine with "/Tffs0/" as a sensor query would have listed it.
class LayoutEngine : public flashlane_test::RecordingEngine {
public:
    // Replaces the whole list, so an empty argument stands for a sensor with no folders at all.
    void SetSensorFolders(const std::vector<std::string>& names)
    {
        m_sensorFolders.clear();
        for (const std::string& name : names) {
            m_sensorFolders.push_back(FileEntry("/Tffs0/", name, 0, ""));
        }
    }
    void SetWorkFolder(const std::string& folder) { m_localWorkFolder = folder; }
};

// Builds a directory listing as text: two heading lines, then folders marked <DIR>, then files.
// With both arguments empty only the headings remain, which is a listing of an empty folder, not a
// failed one.
std::vector<std::string> LayoutListing(const std::vector<std::string>& folders, const std::vector<std::string>& files)
{
    std::vector<std::string> lines = {"size          date       time       name",
                                      "--------       ------     ------    --------"};
    for (const std::string& folder : folders) {
        lines.push_back("     512    JAN-01-2000  12:00:00  " + folder + "          <DIR>");
    }
    for (const std::string& file : files) {
        lines.push_back("     100    JAN-01-2000  12:00:00  " + file);
    }
    return lines;
}

// Locations(11) gives InspLoc.001 to InspLoc.011; a last of 0 gives an empty list.
std::vector<std::string> Locations(int last)
{
    std::vector<std::string> names;
    for (int number = 1; number <= last; ++number) {
        char name[24];
        std::snprintf(name, sizeof name, "InspLoc.%03d", number);
        names.push_back(name);
    }
    return names;
}

class StorageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedFtpConnection>();
        // The raw pointer must be taken before the move, since the engine owns the connection
        // afterwards. A test that calls UseFtp again has to keep its own pointer to the new
        // connection.
        ftp = scripted.get();
        engine.UseFtp(std::move(scripted));
        engine.SetWorkFolder("C:");
    }

    // Declared before the engine, so it is destroyed after it.
    flashlane_test::TempLocalDrive folder;
    LayoutEngine engine;
    ScriptedFtpConnection* ftp = nullptr;
};

TEST_F(StorageLayoutTest, ProductAndFoldersDecideTheStoreClass)
{
    struct Case {
        const char* name;
        const char* product;
        std::vector<std::string> folders, files;
        int32_t store;
    };
    std::vector<std::string> eleven = Locations(11);
    // InspLoc.012 tips the result: eleven locations give 1000, twelve give 12. INSP001.INS alone
    // also gives 1000, but together with twelve locations the signs conflict and the store is -1.
    // The extended product name gives 150 with an empty folder.
    const Case cases[] = {
        {"locations only", "R8 TARN", Locations(12), {"Inspect.tcl"}, 12},
        {"locations and containers", "R8 TARN", Locations(12), {"INSP001.INS"}, -1},
        {"locations 001 to 011", "R8 TARN", eleven, {}, 1000},
        {"no locations", "R8 TARN", {}, {"INSP001.INS"}, 1000},
        {"extended product", "R8 TARN QUIX", {}, {}, 150},
    };
    for (const Case& c : cases) {
        LayoutEngine probe;
        auto scripted = std::make_unique<ScriptedFtpConnection>();
        scripted->listings["/Tffs0/InspRoot/"] = LayoutListing(c.folders, c.files);
        probe.UseFtp(std::move(scripted));
        probe.SetSensorFolders({"INSPROOT"});
        SensorIdentity record;
        record.productId = c.product;
        probe.DetermineInspectionStore(record);
        EXPECT_EQ(record.maxInspectionStore, c.store) << c.name;
    }
}

TEST_F(StorageLayoutTest, EachFolderIsListedOnceUntilTheEngineIsReset)
{
    ftp->listings["/Tffs0/InspRoot/"] = LayoutListing(Locations(12), {"Insp0.tmp"});
    EXPECT_TRUE(engine.HasInspectionLocations(false));
    EXPECT_TRUE(engine.HasStoredInspections(false));
    // With the script emptied, a repeated question can only be answered from what the engine
    // remembered.
    ftp->listings.clear();
    EXPECT_TRUE(engine.HasInspectionLocations(false));
    EXPECT_EQ(ftp->listed, (std::vector<std::string>{"/Tffs0/InspRoot/"}));

    // Without the reset the remembered listing would still answer and the broken folder would
    // never be tried. The connection and its list of requests carry on.
    engine.Reset();
    ftp->brokenFolders.insert("/Tffs0/InspRoot/");
    EXPECT_FALSE(engine.HasInspectionLocations(false));
    EXPECT_FALSE(engine.HasStoredInspections(false));
    // One listing from before the reset, plus two questions with two attempts each: 1 + 2 * 2 = 5.
    EXPECT_EQ(ftp->listed.size(), 5u) << "a failed listing is tried again, each time once more after a pause";
    const auto failures = engine.Reports(Phase::Failure);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back().operation, 5);
    EXPECT_EQ(failures.back().text, "(/Tffs0/InspRoot Query File List Failed)");
}

TEST_F(StorageLayoutTest, ConfigIniRecordsTheFormatClass)
{
    struct Case {
        const char* name;
        std::string content;
        bool result;
        int32_t store;
    };
    // The result and the store are separate: a missing type or status still returns true but
    // leaves the store at -1, while the unrecognised "ins" returns false. INS gives 1000 only with
    // status 3; with status 1 it gives 12, as INP does with either 3 or 7.
    const Case cases[] = {
        {"INS converted", "[InspectionFormat]\ntype=INS\n[ConversionStatus]\nstatus=3\n", true, 1000},
        {"INS interrupted", "[InspectionFormat]\ntype=INS\n[ConversionStatus]\nstatus=1\n", true, 12},
        {"INP converted", "[InspectionFormat]\ntype=INP\n[ConversionStatus]\nstatus=3\n", true, 12},
        {"INP ended with code 7", "[InspectionFormat]\ntype=INP\n[ConversionStatus]\nstatus=7\n", true, 12},
        {"INS without status", "[InspectionFormat]\ntype=INS\n", true, -1},
        {"type in lower case", "[InspectionFormat]\ntype=ins\n[ConversionStatus]\nstatus=3\n", false, -1},
        {"no type", "[ConversionStatus]\nstatus=3\n", true, -1},
    };
    for (const Case& c : cases) {
        LayoutEngine probe;
        auto scripted = std::make_unique<flashlane_test::ContentFtpConnection>();
        scripted->listings["/Tffs0/Config/"] = LayoutListing({}, {"Config.ini"});
        scripted->contents["/Tffs0/Config/Config.ini"] = c.content;
        probe.UseFtp(std::move(scripted));
        probe.SetSensorFolders({"CONFIG"});
        probe.SetWorkFolder("C:");
        SensorIdentity record;
        record.productId = "R8 TARN";
        EXPECT_EQ(probe.ReadInspectionFormat(record), c.result) << c.name;
        EXPECT_EQ(record.maxInspectionStore, c.store) << c.name;
        // Checked for every row, so the copy must also go when the content is rejected.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.name << ": the local copy is removed";
    }
}

TEST_F(StorageLayoutTest, NewLayoutGetsFoldersThroughTheShellAndConfigIniThroughFtp)
{
    // The keys are the exact shell commands, quotes included. In these raw strings the backslashes
    // reach the file as JSON escapes, so \r\n becomes a line end only when the JSON is parsed.
    const std::string table =
        folder.Write("replies.json", R"({"mkdir \"/Tffs0/InspRoot\"": "value = 0 = 0x0\r\n",)"
                                     R"( "mkdir \"/Tffs0/Config\"": "value = 0 = 0x0\r\n"})");
    flashlane_test::ShellStandIn shell({"normal", "target", "quillmark", table});
    ASSERT_GT(shell.port(), 0);
    engine.SetShellPort(shell.port());
    ASSERT_TRUE(engine.Connect("127.0.0.1", false));
    auto scripted = std::make_unique<flashlane_test::ContentFtpConnection>();
    flashlane_test::ContentFtpConnection* sensor = scripted.get();
    scripted->listings["/Tffs0/InspRoot/"] = LayoutListing(Locations(12), {});
    engine.UseFtp(std::move(scripted));
    // Neither InspRoot nor Config is present, so both have to be made.
    engine.SetSensorFolders({});

    SensorIdentity record;
    record.productId = "R8 TARN";
    EXPECT_TRUE(engine.PrepareNewLayout(record));
    // Asserted before the lookup below, because operator[] on a map would insert an empty entry
    // for a missing key.
    ASSERT_EQ(sensor->uploaded.count("/Tffs0/Config/Config.ini"), 1u);
    // The same type and status as the "INP converted" row above, which reads back as store 12.
    EXPECT_EQ(sensor->uploaded["/Tffs0/Config/Config.ini"],
              "[InspectionFormat]\ntype=INP\n\n[ConversionStatus]\nstatus=3\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("Config.ini")));
    EXPECT_TRUE(engine.HasConfigFolder());
    EXPECT_TRUE(engine.HasInspectionLocations(true)) << "a made folder is not made again";

    SensorIdentity newer;
    newer.productId = "Kestrel 1.3";
    EXPECT_FALSE(engine.PrepareNewLayout(newer)) << "not an old-format product";
    engine.MarkLoginIncomplete();
}

TEST(StorageClassTest, SmallAndLargeStoresCompare)
{
    struct Case {
        int32_t a, b;
        int result;
    };
    // The sign follows the second value: 12 against 13 gives 1, and swapped gives -1. Zero does
    // not mean equal: it also covers pairs such as 1000 and 150, 8 and 12, or an unknown -1.
    const Case cases[] = {{12, 13, 1}, {13, 12, -1}, {-1, 12, 0}, {1000, 150, 0}, {8, 12, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FWProgrammer::CompareStorageClass(c.a, c.b), c.result) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace flashlane
