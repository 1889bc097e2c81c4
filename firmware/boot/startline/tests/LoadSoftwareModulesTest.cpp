// Service and task creation: a hardware configuration file that does not
// name this product's hardware stops the start-up before anything is
// created; one whose names are spelt in lower case is accepted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "boot/startline/tests/StartlineTestSupport.h"
#include "hal/PPC405GPIO_R8.h"
#include "runtime/rootwork/TaskList.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::load_software_modules_test {

using test::startline_support::kParentRootVariable;
using test::startline_support::putSensorFile;
using test::startline_support::reportedCodes;
using test::startline_support::require;
using test::startline_support::takeParentRoot;

using LoadSoftwareModulesTest = test::startline_support::StartlineTest;

bool anyTaskRegistered()
{
    for (int id = 0; id < TaskList::kSlots; ++id) {
        if (TaskList::Instance()->GetTask(static_cast<TASK_ID>(id)) != nullptr) {
            return true;
        }
    }
    return false;
}

TEST_F(LoadSoftwareModulesTest, HardwareKeyThatNamesNoHardwareOfThisProductStopsTheStartUp)
{
    struct Case {
        const char* name;
        const char* keyFile;  // null: no file
        const char* logText;
    };
    const Case cases[] = {
        {"no file", nullptr, "Error Opening HWCONFIG.KEY"},
        {"no hardware version",
         "[SensorDescription]\nResource.HardwareID=R8Type4\n",
         "HWCONFIG.KEY Missing 'Resource.HardwareVersion'"},
        {"no hardware id",
         "[SensorDescription]\nResource.HardwareVersion=1.2.3\nResource.OriginalProductID=R8 QUAY\n",
         "HWCONFIG.KEY Missing 'Resource.HardwareID'"},
        {"keys in another section",
         "[FactoryDefaults]\nResource.HardwareVersion=1.2.3\nResource.HardwareID=R8Type4\n",
         "HWCONFIG.KEY Missing 'Resource.HardwareVersion'"},
        {"hardware id of no board of this product",
         "[SensorDescription]\nResource.HardwareVersion=1.2.3\nResource.HardwareID=R8Type16\n",
         "ProductManager::LockConfiguration() Failed"},
    };
    ktest::FastClock clock;  // the one-second pause after each
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ioRemove("/Tffs0/HWCONFIG.KEY");
        if (c.keyFile != nullptr) {
            putSensorFile("/Tffs0/HWConfig.KEY", c.keyFile);
        }
        ioRemove(SystemError::kLogFile);
        startline::forgetStartupStop();
        ConsoleCapture console;
        EXPECT_EQ(load_software_modules(), 0);
        EXPECT_STREQ(lmsxStartupStopped(), c.logText) << "the boot's last line names it";
        const std::string text = console.text();
        EXPECT_NE(text.find("load_software_modules()"), std::string::npos) << text;
        EXPECT_NE(text.find(c.logText), std::string::npos) << text;
        EXPECT_EQ(reportedCodes(), std::vector<int>{806});
        // Nothing of the camera file or the objects was made.
        EXPECT_EQ(LMSXFileIO::m_Instance_, nullptr);
        EXPECT_EQ(startline::config_file_ptr, nullptr);
        EXPECT_EQ(startline::camhal_ptr, nullptr);
        EXPECT_FALSE(anyTaskRegistered());
    }
}

// The descriptor is fixed once per boot, so this runs as a boot of its own.
TEST_F(LoadSoftwareModulesTest, HardwareKeyInLowerCaseIsAccepted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv(kParentRootVariable, root.path().c_str(), 0);
    EXPECT_EXIT(
        {
            takeParentRoot(root.path());
            putSensorFile("/Tffs0/hwconfig.key",
                          "[sensordescription]\nresource.hardwareversion=1.2.3\nresource.hardwareid=R8Type4\n"
                          "[factorydefaults]\nwhitebalancevalues=200,180,150\n");
            // Without the camera hardware the start-up would stop.
            putSensorFile(PPC405GPIO_R8::kFpgaImage, "fpga image");
            require(load_software_modules() == 1, "start-up goes on");
            require(std::string(ProductManager::GetConfiguration().GetPlatformID()) == "R8Type4", "R8Type4 fixed");
            require(std::string(ProductManager::GetHardwareVersion().GetVersionText()) == "1.2.3", "version kept");
            uint32_t factory[3] = {};
            startline::config_file_ptr->GetWhiteBalanceFactoryDefault(factory);
            require(factory[0] == 200 && factory[1] == 180 && factory[2] == 150, "factory white balance");
            require(startline::cam_task_ptr != nullptr && startline::idlecalc_task_ptr != nullptr, "tasks made");
            require(TaskList::Instance()->GetTask(TASK_BACKMON) == startline::backmon_task_ptr, "monitor registered");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv(kParentRootVariable);
    // No camera file yet: the start-up's save waits for the completion flags.
    EXPECT_FALSE(test::startline_support::sensorFileExists(LMSXFileIO::FILE_PATH));
}

}  // namespace lmsx::load_software_modules_test
