// The camera command through the real interpreter, over the camera task
// running on the simulated device: the iteration start (snap, wait,
// notices, start time), the settings, simulated images, and bad values.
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

// The start is the trigger's moment: the system stamp minus the time since
// the trigger, borrowing from the upper word when the lower word is below
// that time (it wrapped since the trigger).
TEST(CameraStartStamp, IsNowMinusTheTimeSinceTheTrigger)
{
    struct Case {
        uint64_t now;
        uint32_t sinceTrigger;
    };
    const Case cases[] = {
        {(uint64_t{7} << 32) + 5000, 1000},         // no wrap
        {(uint64_t{7} << 32) + 1000, 33333},        // the lower word wrapped
        {(uint64_t{7} << 32), 1},                   // wrapped at its very start
        {(uint64_t{1} << 32) + 10, 0xFFFFFFF0u},    // almost a whole lower word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        const TY_TIMESTAMP now{static_cast<uint32_t>(c.now >> 32), static_cast<uint32_t>(c.now)};
        EXPECT_EQ(stampValue(CameraShim::stampBefore(now, c.sinceTrigger)), c.now - c.sinceTrigger);
    }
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
    // The run goes on in this task; the others act once it waits for its step.
    const int script = taskIdSelf();
    const auto waitsForItsStep = [&] { return ktest::pendedOn(script, manager->m_single_step_sem); };
    std::thread stepper([&] {
        ASSERT_TRUE(ktest::eventually(waitsForItsStep));
        EXPECT_EQ(frame(), before) << "the run snapped before its step";
        semGive(manager->m_single_step_sem);
    });
    EXPECT_EQ(evalOk("cam"), "1");
    stepper.join();
    const uint32_t stepped = frame();
    EXPECT_GT(stepped, before);

    std::thread stopper([&] {
        ASSERT_TRUE(ktest::eventually(waitsForItsStep));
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
        // Not a list: the largest.
        {"camera cam {param_adj_fov_region \\{}", nullptr, "{rectangle 0 0 639 479} "},
        // The key ignores a value: only the list sets the field of view.
        {"camera cam {param_gain 0}", "cam param_adj_fov_region {RECTANGLE 0 0 319 239 0 0 0}",
         "{rectangle 0 0 639 479} "},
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
        eval("cleanup");
    }
}

// Values are read as atoi reads them; a list that is not three values of
// 0..255 is refused on the console, changes nothing, and the camera is
// still created.
TEST_F(CameraRunTest, WhiteBalanceGoesToTheCameraFileAndBadValuesAreRefused)
{
    struct Case {
        const char* list;
        std::vector<uint32_t> stored;
        const char* console;  // part of the console text, or ""
    };
    const Case cases[] = {
        {"{200 100 50}", {200, 100, 50}, ""},
        {"{20x 10.5 abc}", {20, 10, 0}, ""},
        {"{1 2}", {20, 10, 0}, "Invalid White Balance Values in inspection TCL - 1 2"},
        {"{300 0 0}", {20, 10, 0}, "Invalid White Balance Values"},
        {"{-1 0 0}", {20, 10, 0}, "Invalid White Balance Values"},
        // The interpreter says why the text is no list.
        {"\\{", {20, 10, 0},
         "camera white balance has invalid values - unmatched open brace in list \n {"},
        {"{{1 2}x 3 4}", {20, 10, 0},
         "camera white balance has invalid values - list element in braces followed by \"x\" instead of space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ConsoleCapture console;
        EXPECT_EQ(evalOk(std::string("camera cam {param_white_balance_values ") + c.list + "}"), "cam");
        uint32_t values[3] = {};
        ASSERT_TRUE(LMSXFileIO::Instance()->GetWhiteBalanceValues(values));
        EXPECT_EQ((std::vector<uint32_t>{values[0], values[1], values[2]}), c.stored);
        EXPECT_NE(console.text().find(c.console), std::string::npos) << console.text();
        drainCamera();
        eval("cleanup");
    }
}

// Exposure and gain are read as atoi reads them, from the list and from
// the keys: stored inspections holding such values still load and run.
TEST_F(CameraRunTest, ExposureAndGainTakeWhatAtoiReads)
{
    running(true, true);
    struct Case {
        const char* create;
        const char* exposure;  // read back after the next image
        const char* gain;
    };
    const Case cases[] = {
        {"camera cam {param_exposure abc param_gain 1.5}", "0", "1"},
        {"camera cam {param_exposure { 1200ms} param_gain 7x}", "1200", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        EXPECT_EQ(evalOk(c.create), "cam");
        drainCamera();
        EXPECT_EQ(evalOk("cam"), "1");
        EXPECT_EQ(evalOk("cam param_exposure"), c.exposure);
        EXPECT_EQ(evalOk("cam param_gain"), c.gain);
        eval("cleanup");
    }
    evalOk("camera cam");
    EXPECT_EQ(evalOk("cam param_exposure 12x"), "12");
    EXPECT_EQ(evalOk("cam param_gain {}"), "0");
}

TEST_F(CameraRunTest, WrongCountsAreTclErrorsAndABadListStillCreatesTheCamera)
{
    evalOk("camera cam");
    for (const char* script : {"cam param_gain 1 2", "camera", "camera c5 {} extra"}) {
        expectError(script, "wrong # args");
    }
    EXPECT_EQ(evalOk("info commands c5"), "");
    // A list that is no array applies the largest field of view.
    EXPECT_EQ(evalOk("camera c3 {param_exposure}"), "c3");
    EXPECT_EQ(evalOk("info commands c3"), "c3");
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
