#pragma once
// Helpers of the camera task's tests: the timer queue, fast task and
// interrupt handlers of RunningQueueTest, then the trigger task and the
// camera task started as start-up starts them, on a data root of the test's
// own with the images it adds. Stopping puts the camera on snap-on-request,
// waits for the cycle to end and drops every acquisition singleton.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>

#include "acquisition/AutoExposure.h"
#include "acquisition/CamTask.h"
#include "acquisition/Focus.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/ImgMove.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerTask.h"
#include "acquisition/tests/AcquisitionTestSupport.h"
#include "acquisition/tests/TimerQueueTestSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"

namespace lmsx::test::camtask_support {

using timer_queue_support::RecorderTask;

// A new command with one scalar value (the camera task frees it).
inline CMF_Command_VAR* command(uint32_t id, uint16_t tag, uint32_t value)
{
    CMF_Variant variant;
    variant.tag = tag;
    if (tag == VT_UI2) {
        variant.value.u16 = static_cast<uint16_t>(value);
    } else if (tag == VT_UI1) {
        variant.value.u8 = static_cast<uint8_t>(value);
    } else {
        variant.value.u32 = value;
    }
    return new CMF_Command_VAR(id, variant);
}

// The camera task (which need not run) and every singleton it brings up.
inline void dropCameraSingletons()
{
    delete CamTask::m_instance_ptr;
    CamTask::m_instance_ptr = nullptr;
    delete TriggerTask::m_instance_ptr;
    TriggerTask::m_instance_ptr = nullptr;
    delete ImageBuffer::m_image_buffer_ptr;
    ImageBuffer::m_image_buffer_ptr = nullptr;
    delete AutoExposure::mInstance_;
    AutoExposure::mInstance_ = nullptr;
    delete Focus::mInstance_;
    Focus::mInstance_ = nullptr;
    delete ImgMove::mInstance_;
    ImgMove::mInstance_ = nullptr;
    acquisition_support::dropServices();
}

class CamTaskTest : public timer_queue_support::RunningQueueTest {
protected:
    void SetUp() override
    {
        RunningQueueTest::SetUp();
        inspMgr = std::make_unique<RecorderTask>(TASK_INSPMGR);
    }
    void TearDown() override
    {
        stopCamera();
        inspMgr.reset();
        RunningQueueTest::TearDown();
    }

    // Starts the trigger task and the camera task; the camera is then armed
    // for the hardware trigger with automatic snaps, as after start-up.
    void startCamera()
    {
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        cam = CamTask::Instance();
        ASSERT_TRUE(cam->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
    }

    void stopCamera()
    {
        if (cam != nullptr) {
            post(command(77, VT_UI2, SNAP_ON_REQUEST));
            post(command(76, VT_UI2, TRIGGER_IMMEDIATE));
            EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
            EXPECT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed() && !cam->isCapturing(); }));
            // Whatever the last cycle posted, then whatever the queue sends back.
            EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
            sync();
            EXPECT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
            cam = nullptr;
        }
        dropCameraSingletons();
    }

    void post(CMF_Command_VAR* message)
    {
        if (cam->putQueue(message) != 0) {
            message->getParam1().deleteArray();
            delete message;
            ADD_FAILURE() << "camera queue full";
        }
    }

    // Free run, one snap per request.
    void snapOnRequest()
    {
        post(command(77, VT_UI2, SNAP_ON_REQUEST));
        post(command(76, VT_UI2, TRIGGER_IMMEDIATE));
        ASSERT_TRUE(ktest::eventually([&] { return !cam->isSnapArmed(); }));
    }

    // Snap on request with one snap armed: the camera waits for a hardware trigger.
    void armForHardwareTrigger()
    {
        post(command(77, VT_UI2, SNAP_ON_REQUEST));
        // A fixed command stays its sender's: never deleted, even when refused.
        ASSERT_EQ(cam->putQueue(&snapRequest), 0) << "camera queue full";
        ASSERT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
        ASSERT_TRUE(cam->get_waiting_for_trigger());
    }

    // The timer queue's handle of the camera's acquisition time-out (0: none armed).
    static uint16_t acquisitionTimeOutHandle()
    {
        MutexHold timers(Stq::m_sync_stq_singleton);
        return Stq::mInstance_->camTaskTimeoutHandle();
    }

    uint32_t frame()
    {
        uint32_t number = 0;
        cam->get_frame_number_no_sem(number);
        return number;
    }

    // Level 0 of the current image, width x height bytes.
    std::vector<uint8_t> level0(uint32_t& width, uint32_t& height)
    {
        std::vector<uint8_t> image(1280 * 1024);
        hal->getFpgaImage(0, image.data(), width, height);
        image.resize(size_t{width} * height);
        return image;
    }

    CamTask* cam = nullptr;
    std::unique_ptr<RecorderTask> inspMgr;
    CMF_Command_VAR snapRequest{1003};
};

// A capture that ends (100 us later) only once `release` is set, or after the
// tests' patience. The flag is shared: the device may still run the capture
// after the test has ended.
inline sensorhw::CaptureHandler heldCapture(std::shared_ptr<std::atomic<bool>> release)
{
    return [release](const sensorhw::CaptureRequest&) -> std::optional<uint32_t> {
        ktest::eventually([&] { return release->load(); });
        return 100;
    };
}

// The grey values of a picture as the imager sees it at unit scale.
inline std::vector<uint8_t> greyOf(const camhal_support::TestPicture& picture)
{
    std::vector<uint8_t> grey(static_cast<size_t>(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            grey[static_cast<size_t>(y) * picture.width + x] = picture.channel(x, y, 0);
        }
    }
    return grey;
}

}  // namespace lmsx::test::camtask_support
