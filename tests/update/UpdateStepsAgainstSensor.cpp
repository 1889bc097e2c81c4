// The update's steps against a booted simulated sensor, with update media
// made from this build by scripts/make-update-media: the version queries,
// stopping the inspection, the update service module put on the RAM disk and
// loaded, the boot ROM kept when identical and installed when newer, the
// stored inspections converted, the media's files sent as an update sends
// them, and the directory conversion. The tests run in this order.
// Started by update-steps-end-to-end.sh, which names the sensor and the
// media in the environment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "engine/LocalPath.h"
#include "engine/UpdatePlan.h"
#include "sensor/BootedSensor.h"

namespace flashlane {
namespace {

using flashlane_test::FileBytes;
using flashlane_test::FromEnvironment;

// An engine logged in to the booted sensor; the PC's drive "C:" is the
// machine's root, so media folders are named "C:" + their path.
class UpdateStepsAgainstSensor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sensor_.Named()) << "started without a sensor";
        SetLocalDriveRoot("/");
        ASSERT_TRUE(sensor_.Connect(engine_)) << engine_.GetErrorCode();
    }
    void TearDown() override { engine_.Disconnect(); }

    // The product folder of media laid out for an R8 QUAY.
    static std::string MediaFolder(const char* variable)
    {
        SensorIdentity target;
        target.platformPath = "R8Platform";
        target.productId = "R8 QUAY";
        return UpdateMediaFolder("C:" + FromEnvironment(variable), target, true);
    }

    const flashlane_test::BootedSensor sensor_{};
    const std::filesystem::path& root_ = sensor_.root;
    flashlane_test::SensorPacedEngine engine_;
};

TEST_F(UpdateStepsAgainstSensor, VersionsOfTheRunningFirmware)
{
    std::string version;
    ASSERT_TRUE(engine_.QueryFirmwareVersion(version)) << engine_.GetErrorCode();
    lmsx::LMSXVersionObject running;
    ASSERT_TRUE(running.SetVersion(version.c_str())) << version;
    EXPECT_TRUE(FWProgrammer::IsFirmwareCompatible("R8 QUAY", running, running));
    SensorIdentity identity;
    ASSERT_TRUE(engine_.QueryProtocolAndReleaseLabel(identity)) << engine_.GetErrorCode();
    EXPECT_NE(identity.protocol, "Unknown");
    EXPECT_NE(identity.protocol, "0");
    EXPECT_NE(identity.releaseLabel, "Unknown");
    EXPECT_TRUE(engine_.StopInspection()) << engine_.GetErrorCode();
}

TEST_F(UpdateStepsAgainstSensor, ServiceLoadsAndTheBootRomFollowsTheMedia)
{
    engine_.SetMediaRoot("C:" + FromEnvironment("LMSX_MEDIA_SAME"));
    int32_t version = 0;
    ASSERT_TRUE(engine_.LoadUpdateService(false, version)) << engine_.GetErrorCode();
    EXPECT_GE(version, 1);
    bool installed = true;
    // The media's image is the board's own: nothing is written.
    ASSERT_TRUE(engine_.ProcessBootRom(MediaFolder("LMSX_MEDIA_SAME"), "1.0.0", installed))
        << engine_.GetErrorCode();
    EXPECT_FALSE(installed);
    ASSERT_TRUE(engine_.ProcessBootRom(MediaFolder("LMSX_MEDIA_NEW"), "3.1.4", installed)) << engine_.GetErrorCode();
    EXPECT_TRUE(installed);
    EXPECT_EQ(FileBytes(root_ / "nvram/bootrom.version"), "3.1.4");
    EXPECT_EQ(FileBytes(root_ / "nvram/bootrom.bin"),
              FileBytes(LocalPath(MediaFolder("LMSX_MEDIA_NEW") + "BOOTROM.BIN")));
    EXPECT_FALSE(std::filesystem::exists(root_ / "RamDisk0/BOOTROM.BIN")) << "the image leaves the RAM disk";
    // A Kestrel head is not fitted: the R8 sensor has no head step.
    SensorIdentity sensor;
    sensor.productId = "R8 QUAY";
    bool updated = true;
    EXPECT_TRUE(engine_.UpdateCameraHead(MediaFolder("LMSX_MEDIA_NEW"), sensor, sensor, updated));
    EXPECT_FALSE(updated);
}

// The stored inspections the script laid out in the older format become
// containers through the service loaded above; the script reads them back.
TEST_F(UpdateStepsAgainstSensor, StoredInspectionsConvertedUp)
{
    SensorIdentity sensor, target;
    sensor.productId = target.productId = "R8 QUAY";
    sensor.maxInspectionStore = 12;
    target.maxInspectionStore = 1000;
    EXPECT_TRUE(engine_.ConvertInspections(sensor, target));
    EXPECT_TRUE(engine_.RebootNeeded());
    ASSERT_FALSE(engine_.reports.empty());
    EXPECT_EQ(engine_.reports.back().text, "Conversion successful.");
}

// The core and media files of an update sent to the RAM disk as the update
// sends them to flash; the time is printed for the script to set beside curl's.
TEST_F(UpdateStepsAgainstSensor, MediaFilesGoUpWhole)
{
    const std::string folder = MediaFolder("LMSX_MEDIA_NEW");
    FileEntryList media;
    ASSERT_TRUE(engine_.ListLocalFolder(folder, media));
    UpdatePlan plan;
    ASSERT_EQ(plan.PlanMediaFiles(media, folder, "R8Type4", engine_.FixedLists(), engine_.Catalogue()), 0);
    FileEntryList uploads = plan.core;
    uploads.Append(plan.media);
    engine_.SetNeededBytes(static_cast<int32_t>(plan.neededBytes));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine_.UploadFiles(uploads, "/RamDisk0/")) << engine_.GetErrorCode();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("engine transfer: %zu files, %d bytes in %.2f s\n", uploads.size(), uploads.TotalSize(),
                spent.count());
    for (const FileEntry& entry : uploads.entries) {
        EXPECT_EQ(FileBytes(root_ / "RamDisk0" / entry.name), FileBytes(LocalPath(entry.GetFullPath())))
            << entry.name;
    }
}

TEST_F(UpdateStepsAgainstSensor, DirectoryConversionBothWays)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(engine_.ConvertDirectoryStructure(false, true))
            << "round " << round << ": " << engine_.GetErrorCode() << " " << engine_.ErrorDetail();
        for (int location = 1; location <= 12; ++location) {
            char name[16];
            std::snprintf(name, sizeof name, "InspLoc.%03d", location);
            EXPECT_TRUE(std::filesystem::is_directory(root_ / "Tffs0/InspRoot" / name)) << name;
        }
    }
    ASSERT_TRUE(engine_.ConvertDirectoryStructure(true, true)) << engine_.GetErrorCode() << " " << engine_.ErrorDetail();
    EXPECT_FALSE(std::filesystem::exists(root_ / "Tffs0/InspRoot/InspLoc.001"));
}

}  // namespace
}  // namespace flashlane
