/*
 * Puts inspections on a temporary flash volume, and reads back what a conversion made of them.
 * Tests name files by their sensor paths, and hostPath maps these to the host folder that the
 * fixture's data root provides. The usual order is to write a camera file and the scripts or
 * containers, run the converter, then compare status, Config.ini and file contents as text. The
 * converter's state outlives a single test, so the fixture resets it before and after each one.
 */
#pragma once
// A flash volume of stored inspections for the converter's tests: a fresh
// data root, a camera file with inspection names, files in the older layout
// and containers, and the converter as freshly loaded.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../../../storage/tests/StorageTestSupport.h"
#include "storage/InspContainer.h"
#include "updatesvc/Converter.h"
#include "updatesvc/InspFileLayout.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace convtest {

using lmsx::Converter;
using lmsx::InspectionContainer;
using storagetest::hostPath;

// Names of camera-file slots, by 1-based slot.
using SlotNames = std::map<int, std::string>;

// True for folders too, which is how tests check that a location folder is gone.
inline bool sensorFileExists(const std::string& name)
{
    return std::filesystem::exists(hostPath(name.c_str()));
}

inline std::string sensorFileText(const std::string& name)
{
    return storagetest::readHostFile(hostPath(name.c_str()));
}

// Creates the parent folders first, so storing a location's script also makes its location folder.
inline void putSensorFile(const std::string& name, const std::string& bytes)
{
    const std::string path = hostPath(name.c_str());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    storagetest::writeHostFile(path, bytes);
}

// Also serves to put a folder where a script or container is expected, which makes that path
// unusable as a file.
inline void makeSensorFolder(const std::string& name)
{
    std::filesystem::create_directories(hostPath(name.c_str()));
}

// A camera file holding only these inspection names.
inline void putCameraFile(const SlotNames& names)
{
    std::string text = "SECTION InspectionNames\n";
    for (const auto& [slot, name] : names) {
        char key[32];
        // Slot 2 gives the key Inspection002 between tabs. At three digits the key takes 16
        // characters and the terminator, well within the buffer.
        std::snprintf(key, sizeof key, "\tInspection%03d\t\t", slot);
        text += key + ("\"" + name + "\"\n");
    }
    putSensorFile("/Tffs0/lmsx.cam", text + "ENDSECTION\nENDOFFILE\n");
}

// The names the camera file holds (every slot it writes, blank ones too).
inline SlotNames cameraFileNames()
{
    SlotNames names;
    std::istringstream lines(sensorFileText("/Tffs0/lmsx.cam"));
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        // The tab and the word take 11 characters, so index 11 must hold the first digit. The
        // check skips keys that go on with a letter, on which stoi would throw, and close > open
        // rejects a line with a single quote mark.
        if (line.rfind("\tInspection", 0) == 0 && line.size() > 11 && std::isdigit(static_cast<unsigned char>(line[11])) &&
            open != std::string::npos && close > open) {
            // stoi stops at the tab after the digits and reads them as decimal, so 012 is slot 12.
            // If a slot occurs twice, the later line wins.
            names[std::stoi(line.substr(11))] = line.substr(open + 1, close - open - 1);
        }
    }
    return names;
}

// Returns void because the ASSERT macros require it. A failed one leaves this helper only, not the
// calling test.
inline void putContainer(int number, const std::string& name, const std::string& script, const std::string& image)
{
    makeSensorFolder(lmsx::inspstore::INSP_ROOT);
    InspectionContainer container(lmsx::inspstore::containerPath(number).c_str(), InspectionContainer::Replace);
    ASSERT_TRUE(container.SetInspectionName(name.c_str()));
    ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false));
    // An empty image means no image block at all, which containerBlock then reports as "(none)".
    if (!image.empty()) {
        ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", image.data(), static_cast<int32_t>(image.size()), true));
    }
    ASSERT_TRUE(container.closeContainer());
}

// A block of a container, or "(none)" when it has no such block.
inline std::string containerBlock(int number, const char* block)
{
    if (!sensorFileExists(lmsx::inspstore::containerPath(number))) {
        return "(none)";
    }
    InspectionContainer container(lmsx::inspstore::containerPath(number).c_str());
    const int32_t size = container.GetDataBlockSize(block);
    // Only a negative size means the block is missing; a block of size 0 is returned as an empty
    // string, so tests can tell the two apart.
    if (size < 0) {
        return "(none)";
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    int32_t delivered = 0;
    container.ReadDataBlock(block, bytes.data(), size, &delivered);
    // Cut to what was delivered, so a short read shows up as shorter text instead of being padded
    // with zero bytes.
    return bytes.substr(0, static_cast<size_t>(delivered));
}

inline std::string containerName(int number)
{
    InspectionContainer container(lmsx::inspstore::containerPath(number).c_str());
    char name[InspectionContainer::MAX_INSPECTION_NAME + 1];
    return container.GetInspectionName(name, sizeof name) ? name : "(none)";
}

// Status, converted count and total in one string: {8-1-6} is status 8 with one of six inspections
// converted.
inline std::string conversionStatusText()
{
    return "{" + std::to_string(Converter::convertStatus.load()) + "-" +
           std::to_string(Converter::Instance()->convertedCount()) + "-" +
           std::to_string(Converter::Instance()->totalCount()) + "}";
}

// The complete expected text of Config.ini, so a comparison also catches extra or reordered lines.
inline std::string configFileFor(const char* type, int status)
{
    return std::string("[InspectionFormat]\ntype=") + type + "\n[ConversionStatus]\nstatus=" +
           std::to_string(status) + "\n";
}

// The script and image bytes of inspection n in tests: distinct per inspection.
inline std::string scriptOf(int n) { return "# inspection " + std::to_string(n) + "\nset limit {" + std::to_string(n) + "}\n"; }
// Length and letter both depend on n: image 2 is BM and 102 times c, 104 bytes. Numbers 26 apart
// share the letter but still differ in length.
inline std::string imageOf(int n) { return "BM" + std::string(static_cast<size_t>(100 + n), static_cast<char>('a' + n % 26)); }

class ConverterFixture : public testing::Test {
protected:
    void SetUp() override
    {
        makeSensorFolder("/Tffs0/InspRoot");
        Converter::Reset();
    }
    // Runs before the members are destroyed, so the converter is reset while its data root still
    // exists.
    void TearDown() override { Converter::Reset(); }

    TempDataRoot root_;
    ConsoleCapture console_;
};

}  // namespace convtest
