// The camera command through the real interpreter, over the camera task
// running on the simulated device: the iteration start (snap, wait,
// notices, start time), the settings, simulated images, and refusals.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bindings/CameraShim.h"
#include "bindings/tests/CameraScriptFixture.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::camera_script {
namespace {

using camhal_support::makePicture;
using camhal_support::TestPicture;
using camhal_support::writeBmp;
using camtask_support::command;
using camtask_support::greyOf;

uint64_t stampValue(const TY_TIMESTAMP& stamp) { return (uint64_t{stamp.upper} << 32) | stamp.lower; }

uint64_t systemNow()
{
    TY_TIMESTAMP now{};
    SystemUptime::Instance()->get_system_timestamp(now);
    return stampValue(now);
}

// Writes a BMP at a sensor name.
void putBmp(const std::string& name, const TestPicture& picture)
{
    const std::string path = volumeResolve(name.c_str()).value();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeBmp(path, picture);
}

using CameraRunTest = CameraScriptTest;

TEST_F(CameraRunTest, EachRunSnapsAWaitedImageNotifiesAndStampsTheStart)
{
    running(true, true);
    evalOk("camera cam");
    const uint32_t before = frame();
    const uint64_t earliest = systemNow();
    EXPECT_EQ(evalOk("cam"), "1");
    const uint64_t latest = systemNow();
    EXPECT_GT(frame(), before) << "the run returned before its image";
    const uint64_t start = stampValue(CameraShim::getStartTime());
    EXPECT_GE(start, earliest);
    EXPECT_LE(start, latest);

    const uint32_t second = frame();
    EXPECT_EQ(evalOk("cam"), "1");
    EXPECT_GT(frame(), second);
    EXPECT_EQ(rcmd->ids(), (std::vector<uint32_t>{1333, 1340, 1334, 1331, 1334}));
    EXPECT_TRUE(toolsMayRun());
}

TEST_F(CameraRunTest, RunWithoutToolsTakesNoImageAndAnswersTheContinueFlag)
{
    evalOk("camera cam");
    const uint32_t before = frame();
    running(false, true);
    EXPECT_EQ(evalOk("cam"), "1");
    running(false, false);
    EXPECT_EQ(evalOk("cam"), "0");
    drainCamera();
    EXPECT_EQ(frame(), before);
    EXPECT_TRUE(rcmd->ids().empty());
}

TEST_F(CameraRunTest, ARunThatFindsTheInspectionStoppingEndsItThroughTheInspectionManager)
{
    evalOk("camera cam; inspmgr theinspmgr");
    running(true, false);
    EXPECT_EQ(evalOk("cam"), "0");
    // The inspection manager command's end of the inspection: no tools run.
    EXPECT_FALSE(toolsMayRun());
}

TEST_F(CameraRunTest, StopWhileTheSnapWaitsForATriggerEndsTheRun)
{
    post(command(76, VT_UI2, TRIGGER_TRIGGERED));
    drainCamera();
    running(true, true);
    evalOk("camera cam");
    // The manager's stop, once the camera waits for the trigger.
    std::thread stopper([this] {
        ASSERT_TRUE(ktest::eventually([&] { return cam->get_waiting_for_trigger(); }));
        manager->stop_inspection();
        cam->putQueue(new CMF_Command_VAR(61));
    });
    EXPECT_EQ(evalOk("cam"), "0");
    stopper.join();
    EXPECT_FALSE(toolsMayRun());
    EXPECT_FALSE(goesOn());
}

TEST_F(CameraRunTest, SingleStepWaitsForTheStepAndAStopMeanwhileTakesNoImage)
{
    evalOk("camera cam");
    running(true, true);
    {
        MutexHold hold(manager->taskMutex());
        manager->m_iteration_mode = MANUAL_ITERATION_MODE;
    }
    const uint32_t before = frame();
    std::thread stepper([&] {
        ktest::settle();
        EXPECT_EQ(frame(), before) << "the run snapped before its step";
        semGive(manager->m_single_step_sem);
    });
    EXPECT_EQ(evalOk("cam"), "1");
    stepper.join();
    const uint32_t stepped = frame();
    EXPECT_GT(stepped, before);

    std::thread stopper([&] {
        ktest::settle();
        manager->stop_inspection();
    });
    EXPECT_EQ(evalOk("cam"), "0");
    stopper.join();
    drainCamera();
    EXPECT_EQ(frame(), stepped);
}

TEST_F(CameraRunTest, NoSnapStartsAnIterationWithoutAnImage)
{
    evalOk("camera cam");
    running(true, true);
    const uint32_t before = frame();
    const uint64_t earliest = systemNow();
    EXPECT_EQ(evalOk("cam no_snap"), "1");
    EXPECT_GE(stampValue(CameraShim::getStartTime()), earliest);
    running(false, true);
    EXPECT_EQ(evalOk("cam no_snap"), "0");
    drainCamera();
    EXPECT_EQ(frame(), before);
}

TEST_F(CameraRunTest, ExposureAndGainAreSentAndReadBackAfterTheNextImage)
{
    running(true, true);
    evalOk("camera cam {param_exposure 1500 param_gain 3}");
    EXPECT_EQ(evalOk("cam"), "1");
    EXPECT_EQ(evalOk("cam param_exposure"), "1500");
    EXPECT_EQ(evalOk("cam param_gain"), "3");
    // A set answers the value sent, before the camera has it.
    EXPECT_EQ(evalOk("cam param_exposure 2500"), "2500");
    EXPECT_EQ(evalOk("cam param_gain 5"), "5");
    drainCamera();
    EXPECT_EQ(evalOk("cam"), "1");
    EXPECT_EQ(evalOk("cam param_exposure"), "2500");
    EXPECT_EQ(evalOk("cam param_gain"), "5");
}

TEST_F(CameraRunTest, FieldOfViewFromTheListTheKeyOrTheLargest)
{
    struct Case {
        const char* create;  // the camera's creation line
        const char* set;     // an instance call after it, or null
        const char* expected;
    };
    const Case cases[] = {
        {"camera cam {param_adj_fov_region {rectangle 0 0 319 239 0.00 0.00 0.00}}", nullptr,
         "{rectangle 0 0 319 239} "},
        // No key: the largest field of view.
        {"camera cam {param_gain 0}", nullptr, "{rectangle 0 0 639 479} "},
        // Not a rectangle: the largest.
        {"camera cam {param_adj_fov_region {circle 10 10 50 50 0 0 0}}", nullptr, "{rectangle 0 0 639 479} "},
        // The key takes a value as the list does.
        {"camera cam {param_gain 0}", "cam param_adj_fov_region {RECTANGLE 0 0 319 239 0 0 0}",
         "{rectangle 0 0 319 239} "},
    };
    running(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        evalOk(c.create);
        if (c.set != nullptr) {
            evalOk(c.set);
        }
        drainCamera();
        EXPECT_EQ(evalOk("cam"), "1");
        EXPECT_EQ(evalOk("cam param_adj_fov_region"), c.expected);
        evalOk("cleanup");
    }
}

TEST_F(CameraRunTest, WhiteBalanceGoesToTheCameraFileAndBadValuesAreRefused)
{
    uint32_t values[3] = {};
    evalOk("camera cam {param_white_balance_values {200 100 50}}");
    ASSERT_TRUE(LMSXFileIO::Instance()->GetWhiteBalanceValues(values));
    EXPECT_EQ((std::vector<uint32_t>{values[0], values[1], values[2]}), (std::vector<uint32_t>{200, 100, 50}));

    ConsoleCapture console;
    for (const char* bad : {"{1 2}", "{300 0 0}", "{-1 0 0}", "{a b c}", "\\{"}) {
        expectError(std::string("camera bad {param_white_balance_values ") + bad + "}", "param_white_balance_values");
        EXPECT_EQ(evalOk("info commands bad"), "");
    }
    ASSERT_TRUE(LMSXFileIO::Instance()->GetWhiteBalanceValues(values));
    EXPECT_EQ((std::vector<uint32_t>{values[0], values[1], values[2]}), (std::vector<uint32_t>{200, 100, 50}));
}

TEST_F(CameraRunTest, WrongCountsAndBadValuesAreTclErrors)
{
    evalOk("camera cam");
    struct Case {
        const char* script;
        const char* message;  // part of the error text
    };
    const Case cases[] = {
        {"camera c1 {param_exposure abc}", "bad param_exposure \"abc\""},
        {"camera c2 {param_gain 1.5}", "bad param_gain \"1.5\""},
        {"camera c3 {param_exposure}", "list must have an even number"},
        {"camera c4 {param_adj_fov_region \\{}", "bad param_adj_fov_region"},
        {"cam param_exposure 12x", "bad param_exposure \"12x\""},
        {"cam param_gain {}", "bad param_gain"},
        {"cam param_adj_fov_region \\{", "bad param_adj_fov_region"},
        {"cam param_gain 1 2", "wrong # args"},
        {"camera", "wrong # args"},
        {"camera c5 {} extra", "wrong # args"},
    };
    for (const Case& c : cases) {
        expectError(c.script, c.message);
    }
    EXPECT_EQ(evalOk("info commands {c[1-5]}"), "");
    // The instance still works after its refusals.
    EXPECT_EQ(evalOk("cam param_gain 2"), "2");
    EXPECT_EQ(evalOk("cam unknown_key"), "");
}

TEST_F(CameraRunTest, SimsnapPutsOneImageOrANumberedSeriesOverTheSnap)
{
    const TestPicture one = makePicture(640, 480, true, 31);
    const TestPicture two = makePicture(640, 480, true, 32);
    const TestPicture three = makePicture(640, 480, true, 33);
    putBmp("/Tffs0/Single/one.bmp", three);
    putBmp("/Tffs0/Series/1.bmp", one);
    putBmp("/Tffs0/Series/2.bmp", two);
    running(true, true);
    evalOk("camera cam");
    uint32_t width = 0;
    uint32_t height = 0;

    EXPECT_EQ(evalOk("cam simsnap /Tffs0/Single/one.bmp"), "1");
    EXPECT_EQ(level0(width, height), greyOf(three));
    // The series wraps back to 1 when the next number is missing.
    for (const TestPicture* expected : {&one, &two, &one}) {
        EXPECT_EQ(evalOk("cam simsnap /Tffs0/Series"), "1");
        EXPECT_EQ(level0(width, height), greyOf(*expected));
    }
    EXPECT_TRUE(goesOn());
}

TEST_F(CameraRunTest, SimsnapOfAMissingSeriesStopsTheInspection)
{
    running(true, true);
    evalOk("camera cam");
    ConsoleCapture console;
    EXPECT_EQ(evalOk("cam simsnap /Tffs0/NoSuchFolder"), "0");
    EXPECT_NE(console.text().find("could not be found, stopping inspection"), std::string::npos) << console.text();
    EXPECT_FALSE(goesOn());
    EXPECT_FALSE(toolsMayRun());
    EXPECT_EQ(evalOk("cam simsnap " + std::string(250, 'x')), "0");
}

}  // namespace
}  // namespace lmsx::test::camera_script
