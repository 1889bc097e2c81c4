// The start-up entry end to end over the simulated device: each test is one
// boot, so it runs in a child process of its own. A sensor whose stored
// inspections are current starts every task of today one after the other and
// leaves the camera calibrating in idle mode; one whose Config.ini is not
// valid keeps its objects but starts no task.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "acquisition/TriggerTask.h"
#include "board/sysLib.h"
#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "boot/startline/tests/StartlineTestSupport.h"
#include "hal/PPC405GPIO_R8.h"
#include "hal/tests/HalTestSupport.h"
#include "hal/tests/CamHalTestSupport.h"
#include "pclink/CcpSvr.h"
#include "runtime/portstead/tests/FreeTcpPort.h"
#include "runtime/rootwork/BaseTask.h"
#include "script/ProductIdentity.h"
#include "sensorhw/ImagerHead.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/ActiveImageSource.h"
#include "web/WebServer.h"

namespace lmsx::lmsx_test {

using test::startline_support::kParentRootVariable;
using test::startline_support::putSensorFile;
using test::startline_support::require;
using test::startline_support::takeParentRoot;

class LmsxTest : public test::startline_support::StartlineTest {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv(kParentRootVariable, root.path().c_str(), 0);
    }
    void TearDown() override { unsetenv(kParentRootVariable); }

    // In the child: the parent's data root laid out as a flashed R8 sensor
    // with the 640x480 head, and a bound on a hung boot.
    void prepareSensor(bool configValid)
    {
        test::startline_support::boundChild();
        takeParentRoot(root.path());
        boardInit();
        // The web server takes a port the system picks, never port 80.
        webServerListenOn(INADDR_LOOPBACK, 0);
        putSensorFile("/Tffs0/HWCONFIG.KEY",
                      "[SensorDescription]\nResource.HardwareVersion=1.0.0\nResource.HardwareID=R8Type4\n");
        putSensorFile("/Tffs0/Config/Config.ini",
                      std::string("[InspectionFormat]\ntype=INS\n[ConversionStatus]\nstatus=") +
                          (configValid ? "3" : "2") + "\n");
        putSensorFile(PPC405GPIO_R8::kFpgaImage, "fpga image");
        const std::string images = volumeDataRoot() + "/images";
        std::filesystem::create_directories(images);
        test::camhal_support::writeBmp(images + "/scene.bmp", test::camhal_support::makePicture(640, 480, true, 5));
    }
};

// A camera file of default settings whose command port is a free one: the
// command port of a test's sensor never takes a fixed one.
void cameraFileWithFreeCommandPort()
{
    LMSXFileIO::Instance()->Save(true);
    LMSXFileIO::DeleteInstance();
    std::string text = test::readSensorFile(LMSXFileIO::FILE_PATH).value_or("");
    const std::string key = "CommandPort\t";
    const size_t at = text.find(key);
    require(at != std::string::npos, "camera file has a command port");
    const size_t end = text.find('\n', at);
    text.replace(at + key.size(), end - at - key.size(), std::to_string(test::freeTcpPort()));
    putSensorFile(LMSXFileIO::FILE_PATH, text);
}

bool started(BaseTask* task) { return task != nullptr && task->get_task_id() != 0; }

bool errorLedLit() { return (test::device().leds().value & sensorhw::DiscreteIo::kError) != 0; }

bool stoppedFor(const char* reason) { return lmsxStartupStopped() != nullptr && std::string(lmsxStartupStopped()) == reason; }

TEST_F(LmsxTest, SensorWithCurrentInspectionsStartsEveryTaskAndCalibratesInIdle)
{
    EXPECT_EXIT(
        {
            prepareSensor(true);
            cameraFileWithFreeCommandPort();
            ConsoleCapture console;
            require(lmsxEntry() == 0, "lmsx returns 0");
            using namespace startline;
            require(camhal_ptr != nullptr, "camera hardware up");
            for (BaseTask* task : {backmon_task_ptr, bit_task_ptr, fast_task_ptr, static_cast<BaseTask*>(cam_task_ptr),
                                   stq_task_ptr, idlecalc_task_ptr, static_cast<BaseTask*>(TriggerTask::m_instance_ptr),
                                   ccpsvr_task_ptr, commsmgr_task_ptr, discover_server, backxfer_task_ptr,
                                   dataxfer_task_ptr, bitmapxfer_task_ptr, web_server}) {
                require(started(task), "task started");
            }
            require(ktest::eventually([] { return CcpSvr::ConnectionState.load() == 0; }), "command port listens");
            require(websGetPort() > 0, "web server listens");
            require(comm_port_handler_ptr != nullptr, "comm ports opened");
            // Idle and free-running by default: the idle task's first
            // calibration completes the start-up.
            require(ktest::eventually([] { return CameraFileIO::m_system_init_complete_flag2.load() == 1; }),
                    "calibration done");
            require(console.text().find("still waiting") == std::string::npos, "no task overdue");
            require(lmsxStartupStopped() == nullptr, "no stop recorded");
            // What the product says reached the layers below it, and the tools see the camera's images.
            require(CamHal::m_comferr_max_bytes_per_batch == 4088, "engine batch limit of R8Type4");
            require(ProductManager::GetConfiguration().GetActualImagerType() == SONY_CCD_640_480_IMAGER,
                    "imager found recorded");
            const ProductIdentity identity = currentProductIdentity();
            require(identity.platform == LMSX_R8_PLATFORM && identity.imager == SONY_CCD_640_480_IMAGER,
                    "product identity installed");
            ActiveImageSource* images = ActiveImageSource::current();
            require(images != nullptr && images->getFrameNumber() > 0, "frames of the camera task");
            const Image<unsigned char>* grey = images->getGrayImage();
            require(grey != nullptr && grey->width == 640 && grey->height == 480, "current image");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LmsxTest, SensorWhoseConfigIniIsNotValidStartsNoTask)
{
    EXPECT_EXIT(
        {
            prepareSensor(false);
            ConsoleCapture console;
            require(lmsxEntry() == 0, "lmsx returns 0");
            require(console.text().find("Config.ini file is not valid\n") != std::string::npos, "reported");
            require(stoppedFor("Config.ini file is not valid"), "the stop is recorded for the boot's last line");
            require(errorLedLit(), "error LED lit");
            using namespace startline;
            require(cam_task_ptr != nullptr && backmon_task_ptr != nullptr, "objects made");
            require(!started(backmon_task_ptr) && !started(cam_task_ptr) && !started(idlecalc_task_ptr),
                    "no task started");
            require(comm_port_handler_ptr == nullptr, "no comm ports");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The inspection folder is made before the check.
    EXPECT_TRUE(test::startline_support::sensorFileExists("/Tffs0/InspRoot"));
}

// Every task drives the camera hardware: without an FPGA image the start-up
// stops before any task runs (tasks that ran without it crashed the sensor).
TEST_F(LmsxTest, SensorWithoutItsFpgaImageStartsNoTask)
{
    EXPECT_EXIT(
        {
            prepareSensor(true);
            ioRemove(PPC405GPIO_R8::kFpgaImage);
            ConsoleCapture console;
            require(lmsxEntry() == 0, "lmsx returns 0");
            require(console.text().find("camera hardware not available; the start-up stops\n") != std::string::npos,
                    "reported");
            require(stoppedFor("camera hardware not available"), "the stop is recorded for the boot's last line");
            require(errorLedLit(), "error LED lit");
            using namespace startline;
            require(camhal_ptr == nullptr && cam_task_ptr != nullptr, "objects made without the camera hardware");
            require(!started(backmon_task_ptr) && !started(cam_task_ptr) && !started(stq_task_ptr) &&
                        !started(idlecalc_task_ptr),
                    "no task started");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// The Kestrel board's LEDs have bits of their own. Without the facade nobody
// told the driver its board, and the driver made by the other objects set
// the LEDs by the R8 bits: the stop must still light the error LED alone.
TEST_F(LmsxTest, KestrelSensorWithoutItsFpgaImageLightsItsOwnErrorLed)
{
    EXPECT_EXIT(
        {
            prepareSensor(true);
            putSensorFile("/Tffs0/HWCONFIG.KEY",
                          "[SensorDescription]\nResource.HardwareVersion=1.0.0\nResource.HardwareID=KestrelType3\n");
            ioRemove(PPC405GPIO_R8::kFpgaImage);
            sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
            head.setHead(sensorhw::ImagerHead::headByName("kestrel-micron752-colour"));
            head.install();
            ConsoleCapture console;
            require(lmsxEntry() == 0, "lmsx returns 0");
            require(stoppedFor("camera hardware not available"), "the stop is recorded");
            require(test::device().leds().value == sensorhw::DiscreteIo::kError, "the error LED alone lit");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace lmsx::lmsx_test
