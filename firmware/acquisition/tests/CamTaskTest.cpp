// The camera task: settings, the message loop and the acquisition cycle on
// the simulated device.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/Decimator.h"
#include "acquisition/FrameNumber.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerState.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/console.h"

namespace lmsx::test {

namespace cam_task_test {

using camtask_support::CamTaskTest;
using camtask_support::command;

enum class Setting { Divide, Width, Delay, SoftPeriod };

struct SettingCase {
    const char* name;
    Setting setting;
    int32_t written;
    int32_t read;
};

// The trigger settings keep the trigger task's conventions; a short soft-trigger period is ignored.
const SettingCase kSettings[] = {
    {"divide 0 stores 1", Setting::Divide, 0, 1},
    {"divide -3 stores 1", Setting::Divide, -3, 1},
    {"divide 4", Setting::Divide, 4, 4},
    {"width 0 reads 1", Setting::Width, 0, 1},
    {"width 7", Setting::Width, 7, 7},
    {"delay", Setting::Delay, 25, 25},
    {"soft period 10 ignored", Setting::SoftPeriod, 10, 1000},
    {"soft period 11 stored", Setting::SoftPeriod, 11, 11},
};

int32_t writeAndRead(CamTask* cam, Setting setting, int32_t written)
{
    int32_t value = -99;
    switch (setting) {
    case Setting::Divide:
        cam->set_trigger_divide(written);
        cam->get_trigger_divide(value);
        break;
    case Setting::Width:
        cam->set_trigger_width(written);
        cam->get_trigger_width(value);
        break;
    case Setting::Delay:
        cam->set_trigger_delay(written);
        cam->get_trigger_delay(value);
        break;
    case Setting::SoftPeriod:
        cam->set_soft_trigger_period(written);
        cam->get_soft_trigger_period(value);
        break;
    }
    return value;
}

TEST_F(CamTaskTest, SettersKeepTheirRanges)
{
    startCamera();
    for (const SettingCase& c : kSettings) {
        EXPECT_EQ(writeAndRead(cam, c.setting, c.written), c.read) << c.name;
    }
    EXPECT_EQ(TriggerTask::Instance()->get_trigger_divide(), 4);
}

TEST_F(CamTaskTest, SnapOnRequestTakesOneFrameAndReleasesTheWaiter)
{
    addImage("a.bmp", camhal_support::makePicture(640, 480, true, 7));
    startCamera();
    snapOnRequest();
    const uint32_t before = frame();
    CMF_Command_VAR snap(1003);
    EXPECT_FALSE(cam->snapAndWait(&snap));
    EXPECT_EQ(frame(), before + 1);
    EXPECT_FALSE(cam->isSnapArmed());
    // Snap mode 1: no automatic snap follows.
    ktest::settle();
    EXPECT_EQ(frame(), before + 1);
}

TEST_F(CamTaskTest, SnapWhileArmedChangesNothing)
{
    startCamera();
    // After start-up the camera waits for a hardware trigger.
    ASSERT_TRUE(ktest::eventually([&] { return cam->get_waiting_for_trigger(); }));
    const uint32_t before = frame();
    post(command(77, VT_UI2, SNAP_ON_REQUEST));
    CMF_Command_VAR snap(1003);
    post(&snap);
    post(&snap);
    ktest::settle();
    EXPECT_EQ(frame(), before);
    device().triggerEdge(100);
    ASSERT_TRUE(ktest::eventually([&] { return frame() == before + 1 && !cam->isSnapArmed(); }));
    ktest::settle();
    EXPECT_EQ(frame(), before + 1);
}

TEST_F(CamTaskTest, TriggerModeChangeReArmsThePendingSnap)
{
    startCamera();
    ASSERT_TRUE(ktest::eventually([&] { return cam->get_waiting_for_trigger(); }));
    const uint32_t before = frame();
    post(command(76, VT_UI2, TRIGGER_IMMEDIATE));
    EXPECT_TRUE(ktest::eventually([&] { return frame() > before; }));
}

TEST_F(CamTaskTest, FlushReleasesATriggerWaiterWithoutAnImage)
{
    startCamera();
    ASSERT_TRUE(ktest::eventually([&] { return cam->get_waiting_for_trigger(); }));
    const uint32_t before = frame();
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        cam->waitForImage();
        released = true;
    });
    ktest::settle();
    EXPECT_FALSE(released);
    post(new CMF_Command_VAR(61));
    EXPECT_TRUE(ktest::eventually([&] { return released.load(); }));
    waiter.join();
    EXPECT_EQ(frame(), before);
    EXPECT_FALSE(cam->get_waiting_for_trigger());
}

TEST_F(CamTaskTest, GainDuringACaptureIsAppliedAtIdleAndOnlyTheLatest)
{
    startCamera();
    snapOnRequest();
    // A capture that lasts until the test lets it end.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    device().setCaptureHandler(camtask_support::heldCapture(release));
    CMF_Command_VAR snap(1003);
    post(&snap);
    ASSERT_TRUE(ktest::eventually([&] { return cam->isCapturing(); }));
    post(command(1007, VT_UI4, 40));
    post(command(1007, VT_UI4, 50));
    ktest::settle();
    EXPECT_EQ(hal->getImager()->getGain(), 30u);
    *release = true;
    ASSERT_TRUE(ktest::eventually([&] { return hal->getImager()->getGain() == 50u; }));
    device().setCaptureHandler(nullptr);
    sensorhw::ImagerHead::instance().install();
    // The next image reports the gain it was taken with.
    EXPECT_FALSE(cam->snapAndWait(&snap));
    int32_t gain = 0;
    cam->get_gain(gain);
    EXPECT_EQ(gain, 50);
}

TEST_F(CamTaskTest, AcquisitionTimeOutEndsTheCycleAsFailed)
{
    startCamera();
    snapOnRequest();
    // A capture that ends only when the test lets it, after the time-out.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    device().setCaptureHandler(camtask_support::heldCapture(release));
    const uint32_t before = frame();
    const int32_t errors = systemErrorCount();
    CMF_Command_VAR snap(1003);
    post(&snap);
    ASSERT_TRUE(ktest::eventually([&] { return cam->isCapturing(); }));
    // The capture armed the five-second time-out; the test lets it expire
    // through the queue at once instead.
    sync();
    {
        MutexHold timers(Stq::m_sync_stq_singleton);
        const uint16_t armed = Stq::mInstance_->camTaskTimeoutHandle();
        ASSERT_NE(armed, 0u);
        EXPECT_GE(Stq::mInstance_->slot(armed).expiry - cam->get_trigger_timestamp(),
                  5000u * SystemTimer::COUNTS_PER_MILLISECOND);
    }
    uint16_t soon[2] = {1090, 1};
    CMF_Variant value;
    value.tag = VT_ARRAY_UI2;
    value.count = 2;
    value.value.u16s = soon;
    CMF_Command_VAR cancel(73);
    CMF_Command_VAR expireNow(72, value);
    Stq::mInstance_->putQueue(&cancel);
    Stq::mInstance_->putQueue(&expireNow);
    ASSERT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed(); }));
    cam->waitForImage();
    EXPECT_TRUE(cam->get_acquisition_failed());
    int32_t gain = -1;
    int32_t exposure = -1;
    cam->get_gain(gain);
    cam->get_exposure_time(exposure);
    EXPECT_EQ(gain, 0);
    EXPECT_EQ(exposure, 0);
    EXPECT_EQ(frame(), before);
    EXPECT_GT(systemErrorCount(), errors);
    // The camera goes on with the next snap once the imager is free again.
    *release = true;
    ASSERT_TRUE(ktest::eventually([] { return (device().interruptPending() & 1u) != 0; }));
    sensorhw::ImagerHead::instance().install();
    EXPECT_FALSE(cam->snapAndWait(&snap));
    EXPECT_EQ(frame(), before + 1);
}

// The fault: the trigger task's notice of a capture (41) that came after the
// capture end armed the five-second time-out again, and nothing cancelled
// it: it then failed whatever cycle was running.
TEST_F(CamTaskTest, ACaptureNoticeAfterTheCaptureEndArmsNoTimeOut)
{
    startCamera();
    armForHardwareTrigger();
    const uint32_t before = frame();
    {
        // The trigger task sends its notice only after this is given back.
        MutexHold late(TriggerState::triggerState_sem);
        device().triggerEdge(100);
        ASSERT_TRUE(ktest::eventually([&] { return frame() == before + 1; }));
    }
    ASSERT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed(); }));
    EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
    sync();
    EXPECT_EQ(acquisitionTimeOutHandle(), 0u);
    EXPECT_FALSE(cam->get_acquisition_failed());
}

// The notice of a capture that has not ended yet arms the time-out, and the
// capture end cancels it.
TEST_F(CamTaskTest, ACaptureNoticeBeforeTheCaptureEndArmsTheTimeOutUntilTheEnd)
{
    startCamera();
    armForHardwareTrigger();
    const auto release = std::make_shared<std::atomic<bool>>(false);
    device().setCaptureHandler(camtask_support::heldCapture(release));
    device().triggerEdge(100);
    EXPECT_TRUE(ktest::eventually([] { return acquisitionTimeOutHandle() != 0; }));
    *release = true;
    ASSERT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed(); }));
    sensorhw::ImagerHead::instance().install();
    EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
    sync();
    EXPECT_EQ(acquisitionTimeOutHandle(), 0u);
    EXPECT_FALSE(cam->get_acquisition_failed());
}

// Each trigger the camera missed, refused at once (91) or found unwanted
// after its delay (42), is reported to the inspection manager as 62.
TEST_F(CamTaskTest, MissedTriggersAreReportedToTheInspectionManager)
{
    startCamera();
    for (CMF_Command_VAR* notice : {&TriggerTask::mg_trigger_ignored, &TriggerTask::mg_trigger_error}) {
        SCOPED_TRACE(notice->messageType);
        const size_t before = inspMgr->count(62);
        ASSERT_EQ(cam->putQueue(notice), 0);
        EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
        EXPECT_EQ(inspMgr->count(62), before + 1);
    }
}

TEST_F(CamTaskTest, UnknownIdAndKillAreReportedAndTheLoopGoesOn)
{
    startCamera();
    snapOnRequest();
    const int32_t errors = systemErrorCount();
    // Posted directly: it lives on the stack, and post() deletes what the queue refuses.
    CMF_Command_VAR unknown(4242);
    ASSERT_EQ(cam->putQueue(&unknown), 0);
    post(new CMF_Command_VAR(1072));
    CMF_Command_VAR snap(1003);
    EXPECT_FALSE(cam->snapAndWait(&snap));
    EXPECT_EQ(systemErrorCount(), errors + 1);
}

TEST_F(CamTaskTest, PlaybackImageWrittenInEndsTheCycle)
{
    startCamera();
    snapOnRequest();
    post(command(76, VT_UI2, TRIGGER_BITMAP_SOURCE));
    ASSERT_TRUE(ktest::eventually([&] { return cam->Get_BMP_Mode() == 1; }));
    const uint32_t before = frame();
    CMF_Command_VAR snap(1003);
    post(&snap);
    ASSERT_TRUE(ktest::eventually([&] { return cam->isSnapArmed(); }));
    // The playback task writes the image in and ends the cycle.
    const camhal_support::TestPicture picture = camhal_support::makePicture(640, 480, true, 3);
    const std::vector<uint8_t> grey = camtask_support::greyOf(picture);
    EXPECT_FALSE(cam->putImage(reinterpret_cast<const char*>(grey.data()), 640, 480));
    CMF_Command_VAR cycleEnd(51);
    post(&cycleEnd);
    cam->waitForImage();
    ASSERT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed(); }));
    EXPECT_EQ(frame(), before + 1);
    EXPECT_FALSE(cam->get_acquisition_failed());
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(level0(width, height), grey);
}

// The fault: a decimation time-out left a decimation on request pending, so
// every later snap re-posted itself for ever and no image came again.
TEST_F(CamTaskTest, DecimationTimeOutEndsTheCycleAndLaterSnapsWork)
{
    // The facade again, now with the engine's assists.
    delete hal;
    device().setHardwareAssists(true);
    CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
    ASSERT_TRUE(hal->isHwDecimationAvailable());
    startCamera();
    snapOnRequest();
    post(command(82, VT_UI2, 2));
    post(command(85, VT_UI2, 1));
    CMF_Command_VAR snap(1003);
    ASSERT_FALSE(cam->snapAndWait(&snap));

    // The capture ends; the engine then never reports the decimation done.
    // Only the camera task's decimation time-out ends this cycle, so the test
    // waits for it with a bound, not through snapAndWait.
    const int32_t errors = systemErrorCount();
    device().setCaptureHandler([](const sensorhw::CaptureRequest&) -> std::optional<uint32_t> {
        device().setEngineStalled(true);
        return 100;
    });
    const uint32_t stalledFrame = frame();
    bool ended = false;
    {
        ConsoleCapture quiet;
        post(&snap);
        ended = ktest::eventually([&] { return frame() == stalledFrame + 1 && !cam->isSnapArmed(); });
        if (!ended) {
            // The engine reports the level after all, so that the cycle ends and the test can.
            device().setEngineStalled(false);
            device().raiseInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
            ktest::eventually([&] { return !cam->isSnapArmed(); });
        }
    }
    ASSERT_TRUE(ended) << "no decimation time-out ended the cycle";
    EXPECT_TRUE(cam->get_acquisition_failed());
    EXPECT_FALSE(cam->isDecimationOnRequest());
    EXPECT_GT(systemErrorCount(), errors);

    device().setEngineStalled(false);
    sensorhw::ImagerHead::instance().install();
    const uint32_t before = frame();
    post(&snap);
    ASSERT_TRUE(ktest::eventually([&] { return frame() == before + 1 && !cam->isSnapArmed(); }));
    EXPECT_FALSE(cam->get_acquisition_failed());
}

// The fault: the pyramid and the active image manager read the frame number
// under the camera task's lock, the opposite order to the camera task's own.
TEST_F(CamTaskTest, FrameNumberIsReadWithoutTheCameraLock)
{
    addImage("a.bmp", camhal_support::makePicture(640, 480, true, 5));
    startCamera();
    snapOnRequest();
    CMF_Command_VAR snap(1003);
    ASSERT_FALSE(cam->snapAndWait(&snap));
    const uint32_t expected = frame();
    semTake(CamTask::m_sync_camtask_singleton, WAIT_FOREVER);
    std::atomic<bool> done{false};
    std::atomic<int32_t> seen{-1};
    std::thread reader([&] {
        seen = currentFrameNumber();
        ActiveImageManager::getInstance()->getGrayImage();
        done = true;
    });
    const bool finished = ktest::eventually([&] { return done.load(); });
    semGive(CamTask::m_sync_camtask_singleton);
    reader.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen.load(), static_cast<int32_t>(expected));
}

TEST_F(CamTaskTest, FinishDecimationSetsTheImageLevelEvenWhenComplete)
{
    addImage("a.bmp", camhal_support::makePicture(640, 480, true, 9));
    startCamera();
    snapOnRequest();
    CMF_Command_VAR snap(1003);
    ASSERT_FALSE(cam->snapAndWait(&snap));
    cam->set_decimation_level(2);
    cam->finish_decimation(-1);
    uint16_t level = 0;
    cam->get_decimation_level(level);
    EXPECT_EQ(level, 2);
    EXPECT_GE(Decimator::getNativeInstance()->getHighestCurrentLevel(), 2u);
    cam->set_decimation_level(1);
    cam->finish_decimation(-1);
    cam->get_decimation_level(level);
    EXPECT_EQ(level, 1);
}

TEST_F(CamTaskTest, WhiteBalanceRefusesValuesAbove255OnAColourImager)
{
    delete hal;
    CamHal::mInstance_ = bringUp(MICRON_CMOS_752_480_COLOR_IMAGER);
    startCamera();
    const uint32_t good[3] = {100, 120, 140};
    cam->SetWhiteBalanceValues(good);
    EXPECT_EQ(cam->GetWhiteBalanceValues()->referenceColor.blue, 140);
    const uint32_t bad[3] = {10, 256, 20};
    ConsoleCapture console;
    cam->SetWhiteBalanceValues(bad);
    EXPECT_NE(console.text().find("Invalid values recevied (10 256 20)"), std::string::npos);
    EXPECT_EQ(cam->GetWhiteBalanceValues()->referenceColor.red, 100);
}

TEST_F(CamTaskTest, FailHoldFreezesOnlyAboveThirtyMilliseconds)
{
    startCamera();
    cam->SetFailHoldTime(30);
    cam->HandleInspectionStatusReport(0);
    EXPECT_FALSE(cam->GetFailHoldActive());
    cam->SetFailHoldTime(31);
    cam->HandleInspectionStatusReport(0);
    EXPECT_TRUE(cam->GetFailHoldActive());
    // The timer queue answers 1304 after the hold time.
    EXPECT_TRUE(ktest::eventually([&] { return !cam->GetFailHoldActive(); }));
}

}  // namespace cam_task_test

}  // namespace lmsx::test
