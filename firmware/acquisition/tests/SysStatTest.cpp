// The system status: values from the camera file, the write-through of the
// camera mode and the compression settings into lmsx.cam and back, the
// inspection-log ring, the GUI switch, the maximum exposure and the release
// of the data-transfer task.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "AcquisitionTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::sys_stat_test {

using test::acquisition_support::AcquisitionTest;

class SysStatTest : public AcquisitionTest {
protected:
    void SetUp() override
    {
        AcquisitionTest::SetUp();
        // Saves without force are written only after start-up.
        CameraFileIO::m_system_init_complete_flag1 = 1;
        CameraFileIO::m_system_init_complete_flag2 = 1;
        bringUpFacade(SONY_CCD_640_480_IMAGER);
    }
    void TearDown() override
    {
        CameraFileIO::m_system_init_complete_flag1 = 0;
        CameraFileIO::m_system_init_complete_flag2 = 0;
        LMSXFileIO::SetDefaultMaxPixels(640, 480);
        AcquisitionTest::TearDown();
    }

    // The camera file as the sensor finds it at start: written, then read by a fresh object.
    template <typename Change>
    void storeCameraFile(Change change)
    {
        LMSXFileIO* file = LMSXFileIO::Instance();
        change(*file);
        ASSERT_EQ(file->Save(true), 1);
        reloadCameraFile();
    }
    void reloadCameraFile()
    {
        LMSXFileIO::DeleteInstance();
        LMSXFileIO::Instance()->Load();
    }
    // What lmsx.cam holds, read by an object of its own (the singleton stays).
    static std::unique_ptr<LMSXFileIO> readBack()
    {
        auto file = std::make_unique<LMSXFileIO>();
        file->Load();
        return file;
    }
    bool cameraFileExists() const { return std::filesystem::exists(hostPath(LMSXFileIO::FILE_PATH)); }
    void removeCameraFile() const { std::filesystem::remove(hostPath(LMSXFileIO::FILE_PATH)); }
};

TEST_F(SysStatTest, StartsFromTheCameraFileAndTheImager)
{
    storeCameraFile([](LMSXFileIO& file) {
        file.SetVideoSource(1005);
        file.SetSimSource("/Tffs0/sim.bmp");
        file.SetInspectionLogDir("/RamDisk0/logs/");
        file.SetCameraMode(8);
        file.SetCompressType(FILEIO_COMPRESS_ZIP);
        file.SetCompressLevel(70);
    });
    SysStat* status = SysStat::Instance();
    EXPECT_EQ(status->GetVideoSource(), 1005);
    EXPECT_STREQ(status->GetSimSource(), "/Tffs0/sim.bmp");
    EXPECT_STREQ(status->GetInspectionLogDir(), "/RamDisk0/logs/");
    EXPECT_EQ(status->GetCameraMode(), 8);
    EXPECT_EQ(status->GetCompressionType(), FILEIO_COMPRESS_ZIP);
    EXPECT_EQ(status->GetCompressionLevel(), 70);
    EXPECT_EQ(status->GetMaxPixelWidth(), 640u);
    EXPECT_EQ(status->GetMaxPixelHeight(), 480u);
    EXPECT_TRUE(status->IsCameraFileLoaded());
    EXPECT_EQ(status->GetAutoExpState(), SysStat::kAutoExpNoSearch);
    EXPECT_TRUE(status->IsIdleCalcIdle());
}

// Paths from an uploaded camera file may only name files on the sensor's volumes.
TEST_F(SysStatTest, PathsOffTheVolumesAreNotKept)
{
    storeCameraFile([](LMSXFileIO& file) {
        file.SetSimSource("/Tffs0/../../escape.bmp");
        file.SetInspectionLogDir("c:/logs");
    });
    ConsoleCapture console;
    SysStat* status = SysStat::Instance();
    EXPECT_STREQ(status->GetSimSource(), "");
    EXPECT_STREQ(status->GetInspectionLogDir(), "");
    EXPECT_NE(console.text().find("not on a sensor volume"), std::string::npos);
}

// The record keeps 79 characters of each path and its terminator.
TEST_F(SysStatTest, LongPathsAreCutToTheirFields)
{
    const std::string longName = "/Tffs0/" + std::string(150, 'a');
    storeCameraFile([&](LMSXFileIO& file) {
        ASSERT_TRUE(file.SetSimSource(longName.c_str()));
        ASSERT_TRUE(file.SetInspectionLogDir(longName.c_str()));
    });
    SysStat* status = SysStat::Instance();
    EXPECT_EQ(std::string(status->GetSimSource()), longName.substr(0, 79));
    EXPECT_EQ(std::string(status->GetInspectionLogDir()), longName.substr(0, 79));
}

TEST_F(SysStatTest, CameraModeWritesThroughOnlyAcrossInspecting)
{
    storeCameraFile([](LMSXFileIO& file) { file.SetCameraMode(4); });
    SysStat* status = SysStat::Instance();

    status->SetCameraMode(8);
    EXPECT_EQ(readBack()->GetCameraMode(), 8);
    // A second 8 and a change among other modes save nothing.
    removeCameraFile();
    status->SetCameraMode(8);
    EXPECT_FALSE(cameraFileExists());
    status->SetCameraMode(15);
    EXPECT_EQ(status->GetCameraMode(), 15);
    EXPECT_EQ(readBack()->GetCameraMode(), 4);
    removeCameraFile();
    status->SetCameraMode(16);
    EXPECT_FALSE(cameraFileExists());
    EXPECT_EQ(status->GetCameraMode(), 16);
}

TEST_F(SysStatTest, CompressionWritesThrough)
{
    SysStat* status = SysStat::Instance();
    status->SetCompressionType(FILEIO_COMPRESS_JPG);
    status->SetCompressionLevel(55);
    EXPECT_EQ(status->GetCompressionType(), FILEIO_COMPRESS_JPG);
    const auto file = readBack();
    EXPECT_EQ(file->GetCompressType(), FILEIO_COMPRESS_JPG);
    EXPECT_EQ(file->GetCompressLevel(), 55);
}

TEST_F(SysStatTest, InspectionLogRing)
{
    SysStat* status = SysStat::Instance();
    status->SetLockInspLogs(true);
    for (int32_t n = 1; n <= 10; ++n) {
        EXPECT_EQ(status->AddInspToLog(n), 0) << n;
    }
    EXPECT_EQ(status->GetLogCounter(), 0u);
    // After the wrap: the old number comes back and the entry is locked.
    for (int32_t n = 11; n <= 20; ++n) {
        EXPECT_EQ(status->AddInspToLog(n), n - 10) << n;
    }
    EXPECT_EQ(status->AddInspToLog(21), -1);
    EXPECT_EQ(status->GetLogCounter(), 0u);
    status->UnlockLogEntry(0);
    EXPECT_EQ(status->AddInspToLog(21), 11);
    EXPECT_EQ(status->GetLogCounter(), 1u);
    EXPECT_EQ(status->AddInspToLog(22), -1);
    // Disconnecting the GUI unlocks every entry and stops locking.
    status->SetGUI(false);
    EXPECT_EQ(status->AddInspToLog(22), 12);
    for (int32_t n = 23; n <= 31; ++n) {
        status->AddInspToLog(n);
    }
    EXPECT_EQ(status->AddInspToLog(32), 22);
}

TEST_F(SysStatTest, GuiSelectsTheIdleCalculation)
{
    SysStat* status = SysStat::Instance();
    status->SetGUI(true);
    EXPECT_TRUE(status->IsGUI());
    EXPECT_EQ(status->GetCurrentIdleCalc(), SysStat::kIdleCalcFocus);
    status->SetGUI(false);
    EXPECT_EQ(status->GetCurrentIdleCalc(), 0);
}

TEST_F(SysStatTest, MaximumExposure)
{
    struct Case {
        double lineSpeed;
        double fovWidth;
        int32_t maxPixelWidth;
        int32_t expected;
    } const cases[] = {
        {0.0, 2.0, 640, 12000},   // no line speed: the hardware maximum
        {10.0, 2.0, 640, 312},    // 79.375 um pixels at 0.254 um/us: 312.5 us, truncated
        {0.1, 2.0, 640, 12000},   // slower than the hardware allows
        {10.0, 0.0, 0, 12000},    // no pixel width: refused, not 0 / 0
        {10.0, 2.0, 0, 12000},
    };
    for (const Case& c : cases) {
        LMSXFileIO::SetDefaultMaxPixels(c.maxPixelWidth, 480);
        LMSXFileIO::DeleteInstance();
        LMSXFileIO* file = LMSXFileIO::Instance();
        file->SetLineSpeed(c.lineSpeed);
        file->SetFOVWidth(c.fovWidth);
        delete SysStat::mInstance_;
        SysStat::mInstance_ = nullptr;
        EXPECT_EQ(SysStat::Instance()->GetMaxExposeMicrosecs(), c.expected)
            << c.lineSpeed << " " << c.fovWidth << " " << c.maxPixelWidth;
        EXPECT_EQ(SysStat::Instance()->GetExposureTime(), c.expected);
    }
}

TEST_F(SysStatTest, DataTransferAddressReleasesOneWaiter)
{
    SysStat* status = SysStat::Instance();
    std::atomic<int> released{0};
    std::thread waiter([&] {
        status->Take();
        ++released;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), 0);
    // The address field holds 31 characters and its terminator.
    status->SetDataXferIP("192.168.100.200.and.far.too.long.to.keep");
    waiter.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_TRUE(status->IsDataXfer());
    EXPECT_EQ(std::string(status->GetDataXferIP()), std::string("192.168.100.200.and.far.too.lon"));
    EXPECT_EQ(status->TakeAvailable(), -1);
}

}  // namespace lmsx::sys_stat_test
