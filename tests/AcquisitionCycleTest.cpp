// Acquisition end to end: the simulated device, the facade, the timer
// queue, the fast task, the interrupt handlers, the trigger task and the
// camera task as start-up brings them up, on a data root with image files of
// the test's own. A software snap and a trigger edge each give one frame
// whose level 0 is the file; free run keeps acquiring; the idle task's
// brightness search settles on a static image through the device's
// photometry.
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/AutoExposure.h"
#include "acquisition/IdleCalc.h"
#include "acquisition/SysStat.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::acquisition_cycle_test {

using test::camhal_support::makePicture;
using test::camhal_support::TestPicture;
using test::camhal_support::uniformPicture;
using test::camtask_support::command;
using test::camtask_support::greyOf;
using test::device;

class AcquisitionCycleTest : public test::camtask_support::CamTaskTest {
protected:
    // The frames pass the imager unchanged at gain 0 and the reference exposure.
    void unitPhotometry()
    {
        post(command(1007, VT_UI4, 0));
        post(command(81, VT_UI4, sensorhw::ImagerHead::kReferenceExposureUs));
    }
};

TEST_F(AcquisitionCycleTest, SnapAndTriggerEdgeEachGiveOneFrameOfTheFile)
{
    const TestPicture first = makePicture(640, 480, true, 11);
    const TestPicture second = makePicture(640, 480, true, 12);
    addImage("a.bmp", first);
    addImage("b.bmp", second);
    startCamera();
    unitPhotometry();
    snapOnRequest();

    const uint32_t before = frame();
    CMF_Command_VAR snap(1003);
    ASSERT_FALSE(cam->snapAndWait(&snap));
    EXPECT_EQ(frame(), before + 1);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(level0(width, height), greyOf(first));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);

    // Armed for the hardware trigger: nothing comes until the edge.
    post(command(76, VT_UI2, TRIGGER_TRIGGERED));
    post(&snap);
    ASSERT_TRUE(ktest::eventually([&] { return cam->get_waiting_for_trigger(); }));
    ktest::settle();
    EXPECT_EQ(frame(), before + 1);
    device().triggerEdge(200);
    cam->waitForImage();
    ASSERT_TRUE(ktest::eventually([&] { return frame() == before + 2 && !cam->isSnapArmed(); }));
    EXPECT_FALSE(cam->get_acquisition_failed());
    EXPECT_EQ(level0(width, height), greyOf(second));
    ktest::settle();
    EXPECT_EQ(frame(), before + 2);
}

TEST_F(AcquisitionCycleTest, FreeRunKeepsAcquiring)
{
    addImage("a.bmp", makePicture(640, 480, true, 21));
    startCamera();
    post(command(76, VT_UI2, TRIGGER_IMMEDIATE));
    post(command(77, VT_UI2, SNAP_AUTOMATIC));
    const uint32_t start = frame();
    EXPECT_TRUE(ktest::eventually([&] { return frame() >= start + 10; }));
    EXPECT_FALSE(cam->get_acquisition_failed());
}

TEST_F(AcquisitionCycleTest, BrightnessSearchConvergesOnAStaticImage)
{
    // A dim scene: a gradient whose brightest part needs more light than the start gives.
    TestPicture scene = uniformPicture(640, 480, 0);
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            const auto value = static_cast<uint8_t>(x * 60 / 640);
            for (int c = 0; c < 3; ++c) {
                scene.rgb[(static_cast<size_t>(y) * 640 + x) * 3 + c] = value;
            }
        }
    }
    addImage("scene.bmp", scene);
    startCamera();
    snapOnRequest();
    auto idle = std::make_unique<IdleCalc>();
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    ASSERT_TRUE(idle->Initialize(startup));
    ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
    semDelete(startup);

    SysStat* status = SysStat::Instance();
    CameraFileIO::m_system_init_complete_flag2 = 0;
    ASSERT_EQ(idle->putQueue(new CMF_Command_VAR(1011)), 0);
    // The search ends by marking the start-up settings complete.
    ASSERT_TRUE(ktest::eventually([] { return CameraFileIO::m_system_init_complete_flag2 == 1; }));
    EXPECT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    EXPECT_EQ(status->GetAutoExpState(), AutoExposure::AE_DONE);
    EXPECT_EQ(status->GetCurrentIdleCalc(), IdleCalc::kCalcNone);
    // What was found is stored in the camera file.
    char gain = 0;
    unsigned int exposure = 0;
    AutoExposure::Instance()->get_gain_and_exp(gain, exposure);
    int32_t stored = 0;
    LMSXFileIO::Instance()->get_current_exposure(stored);
    EXPECT_EQ(stored, static_cast<int32_t>(exposure));
    idle.reset();
}

}  // namespace lmsx::acquisition_cycle_test
