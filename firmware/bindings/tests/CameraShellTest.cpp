// The camera command's shell functions: the simulated trigger and the copy
// from the boot host into the RAM disk, which names from outside cannot
// make leave the RAM disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "acquisition/GlobISR.h"
#include "acquisition/tests/TimerQueueTestSupport.h"
#include "bindings/CameraShim.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test {
namespace {

namespace fs = std::filesystem;
using timer_queue_support::RecorderTask;

// Whatever path it gets, simTrig answers 0 and posts 1169 to the trigger task; the path only
// decides what CameraShim::simulatedImage holds afterwards.
TEST(SimTrigTest, PostsTheTriggerAndKeepsAShortPathForTheNextRun)
{
    // Takes the trigger task's slot, so the posted ids can be read back.
    RecorderTask trigger(TASK_TRIGGERTASK);
    ConsoleCapture console;
    EXPECT_EQ(simTrig("/Tffs0/Images/7.bmp"), 0);
    EXPECT_STREQ(CameraShim::simulatedImage, "/Tffs0/Images/7.bmp");
    EXPECT_EQ(trigger.ids(), (std::vector<uint32_t>{1169}));
    EXPECT_NE(GlobISR::Instance()->get_last_edge_timestamp(), 0u);
    EXPECT_NE(console.text().find("---- Trigger sent"), std::string::npos);

    // 300 characters are too many for the stored path: it ends up empty instead of cut short, and
    // the trigger is still sent.
    EXPECT_EQ(simTrig(std::string(300, 'x').c_str()), 0);
    EXPECT_STREQ(CameraShim::simulatedImage, "");
    // A short path again, so that the emptying by the null call below can be seen.
    simTrig("/Tffs0/Images/8.bmp");
    EXPECT_EQ(simTrig(nullptr), 0);
    EXPECT_STREQ(CameraShim::simulatedImage, "");
    EXPECT_EQ(trigger.count(1169), 4u);
}

// The folder host under the data root plays the boot host; each test gets its own root, filled
// anew in SetUp.
class TftpToRamDiskTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root.path() + "/host/sub");
        write(root.path() + "/host/top.bin", "top");
        write(root.path() + "/host/sub/inner.bin", "inner");
        write(root.path() + "/host/secret.txt", "secret");
        // The file that the climbing names aim at. write() makes no folders and reports no failed
        // open, so /Tffs0 has to exist already.
        write(root.path() + "/Tffs0/keep.txt", "keep");
    }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A file that cannot be opened reads as empty text, so compare only with text that is not
    // empty.
    static std::string read(const std::string& path)
    {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    // Every file under the data root, relative to it.
    std::set<std::string> files() const
    {
        // Collects names of regular files only: a new empty folder or changed contents do not show
        // in this set.
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
            if (entry.is_regular_file()) {
                found.insert(fs::relative(entry.path(), root.path()).string());
            }
        }
        return found;
    }

    TempDataRoot root;
};

TEST_F(TftpToRamDiskTest, CopiesFromTheBootHostUnderTheSameName)
{
    ConsoleCapture console;
    EXPECT_EQ(tftpToRamDisk("top.bin"), 0);
    EXPECT_EQ(read(root.path() + "/RamDisk0/top.bin"), "top");
    EXPECT_EQ(tftpToRamDisk("sub/inner.bin"), 0);
    EXPECT_EQ(read(root.path() + "/RamDisk0/sub/inner.bin"), "inner");
    EXPECT_NE(console.text().find("Making /RamDisk0/sub/"), std::string::npos) << console.text();

    EXPECT_EQ(tftpToRamDisk("missing.bin"), -1);
    EXPECT_NE(console.text().find("Could not copy host:missing.bin to /RamDisk0/missing.bin"), std::string::npos);
}

TEST_F(TftpToRamDiskTest, NamesThatWouldLeaveTheRamDiskAreRefused)
{
    // Taken before the refused calls, so that a stray copy anywhere under the root shows as an
    // extra name.
    const std::set<std::string> before = files();
    ConsoleCapture console;
    for (const char* name : {"../Tffs0/keep.txt", "sub/../../Tffs0/keep.txt", "..", "sub/..", "/Tffs0/keep.txt",
                             "/RamDisk0/../Tffs0/keep.txt", "host:secret.txt", "c:secret.txt", "..\\Tffs0\\keep.txt",
                             "sub\\..\\..\\x", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tftpToRamDisk(name), -1);
    }
    EXPECT_EQ(tftpToRamDisk(nullptr), -1);
    EXPECT_EQ(tftpToRamDisk(std::string(300, 'a').c_str()), -1);
    // Names of the writes' temporaries, in any case, are another write's.
    for (const char* name : {".lmsx~0123456789abcdef.tmp", "sub/.LMSX~0123456789ABCDEF.TMP"}) {
        // The source really exists on the host, so the -1 cannot come from a missing file. It is
        // removed again before the file sets are compared.
        std::ofstream(root.path() + "/host/" + name) << "from the host";
        EXPECT_EQ(tftpToRamDisk(name), -1) << name;
        fs::remove(root.path() + "/host/" + name);
    }
    EXPECT_EQ(files(), before);
    // The set holds names only; an overwritten keep.txt would show just here.
    EXPECT_EQ(read(root.path() + "/Tffs0/keep.txt"), "keep");
    EXPECT_NE(console.text().find("must stay inside /RamDisk0/"), std::string::npos);
}

}  // namespace
}  // namespace lmsx::test
