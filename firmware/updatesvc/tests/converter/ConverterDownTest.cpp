// Down conversion: containers back into the older layout's files for a
// target count of inspections, with the outcome recorded in Config.ini.
#include <gtest/gtest.h>

#include <string>

#include "ConverterTestSupport.h"

using namespace convtest;
using namespace lmsx::inspstore;

namespace {

class ConverterDownTest : public ConverterFixture {
protected:
    void putContainers(int first, int last)
    {
        for (int n = first; n <= last; ++n) {
            putContainer(n, "Part " + std::to_string(n) + ".ins", scriptOf(n), n % 2 == 0 ? imageOf(n) : "");
        }
    }
};

TEST_F(ConverterDownTest, TargetsOfTheOlderProductsGetTheirLayoutAndNameCount)
{
    const struct {
        int target;
        bool locations;        // location folders rather than root files
        size_t namesKept;      // slots the camera file writes
        const char* lastName;  // the key of the last one
    } cases[] = {{12, true, 16, "Inspection16"}, {150, false, 150, "Inspection150"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TempDataRoot root;
        makeSensorFolder(INSP_ROOT);
        Converter::Reset();
        putCameraFile({});
        putContainers(1, 20);

        Converter::Instance()->runDownConvert(c.target);

        const int converted = c.target < 20 ? c.target : 20;
        EXPECT_EQ(conversionStatusText(), "{3-" + std::to_string(converted) + "-" + std::to_string(converted) + "}");
        EXPECT_EQ(sensorFileText(Converter::CONFIG_FILE), configFileFor("INP", 3));
        for (int n = 1; n <= 20; ++n) {
            EXPECT_FALSE(sensorFileExists(containerPath(n))) << n;
        }
        for (int n = 1; n <= converted; ++n) {
            const std::string script = c.locations ? locationScriptPath(n) : rootScriptPath(n);
            const std::string image = c.locations ? locationImagePath(n) : rootImagePath(n);
            EXPECT_EQ(sensorFileText(script), scriptOf(n)) << n;
            EXPECT_EQ(sensorFileExists(image) ? sensorFileText(image) : "(none)", n % 2 == 0 ? imageOf(n) : "(none)")
                << n;
        }
        EXPECT_EQ(sensorFileExists(rootScriptPath(13)), !c.locations);
        const SlotNames names = cameraFileNames();
        EXPECT_EQ(names.size(), c.namesKept);
        EXPECT_NE(sensorFileText("/Tffs0/lmsx.cam").find(std::string("\t") + c.lastName + "\t"), std::string::npos);
        EXPECT_EQ(names.at(1), "Part 1.inp");
        EXPECT_EQ(names.at(converted), "Part " + std::to_string(converted) + ".inp");
    }
}

TEST_F(ConverterDownTest, NoImageBlockLeavesNoImageFileBehind)
{
    putCameraFile({});
    putContainer(3, "Plain.INS.v2", scriptOf(3), "");
    putSensorFile(rootImagePath(3), imageOf(99));

    Converter::Instance()->runDownConvert(150);

    EXPECT_EQ(conversionStatusText(), "{3-1-1}");
    EXPECT_EQ(sensorFileText(rootScriptPath(3)), scriptOf(3));
    EXPECT_FALSE(sensorFileExists(rootImagePath(3)));
    EXPECT_EQ(cameraFileNames().at(3), "Plain.inp");
}

// A container whose script is empty, whose files cannot be written or whose
// name the camera file cannot hold stays as it is, is not counted, and fails
// the run; the others are converted.
TEST_F(ConverterDownTest, ContainersThatCannotBeCopiedAreKept)
{
    putCameraFile({});
    putContainers(1, 3);
    putContainer(4, "Empty.ins", "", imageOf(4));
    putContainer(5, std::string(300, 'n') + ".ins", scriptOf(5), "");  // too long for the camera file
    makeSensorFolder(rootScriptPath(2));  // the script cannot be written

    Converter::Instance()->runDownConvert(150);

    EXPECT_EQ(conversionStatusText(), "{8-2-5}");
    EXPECT_EQ(sensorFileText(Converter::CONFIG_FILE), configFileFor("INP", 8));
    EXPECT_NE(console_.text().find("File is of size 0\n"), std::string::npos);
    EXPECT_FALSE(sensorFileExists(containerPath(1)));
    EXPECT_FALSE(sensorFileExists(containerPath(3)));
    EXPECT_EQ(containerBlock(2, "Inspect.tcl"), scriptOf(2));
    EXPECT_EQ(containerBlock(2, "RefImage1.bmp"), imageOf(2));
    EXPECT_EQ(containerBlock(4, "RefImage1.bmp"), imageOf(4));
    EXPECT_FALSE(sensorFileExists(rootImagePath(4)));
    EXPECT_EQ(containerBlock(5, "Inspect.tcl"), scriptOf(5));
    EXPECT_EQ(cameraFileNames().at(5), " ");
}

TEST_F(ConverterDownTest, FoldersThatCannotBeUsedEndTheRunWithTheirStatus)
{
    const struct {
        const char* label;
        void (*breakStore)();
        int status;
    } cases[] = {
        {"no inspection root", [] { std::filesystem::remove_all(hostPath(INSP_ROOT)); }, 5},
        {"location is a file", [] { putSensorFile(locationPath(5), "x"); }, 4},
        {"container above the target cannot be removed", [] { makeSensorFolder(containerPath(30) + "/inner"); }, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDataRoot root;
        makeSensorFolder(INSP_ROOT);
        Converter::Reset();
        putCameraFile({});
        c.breakStore();

        Converter::Instance()->runDownConvert(12);

        EXPECT_EQ(Converter::convertStatus.load(), c.status);
        EXPECT_EQ(sensorFileText(Converter::CONFIG_FILE), configFileFor("INP", c.status));
    }
}

}  // namespace
