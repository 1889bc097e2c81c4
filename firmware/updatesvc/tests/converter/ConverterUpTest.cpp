// Up conversion: script and reference-image files of the older layout into
// containers, with the outcome recorded in Config.ini.
#include <gtest/gtest.h>

#include <string>

#include "ConverterTestSupport.h"
#include "vxworks/tests/TemporariesIn.h"

using namespace convtest;
using namespace lmsx::inspstore;

namespace {

// Adds nothing to the fixture; it gives the up conversion tests a suite name of their own.
class ConverterUpTest : public ConverterFixture {};

// Covers each form of the older layout with and without an image, and follows each through to its
// container, its new name and the removal of its old files.
TEST_F(ConverterUpTest, ConvertsRootFilesAndLocationsIntoContainers)
{
    // 2: location with image; 3: location without image; 13: root files; 14: root script only.
    putCameraFile({{2, "Loc.inp.bak"}, {3, "Part A.INP"}, {13, "Root.Inp"}, {14, "NoDot"}});
    putSensorFile(locationScriptPath(2), scriptOf(2));
    putSensorFile(locationImagePath(2), imageOf(2));
    putSensorFile(locationScriptPath(3), scriptOf(3));
    putSensorFile(rootScriptPath(13), scriptOf(13));
    putSensorFile(rootImagePath(13), imageOf(13));
    putSensorFile(rootScriptPath(14), scriptOf(14));

    Converter::Instance()->runUpConvert();

    EXPECT_EQ(conversionStatusText(), "{3-4-4}");
    EXPECT_EQ(sensorFileText(Converter::CONFIG_FILE), configFileFor("INS", 3));
    // The suffix is matched without regard to case and cut from its dot onwards, so Loc.inp.bak
    // becomes Loc.ins. NoDot has no suffix to replace and keeps its name.
    const struct {
        int number;
        const char* name;
        bool image;
    } expected[] = {{2, "Loc.ins", true}, {3, "Part A.ins", false}, {13, "Root.ins", true}, {14, "NoDot", false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(containerName(e.number), e.name);
        EXPECT_EQ(containerBlock(e.number, "Inspect.tcl"), scriptOf(e.number));
        EXPECT_EQ(containerBlock(e.number, "RefImage1.bmp"), e.image ? imageOf(e.number) : "(none)");
        EXPECT_FALSE(sensorFileExists(rootScriptPath(e.number)));
        EXPECT_FALSE(sensorFileExists(rootImagePath(e.number)));
    }
    // The location folder itself has to go, not just the script and image in it.
    EXPECT_FALSE(sensorFileExists(locationPath(2)));
    EXPECT_FALSE(sensorFileExists(locationPath(3)));
    EXPECT_EQ(console_.text().find("failed"), std::string::npos) << console_.text();
}

// The last location (12) and the last inspection number (150).
TEST_F(ConverterUpTest, ConvertsTheLastLocationAndTheLastInspection)
{
    // Number 12 is still stored in a location folder, while 150 exists as root files. An
    // off-by-one at either limit would lose one of them or look for it in the wrong place.
    putCameraFile({{12, "Loc12.inp"}, {150, "Last.inp"}});
    putSensorFile(locationScriptPath(12), scriptOf(12));
    putSensorFile(locationImagePath(12), imageOf(12));
    putSensorFile(rootScriptPath(150), scriptOf(150));
    putSensorFile(rootImagePath(150), imageOf(150));

    Converter::Instance()->runUpConvert();

    EXPECT_EQ(conversionStatusText(), "{3-2-2}");
    for (int n : {12, 150}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(containerBlock(n, "Inspect.tcl"), scriptOf(n));
        EXPECT_EQ(containerBlock(n, "RefImage1.bmp"), imageOf(n));
    }
    EXPECT_EQ(containerName(12), "Loc12.ins");
    EXPECT_EQ(containerName(150), "Last.ins");
    EXPECT_FALSE(sensorFileExists(locationPath(12)));
    EXPECT_FALSE(sensorFileExists(rootScriptPath(150)));
    EXPECT_FALSE(sensorFileExists(rootImagePath(150)));
}

// A slot is free when its name is blank, as slot 3, or when the camera file does not list it, as
// slot 5. Slot 3 also shows that a low number can have root files instead of a location folder.
TEST_F(ConverterUpTest, FilesOfAFreeSlotAreRemovedWithoutAContainer)
{
    putCameraFile({{3, " "}, {4, "Kept.inp"}});
    putSensorFile(rootScriptPath(3), scriptOf(3));
    putSensorFile(locationScriptPath(5), scriptOf(5));
    putSensorFile(rootScriptPath(4), scriptOf(4));

    Converter::Instance()->runUpConvert();

    // Only slot 4 counts. Free slots appear in neither number, and removing their files does not
    // fail the run.
    EXPECT_EQ(conversionStatusText(), "{3-1-1}");
    EXPECT_FALSE(sensorFileExists(rootScriptPath(3)));
    EXPECT_FALSE(sensorFileExists(containerPath(3)));
    EXPECT_FALSE(sensorFileExists(locationPath(5)));
    EXPECT_FALSE(sensorFileExists(containerPath(5)));
    EXPECT_EQ(containerBlock(4, "Inspect.tcl"), scriptOf(4));
}

// A file of the user's beside a container, whatever its name, is neither
// written nor renamed away by a conversion, and no work file is left there.
TEST_F(ConverterUpTest, UsersFilesBesideTheContainersAreKept)
{
    putCameraFile({{1, "Fresh.inp"}, {2, "Again.inp"}});
    putSensorFile(rootScriptPath(1), scriptOf(1));
    putSensorFile(rootScriptPath(2), scriptOf(2));
    // Inspection 2 already has a container with another script and an image, so this run has to
    // replace it as well as create container 1.
    putContainer(2, "Old.ins", scriptOf(20), imageOf(20));
    // The explicit length 6 keeps the zero byte and the 0xFF after it, where a plain C string
    // would end at the zero. A file rewritten as text would therefore not compare equal.
    const auto usersFile = [](int n) { return std::string("user\0\xff", 6) + std::to_string(n); };
    for (int n : {1, 2}) {
        putSensorFile(containerPath(n) + ".new", usersFile(n));
    }

    Converter::Instance()->runUpConvert();

    EXPECT_EQ(conversionStatusText(), "{3-2-2}");
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(containerBlock(n, "Inspect.tcl"), scriptOf(n));
        // Inspection 2 has no image file, so the image in its old container must not survive: the
        // container is replaced as a whole, not merged.
        EXPECT_EQ(containerBlock(n, "RefImage1.bmp"), "(none)");
        EXPECT_TRUE(sensorFileExists(containerPath(n) + ".new"));
        EXPECT_EQ(sensorFileText(containerPath(n) + ".new"), usersFile(n));
    }
    // The users' .new files are still in this folder, so the empty list also shows that they are
    // not taken for work files.
    EXPECT_EQ(temporariesIn(hostPath(INSP_ROOT)), std::vector<std::string>{});
}

// An inspection whose script cannot be read whole, or whose container cannot
// be written, keeps its files and an older container of its number, is not
// counted, and fails the run; the others are still converted, and no work
// file is left beside the containers.
TEST_F(ConverterUpTest, UnreadableInspectionsKeepTheirFilesAndFailTheRun)
{
    // Only number 1 can be converted. Number 4 has a name but no files, 5 an empty script, 6 a
    // folder in place of its script, 7 an empty script beside an older container, and 8 a good
    // script whose container name is taken.
    putCameraFile({{1, "Good.inp"}, {4, "Missing.inp"}, {5, "Empty.inp"}, {6, "Folder.inp"}, {7, "Old.inp"},
                   {8, "Unwritable.inp"}});
    putSensorFile(locationScriptPath(1), scriptOf(1));
    putSensorFile(rootScriptPath(5), "");
    putSensorFile(rootImagePath(5), imageOf(5));
    makeSensorFolder(rootScriptPath(6));
    putSensorFile(rootImagePath(6), imageOf(6));
    // Filled with the bytes of number 70, so the checks can tell the old container from anything
    // written for 7 in this run.
    putContainer(7, "Old.ins", scriptOf(70), imageOf(70));
    putSensorFile(rootScriptPath(7), "");
    makeSensorFolder(rootImagePath(7));
    // The new container, written whole, cannot take its name: a folder holds it.
    putSensorFile(rootScriptPath(8), scriptOf(8));
    makeSensorFolder(containerPath(8));
    // The file inside lets the test show afterwards that the folder was neither emptied nor
    // replaced.
    putSensorFile(containerPath(8) + "/kept", "kept");

    Converter::Instance()->runUpConvert();

    // One of six converted. Failed inspections stay in the total, unlike free slots, so the gap
    // between the numbers is the count of failures.
    EXPECT_EQ(conversionStatusText(), "{8-1-6}");
    EXPECT_EQ(sensorFileText(Converter::CONFIG_FILE), configFileFor("INS", 8));
    // Each failure is logged with its own number, which shows that the run went on after the first
    // one.
    for (int n : {4, 5, 6, 7, 8}) {
        EXPECT_NE(console_.text().find("runUpConvert: copyInspLoctoContainer " + std::to_string(n) + " failed.\n"),
                  std::string::npos)
            << n;
    }
    EXPECT_EQ(containerBlock(1, "Inspect.tcl"), scriptOf(1));
    EXPECT_TRUE(sensorFileExists(rootScriptPath(5)));
    EXPECT_TRUE(sensorFileExists(rootImagePath(5)));
    EXPECT_TRUE(sensorFileExists(rootImagePath(6)));
    // Number 8 is left out because its container path does exist, as the folder made above; 7 is
    // left out because it keeps its older container.
    for (int n : {4, 5, 6}) {
        EXPECT_FALSE(sensorFileExists(containerPath(n))) << n;
    }
    EXPECT_EQ(containerBlock(7, "Inspect.tcl"), scriptOf(70));
    EXPECT_EQ(containerBlock(7, "RefImage1.bmp"), imageOf(70));
    EXPECT_EQ(sensorFileText(containerPath(8) + "/kept"), "kept");
    EXPECT_EQ(sensorFileText(rootScriptPath(8)), scriptOf(8));
    EXPECT_EQ(temporariesIn(hostPath(INSP_ROOT)), std::vector<std::string>{});
}

// The image could be read, but without its script the inspection fails as a whole. The location
// folder may be removed only after its container is complete, so the image must still be there.
TEST_F(ConverterUpTest, AScriptThatCannotBeReadKeepsItsLocation)
{
    putCameraFile({{2, "Loc.inp"}});
    makeSensorFolder(locationScriptPath(2));
    putSensorFile(locationImagePath(2), imageOf(2));

    Converter::Instance()->runUpConvert();

    EXPECT_EQ(conversionStatusText(), "{8-0-1}");
    EXPECT_EQ(sensorFileText(locationImagePath(2)), imageOf(2));
}

}  // namespace
