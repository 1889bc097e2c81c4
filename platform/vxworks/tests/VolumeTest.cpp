// Volumes: the name mapping, case-blind lookup, confinement and the file calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>

#include "TempDataRoot.h"
#include "vxworks/ioLib.h"

namespace fs = std::filesystem;

namespace {

// Checks how firmware file names turn into host paths below a data root, and that the io calls go
// through that same mapping. The fixture keeps a temporary root for the test; put() plants files
// in it directly, while resolved() and under() give the two sides of each comparison. Later tests
// drive the ioLib calls themselves and then look at the host file system, so a wrong mapping shows
// up even where the call reports success.
class Volume : public ::testing::Test {
protected:
    // Creates a file below the data root with the given contents.
    void put(const std::string& relative, const std::string& contents = "x")
    {
        fs::path path = fs::path(root.path()) / relative;
        // An ofstream creates the file but not its folders, and would fail silently without them.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << contents;
    }

    // A refusal becomes a text that no path below the root can equal, so a mapping that is wrongly
    // refused fails as a readable mismatch instead of dereferencing an empty result.
    std::string resolved(const char* name)
    {
        auto path = volumeResolve(name);
        return path ? *path : std::string("<refused>");
    }

    // Joins the text without normalising it, so "../escape" can name a place beside the root.
    std::string under(const std::string& relative) { return volumeDataRoot() + "/" + relative; }

    struct Mapping {
        const char* name;
        const char* path;  // below the data root
    };
    void expectMappings(std::initializer_list<Mapping> mappings)
    {
        for (const Mapping& m : mappings) {
            EXPECT_EQ(resolved(m.name), under(m.path)) << m.name;
        }
    }

    // The fixture is built anew for each test, so no test shares this object with another.
    TempDataRoot root;
};

TEST_F(Volume, SettingTheDataRootCreatesItsFolders)
{
    EXPECT_EQ(volumeDataRoot(), root.path());
    for (const char* folder : {"Tffs0", "RamDisk0", "host", "nvram", "images"}) {
        EXPECT_TRUE(fs::is_directory(fs::path(root.path()) / folder)) << folder;
    }
}

// Tasks read the root while a test (or the start-up) sets it again: every
// reader gets one whole root, the old or the new.
TEST_F(Volume, TheRootCanBeReadWhileItIsSetAgain)
{
    const std::string first = root.path();
    TempDataRoot other;
    const std::string second = other.path();
    std::atomic<bool> stop{false};
    // The thread borrows the locals by reference and must be joined before they go out of scope.
    std::thread reader([&] {
        while (!stop) {
            const std::string seen = volumeDataRoot();
            EXPECT_TRUE(seen == first || seen == second) << seen;
        }
    });
    // Even passes set the first root and odd ones the second, so each call changes the value under
    // the reader; the last pass, 199, leaves the second.
    for (int i = 0; i < 200; ++i) {
        volumeSetDataRoot(i % 2 == 0 ? first : second);
    }
    // Must come before the join, which would otherwise wait for a loop that does not end.
    stop = true;
    reader.join();
}

TEST_F(Volume, NamesMapIntoTheirVolumes)
{
    // Bare names land in Tffs0, backslashes count as slashes, and "." and doubled slashes vanish.
    // A ".." is fine while it stays inside the volume: InspRoot/a/../b.tcl gives InspRoot/b.tcl.
    // After "host:" a drive such as "c:" becomes the folder c.
    expectMappings({
        {"/Tffs0/lmsx.cam", "Tffs0/lmsx.cam"},
        {"/Tffs0", "Tffs0"},
        {"/Tffs0/", "Tffs0"},
        {"/RamDisk0/Bootup.txt", "RamDisk0/Bootup.txt"},
        {"/ramdisk0/FPGA.rbf", "RamDisk0/FPGA.rbf"},
        {"uptime.log", "Tffs0/uptime.log"},
        {"Config/Config.ini", "Tffs0/Config/Config.ini"},
        {"./web//index.htm", "Tffs0/web/index.htm"},
        {"/Tffs0/InspRoot/a/../b.tcl", "Tffs0/InspRoot/b.tcl"},
        {"/Tffs0\\InspRoot\\Insp1", "Tffs0/InspRoot/Insp1"},
        {"host:bayer.bmp", "host/bayer.bmp"},
        {"host:/images/x.bmp", "host/images/x.bmp"},
        {"host:c:/test_fdr/1.dat", "host/c/test_fdr/1.dat"},
        {"HOST:c:\\test_fdr\\2.dat", "host/c/test_fdr/2.dat"},
    });
}

TEST_F(Volume, NamesThatLeaveTheirVolumeAreRefused)
{
    // Climbing out is refused even where the target exists or lies in another volume: a/../../x
    // goes down one level and up two. Volume names must match as a whole, so Tffs01 is not Tffs0,
    // and nvram is a folder of the root but cannot be reached by name.
    const char* names[] = {
        "",
        "..",
        "../Tffs0/x",
        "a/../../x",
        "/Tffs0/..",
        "/Tffs0/../RamDisk0/x",
        "/Tffs0/a/../../nvram/bootline",
        "/RamDisk0/..\\..\\etc",
        "host:..",
        "host:../Tffs0/lmsx.cam",
        "host:c:/../../x",
        "host:c:d:/x",
        "/etc/passwd",
        "/",
        "/Tffs01/x",
        "/nvram/bootline",
        "ftp:x",
        "c:/x",
        "/tyCo/0",
    };
    for (const char* name : names) {
        EXPECT_EQ(resolved(name), "<refused>") << name;
    }
    EXPECT_FALSE(volumeResolve(nullptr));
}

TEST_F(Volume, ExistingComponentsAreFoundWhateverTheirCase)
{
    put("Tffs0/Config/Config.ini");
    put("Tffs0/InspRoot/Insp1/Inspect.tcl");
    put("host/Images/Part.bmp");
    expectMappings({
        {"/Tffs0/config/CONFIG.INI", "Tffs0/Config/Config.ini"},
        {"/TFFS0/insproot/INSP1/inspect.TCL", "Tffs0/InspRoot/Insp1/Inspect.tcl"},
        {"insproot/insp1", "Tffs0/InspRoot/Insp1"},
        {"host:IMAGES/part.BMP", "host/Images/Part.bmp"},
        // Missing components keep their case, below the existing ones found case-blind.
        {"/Tffs0/config/New/File.txt", "Tffs0/Config/New/File.txt"},
        {"/Tffs0/INSPROOT/Insp2/inspect.tcl", "Tffs0/InspRoot/Insp2/inspect.tcl"},
    });
}

TEST_F(Volume, AnExactNameWinsOverOnesThatDifferInCase)
{
    // Needs a host file system that tells case apart; otherwise the three names would be one file.
    put("Tffs0/abc");
    put("Tffs0/ABC");
    put("Tffs0/aBc");
    EXPECT_EQ(resolved("/Tffs0/abc"), under("Tffs0/abc"));
    EXPECT_EQ(resolved("/Tffs0/aBc"), under("Tffs0/aBc"));
    // No exact match: the first in name order, every time.
    EXPECT_EQ(resolved("/Tffs0/Abc"), under("Tffs0/ABC"));
}

TEST_F(Volume, FileCallsWorkThroughTheMapping)
{
    FILE* f = ioFopen("/Tffs0/Log.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(under("Tffs0/Log.txt")));

    // A bare name in another case must reach the file just written through its full name.
    f = ioFopen("log.TXT", "r");
    ASSERT_NE(f, nullptr);
    // Zeroed, and read one byte short of its size, so the text stays terminated for the
    // comparison.
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, f), 5u);
    EXPECT_STREQ(text, "hello");
    std::fclose(f);

    struct stat st;
    ASSERT_EQ(ioStat("/TFFS0/LOG.TXT", &st), 0);
    EXPECT_EQ(st.st_size, 5);

    ASSERT_EQ(ioMkdir("/RamDisk0/Insp"), 0);
    // Both names are mapped: the source is found as Log.txt, and the target's folder as Insp,
    // while the missing moved.txt keeps its case.
    ASSERT_EQ(ioRename("/Tffs0/log.txt", "/RamDisk0/insp/moved.txt"), 0);
    EXPECT_TRUE(fs::exists(under("RamDisk0/Insp/moved.txt")));

    DIR* dir = ioOpendir("/ramdisk0/INSP");
    ASSERT_NE(dir, nullptr);
    // A set, because readdir promises no order.
    std::set<std::string> names;
    while (dirent* entry = readdir(dir)) {
        names.insert(entry->d_name);
    }
    closedir(dir);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "moved.txt"}));

    // The file has to go first, since a folder that is not empty cannot be removed.
    EXPECT_EQ(ioRemove("/RamDisk0/Insp/MOVED.txt"), 0);
    EXPECT_EQ(ioRmdir("/RamDisk0/insp"), 0);
    EXPECT_FALSE(fs::exists(under("RamDisk0/Insp")));
}

TEST_F(Volume, DescriptorCallsReadWriteAndCountRemainingBytes)
{
    int fd = ioCreat("/Tffs0/data.bin", 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioWrite(fd, "0123456789", 10), 10);
    EXPECT_EQ(ioClose(fd), 0);

    fd = ioOpen("DATA.BIN", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    // Starts at a value no byte count can have, so a call that succeeds without storing anything
    // is noticed.
    int remaining = -1;
    ASSERT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&remaining)), OK);
    EXPECT_EQ(remaining, 10);
    char buffer[4];
    EXPECT_EQ(ioRead(fd, buffer, 4), 4);
    ASSERT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&remaining)), OK);
    // Counted from the read position: 10 bytes less the 4 just read.
    EXPECT_EQ(remaining, 6);
    // Serial-line requests and an unknown number must fail on a plain file.
    for (int request : {VX_FIOCANCEL, VX_FIOBAUDRATE, VX_FIOOPTIONS, SIO_HW_OPTS_SET, 999}) {
        EXPECT_EQ(ioIoctl(fd, request, 9600), ERROR) << request;
    }
    EXPECT_EQ(ioIoctl(fd, VX_FIONREAD, 0), ERROR);
    EXPECT_EQ(ioClose(fd), 0);
}

TEST_F(Volume, RefusedNamesFailEveryCallWithENOENT)
{
    const char* name = "/Tffs0/../nvram/bootline";
    // The target really exists, so ENOENT can only come from the refusal and not from a missing
    // file.
    put("nvram/bootline");
    struct stat st;
    // The call under test is evaluated as the argument, so errno is read after it; each check
    // zeroes errno first to keep an earlier failure from counting.
    auto refused = [](bool failed) { return failed && errno == ENOENT; };
    errno = 0;
    EXPECT_TRUE(refused(ioFopen(name, "r") == nullptr));
    errno = 0;
    EXPECT_TRUE(refused(ioOpen(name, O_RDONLY, 0) < 0));
    errno = 0;
    EXPECT_TRUE(refused(ioCreat(name, 0666) < 0));
    errno = 0;
    EXPECT_TRUE(refused(ioRemove(name) != 0));
    errno = 0;
    EXPECT_TRUE(refused(ioRename(name, "/Tffs0/stolen") != 0));
    errno = 0;
    EXPECT_TRUE(refused(ioRename("/Tffs0/x", name) != 0));
    errno = 0;
    EXPECT_TRUE(refused(ioStat(name, &st) != 0));
    errno = 0;
    EXPECT_TRUE(refused(ioOpendir("/Tffs0/../nvram") == nullptr));
    errno = 0;
    EXPECT_TRUE(refused(ioMkdir("/Tffs0/../../escape") != 0));
    EXPECT_TRUE(fs::exists(under("nvram/bootline")));
    // The refused mkdir climbs from Tffs0 past the root, which would have put the folder beside
    // it.
    EXPECT_FALSE(fs::exists(under("../escape")));
}

// A FIFO where a file is expected, with and without a reader at its other
// end: every open fails at once as a missing file. An open that waits is
// released here (by opening the other end) so that the fault fails the test
// instead of hanging it.
TEST_F(Volume, AFifoIsNeverOpenedAsAFile)
{
    const std::string fifo = under("Tffs0/InspRoot/Insp0015.ins");
    fs::create_directories(fs::path(fifo).parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    auto failsAtOnce = [&fifo](const std::function<bool()>& refused) {
        std::future<bool> result = std::async(std::launch::async, [&refused] {
            // errno belongs to the thread, so it is cleared and read inside the task that makes
            // the call.
            errno = 0;
            return refused() && errno == ENOENT;
        });
        if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
            return result.get();
        }
        // On Linux, opening a FIFO for reading and writing does not wait and supplies both ends,
        // which frees a blocked open of either kind. It stays open until the task has finished.
        const int release = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        result.wait();
        close(release);
        return false;
    };
    const std::pair<const char*, std::function<bool()>> opens[] = {
        {"fopen rb", [] { return ioFopen("/Tffs0/InspRoot/Insp0015.ins", "rb") == nullptr; }},
        {"fopen r+b", [] { return ioFopen("/Tffs0/insproot/INSP0015.INS", "r+b") == nullptr; }},
        {"fopen wb", [] { return ioFopen("/Tffs0/InspRoot/Insp0015.ins", "wb") == nullptr; }},
        {"open read", [] { return ioOpen("InspRoot/Insp0015.ins", O_RDONLY, 0) < 0; }},
        {"open write", [] { return ioOpen("InspRoot/Insp0015.ins", O_WRONLY, 0) < 0; }},
    };
    for (const auto& [what, refused] : opens) {
        EXPECT_TRUE(failsAtOnce(refused)) << what << " without a reader";
    }
    // With a reader present a plain write open would succeed, so this round shows that the refusal
    // depends on the file's type and not on a missing partner.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const auto& [what, refused] : opens) {
        EXPECT_TRUE(failsAtOnce(refused)) << what << " with a reader";
    }
    close(reader);

    struct stat st {};
    // Only opening is refused: stat still reports the FIFO, which also shows that the "wb" attempt
    // did not replace it.
    ASSERT_EQ(ioStat("/Tffs0/InspRoot/Insp0015.ins", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Files still open as before, and blocking: the descriptor goes on to the
// firmware's own reads and writes.
TEST_F(Volume, RegularFilesOpenBlocking)
{
    put("Tffs0/data.bin", "0123");
    for (int flags : {O_RDONLY, O_WRONLY, O_RDWR | O_CREAT}) {
        const int fd = ioOpen("/Tffs0/data.bin", flags, 0666);
        ASSERT_GE(fd, 0) << flags;
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << flags;
        ioClose(fd);
    }
    // The C library on Linux opens a folder for reading without complaint, so this failure has to
    // come from ioFopen.
    EXPECT_EQ(ioFopen("/Tffs0", "r"), nullptr) << "a folder is not opened as a file";
    DIR* dir = ioOpendir("/Tffs0");
    ASSERT_NE(dir, nullptr);
    closedir(dir);
}

TEST_F(Volume, ClearingTheRamDiskKeepsTheFlash)
{
    put("RamDisk0/FPGA.rbf");
    put("RamDisk0/Insp/Inspect.tcl");
    put("Tffs0/lmsx.cam");
    volumeClearRamDisk();
    // The contents go but the folder itself stays, so the volume remains usable.
    EXPECT_TRUE(fs::is_directory(under("RamDisk0")));
    EXPECT_TRUE(fs::is_empty(under("RamDisk0")));
    EXPECT_TRUE(fs::exists(under("Tffs0/lmsx.cam")));
}

// A second claim stands for a second sensor process: flock locks of two
// open files conflict even within one process.
TEST_F(Volume, TheDataRootIsClaimedOnce)
{
    EXPECT_TRUE(volumeLockDataRoot());
    // Nothing releases the first claim in between, so it must outlast the call that made it.
    EXPECT_FALSE(volumeLockDataRoot());
}

}  // namespace
