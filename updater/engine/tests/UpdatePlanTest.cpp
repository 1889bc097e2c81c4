/*
 * Checks how an update plan sorts the files of a sensor and of the update media into lists, adds
 * up the bytes freed and needed, and refuses incomplete media. Where both sides matter, a test
 * calls PlanSensorFiles first and PlanMediaFiles second, because the second call moves entries
 * that the first one put into replaced. DropIdenticalFiles follows once the entries of both sides
 * carry their keys. The expected sums count a file in whole blocks of 2048 bytes, not by its own
 * length. The last tests call the free functions for inspection files with literal values and need
 * no engine.
 */
#include "engine/UpdatePlan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

// One row of a file table. The size is in bytes; size and key together decide whether a file
// counts as identical on both sides.
struct PlanFile {
    const char* name;
    int32_t size;
    const char* key;
};

// Keeps the order of the rows, which shows in the expected lists: a factory reset yields LMSX.CAM,
// SYSERR.LOG, OBSOLETE.GZ as they stand in the sensor's table.
FileEntryList PlanFiles(const std::string& folder, const std::vector<PlanFile>& files)
{
    FileEntryList list;
    for (const PlanFile& file : files) {
        list.push_back(FileEntry(folder, file.name, file.size, file.key));
    }
    return list;
}

// Comparing the whole vector checks the order and spelling of the names too, and fails on an extra
// entry as well as on a lacking one.
std::vector<std::string> NamesIn(const FileEntryList& list)
{
    std::vector<std::string> names;
    for (const FileEntry& entry : list.entries) {
        names.push_back(entry.name);
    }
    return names;
}

// The catalogue and fixed lists come from an engine, as the update takes them.
class UpdatePlanFixture : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test and runs this before the body, so the catalogue
    // is ready and plan_ is untouched when the planning starts.
    void SetUp() override { engine_.BuildCatalogue(); }
    const FixedFileLists& Fixed() const { return engine_.FixedLists(); }
    const ProductCatalogue& Catalogue() const { return engine_.Catalogue(); }

    // A sensor with an older firmware of the same product.
    FileEntryList SensorFlash() const
    {
        // OBSOLETE.GZ is one byte longer than two blocks, so it counts as three: 4097 becomes
        // 6144.
        return PlanFiles("/Tffs0/", {{"HWCONFIG.KEY", 100, "A1"},
                                     {"OLDHWCONFIG.BAK", 100, "A2"},
                                     {"UPTIME.LOG", 10, "A3"},
                                     {"LMSX.CAM", 3000, "A4"},
                                     {"SYSERR.LOG", 500, "A5"},
                                     {"R8TARN.GZ", 100000, "A6"},
                                     {"VERSION.TXT", 200, "A7"},
                                     {"VXWORKS", 900000, "a8"},
                                     {"VXWORKS.SYM", 90000, "A9"},
                                     {"OBSOLETE.GZ", 4097, "AA"}});
    }
    FileEntryList MediaFiles() const
    {
        // Product and version files are spelled differently from the sensor's table, so the tests
        // also cover matching without regard to case. Of the names on both sides, VXWORKS alone
        // has the same key.
        return PlanFiles("M\\", {{"R8Tarn.gz", 100000, "B6"},
                                 {"Version.txt", 200, "B7"},
                                 {"VXWORKS", 900000, "A8"},
                                 {"VXWORKS.SYM", 90000, "B9"},
                                 {"InstallFlashFiles", 10, "BA"},
                                 {"insprootcpy2cam", 10, "BB"},
                                 {"ws_ftp.log", 10, "BC"},
                                 {"vssver.scc", 10, "BD"},
                                 {"BOOTROM.BIN", 393216, "BE"},
                                 {"HbMicron.bin", 5000, "BF"},
                                 {"DaleSony1C12.gz", 3000, "C0"},
                                 {"DaleSony3C25.gz", 3000, "C1"},
                                 {"Tclsh.gz", 50000, "C2"}});
    }

    UpdatePlan plan_;

private:
    // Supplies the catalogue and the fixed lists; no test here connects it to a sensor.
    flashlane_test::UpdateRecordingEngine engine_;
};

TEST_F(UpdatePlanFixture, KeepRulesSortTheSensorFiles)
{
    // Five files end up in none of the three lists and so stay on the sensor: the two hardware
    // configuration files, UPTIME.LOG, LMSX.CAM and SYSERR.LOG.
    plan_.PlanSensorFiles(SensorFlash(), Fixed(), Catalogue(), false);
    EXPECT_EQ(NamesIn(plan_.erase), (std::vector<std::string>{"OBSOLETE.GZ"}));
    // The entries carry the catalogue's spelling, not the sensor's R8TARN.GZ, while size and
    // directory remain those of the sensor's file.
    EXPECT_EQ(NamesIn(plan_.replaced), (std::vector<std::string>{"R8Tarn.gz", "Version.txt"}));
    // The symbol file comes before VXWORKS although the sensor lists them the other way round, so
    // this order is the plan's own.
    EXPECT_EQ(NamesIn(plan_.overwritten), (std::vector<std::string>{"VXWORKS.SYM", "VXWORKS"}));
    // The assertion ends the test on a null result, before the next lines dereference it.
    ASSERT_NE(plan_.replaced.Find("R8TARN.GZ"), nullptr);
    EXPECT_EQ(plan_.replaced.Find("R8TARN.GZ")->size, 100000);
    EXPECT_EQ(plan_.replaced.Find("R8TARN.GZ")->directory, "/Tffs0/");
    // 6144 + (100352 + 2048) + (90112 + 901120)
    EXPECT_EQ(plan_.freedBytes, 6144 + 102400 + 991232);

    UpdatePlan reset;
    reset.PlanSensorFiles(SensorFlash(), Fixed(), Catalogue(), true);
    EXPECT_EQ(NamesIn(reset.erase), (std::vector<std::string>{"LMSX.CAM", "SYSERR.LOG", "OBSOLETE.GZ"}))
        << "a factory reset erases the kept files, never the hardware configuration or the uptime log";
}

TEST_F(UpdatePlanFixture, MediaFilesSplitIntoCoreAndOthers)
{
    plan_.PlanSensorFiles(SensorFlash(), Fixed(), Catalogue(), false);
    ASSERT_EQ(plan_.PlanMediaFiles(MediaFiles(), "M\\", "R8Type24", Fixed(), Catalogue()), 0);
    EXPECT_EQ(NamesIn(plan_.core), (std::vector<std::string>{"R8Tarn.gz", "VXWORKS.SYM", "VXWORKS"}));
    EXPECT_EQ(plan_.core.Find("VXWORKS")->size, 900000);
    EXPECT_EQ(plan_.core.Find("VXWORKS")->directory, "M\\");
    // InstallFlashFiles and insprootcpy2cam are required on the media but not planned for
    // transfer. The two log and source control files, BOOTROM.BIN, HbMicron.bin and, for this
    // hardware id, DaleSony1C12.gz are left out as well.
    EXPECT_EQ(NamesIn(plan_.media), (std::vector<std::string>{"Version.txt", "DaleSony3C25.gz", "Tclsh.gz"}));
    // The same-named product module is overwritten, not erased first.
    EXPECT_FALSE(plan_.replaced.Contains("R8Tarn.gz"));
    EXPECT_TRUE(plan_.overwritten.Contains("R8Tarn.gz"));
    EXPECT_EQ(plan_.overwritten.Find("R8Tarn.gz")->directory, "/Tffs0/");
    // Others first, then core: 200, 3000 and 50000 bytes round up to 2048, 4096 and 51200, and the
    // core files to 49, 44 and 440 blocks.
    EXPECT_EQ(plan_.neededBytes, (2048 + 4096 + 51200) + (100352 + 90112 + 901120));

    // This plan never saw the sensor's files, which shows that the media can be planned without
    // them.
    UpdatePlan other;
    ASSERT_EQ(other.PlanMediaFiles(MediaFiles(), "M\\", "R8Type99", Fixed(), Catalogue()), 0);
    EXPECT_TRUE(other.media.Contains("DaleSony1C12.gz") && other.media.Contains("DaleSony3C25.gz"))
        << "a hardware id outside the table keeps both FPGA images";
}

TEST_F(UpdatePlanFixture, SystemArchiveMovesWithTheMedia)
{
    FileEntryList sensor = SensorFlash();
    FileEntryList media = MediaFiles();
    // The sizes differ so that the last check can tell whose entry ends up in overwritten: 700 is
    // the sensor's, 800 the media's.
    for (const char* name : {"LMSX_SYS.NVA", "LMSX_SYS.NVB", "LMSX_SYS.NVM"}) {
        sensor.push_back(FileEntry("/Tffs0/", name, 700, "D0"));
        media.push_back(FileEntry("M\\", name, 800, "D1"));
    }
    plan_.PlanSensorFiles(sensor, Fixed(), Catalogue(), false);
    EXPECT_TRUE(plan_.replaced.ContainsAll(Fixed().systemArchive));
    ASSERT_EQ(plan_.PlanMediaFiles(media, "M\\", "", Fixed(), Catalogue()), 0);
    EXPECT_TRUE(plan_.core.ContainsAll(Fixed().systemArchive));
    EXPECT_TRUE(plan_.overwritten.ContainsAll(Fixed().systemArchive));
    EXPECT_FALSE(plan_.replaced.ContainsAny(Fixed().systemArchive));
    EXPECT_EQ(plan_.overwritten.Find("LMSX_SYS.NVB")->size, 700);
}

// Removes one required file at a time from otherwise complete media. A lacking VXWORKS or
// VXWORKS.SYM gives 800, a lacking control or helper file 801.
TEST_F(UpdatePlanFixture, IncompleteMediaIsRefused)
{
    struct Case {
        const char* missing;
        int32_t error;
    };
    const Case cases[] = {{"VXWORKS", 800},          {"VXWORKS.SYM", 800}, {"InstallFlashFiles", 801},
                          {"insprootcpy2cam", 801}, {"Version.txt", 801}};
    for (const Case& c : cases) {
        FileEntryList media = MediaFiles();
        media.Remove(c.missing);
        UpdatePlan plan;
        EXPECT_EQ(plan.PlanMediaFiles(media, "M\\", "", Fixed(), Catalogue()), c.error) << c.missing;
    }
}

TEST_F(UpdatePlanFixture, IdenticalFilesNeitherMoveNorCount)
{
    plan_.PlanSensorFiles(SensorFlash(), Fixed(), Catalogue(), false);
    ASSERT_EQ(plan_.PlanMediaFiles(MediaFiles(), "M\\", "R8Type24", Fixed(), Catalogue()), 0);
    const int64_t neededBefore = plan_.neededBytes;
    // The keys of both sides, as the update computes and queries them.
    const auto fillKeys = [](const FileEntryList& from, std::initializer_list<FileEntryList*> lists) {
        for (FileEntryList* list : lists) {
            for (FileEntry& entry : list->entries) {
                // Relies on Find ignoring case, since the plan holds R8Tarn.gz and the sensor's
                // table R8TARN.GZ. A name absent from the table would dereference null.
                entry.key = from.Find(entry.name)->key;
            }
        }
    };
    fillKeys(SensorFlash(), {&plan_.erase, &plan_.replaced, &plan_.overwritten});
    fillKeys(MediaFiles(), {&plan_.core, &plan_.media});
    plan_.DropIdenticalFiles();
    // VXWORKS has the same size and key on both sides (keys compared without regard to case).
    EXPECT_EQ(NamesIn(plan_.identical), (std::vector<std::string>{"VXWORKS"}));
    EXPECT_FALSE(plan_.core.Contains("VXWORKS"));
    // The 900000 bytes of VXWORKS had been counted as 440 blocks, so 901120 come off.
    EXPECT_EQ(plan_.neededBytes, neededBefore - 901120);
    // A same-named file with another key still goes up.
    EXPECT_TRUE(plan_.core.Contains("VXWORKS.SYM"));
}

TEST_F(UpdatePlanFixture, SpaceCheckKeepsTheReserve)
{
    plan_.neededBytes = 100000;
    plan_.freedBytes = 30000;
    // 90000 free plus 30000 freed less 100000 needed leaves 20000, which is still accepted; one
    // byte less is not.
    EXPECT_TRUE(plan_.Fits(90000));   // exactly 20000 left
    EXPECT_FALSE(plan_.Fits(89999));  // 19999
    plan_.AddInspectionChange(5000);
    EXPECT_EQ(plan_.neededBytes, 105000);
    // A negative change is added to freedBytes as a positive amount, 30000 + 7000, and leaves
    // neededBytes alone.
    plan_.AddInspectionChange(-7000);
    EXPECT_EQ(plan_.freedBytes, 37000);
}

TEST(UpdatePlanSizesTest, ContainerAndExpandedSizes)
{
    EXPECT_EQ(ContainerSize(0, 0), 4096);
    EXPECT_EQ(ContainerSize(2048, 2048), 8192);
    // The result is 195 whole blocks, less than the 400000 bytes put in. An input smaller than the
    // image size still yields one block.
    EXPECT_EQ(ExpandedSize(400000, 307200), 399360);
    EXPECT_EQ(ExpandedSize(1000, 307200), 2048);
}

TEST(UpdatePlanSizesTest, InspectionsBeyondTheLastLocation)
{
    const FileEntryList inspections = PlanFiles("/Tffs0/InspRoot/", {{"INSPECT.012", 1, ""},
                                                                      {"INSPECT.013", 1, ""},
                                                                      {"REFIMAGE.013", 1, ""},
                                                                      {"Insp0013.ins", 1, ""},
                                                                      {"Insp0005.ins", 1, ""},
                                                                      {"LMSX.CAM", 1, ""}});
    FileEntryList beyond;
    // With -1 the limit falls between 12 and 13: INSPECT.012 and Insp0005.ins stay out.
    FindInspectionsBeyond(-1, inspections, beyond);
    EXPECT_EQ(NamesIn(beyond), (std::vector<std::string>{"INSPECT.013", "REFIMAGE.013", "Insp0013.ins"}));
    // The list still holds the three names of the first call, yet ends with five, so they are not
    // doubled. LMSX.CAM is no inspection file and stays out under both limits.
    FindInspectionsBeyond(4, inspections, beyond);
    EXPECT_EQ(beyond.size(), 5u);
}

TEST(UpdatePlanSizesTest, InspectionSpaceChangeFollowsTheFormats)
{
    SensorIdentity files, containers, unknown;
    // The three share one product, so the store count alone tells their formats apart: 12 for
    // files, 1000 for containers, -1 for unknown.
    files.productId = containers.productId = unknown.productId = "R8 QUAY";  // 640x480 imager
    files.maxInspectionStore = 12;
    containers.maxInspectionStore = 1000;
    unknown.maxInspectionStore = -1;
    const FileEntryList older = PlanFiles("/Tffs0/InspRoot/InspLoc.001/", {{"INSPECT.001", 2048, ""},
                                                                          {"REFIMAGE.001", 2048, ""},
                                                                          {"INSPECT.002", 100, ""},
                                                                          {"INSPECT.013", 5000, ""}});
    const FileEntryList newer = PlanFiles("/Tffs0/InspRoot/", {{"Insp0001.ins", 400000, ""},
                                                             {"Insp0014.ins", 9000, ""}});
    // A positive change means that the inspections take more space after the update, a negative
    // one that they take less. The members are references, so the identities and lists must
    // outlive the table.
    struct Case {
        const char* name;
        const SensorIdentity& sensor;
        const SensorIdentity& target;
        const FileEntryList& inspections;
        int64_t change;
    };
    const Case cases[] = {
        {"same format", files, files, older, 0},
        // An unknown format counts as the other one: 013 lies beyond the 12 locations.
        {"unknown sensor format towards files", unknown, files, older, -6144},
        // 001: a container of 8192 for 4096 of files; 002: 4096 for 2048; 013: 10240 for 6144.
        {"files to containers", files, containers, older, (8192 - 4096) + (4096 - 2048) + (10240 - 6144)},
        {"unknown sensor format towards containers", unknown, containers, older, 10240},
        // 001 expands to its script and image (ExpandedSize(400000, 307200) = 399360, plus 7) in
        // place of 401408 of container; 014 is beyond the 12 locations and is dropped.
        {"containers to files", containers, files, newer, -10240 + (399360 + 7 - 401408)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EstimateInspectionSpaceChange(c.sensor, c.target, c.inspections), c.change) << c.name;
    }
}

}  // namespace
}  // namespace flashlane
