// The idle calculation task over a running camera task on the simulated
// device: the white balance, a cancelled brightness search, the focus
// crosshairs and focus result, and the housekeeping and refused messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/IdleCalc.h"
#include "acquisition/ImgMove.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBufAccess.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx::test {

namespace idle_calc_test {

using camhal_support::uniformPicture;
using camtask_support::command;

// Runs the idle calculation task beside the camera task of the base fixture. A test calls
// startCamera(), then startIdleCalc(), and then either posts messages or calls the task object's
// methods directly; the outcome is read back from SysStat, the camera, ImgMove or the video
// buffers. The two tasks run on their own, so a posted message must be waited for with run(),
// drained() or eventually() before its effects are checked.
class IdleCalcTest : public camtask_support::CamTaskTest {
protected:
    void TearDown() override
    {
        // A test that failed before startIdleCalc() has no task to stop. Otherwise the queue is
        // drained first, so that no message is still being handled when the object is destroyed,
        // and the idle task is gone before the base fixture tears down what it works on.
        if (idle) {
            EXPECT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
            idle.reset();
        }
        CamTaskTest::TearDown();
    }

    void startIdleCalc()
    {
        // The semaphore is created empty, so semTake() blocks until the starting task gives it; it
        // may be deleted only after that. A failed ASSERT leaves this helper but not the calling
        // test.
        idle = std::make_unique<IdleCalc>();
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        ASSERT_TRUE(idle->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
    }

    // Posts a run and waits until it has ended (it marks the start-up settings complete).
    void run(CMF_Command_VAR* message)
    {
        // Cleared before posting: a 1 left by an earlier run would end the wait below at once,
        // before this run had begun.
        CameraFileIO::m_system_init_complete_flag2 = 0;
        ASSERT_EQ(idle->putQueue(message), 0);
        ASSERT_TRUE(ktest::eventually([] { return CameraFileIO::m_system_init_complete_flag2 == 1; }));
        // The flag may be raised before the handler has returned, so the queue is drained as well
        // before the test looks at the results.
        ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    }

    // Builds a message whose parameter is an array of the given values; count is the number of
    // elements, not bytes. VT_ARRAY_UI4 gives 32-bit elements and another tag gives 16-bit ones,
    // so a test can send the wrong width on purpose. The array is allocated separately from the
    // message: a caller that does not post the message has to free it with deleteArray().
    static CMF_Command_VAR* rectangleMessage(uint32_t id, uint16_t tag, const std::vector<uint32_t>& values)
    {
        CMF_Variant variant;
        variant.tag = tag;
        variant.count = static_cast<int32_t>(values.size());
        if (tag == VT_ARRAY_UI4) {
            variant.value.u32s = new uint32_t[values.size()];
            std::copy(values.begin(), values.end(), variant.value.u32s);
        } else {
            variant.value.u16s = new uint16_t[values.size()];
            for (size_t i = 0; i < values.size(); ++i) {
                // The cast keeps the low 16 bits; the coordinates used with this branch, at most
                // 700, fit.
                variant.value.u16s[i] = static_cast<uint16_t>(values[i]);
            }
        }
        return new CMF_Command_VAR(id, variant);
    }

    std::unique_ptr<IdleCalc> idle;
};

// The scene is a uniform grey of 40, which the search has to bring near 128; the tolerance of 32
// accepts a green mean from 96 to 160. As the scene is neutral, red and blue must then equal green
// exactly.
TEST_F(IdleCalcTest, WhiteBalanceFindsTheExposureAndSendsTheMeans)
{
    // The imager has to be exchanged before startCamera(), so that the camera task comes up on the
    // 752 x 480 colour imager and the picture added next has its size.
    delete hal;
    CamHal::mInstance_ = bringUp(MICRON_CMOS_752_480_COLOR_IMAGER);
    addImage("grey.bmp", uniformPicture(752, 480, 40));
    startCamera();
    snapOnRequest();
    startIdleCalc();
    // Left, top, right, bottom with inclusive edges: columns and rows 100 to 199, or 100 x 100
    // pixels.
    run(rectangleMessage(1284, VT_ARRAY_UI4, {100, 100, 199, 199}));
    SysStat* status = SysStat::Instance();
    EXPECT_EQ(status->GetAutoExpState(), AutoExposure::AE_DONE);
    // The means of the neutral scene, near green 128, go to the camera file and the camera.
    uint32_t stored[3] = {0, 0, 0};
    LMSXFileIO::Instance()->GetWhiteBalanceValues(stored);
    EXPECT_NEAR(stored[1], 128u, 32u);
    EXPECT_EQ(stored[0], stored[1]);
    EXPECT_EQ(stored[2], stored[1]);
    // The camera is a task of its own and may take the values over after the run has ended, hence
    // the polling.
    EXPECT_TRUE(ktest::eventually([&] {
        const RGBPixel reference = cam->GetWhiteBalanceValues()->referenceColor;
        return reference.red == stored[0] && reference.green == stored[1] && reference.blue == stored[2];
    }));
    // The camera's snap mode is restored.
    TY_SNAP_MODE mode = SNAP_AUTOMATIC;
    // The variable starts with the other mode, so a call that wrote nothing would fail the check.
    cam->get_snap_mode(mode);
    EXPECT_EQ(mode, SNAP_ON_REQUEST);
}

// The array's tag decides whether the message holds a rectangle. With the wrong one the message
// must be dropped before it touches the exposure state or takes a picture, which is why both are
// recorded first and compared afterwards.
TEST_F(IdleCalcTest, WhiteBalanceWithoutARectangleChangesNothing)
{
    startCamera();
    snapOnRequest();
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    const int32_t state = status->GetAutoExpState();
    const uint32_t before = frame();
    // Four 16-bit values instead of four 32-bit ones.
    ASSERT_EQ(idle->putQueue(rectangleMessage(1284, VT_ARRAY_UI2, {1, 2, 3, 4})), 0);
    ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    EXPECT_EQ(status->GetAutoExpState(), state);
    EXPECT_EQ(frame(), before);
}

// A refused rectangle ends as a failed run: a PC polling for the end must not
// read the success an earlier run left.
TEST_F(IdleCalcTest, WhiteBalanceRectanglesOutsideTheImageAreRefusedAsFailedRuns)
{
    startCamera();
    snapOnRequest();
    ConsoleCapture console;
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    const uint32_t before = frame();
    // Left, top, right, bottom against the 640 x 480 field of view.
    const struct {
        const char* name;
        // Held as the unsigned words the message carries, though the coordinates are signed:
        // 0xFFFFFFFF stands for -1. Edges are inclusive, so 639 and 479 are the last valid ones,
        // and a right edge of 640 or a bottom edge of 480 is out by one.
        std::vector<uint32_t> rect;
    } cases[] = {
        {"left at the integer limit, right left of it", {0x7FFFFFFF, 0, 5, 5}},
        {"top at the integer limit, bottom above it", {0, 0x7FFFFFFF, 5, 5}},
        {"negative left", {0xFFFFFFFF, 0, 10, 10}},
        {"negative top", {0, 0xFFFFFFFF, 10, 10}},
        {"right beyond the image", {0, 0, 640, 10}},
        {"bottom beyond the image", {0, 0, 10, 480}},
        {"right left of left", {20, 0, 10, 10}},
        {"bottom above top", {0, 20, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Plays the success of an earlier run. Setting it again for each case also keeps the
        // AE_NO_RESULT of the previous case from passing for this one's.
        status->SetAutoExpState(AutoExposure::AE_DONE);
        ASSERT_EQ(idle->putQueue(rectangleMessage(1284, VT_ARRAY_UI4, c.rect)), 0);
        ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
        EXPECT_EQ(status->GetAutoExpState(), AutoExposure::AE_NO_RESULT);
        EXPECT_EQ(status->GetCurrentIdleCalc(), IdleCalc::kCalcNone);
        EXPECT_EQ(frame(), before);
    }
    // One capture spans all the cases, so this shows that a refusal was printed, not that each
    // case printed its own.
    EXPECT_NE(console.text().find("rectangle outside the image"), std::string::npos) << console.text();
}

// Calls runWhiteBalance() directly, past the message handling that refuses such rectangles, to
// exercise the search's own clipping. An edge at 0x7FFFFFFF is the hardest input for it, since
// adding even 1 overflows a signed 32-bit value.
TEST_F(IdleCalcTest, WhiteBalanceSearchClipsAtTheIntegerLimitWithoutSnapping)
{
    startCamera();
    snapOnRequest();
    startIdleCalc();
    const uint32_t before = frame();
    constexpr int32_t kMax = 0x7FFFFFFF;
    // Rectangles that hold no pixel of the image once clipped.
    for (tagRECT rect : {tagRECT{kMax, 0, 5, 5}, tagRECT{0, kMax, 5, 5}, tagRECT{kMax, kMax, 0, 0}}) {
        SCOPED_TRACE(rect.left);
        // Created anew for each rectangle, so each one has to print its own failure.
        ConsoleCapture console;
        EXPECT_FALSE(idle->runWhiteBalance(rect));
        EXPECT_NE(console.text().find("Auto White Balance Failed"), std::string::npos) << console.text();
        EXPECT_LE(rect.right, 639);
        EXPECT_LE(rect.bottom, 479);
    }
    EXPECT_EQ(frame(), before);
}

// Stops a search from outside by resetting the current calculation in SysStat, as a PC would, and
// expects the automatic snap mode set up beforehand to return and the processing buffer to be
// released.
TEST_F(IdleCalcTest, CancelledBrightnessSearchRestoresTheCamera)
{
    addImage("dim.bmp", uniformPicture(640, 480, 20));
    startCamera();
    post(command(76, VT_UI2, TRIGGER_IMMEDIATE));
    post(command(77, VT_UI2, SNAP_AUTOMATIC));
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    // The steps of run() are written out here because run() returns only after the calculation has
    // ended, too late to cancel it.
    CameraFileIO::m_system_init_complete_flag2 = 0;
    ASSERT_EQ(idle->putQueue(new CMF_Command_VAR(1011)), 0);
    // The cancel must wait until the run has announced itself; a kCalcNone written earlier would
    // be overwritten when the run starts, and nothing would stop it.
    ASSERT_TRUE(ktest::eventually([&] { return status->GetCurrentIdleCalc() == IdleCalc::kCalcBrightness; }));
    // The PC stops the run.
    status->SetCurrentIdleCalc(IdleCalc::kCalcNone);
    ASSERT_TRUE(ktest::eventually([] { return CameraFileIO::m_system_init_complete_flag2 == 1; }));
    ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    EXPECT_NE(status->GetAutoExpState(), AutoExposure::AE_DONE);
    // Both variables start opposite to the expected values, so the condition cannot hold before
    // the camera has reported them.
    TY_SNAP_MODE mode = SNAP_ON_REQUEST;
    bool processing = true;
    ASSERT_TRUE(ktest::eventually([&] {
        cam->get_snap_mode(mode);
        cam->get_proc_buffer_state(processing);
        return mode == SNAP_AUTOMATIC && !processing;
    }));
}

TEST_F(IdleCalcTest, ConstructionSetsUpTheCrosshairRunsOfTheFocusRegion)
{
    // The picture has to vary from pixel to pixel: on a uniform one the comparisons below would
    // pass with a wrong row or column.
    addImage("noise.bmp", camhal_support::makePicture(640, 480, true, 11));
    startCamera();
    snapOnRequest();
    startIdleCalc();
    uint16_t roi[4] = {0, 0, 0, 0};
    SysStat::Instance()->getFocusRoi(&roi[0], &roi[1], &roi[2], &roi[3]);
    EXPECT_EQ(std::vector<uint16_t>(roi, roi + 4), (std::vector<uint16_t>{206, 152, 269, 227}));
    EXPECT_TRUE(SysStat::Instance()->getRunFocus());
    // The vertical crosshair (237, 152)-(238, 227) covers rows 152 to 228:
    // a run for each but the last; the horizontal one (206, 189)-(269, 189)
    // gives the row line of 64 pixels on row 190.
    ImgMove* move = ImgMove::Instance();
    // The 76 column runs and the single row line make 77, so the number of column samples is one
    // less than the number of runs.
    EXPECT_EQ(move->getNumRuns(), 77u);
    EXPECT_EQ(move->getNumColumnSamples(), 76u);
    EXPECT_EQ(move->getRowLength(), 64u);

    CMF_Command_VAR snap(1003);
    // The snap has to come before MoveFocus2Proc(), which extracts the crosshairs from the current
    // frame. False means success here.
    ASSERT_FALSE(cam->snapAndWait(&snap));
    ASSERT_TRUE(move->MoveFocus2Proc());
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> image = level0(width, height);
    ASSERT_EQ(width, 640u);
    VideoBuf* buffers = videoBufInstance();
    ASSERT_EQ(buffers->GetFocusColCount(), 76u);
    ASSERT_EQ(buffers->GetFocusRowCount(), 64u);
    const unsigned char* columns = buffers->GetFocusColBuf();
    const unsigned char* row = buffers->GetFocusRowBuf();
    for (uint32_t i = 0; i < 76; ++i) {
        // The column is stored bottom up: sample 0 is row 228 and sample 75 is row 153, both in
        // column 237. Row 152 is not sampled.
        EXPECT_EQ(columns[i], image[(228 - i) * width + 237]) << i;
    }
    for (uint32_t k = 0; k < 64; ++k) {
        // The row is stored left to right: sample 0 is column 206 and sample 63 is column 269, all
        // on row 190.
        EXPECT_EQ(row[k], image[190 * width + 206 + k]) << k;
    }
}

TEST_F(IdleCalcTest, FocusRegionFromAMessageRebuildsTheCrosshairsOrStopsFocus)
{
    startCamera();
    ConsoleCapture console;
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    ImgMove* move = ImgMove::Instance();
    const std::vector<uint16_t> initial{206, 152, 269, 227};
    // Calls setFocusRoi() on the test's own thread, so there is no queue to drain. The message is
    // never posted, so the values are freed here and the message by its unique_ptr.
    const auto apply = [&](uint16_t tag, const std::vector<uint32_t>& values) {
        std::unique_ptr<CMF_Command_VAR> message(rectangleMessage(1005, tag, values));
        idle->setFocusRoi(message.get());
        message->getParam1().deleteArray();
    };
    const struct {
        const char* name;
        uint16_t tag;
        std::vector<uint32_t> values;
        bool runs;                     // run focus afterwards
        // A malformed region leaves the previous one in place. The region beyond 640 x 480 is well
        // formed and is stored, although it yields no runs and stops focus.
        std::vector<uint16_t> stored;  // SysStat's focus region afterwards
        // Column runs plus the row line. For rows 50 to 150 that is 100 + 1 = 101; for rows 1 to
        // 100 it is 99 + 1 = 100. Where focus is stopped, the 77 runs of the region applied before
        // remain.
        uint32_t numRuns;
        uint32_t rowLength;
    } cases[] = {
        // Vertical (149, 50)-(150, 149): rows 50 to 150; horizontal (100, 99)-(199, 99).
        {"a region in the image", VT_ARRAY_UI2, {100, 50, 199, 149}, true, {100, 50, 199, 149}, 101, 100},
        // Both crosshairs reach past the 640 x 480 bound's first row and column:
        // rows 1 to 100, columns 1 to 100.
        {"a region at the image's corner", VT_ARRAY_UI2, {0, 0, 99, 99}, true, {0, 0, 99, 99}, 100, 99},
        {"all zeros", VT_ARRAY_UI2, {0, 0, 0, 0}, false, initial, 77, 64},
        {"right left of left", VT_ARRAY_UI2, {20, 0, 10, 10}, false, initial, 77, 64},
        {"bottom above top", VT_ARRAY_UI2, {0, 20, 10, 10}, false, initial, 77, 64},
        {"not 16-bit values", VT_ARRAY_UI4, {100, 50, 199, 149}, false, initial, 77, 64},
        // The vertical crosshair lies beyond the 640 x 480 bound: no runs.
        {"a region beyond 640 x 480", VT_ARRAY_UI2, {600, 400, 700, 470}, false, {600, 400, 700, 470}, 77, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings each case back to the same valid region. The check after it also shows that a
        // valid region turns focus on again after a case that stopped it.
        apply(VT_ARRAY_UI2, {206, 152, 269, 227});
        ASSERT_TRUE(status->getRunFocus());
        apply(c.tag, c.values);
        EXPECT_EQ(status->getRunFocus(), c.runs);
        uint16_t roi[4] = {0, 0, 0, 0};
        status->getFocusRoi(&roi[0], &roi[1], &roi[2], &roi[3]);
        EXPECT_EQ(std::vector<uint16_t>(roi, roi + 4), c.stored);
        EXPECT_EQ(move->getNumRuns(), c.numRuns);
        EXPECT_EQ(move->getNumColumnSamples(), c.numRuns - 1);
        EXPECT_EQ(move->getRowLength(), c.rowLength);
    }
    EXPECT_NE(console.text().find("setting run focus to false"), std::string::npos) << console.text();
}

TEST_F(IdleCalcTest, FocusResultReadsTheCrosshairBuffersWithinTheFocusRegion)
{
    startCamera();
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    VideoBuf* buffers = videoBufInstance();
    // Nothing extracted yet: no result.
    status->SetLastFocusValue(7);
    // With empty buffers the call must leave both the stored value, here 7, and the frame number
    // of the last result untouched.
    idle->getFocusResult();
    EXPECT_EQ(status->GetLastFocusValue(), 7);
    EXPECT_EQ(idle->getLastFocusFrame(), -1);

    // The focus region (206, 152)-(269, 227) is 64 wide and 76 high.
    std::vector<uint8_t> wideRow(200, 50);
    // Index 100 lies past the region's 64 columns, as index 90 below lies past its 76 rows. A
    // calculation that read the whole buffer would find these spikes and not return 0.
    wideRow[100] = 250;
    std::vector<uint8_t> tallColumn(100, 50);
    tallColumn[90] = 250;
    std::vector<uint8_t> stepColumn(76, 40);
    std::fill(stepColumn.begin() + 30, stepColumn.end(), 90);
    const struct {
        const char* name;
        std::vector<uint8_t> row;
        std::vector<uint8_t> column;
        // The quotient is cut to an integer: 10000 / 121 = 82.6 gives 82, and 5000 / 91 = 54.9
        // gives 54.
        int32_t index;
    } cases[] = {
        // Contrast 100 at brightness 120: 100 x 100 / 121.
        {"a step in buffers shorter than the region", {20, 20, 20, 20, 20, 120, 120, 120, 120, 120},
         std::vector<uint8_t>(5, 10), 82},
        {"steps beyond the region's width and height", wideRow, tallColumn, 0},
        // Contrast 50 at brightness 90: 50 x 100 / 91.
        {"a step in the column", std::vector<uint8_t>(64, 50), stepColumn, 54},
    };
    int32_t frame = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buffers->SetFocusRowBuf(c.row.data(), static_cast<uint32_t>(c.row.size()));
        // The column buffer keeps every second byte of the extraction.
        std::vector<uint8_t> samples(2 * c.column.size());
        for (size_t i = 0; i < c.column.size(); ++i) {
            samples[2 * i] = c.column[i];
        }
        // The count is that of the samples kept, not of the bytes handed over: a column of 76
        // samples is passed as 152 bytes, with the skipped ones left at 0.
        buffers->SetFocusColumnBuf(samples.data(), static_cast<uint32_t>(c.column.size()));
        // The cases get the numbers 41, 42 and 43, so the frame check below cannot pass on the
        // result of the case before.
        buffers->SetProcBufFrameNumber(++frame);
        idle->getFocusResult();
        EXPECT_EQ(status->GetLastFocusValue(), c.index);
        EXPECT_EQ(idle->getLastFocusFrame(), frame);
    }
}

TEST_F(IdleCalcTest, HousekeepingAndUnknownMessages)
{
    startCamera();
    startIdleCalc();
    const std::string log = volumeResolve(SystemError::kLogFile).value();
    // A log left by an earlier test would satisfy the check below without anything being written.
    std::filesystem::remove(log);
    SystemError::Instance()->set_system_error(4);
    CMF_Command_VAR save(1175);
    ASSERT_EQ(idle->putQueue(&save), 0);
    EXPECT_TRUE(ktest::eventually([&] { return std::filesystem::exists(log); }));

    // Read after the error set above, so the difference of one belongs to the unknown message
    // alone.
    const int32_t errors = systemErrorCount();
    CMF_Command_VAR unknown(4711);
    ASSERT_EQ(idle->putQueue(&unknown), 0);
    // Both messages are locals and the queue was given their addresses, so the test must not
    // return before the task has handled them; the drain, queued behind them, ensures that.
    ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    EXPECT_EQ(systemErrorCount(), errors + 1);
}

}  // namespace idle_calc_test

}  // namespace lmsx::test
