// The idle calculation task over a running camera task on the simulated
// device: the white balance, a cancelled brightness search, and the
// housekeeping and refused messages.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/IdleCalc.h"
#include "acquisition/SysStat.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx::test {

namespace idle_calc_test {

using camhal_support::uniformPicture;
using camtask_support::command;

class IdleCalcTest : public camtask_support::CamTaskTest {
protected:
    void TearDown() override
    {
        if (idle) {
            EXPECT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
            idle.reset();
        }
        CamTaskTest::TearDown();
    }

    void startIdleCalc()
    {
        idle = std::make_unique<IdleCalc>();
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        ASSERT_TRUE(idle->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
    }

    // Posts a run and waits until it has ended (it marks the start-up settings complete).
    void run(CMF_Command_VAR* message)
    {
        CameraFileIO::m_system_init_complete_flag2 = 0;
        ASSERT_EQ(idle->putQueue(message), 0);
        ASSERT_TRUE(ktest::eventually([] { return CameraFileIO::m_system_init_complete_flag2 == 1; }));
        ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    }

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
                variant.value.u16s[i] = static_cast<uint16_t>(values[i]);
            }
        }
        return new CMF_Command_VAR(id, variant);
    }

    std::unique_ptr<IdleCalc> idle;
};

TEST_F(IdleCalcTest, WhiteBalanceFindsTheExposureAndSendsTheMeans)
{
    delete hal;
    CamHal::mInstance_ = bringUp(MICRON_CMOS_752_480_COLOR_IMAGER);
    addImage("grey.bmp", uniformPicture(752, 480, 40));
    startCamera();
    snapOnRequest();
    startIdleCalc();
    run(rectangleMessage(1284, VT_ARRAY_UI4, {100, 100, 199, 199}));
    SysStat* status = SysStat::Instance();
    EXPECT_EQ(status->GetAutoExpState(), AutoExposure::AE_DONE);
    // The means of the neutral scene, near green 128, go to the camera file and the camera.
    uint32_t stored[3] = {0, 0, 0};
    LMSXFileIO::Instance()->GetWhiteBalanceValues(stored);
    EXPECT_NEAR(stored[1], 128u, 32u);
    EXPECT_EQ(stored[0], stored[1]);
    EXPECT_EQ(stored[2], stored[1]);
    EXPECT_TRUE(ktest::eventually([&] {
        const RGBPixel reference = cam->GetWhiteBalanceValues()->referenceColor;
        return reference.red == stored[0] && reference.green == stored[1] && reference.blue == stored[2];
    }));
    // The camera's snap mode is restored.
    TY_SNAP_MODE mode = SNAP_AUTOMATIC;
    cam->get_snap_mode(mode);
    EXPECT_EQ(mode, SNAP_ON_REQUEST);
}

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

TEST_F(IdleCalcTest, WhiteBalanceRectanglesOutsideTheImageAreRefused)
{
    startCamera();
    snapOnRequest();
    ConsoleCapture console;
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    const int32_t state = status->GetAutoExpState();
    const uint32_t before = frame();
    // Left, top, right, bottom against the 640 x 480 field of view.
    const struct {
        const char* name;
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
        ASSERT_EQ(idle->putQueue(rectangleMessage(1284, VT_ARRAY_UI4, c.rect)), 0);
        ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
        EXPECT_EQ(status->GetAutoExpState(), state);
        EXPECT_EQ(status->GetCurrentIdleCalc(), IdleCalc::kCalcNone);
        EXPECT_EQ(frame(), before);
    }
    EXPECT_NE(console.text().find("rectangle outside the image"), std::string::npos) << console.text();
}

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
        ConsoleCapture console;
        EXPECT_FALSE(idle->runWhiteBalance(rect));
        EXPECT_NE(console.text().find("Auto White Balance Failed"), std::string::npos) << console.text();
        EXPECT_LE(rect.right, 639);
        EXPECT_LE(rect.bottom, 479);
    }
    EXPECT_EQ(frame(), before);
}

TEST_F(IdleCalcTest, CancelledBrightnessSearchRestoresTheCamera)
{
    addImage("dim.bmp", uniformPicture(640, 480, 20));
    startCamera();
    post(command(76, VT_UI2, TRIGGER_IMMEDIATE));
    post(command(77, VT_UI2, SNAP_AUTOMATIC));
    startIdleCalc();
    SysStat* status = SysStat::Instance();
    CameraFileIO::m_system_init_complete_flag2 = 0;
    ASSERT_EQ(idle->putQueue(new CMF_Command_VAR(1011)), 0);
    ASSERT_TRUE(ktest::eventually([&] { return status->GetCurrentIdleCalc() == IdleCalc::kCalcBrightness; }));
    // The PC stops the run.
    status->SetCurrentIdleCalc(IdleCalc::kCalcNone);
    ASSERT_TRUE(ktest::eventually([] { return CameraFileIO::m_system_init_complete_flag2 == 1; }));
    ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    EXPECT_NE(status->GetAutoExpState(), AutoExposure::AE_DONE);
    TY_SNAP_MODE mode = SNAP_ON_REQUEST;
    bool processing = true;
    ASSERT_TRUE(ktest::eventually([&] {
        cam->get_snap_mode(mode);
        cam->get_proc_buffer_state(processing);
        return mode == SNAP_AUTOMATIC && !processing;
    }));
}

TEST_F(IdleCalcTest, HousekeepingAndUnknownMessages)
{
    startCamera();
    startIdleCalc();
    const std::string log = volumeResolve(SystemError::kLogFile).value();
    std::filesystem::remove(log);
    SystemError::Instance()->set_system_error(4);
    CMF_Command_VAR save(1175);
    ASSERT_EQ(idle->putQueue(&save), 0);
    EXPECT_TRUE(ktest::eventually([&] { return std::filesystem::exists(log); }));

    const int32_t errors = systemErrorCount();
    CMF_Command_VAR unknown(4711);
    ASSERT_EQ(idle->putQueue(&unknown), 0);
    ASSERT_TRUE(drained(idle.get(), new CMF_Command_VAR(1070)));
    EXPECT_EQ(systemErrorCount(), errors + 1);
}

}  // namespace idle_calc_test

}  // namespace lmsx::test
