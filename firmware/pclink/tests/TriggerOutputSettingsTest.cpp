// The trigger, output and system handlers against the inspection manager
// over the simulated device, with recorders in the camera task's, timer
// queue's and Tcl task's slots.
#include "pclink/TriggerOutputSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/SysStat.h"
#include "pclink/BitMap_Xfer.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::trigger_output_settings_test {

using namespace lmsx::pclink;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;

// The base already provides what is needed: the recorders cam, stq and tcl, the reply capture, and
// the helpers that run a handler. Commands are read from the recorders, while camera settings are
// read and set on the CamTask instance.
class TriggerOutputSettingsTest : public pchandler_support::PcHandlerTest {};

// A setter's request, the camera command it posts and what the camera file keeps.
struct TriggerSetterCase {
    const char* name;
    void (*handler)(CommsMgr&);
    uint32_t id;
    uint16_t tag;
    uint32_t value;
    // The camera's command number often differs from the PC's id; request 1014, for example, posts
    // command 76.
    uint32_t cameraCommand;
    uint16_t cameraTag;
    // Used twice, as the posted parameter and as the number the camera file must hold afterwards.
    uint32_t cameraValue;
    // Returns every setting as int32_t, so enums and integers can share one comparison in the
    // table loop.
    int32_t (*stored)(const LMSXFileIO&);
};

int32_t storedMode(const LMSXFileIO& f)
{
    TY_TRIGGER_MODE m{};
    f.get_trigger_mode(m);
    return m;
}
int32_t storedDivide(const LMSXFileIO& f)
{
    // No case expects -1, so a read that fills nothing in cannot pass for the stored divide of 0.
    int32_t v = -1;
    f.get_trigger_divide(v);
    return v;
}
int32_t storedDelay(const LMSXFileIO& f)
{
    int32_t v = -1;
    f.get_trigger_delay(v);
    return v;
}
int32_t storedPolarity(const LMSXFileIO& f)
{
    TY_TRIGGER_POLARITY v{};
    f.get_trigger_polarity(v);
    return v;
}
int32_t storedWidth(const LMSXFileIO& f)
{
    int32_t v = -1;
    f.get_trigger_width(v);
    return v;
}
int32_t storedPeriod(const LMSXFileIO& f)
{
    int32_t v = -1;
    f.get_soft_trigger_period(v);
    return v;
}

// Each case checks one setting in three places: the status sent to the PC, the command posted to
// the camera task, and the value in a reloaded camera file.
TEST_F(TriggerOutputSettingsTest, SettersPostTheCameraCommandAndKeepTheSettingAcrossARestart)
{
    // Trigger type maps 2101 to 0, 2099 to 2 and any other code to 1, so 2100 is accepted as
    // hardware. Polarity is the PC's number less one: 1 becomes 0 and 2 becomes 1. The remaining
    // values pass through unchanged, though divide and delay widen from 16 to 32 bits.
    const TriggerSetterCase cases[] = {
        {"continuous", setTriggerType, 1014, VT_UI2, 2101, 76, VT_UI2, 0, storedMode},
        {"timed", setTriggerType, 1014, VT_UI2, 2099, 76, VT_UI2, 2, storedMode},
        {"any other code is hardware", setTriggerType, 1014, VT_UI2, 2100, 76, VT_UI2, 1, storedMode},
        {"divide 0 stays 0", setHardwareDivide, 1016, VT_UI2, 0, 78, VT_UI4, 0, storedDivide},
        {"delay", setHardwareDelay, 1017, VT_UI2, 250, 79, VT_UI4, 250, storedDelay},
        {"PC polarity 1 is 0", setHardwarePolarity, 1018, VT_UI2, 1, 80, VT_UI4, 0, storedPolarity},
        {"PC polarity 2 is 1", setHardwarePolarity, 1018, VT_UI2, 2, 80, VT_UI4, 1, storedPolarity},
        {"width", setTriggerWidth, 89, VT_I4, 7, 89, VT_I4, 7, storedWidth},
        {"period 5 still stored", setSoftTriggerPeriod, 1238, VT_I4, 5, 1238, VT_I4, 5, storedPeriod},
    };
    for (const TriggerSetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusOf(c.handler, c.id, scalar(c.tag, c.value)), CommsMgr::kDone);
        const std::vector<CMF_Command_VAR*> posted = kept(*cam, c.cameraCommand);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]->getParam1().tag, c.cameraTag);
        const CMF_Variant& v = posted[0]->getParam1();
        // The trigger mode is the one parameter posted in 16 bits, so the union member has to
        // follow the tag; the others are read as 32 bits.
        EXPECT_EQ(c.cameraTag == VT_UI2 ? v.value.u16 : v.value.u32, c.cameraValue);
        EXPECT_EQ(c.stored(*reloadCameraFile()), static_cast<int32_t>(c.cameraValue));
        // Clearing drops only the pointers, so the commands are freed first. Without the clear,
        // the three trigger type cases would pile up under command 76 and the count of one would
        // fail.
        freeRecorded(cam.get(), {c.cameraCommand});
        cam->clear();
    }
}

// The value sent is 1 throughout, so a handler that ignored the tag would leave a trace in the
// recorders, the override flag or the fail hold time checked below.
TEST_F(TriggerOutputSettingsTest, SettersWithAnotherTagAnswerOneAndChangeNothing)
{
    struct Case {
        void (*handler)(CommsMgr&);
        uint32_t id;
        uint16_t wrongTag;
    };
    const Case cases[] = {
        {setTriggerType, 1014, VT_UI4},      {setHardwareDivide, 1016, VT_I4},  {setHardwareDelay, 1017, VT_UI4},
        {setHardwarePolarity, 1018, VT_UI4}, {setTriggerWidth, 89, VT_UI2},     {setSoftTriggerPeriod, 1238, VT_UI2},
        {setTriggerEnOverride, 1106, VT_I4}, {setFailHoldTime, 1078, VT_UI2},   {setLineSpeed, 1047, VT_I4},
        {setOutputProperty, 1053, VT_UI2},   {add2Teach, 1077, VT_UI2},
    };
    // The hold time has no fixed starting value here, so it is noted before the loop and compared
    // after it.
    const int32_t holdBefore = CamTask::Instance()->GetFailHoldTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(statusOf(c.handler, c.id, scalar(c.wrongTag, 1)), CommsMgr::kWrongType);
    }
    EXPECT_TRUE(cam->ids().empty());
    EXPECT_TRUE(tcl->ids().empty());
    EXPECT_FALSE(SysStat::Instance()->GetTriggerEnOverride());
    EXPECT_EQ(CamTask::Instance()->GetFailHoldTime(), holdBefore);
}

// The settings go straight into the camera object and the handlers' replies are compared as whole
// frames, so each case fixes both the conversion and the layout.
TEST_F(TriggerOutputSettingsTest, GettersAnswerInThePcsCodesOnTheWire)
{
    CamTask* camera = CamTask::Instance();
    camera->set_trigger_polarity(TRIGGER_POSITIVE);
    // Too large for the 16-bit reply on purpose: 0x12345 loses its top digit and goes out as 23
    // 45.
    camera->set_trigger_divide(0x12345);
    // A negative time shows the sign surviving: -2 goes out as ff ff ff fe.
    camera->SetFailHoldTime(-2);
    struct Case {
        const char* name;
        void (*handler)(CommsMgr&);
        uint32_t id;
        const char* frame;
    };
    const Case cases[] = {
        // Polarity 0 is the PC's 1; the divide's low 16 bits; tag 3 keeps the sign.
        {"polarity", getHardwarePolarity, 1103, "00 00 04 4f 00 00 00 08 00 00 00 00 00 12 00 01"},
        {"divide", getHardwareDivide, 1101, "00 00 04 4d 00 00 00 08 00 00 00 00 00 12 23 45"},
        {"fail hold", getFailHoldTime, 1079, "00 00 04 37 00 00 00 0a 00 00 00 00 00 03 ff ff ff fe"},
        {"abilities are not here", getTriggerEnOverride, 1105, "00 00 04 51 00 00 00 08 00 00 00 00 00 12 00 00"},
        {"self test is refused", runSelfTest, 1049, "00 00 04 19 00 00 00 06 00 00 00 03 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.handler, c.id), std::vector<Frame>{hexFrame(c.frame)});
    }
}

// Reading is not the inverse of setting. Code 2100 is stored as hardware mode, yet both the
// immediate and the triggered mode read back as 2101; only the soft-triggered mode gives 2099.
TEST_F(TriggerOutputSettingsTest, TriggerTypeReadsBackAsTimedOnlyForTheTimedMode)
{
    const std::pair<TY_TRIGGER_MODE, uint32_t> cases[] = {
        {TRIGGER_IMMEDIATE, 2101}, {TRIGGER_TRIGGERED, 2101}, {TRIGGER_SOFT_TRIGGERED, 2099}};
    for (const auto& [mode, code] : cases) {
        SCOPED_TRACE(mode);
        CamTask::Instance()->set_trigger_mode(mode);
        const std::vector<Frame> sent = run(getTriggerType, 1015);
        ASSERT_EQ(sent.size(), 1u);
        // The value follows 12 bytes of id, length and status and 2 bytes of tag, so it sits at 14
        // and 15, high byte first. For 2099 these are 08 and 33.
        EXPECT_EQ(sent[0][14] << 8 | sent[0][15], static_cast<int>(code));
    }
}

// Two separate states are involved: the bitmap transfer's active flag, which is cleared in both
// rounds, and the camera's trigger mode, which alone decides whether the outputs are enabled.
TEST_F(TriggerOutputSettingsTest, TriggerTypeLeavesPlaybackAndEnablesOutputsOnlyWhenTheCameraStillPlaysBack)
{
    for (bool playingBack : {false, true}) {
        SCOPED_TRACE(playingBack);
        CamTask::Instance()->set_trigger_mode(playingBack ? TRIGGER_BITMAP_SOURCE : TRIGGER_TRIGGERED);
        // Set again in each round, because the handler under test turns it off.
        BitMap_Xfer::Instance()->SetBitMapModeActiveStatus(true);
        EXPECT_EQ(statusOf(setTriggerType, 1014, scalar(VT_UI2, 2101)), CommsMgr::kDone);
        EXPECT_FALSE(BitMap_Xfer::Instance()->QueryBitMapModeActiveStatus());
        // Command 1151 goes to the timer queue's slot with a 1 to enable the outputs. It is
        // expected only in the round where the camera's mode is still the bitmap source.
        const std::vector<CMF_Command_VAR*> enable = kept(*stq, 1151);
        ASSERT_EQ(enable.size(), playingBack ? 1u : 0u);
        if (playingBack) {
            EXPECT_EQ(enable[0]->getParam1().value.u16, 1);
        }
        freeRecorded(stq.get(), {1151});
        stq->clear();
    }
}

TEST_F(TriggerOutputSettingsTest, OutputPropertiesAreStoredOnlyInIdle)
{
    // The first element is the output's number. Contact, delay type, delay, duration type and
    // duration follow, in the order in which they are checked below.
    std::vector<uint16_t> request = {2, 2011, 2001, 15, 2003, 40};
    const CMF_Variant value = pchandler_support::arrayOf(VT_ARRAY_UI2, request);

    // Taken before the refused request, so the checks hold whatever output 2 was set to at the
    // start.
    const _OutputSettings before = LMSXFileIO::Instance()->GetOutputProperty(2);
    setInspectMode(INSPECT_MODE_INSPECT);
    EXPECT_EQ(statusOf(setOutputProperty, 1053, value), CommsMgr::kRefused);
    EXPECT_EQ(LMSXFileIO::Instance()->GetOutputProperty(2).contact, before.contact);
    EXPECT_EQ(LMSXFileIO::Instance()->GetOutputProperty(2).duration, before.duration);

    setInspectMode(INSPECT_MODE_IDLE);
    EXPECT_EQ(statusOf(setOutputProperty, 1053, value), CommsMgr::kDone);
    const _OutputSettings stored = reloadCameraFile()->GetOutputProperty(2);
    EXPECT_EQ(stored.contact, 2011);
    EXPECT_EQ(stored.delayType, 2001);
    EXPECT_EQ(stored.delay, 15);
    EXPECT_EQ(stored.durationType, 2003);
    EXPECT_EQ(stored.duration, 40);
    // The answer leaves out the output's number and so has five elements: 07 db is 2011, 07 d1 is
    // 2001, 00 0f is 15, 07 d3 is 2003 and 00 28 is 40. The length 14 hex is 20: status 4, tag 2,
    // count 4 and five times 2.
    EXPECT_EQ(run(getOutputProperty, 1054, scalar(VT_UI2, 2)),
              std::vector<Frame>{hexFrame("00 00 04 1e 00 00 00 14 00 00 00 00 20 12 00 00 00 05 "
                                          "07 db 07 d1 00 0f 07 d3 00 28")});
    // Too few elements is a wrong type.
    request.resize(5);
    // The mode is still idle, so this answer comes from the missing sixth element and not from the
    // mode check.
    EXPECT_EQ(statusOf(setOutputProperty, 1053, pchandler_support::arrayOf(VT_ARRAY_UI2, request)), CommsMgr::kWrongType);
}

// No frame comes back for on, for off, for an array that is too short or for a plain number, so
// the PC cannot learn from a reply whether the request was well formed.
TEST_F(TriggerOutputSettingsTest, ForcedOutputsAreNeverAnswered)
{
    std::vector<uint16_t> on = {0, 2221};
    std::vector<uint16_t> off = {0, 2220};
    std::vector<uint16_t> shortArray = {0};
    EXPECT_TRUE(run(forceOutput, 1051, pchandler_support::arrayOf(VT_ARRAY_UI2, on)).empty());
    EXPECT_TRUE(run(forceOutput, 1051, pchandler_support::arrayOf(VT_ARRAY_UI2, off)).empty());
    EXPECT_TRUE(run(forceOutput, 1051, pchandler_support::arrayOf(VT_ARRAY_UI2, shortArray)).empty());
    EXPECT_TRUE(run(forceOutput, 1051, scalar(VT_UI2, 0)).empty());
}

TEST_F(TriggerOutputSettingsTest, TeachTextUpTo199CharactersGoesWholeToTheTclTask)
{
    std::string longest(199, 'x');
    // A last character unlike the rest makes a text that lost its end fail the comparison.
    longest.back() = 'y';
    EXPECT_EQ(statusOf(add2Teach, 1077, pchandler_support::text(longest)), CommsMgr::kDone);
    const std::vector<CMF_Command_VAR*> posted = kept(*tcl, 1128);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::string(posted[0]->getParam1().value.str), longest);

    std::string tooLong(200, 'x');
    EXPECT_EQ(statusOf(add2Teach, 1077, pchandler_support::text(tooLong)), CommsMgr::kWrongType);
    // Still the one command from the first text: 200 characters are refused before anything is
    // posted.
    EXPECT_EQ(kept(*tcl, 1128).size(), 1u);
}

TEST_F(TriggerOutputSettingsTest, LineSpeedSurvivesARestartAsAFloat)
{
    CMF_Variant speed;
    speed.tag = VT_R4;
    // 12.5 is exact in binary, so it survives the way from float to the file's double and back
    // with no rounding, and the comparison needs no tolerance. Its four bytes are 41 48 00 00.
    speed.value.f32 = 12.5f;
    EXPECT_EQ(statusOf(setLineSpeed, 1047, speed), CommsMgr::kDone);
    EXPECT_DOUBLE_EQ(reloadCameraFile()->GetLineSpeed(), 12.5);
    EXPECT_EQ(run(getLineSpeed, 1048),
              std::vector<Frame>{hexFrame("00 00 04 18 00 00 00 0a 00 00 00 00 00 04 41 48 00 00")});
}

// Restarts by recording the call; the reply must already have left.
class RestartRecorder : public BaseTask {
public:
    // Keeps a pointer to the live list of replies, not a copy, so that Kill_Task can count what
    // has been sent by then. The list must outlive this object.
    explicit RestartRecorder(const std::vector<Frame>* repliesSent) : m_repliesSent(repliesSent)
    {
        // Takes the slot from the fixture's own task, so the test has to put that one back before
        // this object goes away.
        registerTask(TASK_BACKMON);
    }
    void Kill_Task() override { repliesAtRestart = static_cast<int>(m_repliesSent->size()); }
    // Stays -1 if no restart was asked for, which is distinct from 0, a restart before any reply.
    int repliesAtRestart = -1;

private:
    const std::vector<Frame>* m_repliesSent;
};

TEST_F(TriggerOutputSettingsTest, SystemResetAnswersBeforeTheRestart)
{
    RestartRecorder monitor(&replies->frames);
    EXPECT_EQ(run(systemReset, 1050).size(), 1u);
    // One value proves two things: the restart was requested, and the reply had already been sent
    // when it was.
    EXPECT_EQ(monitor.repliesAtRestart, 1);
    // The monitor is a local object, so the slot must name the fixture's task again before the
    // test returns.
    TaskList::Instance()->SetTask(TASK_BACKMON, backMon.get());
}

}  // namespace lmsx::test::trigger_output_settings_test
