// What both directions share: the configuration folder and the camera
// settings file they need before any inspection is touched.
#include <gtest/gtest.h>

#include <string>

#include "ConverterTestSupport.h"

using namespace convtest;
using namespace lmsx::inspstore;

namespace {

// Stores inspections in both layouts and checks that a run which stops early leaves them as they
// were. Each stored inspection has its own number, so a mix-up of two would show in the compared
// text.
class ConverterRunTest : public ConverterFixture {
protected:
    // Both layouts at once, so that either direction has something to lose.
    void putBothLayouts()
    {
        // Up would remove 20 and 2 from the older layout, and down to 12 would remove container 40
        // as above its target.
        putSensorFile(rootScriptPath(20), scriptOf(20));
        putSensorFile(locationScriptPath(2), scriptOf(2));
        putContainer(1, "One.ins", scriptOf(1), imageOf(1));
        putContainer(40, "Forty.ins", scriptOf(40), "");
    }
    void expectBothLayoutsKept()
    {
        EXPECT_EQ(sensorFileText(rootScriptPath(20)), scriptOf(20));
        EXPECT_EQ(sensorFileText(locationScriptPath(2)), scriptOf(2));
        EXPECT_EQ(containerBlock(1, "Inspect.tcl"), scriptOf(1));
        EXPECT_EQ(containerBlock(40, "Inspect.tcl"), scriptOf(40));
    }
};

// The type is what the run writes to Config.ini. The lambdas capture nothing, which lets them
// convert to plain function pointers.
const struct {
    const char* type;
    void (*run)();
} kDirections[] = {{"INS", [] { Converter::Instance()->runUpConvert(); }},
                   {"INP", [] { Converter::Instance()->runDownConvert(12); }}};

TEST_F(ConverterRunTest, AnUnloadableCameraFileEndsTheRunWithNothingRemoved)
{
    for (const auto& direction : kDirections) {
        SCOPED_TRACE(direction.type);
        // The converter keeps its state between runs, so without this the second direction would
        // start from what the first one left.
        Converter::Reset();
        putBothLayouts();
        std::filesystem::remove(hostPath("/Tffs0/lmsx.cam"));

        direction.run();

        // Status 9, with nothing converted and nothing counted: the run ended before it looked for
        // inspections.
        EXPECT_EQ(conversionStatusText(), "{9-0-0}");
        EXPECT_EQ(sensorFileText(Converter::CONFIG_FILE), configFileFor(direction.type, 9));
        expectBothLayoutsKept();
    }
}

TEST_F(ConverterRunTest, AConfigFolderThatCannotBeMadeStopsTheRunBeforeAnything)
{
    // A file that holds the folder's name keeps the folder from being created. It is written once,
    // and the check in the loop shows that both directions leave it alone.
    putSensorFile(Converter::CONFIG_DIR, "not a folder");
    for (const auto& direction : kDirections) {
        SCOPED_TRACE(direction.type);
        Converter::Reset();
        // The camera file is a loadable one here, so status 6 comes from the folder alone.
        putCameraFile({{20, "Twenty.inp"}});
        putBothLayouts();

        direction.run();

        EXPECT_EQ(conversionStatusText(), "{6-0-0}");
        EXPECT_EQ(sensorFileText(Converter::CONFIG_DIR), "not a folder");
        expectBothLayoutsKept();
    }
}

TEST_F(ConverterRunTest, ALoadedCameraFileIsKeptForTheNextRun)
{
    putCameraFile({{20, "Twenty.inp"}});
    putBothLayouts();
    Converter::Instance()->runUpConvert();
    ASSERT_EQ(Converter::convertStatus.load(), lmsx::CONVERSION_FINISHED);
    // There is no Reset between the two runs, so the second can only use the camera data held in
    // memory.
    std::filesystem::remove(hostPath("/Tffs0/lmsx.cam"));

    Converter::Instance()->runDownConvert(12);

    EXPECT_EQ(Converter::convertStatus.load(), lmsx::CONVERSION_FINISHED);
    EXPECT_EQ(sensorFileText(locationScriptPath(1)), scriptOf(1));
    // The camera file is back on flash, written by the down run. Slot 1 was never in it: the name
    // comes from container 1, with One.ins turned into One.inp.
    EXPECT_EQ(cameraFileNames().at(1), "One.inp");
}

}  // namespace
