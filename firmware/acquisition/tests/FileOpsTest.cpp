// Stored-inspection file operations: container names by number, the script
// copied to the RAM disk from containers made by GNU tar and gzip, and the
// simulation image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AcquisitionTestSupport.h"
#include "acquisition/RasterBLOCK.h"
#include "storage/InspContainer.h"
#include "storage/tests/StorageTestSupport.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/TemporariesIn.h"

namespace lmsx::file_ops_test {

namespace fs = std::filesystem;
using test::acquisition_support::AcquisitionTest;

using storagetest::readHostFile;

// The storage tests' writer, into folders made as needed.
void writeHostFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    storagetest::writeHostFile(path, bytes);
}

// Every byte value, lines and a stretch that compresses well.
std::string scriptBytes()
{
    // The loop adds a zero byte and the line-end characters too, so a copy that stops at a
    // terminator or translates line ends does not compare equal.
    std::string script = "set tool [tool create avggray]\r\nputs \"done\"\n";
    for (int i = 0; i < 256; ++i) {
        script += static_cast<char>(i);
    }
    return script + std::string(5000, 'x');
}

class FileOpsTest : public AcquisitionTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the facade. A skip here also keeps the test body from
        // running, so no test has to check for the tools itself.
        AcquisitionTest::SetUp();
        bringUpFacade(SONY_CCD_640_480_IMAGER);
        if (access("/usr/bin/tar", X_OK) != 0 || access("/usr/bin/gzip", X_OK) != 0) {
            GTEST_SKIP() << "GNU tar and gzip are needed (scripts/setup installs them)";
        }
    }

    // A container as the PC's tools make one: each member gzip-compressed
    // under its own name, archived by GNU tar in the old GNU format.
    void makeContainer(const char* sensorName, const std::vector<std::pair<std::string, std::string>>& members)
    {
        // The folder is emptied for each container, so a test can make several without members of
        // an earlier one lying about.
        const std::string work = root.path() + "/work";
        fs::remove_all(work);
        fs::create_directories(work);
        std::string names;
        for (const auto& [name, bytes] : members) {
            writeHostFile(work + "/" + name + ".raw", bytes);
            // An empty member is stored as a file of no bytes. Running gzip on it would give a
            // header and trailer, and the member would no longer have size 0.
            if (bytes.empty()) {
                writeHostFile(work + "/" + name, "");
            } else {
                // With -n, gzip stores neither name nor time, which keeps its header at 10 bytes;
                // the test that damages a container counts on that. An ASSERT that fails here
                // leaves this helper only, and the calling test goes on.
                ASSERT_EQ(std::system(("gzip -n -9 -c '" + work + "/" + name + ".raw' > '" + work + "/" + name + "'")
                                          .c_str()),
                          0);
            }
            names += " '" + name + "'";
        }
        const std::string archive = hostPath(sensorName);
        fs::create_directories(fs::path(archive).parent_path());
        // -C makes tar store bare member names instead of paths into the work folder. The members
        // are archived in the order of the list, so the header of the first one is at offset 0.
        ASSERT_EQ(std::system(("tar --format=oldgnu -C '" + work + "' -cf '" + archive + "'" + names).c_str()), 0);
    }

    std::string script() const { return readHostFile(hostPath(FileOps::kRamdiskScript)); }
    bool scriptExists() const { return fs::exists(hostPath(FileOps::kRamdiskScript)); }
};

TEST_F(FileOpsTest, InspectionNamesByNumber)
{
    // Number 0 lives on the RAM disk, 1 to 999 on the flash volume padded to four digits, and
    // 10000 has a name of its own.
    struct Case {
        uint32_t number;
        const char* name;
    } const cases[] = {
        {0, "/RamDisk0/Insp0000.ins"},
        {1, "/Tffs0/InspRoot/Insp0001.ins"},
        {42, "/Tffs0/InspRoot/Insp0042.ins"},
        {999, "/Tffs0/InspRoot/Insp0999.ins"},
        {10000, "/RamDisk0/SP10000.ins"},
    };
    FileOps* files = FileOps::Instance();
    for (const Case& c : cases) {
        char buffer[FileOps::kNameSize] = {};
        // The result tells whether the file exists, not whether the number is valid: the name is
        // filled in both times, but the call gives true only after the file has been written.
        EXPECT_FALSE(files->getInspectionName(c.number, buffer)) << c.number;
        EXPECT_STREQ(buffer, c.name);
        writeHostFile(hostPath(c.name), "x");
        EXPECT_TRUE(files->getInspectionName(c.number, buffer)) << c.number;
    }
    // Numbers between and beyond the known ranges have no name, and the caller's buffer must come
    // back as it was.
    for (uint32_t number : {1000u, 9999u, 10001u}) {
        char buffer[FileOps::kNameSize] = "untouched";
        EXPECT_FALSE(files->getInspectionName(number, buffer));
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST_F(FileOpsTest, ScriptReachesTheRamDiskByteForByte)
{
    const std::string bytes = scriptBytes();
    // The script is the second member, so it has to be found by its name and not by its place in
    // the archive.
    makeContainer("/Tffs0/InspRoot/Insp0001.ins", {{"Information.txt", "Name=Caps\n"}, {"Inspect.tcl", bytes}});
    // An older script with looser permissions is replaced, permissions and all.
    writeHostFile(hostPath(FileOps::kRamdiskScript), "old");
    chmod(hostPath(FileOps::kRamdiskScript).c_str(), 0666);
    // A file at the name the copy once used for its temporary is a user's:
    // the copy leaves it, and writes nothing through a hard link there.
    const std::string outside = root.path() + "/outside.tcl";
    writeHostFile(outside, "outside");
    fs::create_hard_link(outside, hostPath("/RamDisk0/Inspect.tcl.tmp"));

    FileOps* files = FileOps::Instance();
    ASSERT_TRUE(files->copyInspectiontoRamdisk(1));
    EXPECT_EQ(script(), bytes);
    // Both names share one inode, so a write through the link in the RAM disk would show up here.
    EXPECT_EQ(readHostFile(outside), "outside");
    struct stat st {};
    ASSERT_EQ(stat(hostPath(FileOps::kRamdiskScript).c_str(), &st), 0);
    // The old script had 0666. Writing into the existing file would have kept that mode, so 0600
    // shows that the permissions were replaced along with the bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readHostFile(hostPath("/RamDisk0/Inspect.tcl.tmp")), "outside");
    EXPECT_TRUE(temporariesIn(root.path()).empty());

    char name[FileOps::kNameSize];
    EXPECT_TRUE(files->getRamdiskTclName(name));
    EXPECT_STREQ(name, "/RamDisk0/Inspect.tcl");
    char* selected = files->getSelectedInspectionName();
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected, "/RamDisk0/Inspect.tcl");
    // The returned name is an array that the caller owns.
    delete[] selected;
}

TEST_F(FileOpsTest, NoScriptLeavesTheRamDiskAlone)
{
    // Two ways to have no script: a member of the right name but without content, and a container
    // that lacks the member.
    makeContainer("/RamDisk0/Insp0000.ins", {{"Inspect.tcl", ""}});
    makeContainer("/RamDisk0/SP10000.ins", {{"Information.txt", "Name=Other\n"}});
    FileOps* files = FileOps::Instance();
    ConsoleCapture quiet;
    // With no script on the RAM disk yet, the selected name is a null pointer.
    EXPECT_FALSE(files->getSelectedInspectionName());
    EXPECT_FALSE(files->copyInspectiontoRamdisk(0));
    EXPECT_FALSE(files->copyInspectiontoRamdisk(10000));
    EXPECT_FALSE(files->copyInspectiontoRamdisk(7));  // no container
    EXPECT_FALSE(scriptExists());

    // The second round starts with a script in place: a refused copy must not remove or empty it.
    writeHostFile(hostPath(FileOps::kRamdiskScript), "kept");
    EXPECT_FALSE(files->copyInspectiontoRamdisk(0));
    EXPECT_EQ(script(), "kept");
}

// A member whose compressed data is damaged cannot be read: the old script stays.
TEST_F(FileOpsTest, UnreadableScriptIsNotWritten)
{
    makeContainer("/Tffs0/InspRoot/Insp0003.ins", {{"Inspect.tcl", scriptBytes()}});
    std::string archive = readHostFile(hostPath("/Tffs0/InspRoot/Insp0003.ins"));
    // The deflate stream begins after the member's 512-byte header and 10-byte gzip header.
    for (size_t i = 512 + 12; i < 512 + 40; ++i) {
        archive[i] = static_cast<char>(archive[i] ^ 0x5A);
    }
    writeHostFile(hostPath("/Tffs0/InspRoot/Insp0003.ins"), archive);
    writeHostFile(hostPath(FileOps::kRamdiskScript), "kept");
    ConsoleCapture quiet;
    EXPECT_FALSE(FileOps::Instance()->copyInspectiontoRamdisk(3));
    EXPECT_EQ(script(), "kept");
}

// A script that cannot be written is reported, and the old one stays whole.
TEST_F(FileOpsTest, UnwritableScriptIsReported)
{
    makeContainer("/Tffs0/InspRoot/Insp0004.ins", {{"Inspect.tcl", scriptBytes()}});
    writeHostFile(hostPath(FileOps::kRamdiskScript), "kept");
    ConsoleCapture console;
    // Container and old script are written beforehand, as the calls fail only around the lambda.
    // The script being kept and no temporary being left show that a failed write is cleaned up
    // before the old file is touched.
    ASSERT_TRUE(ktest::withFailingCalls(ktest::kFullVolume,
                                        [] { EXPECT_FALSE(FileOps::Instance()->copyInspectiontoRamdisk(4)); }));
    EXPECT_EQ(script(), "kept");
    EXPECT_TRUE(temporariesIn(root.path()).empty());
    EXPECT_NE(console.text().find("writing /RamDisk0/Inspect.tcl failed"), std::string::npos);
}

TEST_F(FileOpsTest, UserNameFromTheContainer)
{
    fs::create_directories(hostPath("/Tffs0/InspRoot"));
    InspectionContainer container("/Tffs0/InspRoot/Insp0005.ins", InspectionContainer::Replace);
    ASSERT_TRUE(container.SetInspectionName("Bottle caps"));
    // The container is closed before its name is read back by number.
    ASSERT_TRUE(container.closeContainer());

    FileOps* files = FileOps::Instance();
    char name[FileOps::kNameSize] = "stale";
    EXPECT_TRUE(files->getInspectionsUserName(5, name));
    EXPECT_STREQ(name, "Bottle caps");
    // Unlike getInspectionName, a failure here clears the buffer, so the name of inspection 5
    // cannot be taken for that of 6.
    EXPECT_FALSE(files->getInspectionsUserName(6, name));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(files->getInspectionsUserName(5, nullptr));
}

TEST_F(FileOpsTest, SimulationImage)
{
    addImage("sim.bmp", test::camhal_support::makePicture(37, 21, true, 5));
    fs::copy_file(imagesFolder() + "/sim.bmp", hostPath("/Tffs0/sim.bmp"));
    // Made with the same arguments as the file above, so it holds the same pixels to compare
    // against.
    const auto picture = test::camhal_support::makePicture(37, 21, true, 5);

    FileOps* files = FileOps::Instance();
    int32_t width = -1;
    int32_t height = -1;
    files->getCurrentImageSize(width, height);
    // The -1 set above must be overwritten: before an image is loaded the width is reported as 0.
    EXPECT_EQ(width, 0);
    ASSERT_TRUE(files->loadSpecifiedImage("/Tffs0/sim.bmp"));
    files->getCurrentImageSize(width, height);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 21);
    const unsigned char* pixels = files->getCurrentImageInfo();
    for (int32_t y = 0; y < 21; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
            // The pixels are one byte each and packed, with row y starting at y * 37. BMP files
            // pad their rows to a multiple of 4 bytes, and 37 is none, so padding left in the
            // buffer would shift the rows after the first.
            ASSERT_EQ(pixels[y * 37 + x], picture.channel(x, y, 0)) << x << "," << y;
        }
    }

    // A file that is no BMP, or a name off the volumes, keeps the size.
    writeHostFile(hostPath("/Tffs0/text.bmp"), "not an image");
    ConsoleCapture quiet;
    EXPECT_FALSE(files->loadSpecifiedImage("/Tffs0/text.bmp"));
    EXPECT_FALSE(files->loadSpecifiedImage("/Tffs0/../../sim.bmp"));
    EXPECT_FALSE(files->loadSpecifiedImage("/tyCo/0"));
    files->getCurrentImageSize(width, height);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 21);
}

}  // namespace lmsx::file_ops_test
