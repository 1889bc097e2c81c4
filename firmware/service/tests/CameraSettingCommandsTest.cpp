/*
 * Runs the camera setting commands against the camera task and the inspection manager and checks
 * what each one leaves behind: the message in the receiver's queue, the printed text, the return
 * value and, for strobe and white balance, the stored file value. Table-driven tests call a
 * command, read the queues and the console, then go on to the next row. Reading takes the content
 * away, so a row sees just its own effects. The last test also drives the service console through
 * scripted shell input, to show that it warns and sends in the same way as the direct commands.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "service/CameraSettingCommands.h"
#include "service/SerCtrl.h"
#include "service/tests/MfgCommandTestSupport.h"
#include "service/tests/ShellLinesSupport.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/symLib.h"

namespace lmsx::test::mfg_support {
namespace {

// Names the receiving task in a table row, because the tables are built apart from the fixture's
// task pointers.
enum class SettingReceiver { Camera, Manager };

// One row of the setter table. The call is held as std::function so that plain commands and
// lambdas that bind arguments fit the same table.
struct CameraSettingCase {
    const char* what;
    std::function<int32_t()> call;
    SettingReceiver receiver;
    // Command number, variant type and payload values; a right value sent under the wrong type
    // fails as well.
    Posted expected;
};

class CameraSettingCommandsTest : public MfgCommandTest {
protected:
    // Takes the waiting messages out of one task's queue. A second call without a new command in
    // between therefore finds it empty, which lets the loops below compare against exactly one
    // message.
    std::vector<Posted> queued(SettingReceiver receiver)
    {
        // The cast gives both arms of the conditional a common pointer type.
        return takeQueued(receiver == SettingReceiver::Camera ? static_cast<BaseTask*>(camera) : manager);
    }
};

TEST_F(CameraSettingCommandsTest, EachSetterPostsItsCommandToItsTask)
{
    // Accepted limits appear here beside the refused values of the next test: gain 100 against
    // 101, width 1000000 against 1000001, decimation 4 against 5. Trigger polarity is inverted on
    // the way: arguments 1 and 2 both post 0, and argument 0 posts 1.
    const CameraSettingCase cases[] = {
        {"aim", SetIterationModeAuto, SettingReceiver::Manager, {1122, VT_UI2, {0}}},
        {"asnap", SetSnapModeAuto, SettingReceiver::Camera, {77, VT_UI2, {0}}},
        {"msnap", SetSnapModeManual, SettingReceiver::Camera, {77, VT_UI2, {1}}},
        {"capnone", SetCapModeNone, SettingReceiver::Manager, {1064, VT_UI2, {3}}},
        {"eib", SetImageBufferStateEnabled, SettingReceiver::Camera, {85, VT_UI2, {1}}},
        {"epb", SetProcBufferStateEnabled, SettingReceiver::Camera, {84, VT_UI2, {1}}},
        {"idle", SetInspectionModeIdle, SettingReceiver::Manager, {1126, VT_UI2, {3}}},
        {"im", SetTriggerModeImmediate, SettingReceiver::Camera, {76, VT_UI2, {0}}},
        {"tm", SetTriggerModeTriggered, SettingReceiver::Camera, {76, VT_UI2, {1}}},
        {"pc_blk", EnableBlockProductChange, SettingReceiver::Manager, {1196, VT_EMPTY, {}}},
        {"pc_noblk", DisableBlockProductChange, SettingReceiver::Manager, {1197, VT_EMPTY, {}}},
        {"snap", SnapImage, SettingReceiver::Camera, {1003, VT_EMPTY, {}}},
        {"ric", ResetIterationCount, SettingReceiver::Manager, {1125, VT_EMPTY, {}}},
        {"rpfc", ResetPassFailCount, SettingReceiver::Manager, {1127, VT_EMPTY, {}}},
        {"declev 4", [] { return SetDecimationLevel(4); }, SettingReceiver::Camera, {82, VT_UI2, {4}}},
        {"exp", [] { return SetExposureTime(123456); }, SettingReceiver::Camera, {81, VT_UI4, {123456}}},
        {"gain 100", [] { return SetGain(100); }, SettingReceiver::Camera, {1007, VT_UI4, {100}}},
        {"max_iter", [] { return SetMaxIterations(7); }, SettingReceiver::Manager, {1085, VT_UI4, {7}}},
        {"r 0", [] { return SetTriggerDelay(0); }, SettingReceiver::Camera, {79, VT_UI4, {0}}},
        {"softover 1", [] { return SoftwareOverride(1); }, SettingReceiver::Manager, {1062, VT_I1, {1}}},
        {"stp 1", [] { return SetTriggerPolarity(1); }, SettingReceiver::Camera, {80, VT_UI4, {0}}},
        {"stp 2", [] { return SetTriggerPolarity(2); }, SettingReceiver::Camera, {80, VT_UI4, {0}}},
        {"stp 0", [] { return SetTriggerPolarity(0); }, SettingReceiver::Camera, {80, VT_UI4, {1}}},
        {"stw", [] { return SetTriggerWidth(1000000); }, SettingReceiver::Camera, {89, VT_I4, {1000000}}},
        {"w", [] { return SetTriggerDivide(3); }, SettingReceiver::Camera, {78, VT_UI4, {3}}},
        {"strb 2", [] { return SetStrobeMode(2); }, SettingReceiver::Camera, {1142, VT_UI1, {2}}},
        {"cei", [] { return ChangeEnabledInspection(12); }, SettingReceiver::Manager, {1060, VT_UI4, {12}}},
        {"manualwb", [] { return ManualWhiteBalance(10, 255, 0); }, SettingReceiver::Camera, {1289, VT_ARRAY_UI4, {10, 255, 0}}},
    };
    for (const CameraSettingCase& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        // The queue of the task that was not addressed is checked too, so a command posted to both
        // tasks fails even though the right one got it.
        const SettingReceiver other = c.receiver == SettingReceiver::Camera ? SettingReceiver::Manager : SettingReceiver::Camera;
        EXPECT_EQ(queued(c.receiver), std::vector<Posted>{c.expected}) << c.what;
        EXPECT_TRUE(queued(other).empty()) << c.what;
        // An accepted setting is silent while the camera is not capturing.
        EXPECT_EQ(printed(), "") << c.what;
    }
}

TEST_F(CameraSettingCommandsTest, RefusedArgumentsPrintWhyAndSendNothing)
{
    // White balance is checked in the order r, g, b and the first bad value is named: (256, 300,
    // 300) reports r, (0, 256, 300) reports g. Gain 0xFFFFFFFF is refused as too large but printed
    // as a signed number, hence -1.
    const struct {
        std::function<int32_t()> call;
        const char* message;
    } cases[] = {
        {[] { return SetDecimationLevel(5); }, "ERROR - invalid decimation level (5) \n"},
        {[] { return SetGain(101); }, "ERROR - invalid gain (101) \n"},
        {[] { return SetGain(0xFFFFFFFFu); }, "ERROR - invalid gain (-1) \n"},
        {[] { return SetTriggerDelay(-1); }, "ERROR - invalid delay (-1) \n"},
        {[] { return SoftwareOverride(2); }, "ERROR - invalid state (2) \n"},
        {[] { return SetTriggerWidth(1000001); }, "ERROR - invalid width (1000001) \n"},
        {[] { return SetStrobeMode(4); }, "ERROR - invalid mode (4) \n"},
        {[] { return ManualWhiteBalance(256, 300, 300); }, "ERROR - invalid r (256) \n"},
        {[] { return ManualWhiteBalance(0, 256, 300); }, "ERROR - invalid g (256) \n"},
        {[] { return ManualWhiteBalance(0, 0, 256); }, "ERROR - invalid b (256) \n"},
        {[] { return ZoomNtsc(3); }, "ERROR - invalid zoom factor (3) \n"},
    };
    uint32_t storedBalance[3] = {};
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), -1) << c.message;
        EXPECT_EQ(printed(), c.message);
        EXPECT_TRUE(queued(SettingReceiver::Camera).empty()) << c.message;
        EXPECT_TRUE(queued(SettingReceiver::Manager).empty()) << c.message;
    }
    // 256 is the red value of the first refused white balance, so finding it here would mean that
    // the file was written before the arguments were checked.
    LMSXFileIO::Instance()->GetWhiteBalanceValues(storedBalance);
    EXPECT_NE(storedBalance[0], 256u);
}

TEST_F(CameraSettingCommandsTest, StrobeAndWhiteBalanceAreStoredInTheCameraFile)
{
    LMSXFileIO* file = LMSXFileIO::Instance();
    ASSERT_EQ(SetStrobeMode(3), 0);
    // Starts at a value other than the expected one, so a getter that leaves it alone cannot pass.
    EXTERNAL_STROBE_FUNCTION function = STROBE_DISABLED;
    file->get_external_strobe_function(function);
    EXPECT_EQ(function, STROBE_USER_DEFINED);
    ASSERT_EQ(ManualWhiteBalance(12, 34, 56), 0);
    uint32_t balance[3] = {};
    file->GetWhiteBalanceValues(balance);
    EXPECT_EQ(std::vector<uint32_t>(balance, balance + 3), (std::vector<uint32_t>{12, 34, 56}));
}

TEST_F(CameraSettingCommandsTest, StrobePolarityChangesOnlyInIdleMode)
{
    LMSXFileIO* file = LMSXFileIO::Instance();
    // Output 11 is the entry SetStrobePolarity changes. It starts as normally closed, so a
    // polarity of 1 that slips through shows up as normally open.
    _OutputSettings strobe = file->GetOutputProperty(11);
    strobe.contact = OUTPUT_NORMALLYCLOSED;
    // An arbitrary marker: it shows later that the command rewrites the contact inside the
    // existing entry and does not store a fresh one.
    strobe.delay = 42;
    file->SetOutputProperty(11, strobe);

    setInspectionMode(INSPECT_MODE_INSPECT);
    // Polarity 1 is valid, so the inspection mode is the sole ground for this refusal.
    EXPECT_EQ(SetStrobePolarity(1), -1);
    EXPECT_EQ(printed(), "Error - Please put the camera in IDLE mode and try again...\n");
    EXPECT_EQ(file->GetOutputProperty(11).contact, OUTPUT_NORMALLYCLOSED);

    setInspectionMode(INSPECT_MODE_IDLE);
    // Now the mode allows the change and the argument alone is at fault.
    EXPECT_EQ(SetStrobePolarity(2), -1);
    EXPECT_EQ(printed(), "Error - Invalid Polarity (2) \n");
    EXPECT_EQ(file->GetOutputProperty(11).contact, OUTPUT_NORMALLYCLOSED);

    EXPECT_EQ(SetStrobePolarity(1), 0);
    EXPECT_EQ(file->GetOutputProperty(11).contact, OUTPUT_NORMALLYOPEN);
    EXPECT_EQ(file->GetOutputProperty(11).delay, 42);  // the other fields stay
    EXPECT_EQ(SetStrobePolarity(0), 0);
    EXPECT_EQ(file->GetOutputProperty(11).contact, OUTPUT_NORMALLYCLOSED);
    EXPECT_EQ(printed(), "");
}

// The service console over the camera task itself, as on the sensor.
int32_t runCameraConsole()
{
    // The same camera task serves as the console's camera object and as its message queue, so
    // console commands land in the queue that the test reads.
    SerCtrlServices services;
    services.camTask = CamTask::Instance();
    services.cameraQueue = services.camTask;
    SerCtrl console(services);
    SerCtrl::MainWrapper(&console);
    return 0;
}

// While a capture runs the camera task holds a new gain or exposure until it
// ends: the command says when the value takes effect, and still sends it.
TEST_F(CameraSettingCommandsTest, GainAndExposureSentDuringACaptureSayWhenTheyApply)
{
    // The shell finds commands by name in the system symbol table, so the function must be entered
    // before a script can start it. The table takes the address as char*, hence the cast.
    symAdd(sysSymTbl, "runCameraConsole", reinterpret_cast<char*>(&runCameraConsole), SYM_GLOBAL | SYM_TEXT);
    const struct {
        const char* what;
        std::function<std::string()> run;
        Posted sent;
        const char* note;
    } cases[] = {
        {"SetGain", [this] { SetGain(50); return printed(); }, {1007, VT_UI4, {50}}, "Gain 50 applies at the next capture.\n"},
        {"SetExposureTime", [this] { SetExposureTime(2000); return printed(); }, {81, VT_UI4, {2000}},
         "Exposure 2000 applies at the next capture.\n"},
        {"console gain", [] { return service_test::runShellInput("runCameraConsole\ngain\n60\nq\n"); },
         {1007, VT_UI4, {60}}, "Gain 60 applies at the next capture.\n"},
        {"console exp", [] { return service_test::runShellInput("runCameraConsole\nexp\n3000\nq\n"); },
         {81, VT_UI4, {3000}}, "Exposure 3000 applies at the next capture.\n"},
    };
    // Both states run the same commands: the note must appear while capturing and be absent
    // otherwise, but the message is sent either way.
    for (bool capturing : {true, false}) {
        camera->set_capturing(capturing);
        for (const auto& c : cases) {
            const std::string text = c.run();
            // Compares two booleans, so one line covers presence and absence.
            EXPECT_EQ(text.find(c.note) != std::string::npos, capturing) << c.what << ": " << text;
            EXPECT_EQ(queued(SettingReceiver::Camera), std::vector<Posted>{c.sent}) << c.what;
        }
    }
    camera->set_capturing(false);
}

}  // namespace
}  // namespace lmsx::test::mfg_support
