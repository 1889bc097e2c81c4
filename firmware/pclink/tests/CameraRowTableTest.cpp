// Camera rows of the sensor's table run one request at a time, as the server
// hands them over, against the inspection manager over the simulated device:
// the synchronous image buffer, the native image, white balance and the NTSC
// zoom, with a post log in the camera task's and the manager's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "pclink/tests/PcPostLogTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::camera_row_table_test {

using pchandler_support::arrayOf;
using pchandler_support::asReceived;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;
using Posts = std::vector<std::string>;

// Requests go through the table's rows by id, with rowStatus() for the status alone and runRow()
// for the frames. What a row tells other tasks is read from the post log, and what it keeps is
// read from a freshly loaded camera file, not from the live object. Snap mode and field of view
// come from the CamTask singleton, so tests set or query them there instead of assuming values.
class CameraRowTableTest : public pc_post_log::PostLogTest {
protected:
    std::vector<std::pair<TASK_ID, std::string>> slots() const override
    {
        return {{TASK_CAMTASK, "cam"}, {TASK_INSPMGR, "mgr"}, {TASK_IDLECALC, "idle"}};
    }

    // Runs one request through the sensor's rows with this zoom capability.
    std::vector<Frame> withZoom(const CommsMgr::ZoomCapability& zoom, uint32_t id, const CMF_Variant& value)
    {
        // Frames of earlier requests would otherwise be returned with this one's.
        replies->frames.clear();
        {
            CommsMgr dispatcher;
            // The capability belongs to the dispatcher, so it must be in place before the request
            // is handled.
            dispatcher.zoom() = zoom;
            dispatcher.handle(new CMF_Command_VAR(id, asReceived(value)));
        }
        // Done after the scoped dispatcher is destroyed, so that the slot ends up with the
        // fixture's own comms whatever the other one left there.
        TaskList::Instance()->SetTask(TASK_COMMSMGR, comms.get());
        return replies->frames;
    }
};

TEST_F(CameraRowTableTest, SynchronousBufferTakesAFreshImageAndRestoresTheSnapMode)
{
    // Automatic snaps make the row post cam:77(1) ahead of the snap cam:61.
    CamTask::Instance()->set_snap_mode(SNAP_AUTOMATIC);
    EXPECT_EQ(rowStatus(1160), CommsMgr::kDone);
    EXPECT_EQ(posts->entries(), (Posts{"cam:77(1)", "cam:61"}));
    // Nothing collected yet to take over.
    EXPECT_EQ(rowStatus(1161), CommsMgr::kFailed);
    EXPECT_EQ(rowStatus(1171), CommsMgr::kDone);

    // `before` is the snap mode that 1162 finds. From automatic it switches with 77(1), snaps with
    // 61 and switches back with 77(0); from on-request only the snap remains.
    struct {
        const char* name;
        TY_SNAP_MODE before;
        Posts posted;
    } const stops[] = {
        {"automatic snaps come back", SNAP_AUTOMATIC, {"cam:77(1)", "cam:61", "cam:77(0)"}},
        {"one image per snap posts no snap mode", SNAP_ON_REQUEST, {"cam:61"}},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowStatus(1160), CommsMgr::kDone);
        // Set between 1160 and 1162, so that it is the mode 1162 meets, whatever 1160 did.
        CamTask::Instance()->set_snap_mode(c.before);
        // Drops the posts of 1160, leaving those of 1162 alone to compare.
        posts->clear();
        EXPECT_EQ(rowStatus(1162), CommsMgr::kDone);
        EXPECT_EQ(posts->entries(), c.posted);
    }
}

TEST_F(CameraRowTableTest, NativeImageIsTheWholeLevelZeroImage)
{
    const std::vector<Frame> sent = runRow(1298);
    ASSERT_EQ(sent.size(), 1u);
    uint32_t width = 0;
    uint32_t height = 0;
    CamTask::Instance()->getCurrentFov(width, height);
    // One byte per pixel: a 640 by 480 field would give 307200 bytes, count bytes 00 04 b0 00 and
    // a frame of 307218.
    const uint32_t bytes = width * height;
    // Status 0, tag 0x2011, count, then the pixels.
    ASSERT_EQ(sent[0].size(), 18u + bytes);
    // Skips the id and length. The 18 bytes ahead of the pixels are id 4, length 4, status 4, tag
    // 2 and count 4.
    EXPECT_EQ(Frame(sent[0].begin() + 8, sent[0].begin() + 18),
              (Frame{0, 0, 0, 0, 0x20, 0x11, uint8_t(bytes >> 24), uint8_t(bytes >> 16), uint8_t(bytes >> 8),
                     uint8_t(bytes)}));
    EXPECT_EQ(posts->entries(), (Posts{"cam:77(1)", "cam:61"}));
}

TEST_F(CameraRowTableTest, FactoryWhiteBalanceIsAnsweredStoredAndApplied)
{
    // Stored first, so that a 1287 that kept nothing would leave 90, 100, 110 in the file for the
    // last check to find.
    std::vector<uint32_t> custom = {90, 100, 110};
    EXPECT_EQ(rowStatus(1289, arrayOf(VT_ARRAY_UI4, custom)), CommsMgr::kDone);
    uint32_t factory[3] = {};
    LMSXFileIO::Instance()->GetWhiteBalanceFactoryDefault(factory);
    // Storing the custom values posts under 1289 as well, and that entry would stand ahead of the
    // expected one.
    posts->clear();

    const std::vector<Frame> sent = runRow(1287);
    // 0x507 is 1287, and length 0x16 is 22: status 4, tag 2, count 4 and three values of 4 bytes.
    Frame expected = hexFrame("00 00 05 07 00 00 00 16 00 00 00 00 20 13 00 00 00 03");
    for (uint32_t v : factory) {
        expected.insert(expected.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    EXPECT_EQ(sent, std::vector<Frame>{expected});
    // The camera is told under 1289, the id for setting values, not under the 1287 that was asked.
    EXPECT_EQ(posts->entries(), Posts{"cam:1289(" + std::to_string(factory[0]) + "," + std::to_string(factory[1]) +
                                      "," + std::to_string(factory[2]) + ")"});
    uint32_t stored[3] = {};
    reloadCameraFile()->GetWhiteBalanceValues(stored);
    EXPECT_EQ(std::vector<uint32_t>(stored, stored + 3), std::vector<uint32_t>(factory, factory + 3));
}

TEST_F(CameraRowTableTest, ZoomLevelIsSetWithinTheCapabilityAndKeptAcrossARestart)
{
    const CommsMgr::ZoomCapability none{};
    // The second and third numbers act as lowest and highest level, here 0 to 2: 3 is refused, and
    // so is 0xFFFF, which reads as -1 in a VT_I2.
    const CommsMgr::ZoomCapability levels{1, 0, 2, 0};
    // Lets level 4 pass the range check, so that the later refusal by the imager shows, with a
    // wrong-type status instead of a failure.
    const CommsMgr::ZoomCapability wide{1, 0, 5, 0};
    struct {
        const char* name;
        CommsMgr::ZoomCapability zoom;
        CMF_Variant request;
        int32_t status;  // -1: no answer
    } const cases[] = {
        {"no zoom on this sensor", none, scalar(VT_I2, 1), CommsMgr::kFailed},
        {"another tag", levels, scalar(VT_UI2, 1), CommsMgr::kWrongType},
        {"above the highest level", levels, scalar(VT_I2, 3), CommsMgr::kFailed},
        {"below the lowest level", levels, scalar(VT_I2, 0xFFFF), CommsMgr::kFailed},
        {"a level the capability allows but the imager lacks", wide, scalar(VT_I2, 4), CommsMgr::kWrongType},
        {"a level within the capability", levels, scalar(VT_I2, 1), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Frame> sent = withZoom(c.zoom, 1224, c.request);
        // An accepted level is met with silence; only refusals are answered.
        if (c.status < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(statusIn(sent), c.status);
        }
    }
    TY_NTSC_ZOOM_LEVEL stored = NTSC_ZOOM_LEVEL_NONE;
    // The one accepted request carried level 1, so that is what the file must hold.
    reloadCameraFile()->get_current_ntsc_zoom_level(stored);
    EXPECT_EQ(stored, 1);
}

TEST_F(CameraRowTableTest, WholeFieldOfViewIsPostedAndStored)
{
    tagRECT max;
    CamTask::Instance()->getMaxFov(max);
    EXPECT_EQ(rowStatus(1209), CommsMgr::kDone);
    // Request 1209 carries no rectangle; the row fills in the camera's maximum and posts it as
    // 1208.
    EXPECT_EQ(posts->entries(), Posts{"cam:1208(" + std::to_string(max.left) + "," + std::to_string(max.top) + "," +
                                      std::to_string(max.right) + "," + std::to_string(max.bottom) + ")"});
    tagRECT stored;
    reloadCameraFile()->get_current_fov(stored);
    // Compared as vectors, so that a mismatch prints all four edges.
    EXPECT_EQ((std::vector<int32_t>{stored.left, stored.top, stored.right, stored.bottom}),
              (std::vector<int32_t>{max.left, max.top, max.right, max.bottom}));

    // The brightness run on the whole image starts in the idle-calculation task.
    posts->clear();
    // The row answers done although the idle slot holds only a log, so it does not wait for the
    // calculation.
    EXPECT_EQ(rowStatus(1011), CommsMgr::kDone);
    EXPECT_EQ(posts->entries(), Posts{"idle:1011"});
}

}  // namespace lmsx::test::camera_row_table_test
