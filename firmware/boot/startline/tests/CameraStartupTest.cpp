// Camera start-up: the factory white balance of the hardware configuration
// file, the full field of view kept across a Kestrel imager exchange, and the
// stored camera settings handed to the camera task (a camera task object
// that records what is posted to it, over the facade of the simulated
// device) with the stored camera mode restored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerTask.h"
#include "acquisition/tests/AcquisitionTestSupport.h"
#include "acquisition/tests/TimerQueueTestSupport.h"
#include "boot/modloader/INIFile.h"
#include "boot/startline/CameraStartup.h"
#include "boot/startline/Startup.h"
#include "boot/startline/tests/StartlineTestSupport.h"
#include "hal/tests/CamHalTestSupport.h"
#include "messaging/tests/PostedCommand.h"

namespace lmsx::camera_startup_test {

using test::hw;
using test::timer_queue_support::RecorderTask;

// The FPGA's white-balance switch in its first control register.
constexpr uint32_t kWhiteBalanceBit = 1u << 28;

// Feeds key-file text to GetFactoryDefaults, lets StoreFactoryDefaults write what it remembered,
// and reads the result back from the camera file object. The two calls share state that outlives a
// single read, so the order of reads within a test matters.
class FactoryDefaultsTest : public test::startline_support::StartlineTest {
protected:
    // StoreFactoryDefaults writes through this pointer. It is set again before each test, so a
    // test may leave it null.
    void SetUp() override { startline::config_file_ptr = LMSXFileIO::Instance(); }

    // The factory white balance the camera file holds after the start-up
    // read `value` (null: no entry) and stored what it found.
    std::vector<uint32_t> storedAfter(const char* value, std::string& console)
    {
        // Marker values put in the camera file before each read. If 1, 2, 3 come back, the store
        // wrote nothing; any other result came from the remembered values.
        const uint32_t before[3] = {1, 2, 3};
        startline::config_file_ptr->SetWhiteBalanceFactoryDefault(before);
        INIFile key;
        // The section and its hardware id are there in every case, so a null value means a missing
        // entry and not an empty file.
        key.AddEntry("SensorDescription", "Resource.HardwareID", "R8Type4");
        if (value != nullptr) {
            key.AddEntry("FactoryDefaults", "WhiteBalanceValues", value);
        }
        // Capturing starts after the markers are written and spans both calls, so an expected
        // empty text means that neither the read nor the store printed anything.
        ConsoleCapture capture;
        startline::GetFactoryDefaults(key);
        startline::StoreFactoryDefaults();
        console = capture.text();
        uint32_t after[3] = {};
        startline::config_file_ptr->GetWhiteBalanceFactoryDefault(after);
        return {after[0], after[1], after[2]};
    }
};

// Checks which texts count as three channel values from 0 to 255. A refused text must leave the
// markers in the camera file and print its exact message.
TEST_F(FactoryDefaultsTest, WhiteBalanceValuesAreThreeChannelValues)
{
    const std::vector<uint32_t> unchanged = {1, 2, 3};
    // 11 characters, 150 blanks and 2 more make 163. The first three values are good and a fourth
    // is tolerated elsewhere in the table, so the length alone can be the reason for refusing this
    // one.
    const std::string tooLong = "200,180,150" + std::string(150, ' ') + ",1";
    struct Case {
        std::string value;
        std::vector<uint32_t> stored;
        const char* console;
    };
    // A fourth value is ignored, blanks around a number are accepted, and a field without digits
    // reads as 0 ("x,1,2" gives 0, 1, 2). Too few values, 256, a negative value and an empty field
    // each refuse the whole line: no channel is stored on its own.
    const Case cases[] = {
        {"200,180,150", {200, 180, 150}, ""},
        {"200,180,150,99", {200, 180, 150}, ""},
        {"0, 255 ,7", {0, 255, 7}, ""},
        {"x,1,2", {0, 1, 2}, ""},
        {"200,180", unchanged,
         "Error processing factorydefaults section of hwconfig.key - invalid value(s): 200,180 \n"},
        {"200,180,256", unchanged,
         "Error processing factorydefaults section of hwconfig.key - invalid value(s): 200,180,256 \n"},
        {"-1,180,150", unchanged,
         "Error processing factorydefaults section of hwconfig.key - invalid value(s): -1,180,150 \n"},
        {"200,,150", unchanged,
         "Error processing factorydefaults section of hwconfig.key - invalid value(s): 200,,150 \n"},
        {tooLong, unchanged, "Error processing factorydefaults section of hwconfig.key - invalid line length \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string console;
        EXPECT_EQ(storedAfter(c.value.c_str(), console), c.stored);
        EXPECT_EQ(console, c.console);
    }
}

// The remembered values survive a file without the entry, but not a file with a bad one. After
// "10,20,30" a missing entry stores 10, 20, 30 over the markers; after "10,20" the earlier values
// are forgotten, so the next missing entry leaves 1, 2, 3.
TEST_F(FactoryDefaultsTest, FileWithoutTheEntryKeepsWhatWasReadBefore)
{
    std::string console;
    ASSERT_EQ(storedAfter("10,20,30", console), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(storedAfter(nullptr, console), (std::vector<uint32_t>{10, 20, 30}));
    ASSERT_EQ(storedAfter("10,20", console), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(storedAfter(nullptr, console), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(FactoryDefaultsTest, StoringWithoutACameraFileSaysSo)
{
    startline::config_file_ptr = nullptr;
    ConsoleCapture console;
    startline::StoreFactoryDefaults();
    EXPECT_EQ(console.text(), "Console StoreFactoryDefaults() ERROR - NULL lmsx.cam ptr \n");
}

// The field of view is rewritten when it is the full field of the imager recorded before and the
// imager now has the other size. All other fields must come back as they went in.
TEST_F(FactoryDefaultsTest, FullFieldOfViewFollowsAKestrelImagerExchange)
{
    // The corners are inclusive, so a field 640 pixels wide ends at column 639.
    constexpr tagRECT k640{0, 0, 639, 479};
    constexpr tagRECT k752{0, 0, 751, 479};
    constexpr tagRECT kPart{0, 0, 319, 239};
    constexpr LMSX_IMAGER_TYPE kSony = Kestrel_640_480_CCD_SONY_IMAGER;
    constexpr LMSX_IMAGER_TYPE kMicron = Kestrel_MICRON_CMOS_752_480_IMAGER;
    struct Case {
        const char* name;
        LMSX_IMAGER_TYPE previous;
        tagRECT fov;
        LMSX_IMAGER_TYPE now;
        tagRECT expected;
    };
    // With no imager recorded, a 640 field on the Micron grows to 752, but a 752 field on the Sony
    // is left alone. The rule holds for the two grey Kestrel types: a change from the R8 Sony or
    // to the colour Micron alters nothing, even for a full field.
    const Case cases[] = {
        {"Sony replaced by Micron", kSony, k640, kMicron, k752},
        {"Micron replaced by Sony", kMicron, k752, kSony, k640},
        {"none recorded, Micron now", LMSX_INVALID_IMAGER, k640, kMicron, k752},
        {"same Sony", kSony, k640, kSony, k640},
        {"part of the field", kSony, kPart, kMicron, kPart},
        {"Micron kept, 640 field", kMicron, k640, kMicron, k640},
        {"none recorded, Sony now", LMSX_INVALID_IMAGER, k752, kSony, k752},
        {"R8 Sony before", SONY_CCD_640_480_IMAGER, k640, kMicron, k640},
        {"colour Micron now", kSony, k640, Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, k640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startline::config_file_ptr->set_previous_imager(c.previous);
        // The imager of the present start is taken from this static member, so no facade has to be
        // brought up for these cases.
        CamHal::m_PreInitImagerType = c.now;
        tagRECT fov = c.fov;
        startline::keep_max_fov_on_kestrel(fov);
        EXPECT_EQ(fov.left, c.expected.left);
        EXPECT_EQ(fov.top, c.expected.top);
        EXPECT_EQ(fov.right, c.expected.right);
        EXPECT_EQ(fov.bottom, c.expected.bottom);
    }
    // The member outlives the test; without this the last row's colour imager would still be set
    // for whatever runs next.
    CamHal::m_PreInitImagerType = LMSX_INVALID_IMAGER;
}

// One command as the camera task received it.
using Posted = test::PostedCommand;

// The camera task object, never started: it records each command posted to
// it and frees it as the task would.
class RecordingCamTask : public CamTask {
public:
    int putQueue(CMF_Command_VAR* command) override
    {
        // Described before anything is freed, since the description has to hold the values after
        // the command and its array are gone.
        received.push_back(test::describePosted(*command));
        // The array goes first because the parameter that points to it is part of the command
        // deleted next.
        command->getParam1().deleteArray();
        delete command;
        return 0;
    }

    std::vector<Posted> received;
};

// Runs initialize_camera over a simulated head and looks at where its effects land: the commands
// posted to the camera, idle, dispatcher and inspection manager tasks, the camera file, and the
// FPGA's registers.
class InitializeCameraTest : public test::camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        test::startline_support::lockR8Board();
        startUp(SONY_CCD_640_480_IMAGER);
    }
    // The facade of a head, the camera file, the camera task object and the
    // idle task as load_software_modules leaves them.
    void startUp(LMSX_IMAGER_TYPE head)
    {
        // The old camera task and its services go before the facade they hold; deleting the facade
        // first would leave them with a dangling pointer. On the first call there is nothing to
        // drop, and the resets and deletes of null do nothing.
        dropCamera();
        delete hal;
        // The old facade is already deleted here, so the next line relies on bringUp having put
        // the new one in hal as well.
        CamHal::mInstance_ = bringUp(head);
        startline::camhal_ptr = hal;
        file = startline::config_file_ptr = LMSXFileIO::Instance();
        camera = std::make_unique<RecordingCamTask>();
        startline::cam_task_ptr = camera.get();
        idle = std::make_unique<RecorderTask>(TASK_IDLECALC, std::set<uint32_t>{1011});
        startline::idlecalc_task_ptr = idle.get();
    }
    void TearDown() override
    {
        // The zoom test changes the actual imager, which is kept outside the fixture; the
        // product's default is put back for later tests.
        ProductManager::SetActualImagerType(ProductManager::GetConfiguration().GetDefaultImagerType());
        dispatcher.reset();
        // Done before the base class tears down, while the facade these objects hold still exists.
        dropCamera();
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }
    // The camera task object and the services it made, which hold the facade.
    void dropCamera()
    {
        idle.reset();
        camera.reset();
        delete TriggerTask::m_instance_ptr;
        // Cleared along with the delete, so that the next start-up does not pick up a freed
        // singleton. The same holds for the queue below.
        TriggerTask::m_instance_ptr = nullptr;
        delete Stq::mInstance_;
        Stq::mInstance_ = nullptr;
        test::acquisition_support::dropServices();
    }

    // The PC message dispatcher, once the PC link has one.
    void addDispatcher() { dispatcher = std::make_unique<RecorderTask>(TASK_COMMSMGR, std::set<uint32_t>{1002}); }

    // The first command with this id, or null when none was posted. The pointer leads into the
    // recorded list, so it is good until the next command is posted or the list is cleared.
    const Posted* received(uint32_t id) const
    {
        for (const Posted& posted : camera->received) {
            if (posted.id == id) {
                return &posted;
            }
        }
        return nullptr;
    }

    test::startline_support::StartlineState state;
    LMSXFileIO* file = nullptr;
    std::unique_ptr<RecordingCamTask> camera;
    std::unique_ptr<RecorderTask> idle;
    std::unique_ptr<RecorderTask> dispatcher;
};

// Compares the whole list, so a missing, extra or swapped command fails. The trigger mode follows
// the width, delay, polarity, divider and period, and the strobe function comes last.
TEST_F(InitializeCameraTest, StoredSettingsReachTheCameraTaskInOrder)
{
    file->set_current_gain(37);
    file->set_current_exposure(12345);
    file->set_current_fov(tagRECT{8, 16, 327, 255});
    file->set_trigger_width(5);
    file->set_trigger_delay(7);
    file->set_trigger_polarity(TRIGGER_NEGATIVE);
    file->set_trigger_divide(3);
    file->set_soft_trigger_period(250);
    file->set_trigger_mode(TRIGGER_SOFT_TRIGGERED);
    file->set_external_strobe_function(STROBE_IMAGE_DEPENDENT);
    // A level within the range, which has no command of its own in the expected list.
    file->set_current_ntsc_zoom_level(1);
    initialize_camera();
    const std::vector<Posted> expected = {
        {1007, VT_UI4, {37}},
        {81, VT_UI4, {12345}},
        {1208, VT_ARRAY_UI4, {8, 16, 327, 255}},
        {89, VT_I4, {5}},
        {79, VT_UI4, {7}},
        {80, VT_UI4, {TRIGGER_NEGATIVE}},
        {78, VT_UI4, {3}},
        {1238, VT_I4, {250}},
        {76, VT_UI2, {TRIGGER_SOFT_TRIGGERED}},
        {1142, VT_UI1, {STROBE_IMAGE_DEPENDENT}},
    };
    EXPECT_EQ(camera->received, expected);
    // The imager found at this start is recorded for the next one, and saved.
    EXPECT_EQ(file->get_previous_imager(), SONY_CCD_640_480_IMAGER);
    // A second object that loads the file shows that the imager reached the file and not just the
    // memory of the shared object.
    LMSXFileIO saved;
    ASSERT_EQ(saved.Load(), 1);
    EXPECT_EQ(saved.get_previous_imager(), SONY_CCD_640_480_IMAGER);
}

// An inspecting camera is sent the triggered mode even when free-running is stored, and the
// inspect request is held back in set-up mode. Other modes send the stored trigger mode unchanged.
TEST_F(InitializeCameraTest, StoredCameraModeIsRestored)
{
    struct Case {
        const char* name;
        int32_t mode;
        TY_TRIGGER_MODE trigger;
        bool setupMode;
        bool dispatcherExists;
        uint32_t sentTrigger;
        // Of the dispatcher (1002), or without one of the inspection manager (1126).
        bool inspectRequested;
        bool idleCalibration;
        // Expected completion flag. It stays 0 in the one case that asks the idle task for a
        // calibration, idle and free-running, and is 1 in the rest.
        int32_t completed;
    };
    const Case cases[] = {
        {"inspecting free-running", FILEIO_CAMERA_INSPECT, TRIGGER_IMMEDIATE, false, true, TRIGGER_TRIGGERED, true,
         false, 1},
        {"inspecting, set-up mode", FILEIO_CAMERA_INSPECT, TRIGGER_IMMEDIATE, true, true, TRIGGER_TRIGGERED, false,
         false, 1},
        {"inspecting, triggered", FILEIO_CAMERA_INSPECT, TRIGGER_TRIGGERED, false, true, TRIGGER_TRIGGERED, true,
         false, 1},
        {"inspecting, no dispatcher yet", FILEIO_CAMERA_INSPECT, TRIGGER_IMMEDIATE, false, false, TRIGGER_TRIGGERED,
         true, false, 1},
        {"set-up mode, no dispatcher", FILEIO_CAMERA_INSPECT, TRIGGER_IMMEDIATE, true, false, TRIGGER_TRIGGERED,
         false, false, 1},
        {"idle free-running", FILEIO_CAMERA_IDLE, TRIGGER_IMMEDIATE, false, true, TRIGGER_IMMEDIATE, false, true, 0},
        {"idle, soft triggered", FILEIO_CAMERA_IDLE, TRIGGER_SOFT_TRIGGERED, false, true, TRIGGER_SOFT_TRIGGERED,
         false, false, 1},
        {"teaching", FILEIO_CAMERA_TEACH, TRIGGER_IMMEDIATE, false, true, TRIGGER_IMMEDIATE, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->received.clear();
        idle->clear();
        // Dropped before a new one is made: assigning over it would build the new recorder while
        // the old one still stood for the same task.
        dispatcher.reset();
        if (c.dispatcherExists) {
            addDispatcher();
        }
        // Local to the loop, so each row begins with an empty recorder and no clearing is needed.
        RecorderTask manager(TASK_INSPMGR, {1126});
        // The flag is static and keeps the 1 of an earlier row, which would hide that the idle
        // free-running row leaves it unset.
        CameraFileIO::m_system_init_complete_flag2 = 0;
        file->SetCameraMode(c.mode);
        file->set_trigger_mode(c.trigger);
        file->SetSetupModeSelected(c.setupMode);
        initialize_camera();

        const Posted* trigger = received(76);
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->values, std::vector<uint32_t>{c.sentTrigger});
        // The list cannot be empty here, since the trigger command was found in it above.
        EXPECT_EQ(camera->received.back().id, 1142u) << "the mode comes after every setting";
        if (dispatcher != nullptr) {
            EXPECT_EQ(dispatcher->ids(), c.inspectRequested ? std::vector<uint32_t>{1002} : std::vector<uint32_t>{});
            // With a dispatcher present the inspection manager must get nothing, otherwise
            // inspection would be requested twice.
            EXPECT_EQ(manager.ids(), std::vector<uint32_t>{});
        } else {
            EXPECT_EQ(manager.ids(), c.inspectRequested ? std::vector<uint32_t>{1126} : std::vector<uint32_t>{});
        }
        EXPECT_EQ(idle->ids(), c.idleCalibration ? std::vector<uint32_t>{1011} : std::vector<uint32_t>{});
        EXPECT_EQ(CameraFileIO::m_system_init_complete_flag2.load(), c.completed);
    }
}

TEST_F(InitializeCameraTest, InspectRequestCarriesTheInspectMode)
{
    dispatcher = std::make_unique<RecorderTask>(TASK_COMMSMGR);  // keeps the command
    file->SetCameraMode(FILEIO_CAMERA_INSPECT);
    initialize_camera();
    const std::vector<CMF_Command_VAR*> commands = dispatcher->commands();
    // Stops the test before the first element is read if nothing was posted.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->messageType, 1002u);
    EXPECT_EQ(commands[0]->getParam1().tag, VT_I4);
    EXPECT_EQ(commands[0]->getParam1().value.i32, FILEIO_CAMERA_INSPECT);
    // This recorder leaves the command to the test. Its parameter is a plain integer, so there is
    // no array to free with it.
    delete commands[0];
}

TEST_F(InitializeCameraTest, ColourImagersBalanceWithTheStoredValuesGreyOnesDoNot)
{
    // Three different values, so that swapped channels would show in the reference colour.
    const uint32_t stored[3] = {100, 150, 200};
    file->SetWhiteBalanceValues(stored);
    // Switched on beforehand, so a cleared bit afterwards is the work of the start-up and not just
    // the state it found.
    apex->enableWhiteBalance();
    initialize_camera();
    EXPECT_EQ(hw(sensorhw::fpga::kControl1) & kWhiteBalanceBit, 0u);

    // Replaces the facade and the camera task, so the checks below read the new objects and not
    // those of the grey head.
    startUp(MICRON_CMOS_752_480_COLOR_IMAGER);
    file->SetWhiteBalanceValues(stored);
    initialize_camera();
    EXPECT_EQ(hw(sensorhw::fpga::kControl1) & kWhiteBalanceBit, kWhiteBalanceBit);
    const RGBPixel reference = camera->GetWhiteBalanceValues()->referenceColor;
    EXPECT_EQ(reference.red, 100);
    EXPECT_EQ(reference.green, 150);
    EXPECT_EQ(reference.blue, 200);
}

// The range and the default depend on the actual imager: level 3 becomes 2 on the 128x100 imager
// but 0 on the 640x480 one. Negative levels can be valid, as -2 is kept without a warning.
TEST_F(InitializeCameraTest, ZoomOutsideItsRangeBecomesTheProductsDefaultAndIsStored)
{
    struct Case {
        const char* name;
        TY_NTSC_ZOOM_LEVEL stored;
        LMSX_IMAGER_TYPE actual;
        TY_NTSC_ZOOM_LEVEL expected;
        bool warning;
    };
    const Case cases[] = {
        {"level 3 on the 128x100 imager", 3, NATIONAL_CMOS_128_100_IMAGER, 2, true},
        {"level 3 on the 640x480 imager", 3, SONY_CCD_640_480_IMAGER, 0, true},
        {"nothing stored", NTSC_ZOOM_LEVEL_NONE, SONY_CCD_640_480_IMAGER, 0, true},
        {"level -2 kept", -2, NATIONAL_CMOS_128_100_IMAGER, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ProductManager::SetActualImagerType(c.actual));
        file->set_current_ntsc_zoom_level(c.stored);
        ConsoleCapture console;
        initialize_camera();
        TY_NTSC_ZOOM_LEVEL level = 0;
        file->get_current_ntsc_zoom_level(level);
        EXPECT_EQ(level, c.expected);
        // The warning names the level chosen, not the one refused. For the kept level the same
        // text is built with -2 and must be absent.
        const std::string warning = "Defaulting NTSC Zoom (Level=" + std::to_string(c.expected) + ")";
        EXPECT_EQ(console.text().find(warning) != std::string::npos, c.warning) << console.text();
    }
}

// The field of view has to be adapted before the new imager is recorded. In the other order the
// previous and present imagers would be equal and the field would stay at 639 instead of growing
// to 751.
TEST_F(InitializeCameraTest, KestrelFieldOfViewFollowsTheNewImagerAndTheImagerIsRecorded)
{
    file->set_previous_imager(Kestrel_640_480_CCD_SONY_IMAGER);
    file->set_current_fov(tagRECT{0, 0, 639, 479});
    CamHal::m_PreInitImagerType = Kestrel_MICRON_CMOS_752_480_IMAGER;
    initialize_camera();
    const Posted* fov = received(1208);
    ASSERT_NE(fov, nullptr);
    EXPECT_EQ(fov->values, (std::vector<uint32_t>{0, 0, 751, 479}));
    LMSXFileIO saved;
    ASSERT_EQ(saved.Load(), 1);
    EXPECT_EQ(saved.get_previous_imager(), Kestrel_MICRON_CMOS_752_480_IMAGER);
}

}  // namespace lmsx::camera_startup_test
