// A restore that the PC's disk has no room to unpack is refused before the
// sensor is reached, in the restore's own words: the page shows the engine's
// detail for a failure without a code, and 402 would show the text of a
// failed write on the working drive instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BackupTestEngine.h"
#include "FlashlaneTestSupport.h"
#include "FullDiskBelow.h"
#include "engine/FWProgrammer.h"
#include "engine/ZipArchive.h"

namespace flashlane {
namespace restore_no_room_test {

TEST(RestoreNoRoomTest, FullPcDiskRefusesTheRestoreInItsOwnWords)
{
    const std::string shown =
        "Error: Restore operation terminated,\nThe PC's disk has too little free space to unpack the Backup.";
    flashlane_test::EngineTempFolder folder;
    const std::string archive = folder.File("sensor.bk");
    ZipWriter zip;
    ASSERT_TRUE(zip.Create(archive));
    ASSERT_TRUE(zip.AddFile(folder.Write("camera", "camera bytes"), "LMSX.CAM"));
    ASSERT_TRUE(zip.Close());
    FileEntryList manifest;
    manifest.push_back(FileEntry("/Tffs0/", "LMSX.CAM", 12, ""));

    // The restore unpacks on the work drive.
    const flashlane_test::TempLocalDrive drive;
    const flashlane_test::FullDiskBelow full(drive.path());
    flashlane_test::CallbackLogEngine engine;
    std::string temporary;
    EXPECT_FALSE(engine.PrepareRestore(archive, manifest, flashlane_test::BackedUpTarnSensor(),
                                       flashlane_test::BackedUpTarnSensor(), false, 6, temporary));
    EXPECT_EQ(engine.GetErrorCode(), EngineError::kNone);
    EXPECT_EQ(engine.ErrorDetail(), shown);
    const std::string report = "status " + std::to_string(kOperationRestoreInspection) + " 4 " + shown + " 0/1";
    EXPECT_NE(std::find(engine.log.begin(), engine.log.end(), report), engine.log.end());
    // Nothing was unpacked, and the temporary folder is gone again.
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(item.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"camera", "sensor.bk"}));
    EXPECT_TRUE(std::filesystem::is_empty(drive.path()));
}

}  // namespace restore_no_room_test
}  // namespace flashlane
