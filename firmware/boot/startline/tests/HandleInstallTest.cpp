// The install of a boot-ROM image left on flash, over the board's boot ROM
// and NVRAM in a temporary data root. Each call of handle_install is one
// boot; the reboot it ends in is recorded instead of ending the process.
// Also the Kestrel board's bus-controller set-up that comes before it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/bootLib.h"
#include "board/bootRom.h"
#include "board/sysLib.h"
#include "boot/startline/HardwareStartup.h"
#include "boot/startline/Startup.h"
#include "boot/startline/tests/StartlineTestSupport.h"
#include "sensorhw/SensorDevice.h"

namespace lmsx::handle_install_test {

using test::startline_support::putSensorFile;
using test::startline_support::require;
using test::startline_support::reportedCodes;
using test::startline_support::sensorFileExists;

std::atomic<int> rebootsAsked{0};
void recordReboot() { ++rebootsAsked; }

class HandleInstallTest : public test::startline_support::StartlineTest {
protected:
    HandleInstallTest()
    {
        rebootsAsked = 0;
        startline::setRebootRoutine(&recordReboot);
        boardInit();
    }
    ~HandleInstallTest() override { startline::setRebootRoutine(nullptr); }

    static std::string runningVersion()
    {
        char text[64] = {};
        return sysBootRomVerGet(text, sizeof text) == OK ? text : "ERROR";
    }
    // An image carrying its version, padded to `size` bytes.
    static void pendImage(const std::string& version, size_t size = 4096)
    {
        std::string image = std::string(kBootRomVersionMarker) + version + '\0';
        image.resize(size, '\x5A');
        putSensorFile(kPendingBootRomPath, image);
    }
    static std::string storedBootLine()
    {
        char line[BOOT_LINE_SIZE + 1] = {};
        sysNvRamGet(line, BOOT_LINE_SIZE, NV_BOOT_OFFSET);
        return line;
    }

    // One boot's install step: its result and what it printed.
    struct Boot {
        int result;
        std::string console;
    };
    static Boot boot()
    {
        ConsoleCapture console;
        const int result = handle_install();
        return Boot{result, console.text()};
    }

    ktest::FastClock clock;  // the one-second waits
};

TEST_F(HandleInstallTest, EqualVersionsGoOnAndRemoveAStaleImage)
{
    const std::string version = runningVersion();
    EXPECT_EQ(boot().result, 1);
    EXPECT_FALSE(sensorFileExists(kPendingBootRomPath));

    pendImage(version);
    EXPECT_EQ(boot().result, 1);
    EXPECT_FALSE(sensorFileExists(kPendingBootRomPath));
    EXPECT_EQ(rebootsAsked, 0);
    EXPECT_EQ(runningVersion(), version);
    EXPECT_TRUE(reportedCodes().empty());
}

TEST_F(HandleInstallTest, PendingImageIsInstalledWithTheConsoleForcedAndTheSensorReboots)
{
    pendImage("2.0.0");
    const Boot first = boot();
    EXPECT_EQ(rebootsAsked, 1);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.console, "");
    EXPECT_EQ(runningVersion(), "2.0.0");
    EXPECT_FALSE(sensorFileExists(kPendingBootRomPath));
    EXPECT_NE(storedBootLine().find("o=console=-1"), std::string::npos) << storedBootLine();
    EXPECT_EQ(std::string(sysBootLine), storedBootLine());
    EXPECT_TRUE(reportedCodes().empty());

    // The next start finds equal versions and goes on.
    EXPECT_EQ(boot().result, 1);
    EXPECT_EQ(rebootsAsked, 1);
}

TEST_F(HandleInstallTest, FailuresOfTheInstall)
{
    struct Case {
        const char* name;
        void (*prepare)();
        int result;
        int reboots;
        const char* console;
        int error;
    };
    const Case cases[] = {
        {"the image is no file", [] { std::filesystem::create_directories(volumeResolve(kPendingBootRomPath).value()); },
         0, 0, "ERROR: Unable to locate bootrom.bin while attempting bootstrap install!\n", 801},
        {"the boot line does not parse",
         [] {
             pendImage("2.0.0");
             const char line[] = "emac(0,0)host:vxWorks zz=1";
             sysNvRamSet(line, sizeof line, NV_BOOT_OFFSET);
         },
         0, 1, "ERROR: Unable to force console to PPP while attempting bootstrap install!\n", 805},
        {"the image does not fit the boot ROM", [] { pendImage("3.0.0", BOOT_ROM_SIZE + 1); }, 0, 1,
         "ERROR: Unable to update flash while attempting bootstrap install!\n", 802},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        std::filesystem::remove_all(volumeResolve(kPendingBootRomPath).value(), ignored);
        ioRemove(SystemError::kLogFile);
        rebootsAsked = 0;
        c.prepare();
        const Boot result = boot();
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(rebootsAsked, c.reboots);
        EXPECT_EQ(result.console, c.console);
        EXPECT_EQ(reportedCodes(), std::vector<int>{c.error});
    }
}

TEST_F(HandleInstallTest, InstallThatKeepsFailingStopsRebootingAfterItsAttempts)
{
    const std::string running = runningVersion();
    pendImage("2.0.0", BOOT_ROM_SIZE + 1);
    for (int attempt = 1; attempt <= startline::kMaxInstallAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(boot().result, 0);
        EXPECT_EQ(rebootsAsked, attempt);
        EXPECT_EQ(lmsxStartupStopped(), nullptr) << "a reboot is no stop";
    }
    // The next boots stop with the error LED instead of another reboot.
    for (int boots = 0; boots < 2; ++boots) {
        const Boot stopped = boot();
        EXPECT_EQ(stopped.result, 0);
        EXPECT_EQ(rebootsAsked, startline::kMaxInstallAttempts);
        EXPECT_NE(stopped.console.find("failed on 3 boots"), std::string::npos) << stopped.console;
        EXPECT_STREQ(lmsxStartupStopped(), "the boot-ROM image on flash could not be installed")
            << "the boot's last line names it";
    }
    EXPECT_EQ(runningVersion(), running);

    // Another image is tried afresh.
    pendImage("2.0.1");
    boot();
    EXPECT_EQ(rebootsAsked, startline::kMaxInstallAttempts + 1);
    EXPECT_EQ(runningVersion(), "2.0.1");
}

// Only the Kestrel board's external bus controller gets its bank-1 access
// parameters (address DCR 0x12, data DCR 0x13). The board is fixed once per
// boot, so each board starts in a child process of its own.
TEST(InitializeHardwareTest, OnlyAKestrelBoardSetsItsBusController)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* hardwareId;
        uint32_t address;
        uint32_t data;
    } cases[] = {
        {"KestrelType3", 0x11, 0x01810320},
        {"R8Type4", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardwareId);
        EXPECT_EXIT(
            {
                test::startline_support::boundChild();
                require(ProductManager::LockConfiguration(c.hardwareId, LMSXVersionObject()), "board fixed");
                sensorhw::SensorDevice& device = sensorhw::SensorDevice::instance();
                ConsoleCapture console;
                initialize_hardware();
                require(device.readDcr(0x12) == c.address, "address register");
                require(device.readDcr(0x13) == c.data, "data register");
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace lmsx::handle_install_test
