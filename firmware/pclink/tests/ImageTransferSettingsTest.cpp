// The image transfer handlers against the system status, the camera task and
// the camera file, with a post log in the camera task's slot.
#include "pclink/ImageTransferSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/SysStat.h"
#include "acquisition/VideoBufAccess.h"
#include "pclink/CameraModeAndSnap.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "pclink/tests/PcPostLogTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::image_transfer_settings_test {

using namespace lmsx::pclink;
using pc_post_log::PostLog;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;
using pchandler_support::text;
using Posts = std::vector<std::string>;

// Sends typed requests to the image transfer handlers and checks the reply, then the place where
// the setting should have landed: the system status, the camera file or a post to the camera task.
// The post log takes TASK_CAMTASK under the name "cam", so a posted command is recorded as text
// instead of being carried out. Tests use run where the reply bytes matter and statusOf where one
// status reply is expected. SysStat is shared, so the address test clears the transfer flag before
// it starts.
class ImageTransferSettingsTest : public pc_post_log::PostLogTest {
protected:
    std::vector<std::pair<TASK_ID, std::string>> slots() const override { return {{TASK_CAMTASK, "cam"}}; }
};

TEST_F(ImageTransferSettingsTest, DataTransferAddressTurnsTheStatusStreamOn)
{
    SysStat* status = SysStat::Instance();
    status->SetDataXfer(false);
    // One character over kDataXferAddressMax, the shortest text that the length limit has to turn
    // down.
    std::string tooLong(kDataXferAddressMax + 1, '1');
    std::string address = "127.0.0.5";
    EXPECT_EQ(statusOf(setDataXferIP, 1104, scalar(VT_UI2, 5)), CommsMgr::kWrongType);
    EXPECT_EQ(statusOf(setDataXferIP, 1104, text(tooLong)), CommsMgr::kWrongType);
    EXPECT_FALSE(status->IsDataXfer());

    EXPECT_EQ(statusOf(setDataXferIP, 1104, text(address)), CommsMgr::kDone);
    EXPECT_TRUE(status->IsDataXfer());
    EXPECT_STREQ(status->GetDataXferIP(), "127.0.0.5");
}

TEST_F(ImageTransferSettingsTest, DecimationIsPostedWithoutAnswerAndReadFromTheCameraTask)
{
    // No frame comes back for either tag, so run is used here; statusOf records a failure unless
    // exactly one reply was sent.
    EXPECT_TRUE(run(setXferDecimation, 1069, scalar(VT_UI2, 2)).empty());
    EXPECT_TRUE(run(setXferDecimation, 1069, scalar(VT_UI4, 3)).empty());
    // A single entry shows that the VT_UI4 request was dropped without a post.
    EXPECT_EQ(posts->entries(), Posts{"cam:82(2)"});

    uint16_t level = 0;
    CamTask::Instance()->get_decimation_level(level);
    // Length 8 covers status (4), tag (2) and value (2). The text ends in "0" plus the level, so
    // it parses as intended for levels 0 to 9 and no higher.
    EXPECT_EQ(run(getXferDecimation, 1109),
              std::vector<Frame>{hexFrame("00 00 04 55 00 00 00 08 00 00 00 00 00 12 00 0" + std::to_string(level))});
}

TEST_F(ImageTransferSettingsTest, CompressionSettingsSurviveARestart)
{
    EXPECT_EQ(statusOf(setCompressionType, 1110, scalar(VT_UI2, FILEIO_COMPRESS_ZIP)), CommsMgr::kDone);
    EXPECT_EQ(statusOf(setCompressionLevel, 1112, scalar(VT_UI2, 70)), CommsMgr::kDone);
    EXPECT_EQ(statusOf(setCompressionLevel, 1112, scalar(VT_UI4, 5)), CommsMgr::kWrongType);
    EXPECT_EQ(run(getCompressionType, 1111),
              std::vector<Frame>{hexFrame("00 00 04 57 00 00 00 08 00 00 00 00 00 12 09 c6")});
    EXPECT_EQ(run(getCompressionLevel, 1113),
              std::vector<Frame>{hexFrame("00 00 04 59 00 00 00 08 00 00 00 00 00 12 00 46")});
    // A new object loaded from the file shows that the values were saved and not just held in
    // memory.
    const std::unique_ptr<LMSXFileIO> restarted = reloadCameraFile();
    EXPECT_EQ(restarted->GetCompressType(), FILEIO_COMPRESS_ZIP);
    EXPECT_EQ(restarted->GetCompressLevel(), 70);
}

TEST_F(ImageTransferSettingsTest, ChannelResetIsRefusedWithoutAChannelAndDuringContinuousSnaps)
{
    SysStat* status = SysStat::Instance();
    EXPECT_EQ(statusOf(backXferReset, 1107), CommsMgr::kRefused);
    // The refusal for want of a channel is silent, while the one during continuous snaps prints
    // its reason.
    EXPECT_EQ(console.text().find("backXferReset"), std::string::npos);

    status->SetBackXferConnection(true);
    run(snapContinuous, 1087);
    EXPECT_EQ(statusOf(backXferReset, 1107), CommsMgr::kRefused);
    EXPECT_NE(console.text().find("Error: backXferReset without stopping image capture.\n"), std::string::npos);
    EXPECT_TRUE(status->IsBackXferConnection());

    run(snapStop, 1088);
    Semaphore& ready = videoBufInstance()->transferReady();
    EXPECT_EQ(statusOf(backXferReset, 1107), CommsMgr::kDone);
    EXPECT_FALSE(status->IsBackXferConnection());
    // Nobody waited: the semaphore is as it was, empty.
    EXPECT_NE(ready.TakeAvailable(), 0);
}

}  // namespace lmsx::test::image_transfer_settings_test
